// The two kinds of object through which the automatic mode knows its clients: one `vlautoclt` per attached client of
// the automatic-mode service, and one `vlautocat` per category, a camera's source key. A client is told of a stop
// when one of the stop's cameras names a category that it is linked to.
#pragma once

#include "platform/vorn/objects/assoc.hpp"
#include "platform/vorn/ports/cltpctxt.hpp"
#include "platform/vorn/values/basic.hpp"

struct vlautocat;

struct vlautoclt {
    explicit vlautoclt(vorn::cltpctxt context) : clientContext(std::move(context)) {}

    /// Clears the flags and leaves every category.
    void reset() {
        clientEnabled = false;
        clientDone = false;
        clientWaiting = false;
        categories.clear();
    }

    vorn::assoc<vlautoclt, vlautocat> categories{this};
    bool clientEnabled = false;
    bool clientDone = false;    ///< of its last continue
    bool clientWaiting = false; ///< it stands in the waiting list of the current stop
    vorn::cltpctxt clientContext;
};

struct vlautocat {
    explicit vlautocat(vorn::Str name) : name(std::move(name)) {}

    /// Whether at least one of its clients is enabled.
    bool serves() const {
        for (const vlautoclt* client : clients.members())
            if (client->clientEnabled)
                return true;
        return false;
    }

    vorn::Str name;
    vorn::assoc<vlautocat, vlautoclt> clients{this};
};
