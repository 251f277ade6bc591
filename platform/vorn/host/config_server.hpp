// Serves `iconfig` for the objects of a host: collects one client's updates, has every affected object
// check its share, and applies them all or none.
#pragma once

#include "platform/vorn/host/host.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/objects/objctreg.hpp"

namespace vorn {

/// The reason for a refused update or check goes to standard error.
class ConfigServer {
public:
    ConfigServer(const Host& host, const Str& address);

private:
    void begin(const cltpctxt& client);
    void update(const cltpctxt& client, const Mrcrd& selection, const Mrcrd& value);
    void prepare(const cltpctxt& client);
    void recur(const cltpctxt& client);
    void commit(const cltpctxt& client);
    void cancel(const cltpctxt& client);
    void clientGone(const cltpctxt& client);

    /// Answers -1 unless the client owns the transaction and `allowed` holds.
    bool admits(const cltpctxt& client, bool allowed) const;
    bool collect(const Mrcrd& selection, const Mrcrd& value);
    bool check();
    void withdraw();
    /// Answers, if `client` has a request pending, and then announces the new state.
    void enter(std::int16_t state, const cltpctxt& client, int status = 0);

    const Host& host_;
    std::int16_t state_ = iconfig::State::Idle;
    cltpctxt owner_;
    bool accepted_ = false; ///< the prepared transaction passed its check
    /// In the order in which the objects were first named.
    objctreg<applobjct*, std::vector<Setting>> collected_;
    iconfig::Server port_;
};

} // namespace vorn
