/*
 * Turns marks at format counts into the state of the web at one location. A mark that is due
 * changes the number of open sections, a later one waits in order of its count; the state then
 * follows from that number and the travel flag, and the callback runs only when it changes.
 */
#include "plugins/machine_plugin/webmon/websensloc.hpp"

#include <algorithm>
#include <cstdio>

namespace machine {

std::int16_t clientState(WebState state) {
    switch (state) {
    case WebState::Stable: return 0;
    case WebState::Travel: return 2;
    default: return 1;
    }
}

const char* traceName(WebState state) {
    switch (state) {
    case WebState::Stable: return "webStable";
    case WebState::Transition: return "webTrans";
    case WebState::Travel: return "webTravel";
    default: return "";
    }
}

void websensloc::reset() {
    active_ = false;
    marks_ = 0;
    state_ = WebState::Unknown;
    travel_ = false;
    pending_.clear();
}

void websensloc::place(Mark type, std::uint32_t expected, const Changed& changed) {
    // The signed difference survives a wrap: from 4294967294 to 2 it is -4, so the mark still
    // waits.
    if (before(count_, expected)) {
        const auto later =
            std::ranges::find_if(pending_, [&](const Pending& mark) { return before(expected, mark.expected); });
        pending_.insert(later, {type, expected});
    } else {
        apply(type);
    }
    // Must precede the update, which reads the travel flag.
    judgeTravel();
    if (active_)
        update(changed);
}

/// The end of every disturbance is on its way when the count of sections comes to 0 after some group of marks of
/// one count, or is 0 with none pending.
void websensloc::judgeTravel() {
    std::int32_t copy = marks_;
    travel_ = pending_.empty() && copy == 0;
    for (std::size_t at = 0; at < pending_.size() && !travel_;) {
        const std::uint32_t group = pending_[at].expected;
        for (; at < pending_.size() && pending_[at].expected == group; ++at)
            copy += pending_[at].type == Mark::Start ? 1 : -1;
        travel_ = copy == 0;
    }
}

void websensloc::notifyCount(std::uint32_t count, const Changed& changed) {
    // Stored even while inactive, so that marks placed later are compared with the current count.
    count_ = count;
    if (active_)
        update(changed);
}

void websensloc::update(const Changed& changed) {
    // Takes all due marks before judging, so a stop and a start of one count show no stable web
    // between them.
    while (!pending_.empty() && !before(count_, pending_.front().expected)) {
        apply(pending_.front().type);
        pending_.erase(pending_.begin());
    }
    if (marks_ < 0)
        std::puts("websensloc_updWebState(): Internal error (self->m_webMarkCnt < 0) !!!!");
    const WebState next = marks_ == 0 ? WebState::Stable : travel_ ? WebState::Travel : WebState::Transition;
    if (next == state_)
        return;
    state_ = next;
    changed(*this);
}

} // namespace machine
