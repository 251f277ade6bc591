// The bookkeeping that the job manager and the service share for their edit sessions: one session a panel, held by
// unique pointer and kept while a panel refers to it, and each session's representatives of the edit tools, by
// channel name.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>
#include <optional>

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

} // namespace editing
