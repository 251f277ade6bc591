// The one pending motion request of a motor: who asked, whether the answer is still owed, and whether a goto
// waits for its end. Every request is answered once; every accepted goto ends with `cbDone` or `cbFault` to its
// requester, also when another client's goto or stop takes it over.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"

namespace canmotor {

class MotorRequest {
public:
    explicit MotorRequest(imotor::Server& port) : port_(port) {}

    /// A new request of `client`; a goto of another client that still waits for its end is told `cbFault`.
    void take(const vorn::cltpctxt& client, bool isGoto) {
        takeOver(client);
        client_ = client;
        owed_ = true;
        goto_ = isGoto;
    }

    /// A stop or another request from `client`: the goto of another client ends with `cbFault`, the client's own ends
    /// silently.
    void takeOver(const vorn::cltpctxt& client) {
        if (goto_ && client_ && !(client_ == client))
            port_.cbFault(client_);
        goto_ = false;
    }

    /// Answers the request once; later calls do nothing.
    void respond(int status) {
        if (!owed_)
            return;
        owed_ = false;
        client_.respond(status);
    }

    /// Answers a stop of `client` that has nothing to stop: 0 without a request, -1 from another client than the
    /// requester. True when the stop is the requester's and the motor must carry it out.
    bool admitStop(const vorn::cltpctxt& client) const {
        if (pending() && is(client))
            return true;
        client.respond(pending() ? -1 : 0);
        return false;
    }

    void done() { end(true); }
    void fault() { end(false); }

    /// Forgets the request: an answer still owed is given as -1, a goto still running ends with `cbFault`.
    void drop() {
        respond(-1);
        end(false);
    }
    /// Forgets the request without a word (the client left or asked for it).
    void clear() {
        client_ = {};
        owed_ = goto_ = false;
    }

    bool is(const vorn::cltpctxt& client) const { return client_ && client_ == client; }
    bool pending() const { return static_cast<bool>(client_); }
    bool owed() const { return owed_; }

private:
    void end(bool reached) {
        if (goto_ && client_) {
            if (reached)
                port_.cbDone(client_);
            else
                port_.cbFault(client_);
        }
        clear();
    }

    imotor::Server& port_;
    vorn::cltpctxt client_;
    bool owed_ = false;
    bool goto_ = false;
};

} // namespace canmotor
