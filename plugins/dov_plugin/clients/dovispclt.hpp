// The record that the inspection server keeps of each attached client: its registered work record, and the way to
// hand it an outcome from outside the server's own machine.
#pragma once

#include "ifaces/dov_ifc/idovinspection.hpp"
#include "plugins/dov_plugin/clients/client_record.hpp"

struct dovispclt;

/// What a client record asks of its server: a callback to that client, if it is the one being served.
class dovispserver {
public:
    virtual void client_ready(const dovispclt& client) = 0;
    virtual void client_fault(const dovispclt& client) = 0;

protected:
    ~dovispserver() = default;
};

struct dovispclt : ClientRecord<idovinspection::Work> {
    dovispserver* owner = nullptr; ///< set when the client attaches
    vorn::cltpctxt client;

    /// Puts the outcome into the work record, if one is registered, and has the server send cbReady.
    void notify_ready(const dovreference& reference, const dovresultmeasure& measure) {
        if (idovinspection::Work* work = get()) {
            work->Measure = measure;
            work->Reference = reference;
        }
        if (owner)
            owner->client_ready(*this);
    }

    /// Clears the work record, if one is registered, and has the server send cbFault.
    void notify_fault() {
        if (idovinspection::Work* work = get()) {
            work->Measure.clear();
            work->Reference.clear();
        }
        if (owner)
            owner->client_fault(*this);
    }
};
