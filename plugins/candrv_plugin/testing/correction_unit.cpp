/*
 * Polls for correction values with one request outstanding at a time. `answer` takes a reply, lets
 * `next` choose the following request and stores it as pending; `tick` is what sends it once it is
 * due. A request thus moves from `pending_` to `asked_`, and an answer or a timeout clears it
 * there.
 */
#include "plugins/candrv_plugin/testing/correction_unit.hpp"

namespace test {

namespace {

const Bytes anyValue{0x11, 0x00, 0x00, 0x01, 0, 0, 0, 0};
const Bytes ciState{0x11, 0x00, 0x00, 0x02, 0, 0, 0, 0};
constexpr std::chrono::milliseconds resend{1000};

Bytes valueRequest(uint8_t type, uint8_t index) {
    return {0x10, 0x00, type, index, 0, 0, 0, 0};
}

} // namespace

CorrectionUnit::CorrectionUnit(CanopenDevice& device) : device_(device) {
    device_.onReceivePdo = [this](int slot, const Bytes& data) {
        return slot == 0 ? answer(data) : CanopenDevice::Frames{};
    };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

Bytes CorrectionUnit::next(const Bytes& data) {
    if (asked_ == anyValue)
        return data.size() > 4 && data[4] != 0 ? valueRequest(1, 1) : ciState;
    if (asked_ == ciState)
        return anyValue;
    // Bit 4 of byte 2 marks a slot that holds a value, and the low four bits give its type: 0x12
    // is a value of type 2.
    if (data.size() >= 8 && (data[2] & 0x10) != 0)
        values.push_back({static_cast<uint8_t>(data[2] & 0x0F), data[3],
                          static_cast<int32_t>(data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24)});
    const uint8_t type = asked_[2];
    const uint8_t index = asked_[3];
    // A round runs through type 1, indexes 1 to 12, then type 2 likewise: 24 requests before the
    // state is asked for.
    if (index < 12)
        return valueRequest(type, static_cast<uint8_t>(index + 1));
    return type == 1 ? valueRequest(2, 1) : ciState;
}

CanopenDevice::Frames CorrectionUnit::answer(const Bytes& data) {
    if (asked_.empty() || data.size() < 4 || data[0] != asked_[0])
        return {};
    if (asked_ == ciState && data.size() > 4)
        state = data[4];
    // `next` decides by `asked_`, so that must not be cleared before this call.
    pending_ = next(data);
    // A round of slots goes on at once; the next question waits for its period.
    due_ = pending_ == anyValue ? now_ + period : now_;
    asked_.clear();
    return {};
}

CanopenDevice::Frames CorrectionUnit::tick(std::chrono::milliseconds now) {
    now_ = now;
    const bool operational = device_.state() == NmtState::Operational;
    // On entering operation, any unfinished round is dropped and polling begins anew at once.
    if (operational && !wasOperational_) {
        asked_.clear();
        pending_ = anyValue;
        due_ = now;
    }
    wasOperational_ = operational;
    if (!operational)
        return {};
    if (!asked_.empty() && now - sent_ >= resend) {
        // `due_` has already passed for this request, so it goes out again in this same tick.
        pending_ = asked_;
        asked_.clear();
    }
    if (!asked_.empty() || pending_.empty() || now < due_)
        return {};
    asked_ = std::exchange(pending_, {});
    sent_ = now;
    return {device_.pdo(0, asked_)};
}

} // namespace test
