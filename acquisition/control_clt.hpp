// The command server of one channel: takes the client's commands from the mailbox, carries them
// out on the channel's SharedAcq and answers.
#pragma once

#include "acquisition/shared_acq.hpp"

#include <thread>

namespace acq {

class ControlClt {
public:
    /// Creates the two mailboxes; commands that waited in them are discarded.
    explicit ControlClt(SharedAcq& acq);

    /// Starts the command thread, which runs until this object is destroyed.
    void start();

private:
    void threadFct(const std::stop_token& stop);
    /// The answer; an unknown command has none.
    std::optional<int32_t> execute(const CommandRecord& command);

    SharedAcq& mAcq;
    ServerLog& mLog;
    const std::string mName;
    SharedMemSync mCommandBox;
    SharedMemSync mResponseBox;
    std::jthread mThread;
};

} // namespace acq
