// What a server program contributes to a channel: where its frames come from, and the few points
// in which it differs from the other servers.
#pragma once

#include "acquisition/server_log.hpp"

#include <cstdint>

namespace acq {

/// The part of the camera's lines that makes a frame. Width and height are positive, the offset is
/// not negative, and offset + width does not overflow.
struct Window {
    int32_t xOffset = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const Window&) const = default;
};

/// The camera of one channel. It is called on the channel's command thread, and configured only while stopped.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual int32_t getCamWidth() const = 0;
    /// False if the camera cannot deliver this window.
    virtual bool configure(const Window& window) = 0;
    virtual void setFlipH(bool flip) = 0;
    /// From now on the source hands frames to its channel's SharedAcq, one at a time. False if it cannot.
    virtual bool start() = 0;
    /// Returns after the last frame has been handed over.
    virtual void stop() = 0;
};

struct ServerTraits {
    ServerLog& log;
    const char* namePrefix;           ///< with the channel id, the prefix of the producer's log lines
    const char* ringFullText;         ///< logged for the first frame of a run that finds the information ring full
    const char* unknownExceptionText; ///< logged when the command thread meets no std::exception
    bool hasErrorMailbox;
    void (*endProcess)(); ///< called after an exception on the command thread was logged
};

} // namespace acq
