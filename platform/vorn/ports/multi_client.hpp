// A client port that talks to several servers of one interface.
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/values/basic.hpp"

#include <algorithm>
#include <variant>

namespace vorn {

/// One channel per configured (name, address) pair, in that order, open or not. Each channel is a whole
/// `Client` with its own request, status and open flag, and carries the owner's `Data`.
template <class Client, class Data = std::monostate>
class MultiClient {
public:
    struct Channel : Client {
        Channel(Str channelName, Delivery delivery) : Client({}, delivery), name(std::move(channelName)) {}

        const Str name;
        Data data{};
    };

    struct Iterator {
        const std::unique_ptr<Channel>* position;

        Channel& operator*() const { return **position; }
        Iterator& operator++() {
            ++position;
            return *this;
        }
        bool operator==(const Iterator&) const = default;
    };

    /// Called once for each new channel.
    using MakeHandlers = std::function<typename Client::Handlers(Channel&)>;

    explicit MultiClient(MakeHandlers makeHandlers = {}, Delivery delivery = Delivery::Nested)
        : mMakeHandlers(std::move(makeHandlers)), mDelivery(delivery) {}

    /// Channels whose pair is still listed stay as they are; the others end without a callback.
    void configure(const Mstrpair& pairs) {
        auto previous = std::exchange(mChannels, {});
        for (const Strpair& pair : pairs) {
            const auto same = std::ranges::find_if(previous, [&](const auto& old) {
                return old && Strpair{old->name, old->getName()} == pair;
            });
            mChannels.push_back(same != previous.end() ? std::move(*same) : makeChannel(pair.first, pair.second));
        }
    }

    /// Holds for later channels too.
    void attach() {
        mAttached = true;
        for (const auto& channel : mChannels)
            channel->Cltp::attach();
    }

    void detach() {
        mAttached = false;
        for (const auto& channel : mChannels)
            channel->Cltp::detach();
    }

    void abort() {
        for (const auto& channel : mChannels)
            channel->Cltp::abort();
    }

    /// Whether every channel is open; true with none.
    bool isopen() const { return std::ranges::all_of(mChannels, &Cltp::isopen); }

    std::size_t size() const { return mChannels.size(); }
    Channel& operator[](std::size_t index) const { return *mChannels[index]; }
    Iterator begin() const { return {mChannels.data()}; }
    Iterator end() const { return {mChannels.data() + mChannels.size()}; }

    Channel* find(std::string_view name) const { return findBy(name, &Channel::name); }
    Channel* findAddress(std::string_view address) const { return findBy(address, &Channel::getName); }

private:
    std::unique_ptr<Channel> makeChannel(const Str& name, const Str& address) {
        auto channel = std::make_unique<Channel>(name, mDelivery);
        channel->setName(address);
        if (mMakeHandlers)
            channel->setHandlers(mMakeHandlers(*channel));
        if (mAttached)
            channel->Cltp::attach();
        return channel;
    }

    template <class Key>
    Channel* findBy(std::string_view wanted, Key key) const {
        for (const auto& channel : mChannels)
            if (std::invoke(key, *channel) == wanted)
                return channel.get();
        return nullptr;
    }

    MakeHandlers mMakeHandlers;
    const Delivery mDelivery;
    std::vector<std::unique_ptr<Channel>> mChannels;
    bool mAttached = false;
};

} // namespace vorn
