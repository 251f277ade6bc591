/*
 * Keeps the images in one allocation and gives its slots out round robin: a slot handed out by
 * nextIndex() stays locked until unlock() or resetIndex(), and a locked slot holds up the turn
 * instead of being skipped.
 */
#include "zel/src/simuProgs/simuSharedAcq/simulation/sim_buffer_array.hpp"

#include "zel/src/tools/log.hpp"

namespace zel::simu {

SimBufferArray::SimBufferArray(std::size_t count, boost::gil::point_t imageSize)
    : mStrip(imageSize.x, imageSize.y * static_cast<std::ptrdiff_t>(count)), mLocked(count) {
    ZEL_LOG(STARTUP) << "SimBufferArray::SimBufferArray(" << count << ",0)";
}

::pixkit::bgr8_view_t SimBufferArray::getElement(std::size_t index) {
    // Needs at least one slot, since a slot's height is the strip's divided by their number.
    const std::ptrdiff_t height = mStrip.height() / std::ssize(mLocked);
    return subimage_view(view(mStrip), 0, height * static_cast<std::ptrdiff_t>(index), mStrip.width(), height);
}

std::optional<std::size_t> SimBufferArray::nextIndex() {
    const std::size_t index = mNext;
    ZEL_LOG(DEBUG) << "SimBufferArray::nextIndex() index=" << (mLocked[index] ? -1 : static_cast<int>(index));
    if (mLocked[index])
        return std::nullopt;
    mLocked[index] = true;
    mNext = (index + 1) % size();
    return index;
}

void SimBufferArray::resetIndex() {
    ZEL_LOG(DEBUG) << "SimBufferArray::resetIndex()";
    mLocked.assign(size(), false);
    mNext = 0;
}

} // namespace zel::simu
