// The broker's book of who provides which address, and who wants to know.
#pragma once

#include "platform/vorn/broker/envelope.hpp"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vorn::broker {

class Directory {
public:
    /// Tells `watcher` who now serves `address`; `noPeer` if nobody does.
    using Announce = std::function<void(PeerId watcher, const std::string& address, PeerId provider)>;

    explicit Directory(Announce announce) : announce_(std::move(announce)) {}

    /// Returns the peer that serves the address: providers take their turns in the order in which they came.
    PeerId provide(PeerId peer, const std::string& address);
    void withdraw(PeerId peer, const std::string& address);
    /// Announces the present provider, if there is one, and every change.
    void watch(PeerId peer, const std::string& address);
    void unwatch(PeerId peer, const std::string& address);
    /// Ends all that the peer provides and watches.
    void forget(PeerId peer);

    /// How many addresses the peer provides and watches.
    std::size_t countOf(PeerId peer) const;

private:
    struct Entry {
        std::vector<PeerId> providers;
        std::set<PeerId> watchers;

        PeerId provider() const { return providers.empty() ? noPeer : providers.front(); }
    };

    /// Applies a change that `peer` makes to an entry, and tells the watchers what comes of it.
    PeerId change(PeerId peer, const std::string& address, const std::function<void(Entry&)>& edit);

    Announce announce_;
    std::map<std::string, Entry> entries_;
    std::map<PeerId, std::set<std::string>> addressesOf_;
};

} // namespace vorn::broker
