// The base of the servers of position lists: their clients' records, and the requests that every one of them answers
// alike over the list it serves, which `Owner` gives as `served()`: the unregistration and the iterator's moves.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"

template <class Owner>
class ListServer : public vorn::applobjct {
protected:
    ListClients clients;

    /// Registers the client's mirror; false, with the refusal answered, when the client has another one.
    bool registers(const vorn::cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& mirror) {
        diagn(".ListPort_register()\n");
        if (clients.of(client).register_(mirror) >= 0)
            return true;
        client.respond(-1);
        return false;
    }

    void ListPort_unregister(const vorn::cltpctxt& client) {
        client.respond(clients.of(client).unregister());
        diagn(".ListPort_unregister()\n");
    }

    void ListPort_iter_first(const vorn::cltpctxt& client, const vorn::Out<bool>& valid) {
        diagn(".ListPort_iter_first()\n");
        *valid = list_iterator::first(clients.of(client), owner().served().size());
        client.respond(0);
    }

    void ListPort_iter_next(const vorn::cltpctxt& client, const vorn::Out<bool>& valid) {
        diagn(".ListPort_iter_next()\n");
        *valid = list_iterator::next(clients.of(client), owner().served().size());
        client.respond(0);
    }

    void ListPort_iter_last(const vorn::cltpctxt& client, const vorn::Out<bool>& valid) {
        diagn(".ListPort_iter_last()\n");
        *valid = list_iterator::last(clients.of(client), owner().served().size());
        client.respond(0);
    }

    void ListPort_iter_get(const vorn::cltpctxt& client, const vorn::Out<std::int32_t>& idx,
                           const vorn::Out<std::int32_t>& value) {
        diagn(".ListPort_iter_get()\n");
        const auto element = list_iterator::get(clients.of(client), owner().served());
        if (!element)
            return client.respond(-1);
        *idx = element->first;
        *value = element->second;
        client.respond(0);
    }

private:
    const Owner& owner() const { return static_cast<const Owner&>(*this); }
};
