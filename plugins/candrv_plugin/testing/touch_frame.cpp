#include "plugins/candrv_plugin/testing/touch_frame.hpp"

namespace test {

namespace {

constexpr uint32_t beamsX = 0x180, ledCommand = 0x200, beamsY = 0x280, serviceReply = 0x580, serviceRequest = 0x600;

} // namespace

TouchFrame::Frames TouchFrame::take(const can::Frame& frame) {
    if (frame.type != can::FrameType::Data || frame.length != 8)
        return {};
    if (frame.id == ledCommand + node_ && frame.data[2] == 1) {
        if (frame.data[4] == 3)
            leds.push_back(frame.data[5]);
        else if (frame.data[4] == 4)
            status.push_back(frame.data[5]);
        return {};
    }
    if (frame.id != serviceRequest + node_ || frame.data[2] != 2)
        return {};
    const uint8_t item = frame.data[3];
    asked.push_back(item);
    if (!answers)
        return {};
    can::Frame reply{serviceReply + node_, can::FrameType::Data, 8, {0, 0, 2, item}};
    if (item == 2 || item == 3) {
        const uint16_t count = item == 2 ? ledsX_ : ledsY_;
        reply.data[4] = static_cast<uint8_t>(count);
        reply.data[5] = static_cast<uint8_t>(count >> 8);
    }
    return {reply};
}

TouchFrame::Frames TouchFrame::segments(uint32_t base, uint16_t count, const std::vector<int>& interrupted,
                                        bool last) const {
    const uint32_t n = count / 8 / 7 + 1;
    Frames frames;
    for (uint32_t s = 0; s < n; ++s) {
        can::Frame frame{base + node_, can::FrameType::Data, 8, {static_cast<uint8_t>(s)}};
        for (const int beam : interrupted)
            if (beam / 56 == static_cast<int>(s))
                frame.data[1 + beam / 8 % 7] |= static_cast<uint8_t>(1u << (beam % 8));
        frames.push_back(frame);
    }
    if (last)
        frames.back().data[0] |= 0x80;
    return frames;
}

TouchFrame::Frames TouchFrame::beams(const std::vector<int>& x, const std::vector<int>& y) const {
    Frames frames = segments(beamsX, ledsX_, x, false);
    const Frames ys = segments(beamsY, ledsY_, y, true);
    frames.insert(frames.end(), ys.begin(), ys.end());
    return frames;
}

} // namespace test
