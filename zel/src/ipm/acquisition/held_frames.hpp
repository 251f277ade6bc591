// Which frames of a run the client still holds, and where in the ring each lies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>

namespace zel {

/// The held frames are begin() to end() - 1. A lost frame has a number but takes no slot.
class HeldFrames {
public:
    struct Released {
        uint64_t stored = 0; ///< slots to give back
        uint64_t lost = 0;
    };

    uint64_t begin() const { return mBegin; }
    uint64_t end() const { return mEnd; }
    /// The lost ones among the held frames, oldest first.
    const std::deque<uint64_t>& lost() const { return mLost; }

    void add(uint64_t frame) { mEnd = frame + 1; }
    void addLost(uint64_t frame) {
        add(frame);
        mLost.push_back(frame);
    }

    /// How many frames the server stored before this one; modulo the ring's size, its slot.
    uint64_t storedBefore(uint64_t frame) const { return frame - mLostReleased - lostHeldBefore(frame); }

    /// Lets go of the frames before `frame`, but never of the newest.
    Released releaseBefore(uint64_t frame) {
        if (mBegin == mEnd)
            return {};
        const uint64_t oldest = std::clamp(frame, mBegin, mEnd - 1);
        const uint64_t lost = lostHeldBefore(oldest);
        const Released released{.stored = oldest - mBegin - lost, .lost = lost};
        mLost.erase(mLost.begin(), mLost.begin() + static_cast<std::ptrdiff_t>(lost));
        mLostReleased += lost;
        mBegin = oldest;
        return released;
    }

private:
    uint64_t lostHeldBefore(uint64_t frame) const { return std::ranges::lower_bound(mLost, frame) - mLost.begin(); }

    uint64_t mBegin = 0;
    uint64_t mEnd = 0;
    std::deque<uint64_t> mLost;
    uint64_t mLostReleased = 0;
};

} // namespace zel
