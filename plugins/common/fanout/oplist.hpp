// The operation list of a state machine that sends one request to many channels and handles every answer on its own:
// the channels whose answer is outstanding, in the order they were asked, and the channel that answered last.
//
//     OpList<Sensors::Channel> oplist{[this](auto&, int16_t) { fsm_event(evSensRsp); }};
//
//     void enter_stCancelStart() {               // entry: ask every measuring sensor
//         oplist.clear();
//         for (auto& sensor : mcpSensor)
//             if (sensor.data.measuring)
//                 oplist.ask(sensor, [](auto& s) { return s.measoff(); });
//     }
//     // the channel's cbRespond:  oplist.answered(channel, status);
//     void enter_stCancelDecr() { oplist.leave(); }   // then: evTrans, oplist.empty() -> done
//
// A request that a channel refuses at once comes back as a negative answer from the main loop, so that the machine
// never waits for an answer that cannot come. Lists that are worked through one at a time, with the requests sent on
// another port, use `add`, `first` and `remove`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// Delivers the answers of refused requests from the main loop; `drop` cancels those not yet delivered.
class RefusedAnswers {
public:
    void post(std::function<void()> deliver);
    void drop() { token_ = std::make_shared<int>(); }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>();
};

/// The channels are the owner's and must stay listed only while they exist: clear the list when the channels are
/// configured anew.
template <class Channel>
class OpList {
public:
    using OnAnswer = std::function<void(Channel&, std::int16_t status)>;

    explicit OpList(OnAnswer onAnswer) : onAnswer_(std::move(onAnswer)) {}

    /// Forgets every outstanding answer, the refusals not yet delivered and the answering channel.
    void clear() {
        listed_.clear();
        refused_.drop();
        answering_ = nullptr;
        status_ = 0;
    }

    /// Lists `channel` and sends `request(channel)`, which returns what the request call returned. A refusal
    /// (negative) is answered -1 later. The request call's result.
    template <class Request>
    int ask(Channel& channel, Request request) {
        add(channel);
        const int sent = std::invoke(request, channel);
        if (sent < 0)
            refused_.post([this, &channel] { answered(channel, -1); });
        return sent;
    }

    /// From the channel's respond handler. An answer of a channel that is not listed (any more) is dropped; otherwise
    /// the channel becomes the answering one and the owner's handler runs.
    void answered(Channel& channel, std::int16_t status) {
        if (!contains(channel))
            return;
        answering_ = &channel;
        status_ = status;
        if (onAnswer_)
            onAnswer_(channel, status);
    }

    /// The answering channel leaves the list.
    void leave() {
        if (answering_)
            remove(*answering_);
    }

    /// Lists `channel` without sending; nothing when it is listed already.
    void add(Channel& channel) {
        if (!contains(channel))
            listed_.push_back(&channel);
    }
    void remove(Channel& channel) { std::erase(listed_, &channel); }

    bool empty() const { return listed_.empty(); }
    std::size_t size() const { return listed_.size(); }
    bool contains(const Channel& channel) const {
        return std::find(listed_.begin(), listed_.end(), &channel) != listed_.end();
    }
    /// The channel listed first; none when the list is empty.
    Channel* first() const { return listed_.empty() ? nullptr : listed_.front(); }

    /// The channel whose answer came last, and its status; none before the first answer after `clear`.
    Channel* answering() const { return answering_; }
    std::int16_t status() const { return status_; }
    bool failed() const { return status_ < 0; }

private:
    OnAnswer onAnswer_;
    std::vector<Channel*> listed_;
    RefusedAnswers refused_;
    Channel* answering_ = nullptr;
    std::int16_t status_ = 0;
};
