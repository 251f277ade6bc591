// Holds and frees formats in the buffer of one image-processing process. A port takes one request at a time, so
// commands wait here, and frees that wait together travel in one request.
#pragma once

#include "ifaces/zel_ifc/iipmbuffer.hpp"

#include <deque>

namespace zel::ccm::multiresult {

class MrsSvrRep2 {
public:
    /// The port's owner passes its answers on to `cbRespond`.
    MrsSvrRep2(iipmbuffer::Client& port, std::string ipmName) : mPort(port), mName(std::move(ipmName)) {}

    // Dropped while the port is closed.
    void join() { enqueue({Cmd::Join}, "join"); }
    void leave() { enqueue({Cmd::Leave}, "leave"); }
    void free(uint32_t formatId) { enqueue({Cmd::Free, formatId}, "free"); }

    /// Forgets all commands; the process releases every format that it holds for this port.
    void abort();
    /// A command that has failed is not repeated.
    void cbRespond(int16_t status);

private:
    enum class Cmd { None = 0, Join = 1, Leave = 2, Free = 4 };

    struct CmdQueueElm {
        Cmd cmd;
        uint32_t id = 0;
    };

    void enqueue(CmdQueueElm command, const char* operation);
    void processQueue();
    void mfree_send();

    iipmbuffer::Client& mPort;
    const std::string mName;
    Cmd mState = Cmd::None;            ///< what is under way
    std::deque<CmdQueueElm> mCmdQueue; ///< not yet sent
};

} // namespace zel::ccm::multiresult
