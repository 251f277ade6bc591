// A list that an object builds itself and serves read-only through `ilistdata`: clients register a mirror and walk it
// with the iterator requests; every request that would change it is refused.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"

namespace vistral {

class ServedList {
public:
    /// `role` is that of the server port named `name`. `tag` names the list in the traces of a publication.
    ServedList(vorn::applobjct* owner, vorn::Str name, vorn::Str tag, vorn::Role role = vorn::Role::plain);

    /// Replaces the served list when `list` differs from it, and then tells every registered client; false when it
    /// was equal.
    bool publish(const vorn::Mrcrd& list);
    /// Empties the list and sets every iterator to the first row; nobody is told.
    void reset();

    const vorn::Mrcrd& list() const { return list_; }

private:
    ilistdata::Server::Handlers handlers();
    /// A handler that traces and answers -1.
    auto refusing(const char* operation);

    vorn::applobjct* owner_;
    vorn::Str name_, tag_;
    ListClients clients_;
    vorn::Mrcrd list_;
    vorn::ServerPort<ilistdata::Server> port_;
};

} // namespace vistral
