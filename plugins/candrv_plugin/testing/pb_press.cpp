#include "plugins/candrv_plugin/testing/pb_press.hpp"

namespace test {

namespace pb = canbus::pb;

namespace {

constexpr uint8_t nmtStart = 0x01;
constexpr uint8_t nmtPreOperational = 0x80;
constexpr uint8_t nmtResetNode = 0x81;

can::Frame frameOf(uint32_t id, const candata& data) {
    can::Frame frame{.id = id, .type = can::FrameType::Data, .length = 8, .data = {}};
    std::copy(data.begin(), data.end(), frame.data.begin());
    return frame;
}

} // namespace

can::Frame PbPress::emergency(uint16_t code) const {
    candata data{static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    return frameOf(pb::emergencyBase + node_, data);
}

PbPress::Frames PbPress::telegram(uint16_t echo) {
    const auto end = static_cast<uint16_t>(lastEnd_ == 0 ? pb::endFrame : lastEnd_ + pb::endFrame + 1);
    lastEnd_ = end;
    Frames frames;
    for (int k = 0; k < pb::dataFrames; ++k)
        frames.push_back(frameOf(pb::telegramBase + node_ + k,
                                 pb::dataFrame(block, k, static_cast<uint16_t>(end - pb::dataFrames + k))));
    frames.push_back(frameOf(pb::telegramBase + node_ + pb::endFrame, pb::endFrameOf(echo, end)));
    return frames;
}

PbPress::Frames PbPress::take(const can::Frame& frame) {
    if (frame.type != can::FrameType::Data)
        return {};
    candata data{};
    std::copy_n(frame.data.begin(), 8, data.begin());
    if (frame.id == 0 && (data[1] == node_ || data[1] == 0)) {
        if (data[0] == nmtResetNode) {
            started_ = false;
            lastEnd_ = 0;
            return resetEmergency ? Frames{emergency(0)} : Frames{};
        }
        if (data[0] == nmtPreOperational)
            started_ = false;
        if (data[0] == nmtStart && !started_) {
            started_ = true;
            return startTelegram ? telegram(0) : Frames{};
        }
        return {};
    }
    const int slot = static_cast<int>(frame.id) - pb::requestBase - node_;
    if (slot < 0 || slot > pb::dataFrames)
        return {};
    heard.push_back(frame);
    if (slot < pb::dataFrames) {
        for (int w = 0; w < pb::wordsIn(slot); ++w)
            requested[3 * slot + w] = static_cast<int16_t>(pb::get16(data, 2 * w));
        return {};
    }
    const uint16_t word = pb::get16(data, 0);
    controlWords.push_back(word);
    return onControl ? onControl(word) : telegram(word);
}

} // namespace test
