/*
 * Keeps for each address its providers in order of arrival and its set of watchers. Every edit
 * goes through `change`, which compares the serving provider before and after, announces a
 * difference and keeps the reverse index `addressesOf_` in step. `forget` and `countOf` work from
 * that index.
 */
#include "platform/vorn/broker/directory.hpp"

#include <algorithm>

namespace vorn::broker {

PeerId Directory::provide(PeerId peer, const std::string& address) {
    return change(peer, address, [&](Entry& entry) {
        if (std::ranges::count(entry.providers, peer) == 0)
            entry.providers.push_back(peer);
    });
}

void Directory::withdraw(PeerId peer, const std::string& address) {
    change(peer, address, [&](Entry& entry) { std::erase(entry.providers, peer); });
}

void Directory::watch(PeerId peer, const std::string& address) {
    // `change` announces only a new provider, so whoever starts watching an address already served
    // is told here.
    if (const PeerId provider = change(peer, address, [&](Entry& entry) { entry.watchers.insert(peer); }))
        announce_(peer, address, provider);
}

void Directory::unwatch(PeerId peer, const std::string& address) {
    change(peer, address, [&](Entry& entry) { entry.watchers.erase(peer); });
}

void Directory::forget(PeerId peer) {
    // Walks a copy, because both calls erase from the original set. Unwatching first spares the
    // peer news of its own withdrawal.
    for (const auto& address : std::set(addressesOf_[peer])) {
        unwatch(peer, address);
        withdraw(peer, address);
    }
    addressesOf_.erase(peer);
}

std::size_t Directory::countOf(PeerId peer) const {
    const auto found = addressesOf_.find(peer);
    return found == addressesOf_.end() ? 0 : found->second.size();
}

PeerId Directory::change(PeerId peer, const std::string& address, const std::function<void(Entry&)>& edit) {
    Entry& entry = entries_[address];
    const PeerId before = entry.provider();
    edit(entry);
    const PeerId provider = entry.provider();
    // With providers 3 and 5, withdrawing 3 announces 5, while withdrawing 5 announces nothing.
    if (provider != before)
        for (const PeerId watcher : entry.watchers)
            announce_(watcher, address, provider);

    if (entry.watchers.contains(peer) || std::ranges::count(entry.providers, peer) > 0)
        addressesOf_[peer].insert(address);
    else
        addressesOf_[peer].erase(address);
    // Comes last, as it ends the life of `entry`.
    if (entry.providers.empty() && entry.watchers.empty())
        entries_.erase(address);
    return provider;
}

} // namespace vorn::broker
