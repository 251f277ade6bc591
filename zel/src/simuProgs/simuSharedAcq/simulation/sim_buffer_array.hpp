// A strip of equally sized images, one below the other, whose slots are filled in turn.
#pragma once

#include "platform/pixkit/image.hpp"

#include <optional>
#include <vector>

namespace zel::simu {

/// A slot is locked from being handed out for filling until its image has been consumed.
class SimBufferArray {
public:
    SimBufferArray(std::size_t count, boost::gil::point_t imageSize);

    std::size_t size() const { return mLocked.size(); }
    ::pixkit::bgr8c_view_t strip() const { return const_view(mStrip); }
    ::pixkit::bgr8_view_t getElement(std::size_t index);

    /// Locks the next slot in turn; nothing if it is still locked.
    std::optional<std::size_t> nextIndex();
    void unlock(std::size_t index) { mLocked.at(index) = false; }
    /// Unlocks all slots; the first is next.
    void resetIndex();

private:
    ::pixkit::bgr8_image_t mStrip;
    std::vector<bool> mLocked;
    std::size_t mNext = 0;
};

} // namespace zel::simu
