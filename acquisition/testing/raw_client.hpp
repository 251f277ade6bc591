// A client for testing servers: speaks the protocol word by word, and has no thread of its own.
#pragma once

#include "acquisition/shared_frames.hpp"

#include <vector>

namespace acq::testing {

/// Every wait is long enough for a loaded machine and throws std::runtime_error when it runs out.
class RawClient {
public:
    explicit RawClient(const std::string& channel);

    /// Sends the words without waiting for an answer, but returns only when the server has taken them.
    void post(const std::vector<int32_t>& words);
    int32_t send(const std::vector<int32_t>& words);
    /// Sends Cmd_Configure and, if it is accepted, opens the frame objects.
    int32_t configure(int32_t xOffset, const Geometry& geometry);
    int32_t start();
    int32_t stop() { return send({Cmd_Stop}); }

    SharedFrameInfo nextEntry();
    /// A copy of the next stored frame, whose slot is released. Lost frames are passed over.
    std::pair<SharedFrameInfo, pixkit::bgr8_image_t> nextFrame();
    uint32_t waitingEntries() const { return mSemaphore.count(); }
    uint32_t waitingAnswers() const { return mResponseBox.count(); }
    SharedFrames& frames() { return mFrames.value(); }

private:
    const ObjectNames mNames;
    SharedMemSync mCommandBox;
    SharedMemSync mResponseBox;
    SharedSemaphore mSemaphore;
    std::optional<SharedFrames> mFrames;
    std::optional<SharedRingBuf> mRing;
    uint32_t mNextSlot = 0;
};

/// The size of a shared object; nothing if there is none of that name.
std::optional<std::uintmax_t> objectSize(const std::string& name);
/// The content of a shared object, read as another program would.
std::vector<int32_t> objectWords(const std::string& name);
/// Whether any of the channel's six objects exists.
bool anyObjectExists(const std::string& channel);
/// How many open the object has: the locks on its byte 0 that /proc/locks lists.
int objectUsers(const std::string& name);
/// Whether the objects of the channel that exist have at most one user each. A killed program counts as long as the
/// kernel holds its locks, which may be well after its parent was told that it ended.
bool atMostOneUser(const std::string& channel);

} // namespace acq::testing
