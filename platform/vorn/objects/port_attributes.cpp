/*
 * Ties ports to the attributes that hold their addresses. The constructors provide or attach the
 * port at once, apply() later hands it the stored value, and ready() tells whether a client port
 * holds its owner back.
 */
#include "platform/vorn/objects/port_attributes.hpp"

#include "platform/vorn/objects/applobjct.hpp"

namespace vorn {

namespace {

// A required port has to be open, an optional one only while it is attached, and with neither role
// even a closed port passes.
bool letsOwnerBeReady(const Cltp& port, bool required, bool optional) {
    return port.isopen() || !(required || (optional && port.isattached()));
}

} // namespace

ServerAddress::ServerAddress(applobjct* owner, Str name, Role role, Svrp& port)
    : Attr(owner, std::move(name), role), port_(port) {
    port_.provide();
}

commque& ServerAddress::queueOf(applobjct* owner) {
    return owner->requests_;
}

void ServerAddress::apply() {
    port_.setOwnerClass(owner().className());
    port_.setName(**this);
}

void ServerAddress::serve(bool open) {
    open ? port_.open() : port_.close();
}

ClientAddress::ClientAddress(applobjct* owner, Str name, Role role, Cltp& port)
    : Attr(owner, std::move(name), role), port_(port) {
    port_.attach();
}

bool ClientAddress::ready() const {
    return letsOwnerBeReady(port_, has(Role::required), has(Role::optional));
}

void ClientAddress::apply() {
    port_.setName(**this);
}

ChannelList::ChannelList(applobjct* owner, Str name, Role role, Channels& channels)
    : Attr(owner, std::move(name), role), channels_(channels) {}

bool ChannelList::ready() const {
    for (std::size_t i = 0; i < count_; ++i)
        if (!letsOwnerBeReady(channels_.channelAt(i), has(Role::required), has(Role::optional)))
            return false;
    return true;
}

void ChannelList::apply() {
    // ready() walks the channels by this count, so it has to match the list passed to adopt(). An
    // empty list skips the loop and is ready even if required.
    count_ = (*this)->size();
    channels_.adopt(**this);
}

void trackReadiness(applobjct* owner, Handler<>& cbOpen, Handler<>& cbClose) {
    for (Handler<>* handler : {&cbOpen, &cbClose}) {
        *handler = [owner, own = std::move(*handler)] {
            own();
            owner->announceReadiness();
        };
    }
}

} // namespace vorn
