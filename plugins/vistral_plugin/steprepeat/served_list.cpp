/*
 * Answers the `ilistdata` requests for a list that its owner alone can change. The handlers find
 * the calling client's mirror and iterator in ListClients and read the rows from the one shared
 * list_; requests that would store, insert or erase share a common refusal. The owner replaces the
 * content through publish(), which also rewinds the iterators and announces the change.
 */
#include "plugins/vistral_plugin/steprepeat/served_list.hpp"

namespace vistral {

using vorn::cltpctxt;
using vorn::Out;

// `name` is copied into name_ before it is moved into the port. port_ is declared last, so the
// members that its handlers use are built before it.
ServedList::ServedList(vorn::applobjct* owner, vorn::Str name, vorn::Str tag, vorn::Role role)
    : owner_(owner), name_(name), tag_(std::move(tag)), port_(owner, std::move(name), handlers(), role) {}

// Keeps the pointer, not the text, so `operation` must outlive the handlers; the callers pass
// literals. The generic argument pack lets one lambda fit requests of different signatures.
auto ServedList::refusing(const char* operation) {
    return [this, operation](const cltpctxt& client, const auto&...) {
        owner_->diagn(".%s_%s NOT SUPPORTED()\n", name_, operation);
        client.respond(-1);
    };
}

ilistdata::Server::Handlers ServedList::handlers() {
    const auto traced = [this](const char* operation) { owner_->diagn(".%s_%s()\n", name_, operation); };
    return {
        .attachackn = [this](const cltpctxt& client) { clients_.attach(client); },
        .detach = [this](const cltpctxt& client) { clients_.detach(client); },
        .register_ =
            [this, traced](const cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& mirror) {
                traced("register");
                if (clients_.of(client).register_(mirror) < 0)
                    return client.respond(-1);
                clients_.fill(client, list_);
                client.respond(0);
            },
        .unregister =
            [this, traced](const cltpctxt& client) {
                traced("unregister");
                client.respond(clients_.of(client).unregister());
            },
        .list_store = refusing("list_store"),
        .list_insert = refusing("list_insert"),
        .list_insert_last = refusing("list_insert_last"),
        .list_erase = refusing("list_erase"),
        .list_clear = refusing("list_clear"),
        .value_erase = refusing("value_erase"),
        .iter_first =
            [this, traced](const cltpctxt& client, const Out<bool>& valid) {
                traced("iter_first");
                *valid = list_iterator::first(clients_.of(client), list_.size());
                // Running off the list is no error: `valid` carries that result, and the answer is
                // 0 either way.
                client.respond(0);
            },
        .iter_next =
            [this, traced](const cltpctxt& client, const Out<bool>& valid) {
                traced("iter_next");
                *valid = list_iterator::next(clients_.of(client), list_.size());
                client.respond(0);
            },
        .iter_last =
            [this, traced](const cltpctxt& client, const Out<bool>& valid) {
                traced("iter_last");
                *valid = list_iterator::last(clients_.of(client), list_.size());
                client.respond(0);
            },
        .iter_get =
            [this, traced](const cltpctxt& client, const Out<std::int32_t>& idx, const Out<std::int32_t>& value) {
                traced("iter_get");
                const auto element = list_iterator::get(clients_.of(client), list_);
                // Without a current element neither output is written.
                if (!element)
                    return client.respond(-1);
                *idx = element->first;
                *value = element->second;
                client.respond(0);
            },
        .iter_insert = refusing("iter_insert"),
        .iter_erase = refusing("iter_erase"),
    };
}

bool ServedList::publish(const vorn::Mrcrd& list) {
    if (list == list_)
        return false;
    list_ = list;
    owner_->diagn(".%slist_iter_zero()\n", tag_);
    // Old positions mean nothing in the new rows, so the iterators are rewound before clients hear
    // of the change.
    clients_.setIterators(0);
    owner_->diagn(".%slistchange()\n", tag_);
    clients_.announce(list_, port_);
    return true;
}

void ServedList::reset() {
    // The next publish() of a non-empty list then differs and is announced, even if it equals the
    // list served before.
    list_.clear();
    clients_.setIterators(0);
}

} // namespace vistral
