// The bookkeeping that the job manager and the service share for their edit sessions: one session a panel, held by
// unique pointer and kept while a panel refers to it, and each session's representatives of the edit tools, by
// channel name (`ToolReps`).
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace editing {

/// Drops one of the panel's references to its session; the last moves the session to `released`, where the manager
/// takes it to end it. True when it moved.
template <class Sessions, class Released>
bool release(Sessions& sessions, Released& released, const typename Sessions::key_type& key) {
    const auto found = sessions.find(key);
    if (found == sessions.end() || --found->second->refcount > 0)
        return false;
    released.push_back(std::move(found->second));
    sessions.erase(found);
    return true;
}

/// Lets the representative of `channel` follow its channel opening or closing. Empty unless the channel closed;
/// then whether the session had the tool started.
template <class Tools>
std::optional<bool> followChannel(Tools& tools, const vorn::Str& channel, bool open) {
    const auto found = tools.find(channel);
    if (found == tools.end())
        return std::nullopt;
    if (open) {
        found->second->open();
        return std::nullopt;
    }
    const bool started = found->second->isStarted();
    found->second->close();
    return started;
}

/// The handlers that each tool or converter channel of a manager has: its opening, its closing and its answers, each
/// handed to the manager with the channel. A tool's notices are the manager's own to add.
template <class Handlers, class Owner, class Channel>
Handlers channelHandlers(Owner* owner, Channel& channel, void (Owner::*opened)(const Channel&, bool),
                         void (Owner::*answered)(const Channel&, std::int16_t)) {
    Handlers handlers;
    handlers.cbOpen = [owner, &channel, opened] { (owner->*opened)(channel, true); };
    handlers.cbClose = [owner, &channel, opened] { (owner->*opened)(channel, false); };
    handlers.cbRespond = [owner, &channel, answered](std::int16_t status) { (owner->*answered)(channel, status); };
    return handlers;
}

/// A session's representatives of its edit tools, by channel name: what its tables ask of all of them, the notices
/// that one tool sends, and the requests that go to each tool in a given state. `Rep` is the session's representative
/// of one tool, made from its channel name and the rest of `add`'s arguments.
template <class Rep>
class ToolReps {
public:
    template <class... Args>
    void add(const vorn::Str& channel, Args&&... args) {
        reps_.emplace(channel, std::make_unique<Rep>(channel, std::forward<Args>(args)...));
    }

    bool empty() const { return reps_.empty(); }
    template <class Test>
    bool any(Test test) const {
        return std::ranges::any_of(reps_, [&](const auto& rep) { return std::invoke(test, *rep.second); });
    }
    template <class Test>
    bool all(Test test) const {
        return std::ranges::all_of(reps_, [&](const auto& rep) { return std::invoke(test, *rep.second); });
    }
    bool anyClosed() const { return any(&Rep::isClosed); }
    /// Starting, stopping or otherwise waiting for the tool's answer.
    bool anyWaiting() const { return any(&Rep::isWaiting); }
    bool noneStarted() const { return !any(&Rep::isStarted); }
    /// Every tool started, and no answer still out.
    bool allStarted() const { return !anyWaiting() && all(&Rep::isStarted); }

    /// Each tool that `pick` chooses takes `step`, and its request goes out as `send(channel)`; a request that could
    /// not be sent (-1) counts as the tool's refusal.
    template <class Pick, class Step, class Send>
    void request(Pick pick, Step step, Send send) {
        for (const auto& [channel, rep] : reps_)
            if (std::invoke(pick, *rep)) {
                std::invoke(step, *rep);
                if (send(channel) < 0)
                    rep->rsp(-1);
            }
    }
    template <class Step>
    void each(Step step) {
        for (const auto& rep : reps_)
            std::invoke(step, *rep.second);
    }

    // A tool's answer and notices; false when no tool has the channel.
    bool respond(const vorn::Str& channel, std::int16_t code) {
        return with(channel, [&](Rep& rep) { rep.rsp(code); });
    }
    bool setState(const vorn::Str& channel, std::int16_t state) {
        return with(channel, [&](Rep& rep) { rep.toolState = state; });
    }
    bool setModified(const vorn::Str& channel, bool modified) {
        return with(channel, [&](Rep& rep) { rep.modified = modified; });
    }
    bool setError(const vorn::Str& channel) {
        return with(channel, [](Rep& rep) { rep.error = true; });
    }
    /// As `followChannel`.
    std::optional<bool> follow(const vorn::Str& channel, bool open) { return followChannel(reps_, channel, open); }

private:
    template <class Step>
    bool with(const vorn::Str& channel, Step step) {
        const auto found = reps_.find(channel);
        if (found == reps_.end())
            return false;
        step(*found->second);
        return true;
    }

    std::map<vorn::Str, std::unique_ptr<Rep>> reps_;
};

} // namespace editing
