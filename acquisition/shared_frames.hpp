// The two rings that carry frames: one of pixels, one of information entries. The server creates and
// writes both, the client opens and reads them; the positions in them are private to each side.
#pragma once

#include "acquisition/protocol.hpp"
#include "acquisition/shared_sync.hpp"
#include "platform/pixkit/image.hpp"

#include <functional>

namespace acq {

/// Writes one frame's pixels straight into its slot.
using FramePainter = std::function<void(const pixkit::bgr8_view_t& slot)>;

/// The frame buffer: `size` slots, flanked by guard slots that repeat the other end of the ring, so
/// that a run of frames across the wrap is still one image.
class SharedFrames {
public:
    static SharedFrames create(const std::string& name, const Geometry& geometry);
    /// Throws unless a living server made the buffer with this geometry.
    static SharedFrames open(const std::string& name, const Geometry& geometry);

    const Geometry& geometry() const { return mGeometry; }
    bool serverAlive() const { return mMemory.creatorAlive(); }

    /// Frames stored and not yet released.
    uint32_t fillCount() const { return mFillCount.value(); }
    bool full() const { return fillCount() >= mGeometry.size; }
    /// Empties the ring; the next frame goes to slot 0.
    void reset();

    /// Stores the next frame and its guard copies. The ring must not be full.
    void write(const FramePainter& paint);

    /// The frame in slot `index`, from -extension to size + extension - 1.
    pixkit::bgr8_view_t getView(int64_t index) const;
    /// Gives the oldest frame's slot back.
    void release() { mFillCount.take(); }

private:
    SharedFrames(os::SharedMemory memory, const Geometry& geometry);
    std::span<std::byte> slot(int64_t index) const;

    os::SharedMemory mMemory;
    Geometry mGeometry;
    SharedCount mFillCount;
    uint32_t mWriteIndex = 0;
};

/// One SharedFrameInfo per stored or lost frame.
class SharedRingBuf {
public:
    static SharedRingBuf create(const std::string& name, uint32_t capacity);
    /// Throws unless a living server made the ring with this capacity.
    static SharedRingBuf open(const std::string& name, uint32_t capacity);

    uint32_t unread() const { return mUnread.value(); }
    bool full() const { return unread() >= mCapacity; }
    void reset();

    /// The ring must not be full.
    void push(const SharedFrameInfo& entry);
    /// Once per token of the frame semaphore.
    SharedFrameInfo pop();

private:
    SharedRingBuf(os::SharedMemory memory, uint32_t capacity);
    /// The entry at `index`, which moves on to the next.
    std::byte* advance(uint32_t& index) const;

    os::SharedMemory mMemory;
    uint32_t mCapacity;
    SharedCount mUnread;
    uint32_t mWriteIndex = 0;
    uint32_t mReadIndex = 0;
};

} // namespace acq
