// The automatic measurement's services: the switch (ipmauto) and the measurement objects and requests (ipmmeas).
#include "plugins/pmmeas_plugin/automatic/pmauto.hpp"

namespace pmmeas {

using vorn::Mrcrd;
using vorn::Str;
using vorn::Strpair;

// Only one client at a time holds the switch: switching on again is acknowledged for the holder
// and refused with -1 for others. Switching off when nobody holds it is acknowledged as well.
void pmauto::spAuto_activate(const cltpctxt& client, bool on) {
    diagn(".spAuto_activate(): %d\n", on);
    if (on) {
        if (activeClient)
            return client.respond(*activeClient == client ? 0 : -1);
        activeClient = client;
        webstates_update();
        // mayCount() accepts only Waiting and Running, so the state has to change before the
        // requests are counted and a cycle is tried.
        setAutoState(Waiting);
        setMeasState(readyState());
        client.respond(0);
        measreq_setall();
        cycle_try();
        return;
    }
    if (!activeClient)
        return client.respond(0);
    if (*activeClient != client)
        return client.respond(-1); // only the client that switched it on switches it off
    activeClient.reset();
    // With a cycle under way, the answer is put off: the empty activeClient makes check_cancel()
    // true, and finish() answers offRequest once the cycle has wound down to Inactive.
    if (autoState == Running || autoState == Suspended) {
        offRequest = client;
        fsm_event(evAutoOff);
        return;
    }
    for (auto& [_, c] : clients)
        client_clearreq(c);
    cycleTimer.disarm();
    setMeasState(ipmmeas::State::NotReady);
    setAutoState(Inactive);
    client.respond(0);
}

void pmauto::spAuto_setCyclic(const cltpctxt& client, bool on) {
    diagn(".spAuto_setCyclic(): %d\n", on);
    const bool switchedOn = on && !cyclic;
    if (switchedOn) {
        // CycleTime is scaled by 1000 to milliseconds, so a setting of 30 gives 30000 ms. The
        // period is taken over here, not in timer_event(), and stays the same until cyclic
        // operation is switched on again.
        if (!cycleTimer.armed())
            cyclePeriod = std::chrono::milliseconds(int64_t(*CycleTime) * 1000);
        cyclic = true;
        spAuto.cbCyclic();
    } else if (!on && cyclic) {
        cycleTimer.disarm();
        cyclic = false;
        spAuto.cbCyclic();
    }
    client.respond(0);
    if (switchedOn && autoState != Inactive) {
        measreq_setall();
        cycle_try();
    }
}

// The client is answered before any work, and also while the measurement is inactive, when the
// trigger has no effect.
void pmauto::spAuto_trigger(const cltpctxt& client) {
    client.respond(0);
    if (autoState == Inactive)
        return;
    measreq_setall();
    cycle_try();
}

void pmauto::spAuto_abort(const cltpctxt& client) {
    diagn(".spAuto_abort()\n");
    if (activeClient != client)
        return;
    // Cleared before the event, so that check_cancel() finds no active client and finish() ends in
    // Inactive instead of Waiting.
    activeClient.reset();
    fsm_event(evAbort);
}

void pmauto::spAuto_detach(const cltpctxt& client) {
    // A client that leaves must not be answered by finish() later, so its postponed switch-off is
    // forgotten.
    if (offRequest == client)
        offRequest.reset();
    if (activeClient == client) {
        activeClient.reset();
        fsm_event(evDetach);
    }
}

// Compares the situation before a change of requests with the present one. The last pending
// request going away ends the wait or the cycle, a waiting measurement tries to start, and a
// running one is told only of news.
void pmauto::request_change(const SidesBefore& was) {
    if (pending == 0) {
        if (was.pending > 0) {
            cycleTimer.disarm();
            fsm_event(evCltDisable);
        }
        return;
    }
    if (autoState == Waiting) {
        cycle_try();
        return;
    }
    // Only a side that has just become ready counts: left false before and true now raises the
    // event, true before and now does not. Without a current sensor the event is raised in any
    // case.
    if (!curSensor || (!was.left && sideReady(-1)) || (!was.right && sideReady(1)))
        fsm_event(evWebStable);
}

void pmauto::release(pmautoclt& client, const Strpair& id) {
    pmameasreq* request = client.requests.find(id);
    if (!request)
        return;
    uncount(client, id, *request);
    // The object keeps pointers to its requests, so the link has to go before the request is
    // destroyed.
    request->measobj_unlink();
    client.requests.destroy(id);
}

pmameasobj* pmauto::measobj(const Strpair& id) {
    pmaarryinst* array = model.arrays.find(id.first);
    return array ? array->measobjs.find(id.second) : nullptr;
}

// Each usage type must be one that the array offers and that the object does not hold yet; an
// empty list passes for any existing object. The array pointer is used only after measobj() has
// shown that the array exists.
bool pmauto::usage_acquirable(const Strpair& id, const Mstr& usage) {
    pmaarryinst* array = model.arrays.find(id.first);
    pmameasobj* object = measobj(id);
    if (!object)
        return false;
    for (const Str& type : usage) {
        const bool feature =
            std::any_of(array->usage.begin(), array->usage.end(), [&](const Strpair& u) { return u.first == type; });
        const bool held = std::find(object->usage.begin(), object->usage.end(), type) != object->usage.end();
        if (!feature || held)
            return false;
    }
    return true;
}

// Checks the whole call before the first change, so a refusal up to that point leaves the client's
// requests untouched.
void pmauto::spMeas_acquire(const cltpctxt& ctx, const Mstrpair& releaseList, const Mrcrd& objects) {
    diagn(".spMeas_acquire()\n");
    pmautoclt* client = clients.find(ctx.context());
    if (!client || !objects.descriptor().contains(records::MobjId))
        return ctx.respond(-1);
    std::vector<std::pair<Strpair, Mstr>> rows;
    for (auto row : objects) {
        const Strpair id = row[records::MobjId];
        if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == id; }))
            return ctx.respond(-1);
        Mstr usage;
        if (objects.descriptor().contains(records::UsgType))
            usage = row[records::UsgType];
        rows.emplace_back(id, std::move(usage));
    }
    // An object named in both lists is neither released nor acquired. Releasing A and B while
    // acquiring B and C comes down to releasing A and acquiring C.
    const auto released = [&](const Strpair& id) {
        return std::find(releaseList.begin(), releaseList.end(), id) != releaseList.end();
    };
    std::erase_if(rows, [&](const auto& r) { return released(r.first); });
    Mstrpair releases;
    for (const Strpair& id : releaseList)
        if (std::none_of(objects.begin(), objects.end(), [&](auto row) { return Strpair(row[records::MobjId]) == id; }))
            releases.push_back(id);
    for (const auto& [id, usage] : rows)
        if (!usage_acquirable(id, usage))
            return ctx.respond(-1);
    if (std::all_of(rows.begin(), rows.end(), [&](const auto& r) { return client->requests.contains(r.first); }))
        return ctx.respond(-1);

    const SidesBefore was = before();
    for (const auto& [id, usage] : rows) {
        if (client->requests.contains(id))
            continue; // held already: kept as it is
        pmameasreq* request = client->requests.create(id, usage);
        pmameasobj* object = measobj(id);
        // Requests may already have been created by now, so a failure here is more than a refusal:
        // evFail is raised too.
        if (!request || !object || request->measobj_link(*object) < 0)
            return acquireFailed(ctx);
    }
    for (const Strpair& id : releases)
        release(*client, id);
    client->mvalreg_build();
    recount_values(*client);
    webstates_update();
    acquire_update();
    ctx.respond(0);
    request_change(was);
}

void pmauto::acquireFailed(const cltpctxt& ctx) {
    ctx.respond(-1);
    fsm_event(evFail);
}

// Has to follow mvalreg_build(). meas_evaluate() passes over a client whose count at the array is
// zero, so requests still counted would otherwise get no values. Two counted requests at one array
// add 2.
void pmauto::recount_values(pmautoclt& client) {
    for (auto& [id, request] : client.requests)
        if (request.counted)
            if (pmameasval* value = client.values.find(id.first))
                ++value->count;
}

void pmauto::acquire_update() {
    Mrcrd rows = model.acquire_rows();
    if (rows == acquireRows)
        return;
    // Stored before the callback, because getAcquire hands out this member and a client may read
    // it on being notified.
    acquireRows = std::move(rows);
    spMeas.cbAcquire();
}

std::vector<Strpair> pmauto::ids(const Mrcrd& rows) {
    std::vector<Strpair> out;
    if (rows.descriptor().contains(records::MobjId))
        for (auto row : rows)
            out.push_back(row[records::MobjId]);
    return out;
}

// Both tables are checked before either is stored, so a refused call changes no mode and no print
// flag. An empty table may lack its column.
bool pmauto::requests_update(pmautoclt& client, const Mrcrd& modes, const Mrcrd& prints) {
    if ((!modes.empty() && !modes.descriptor().contains(records::Mode)) ||
        (!prints.empty() && !prints.descriptor().contains(records::Print)))
        return false;
    if (!client.mobjid_isvalid(ids(modes)) || !client.mobjid_isvalid(ids(prints)))
        return false;
    std::vector<std::pair<Strpair, bool>> printRows;
    for (auto row : prints)
        printRows.emplace_back(row[records::MobjId], row[records::Print]);
    client.setprint(printRows);
    for (auto row : modes) {
        const Strpair id = row[records::MobjId];
        pmameasreq& request = *client.requests.find(id);
        const int16_t mode = row[records::Mode];
        const int16_t old = std::exchange(request.mode, mode);
        if (old == mode)
            continue;
        // Off to OncePerCycle counts the request at once, and so does OncePerCycle to Continuous
        // if it was already served. Continuous to OncePerCycle uncounts it until the next trigger
        // or timer. While mayCount() is false, a request switched on stays uncounted.
        if ((old == pmameasreq::Off || mode == pmameasreq::Continuous) && mayCount()) {
            if (!request.counted && countable(request))
                count(client, id, request);
        } else if (old == pmameasreq::Continuous || mode == pmameasreq::Off) {
            uncount(client, id, request);
        }
    }
    webstates_update();
    return true;
}

void pmauto::spMeas_request(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints) {
    diagn(".spMeas_request()\n");
    pmautoclt* client = clients.find(ctx.context());
    const SidesBefore was = before();
    if (!client || !requests_update(*client, modes, prints))
        return ctx.respond(-1);
    ctx.respond(0);
    request_change(was);
}

// Takes new modes like spMeas_request(), but then ends the client's hold on the cycle. A refused
// confirmation leaves the hold in place.
void pmauto::spMeas_confirm(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints) {
    diagn(".spMeas_confirm()\n");
    pmautoclt* client = clients.find(ctx.context());
    if (!client || !requests_update(*client, modes, prints))
        return ctx.respond(-1);
    confirmed(*client);
    ctx.respond(0);
}

// The awaiting flag lets each delivery be confirmed once only, however often the client calls.
// With two clients served, hold is 2 and the second confirmation raises evPromote.
void pmauto::confirmed(pmautoclt& client) {
    if (!std::exchange(client.awaiting, false))
        return;
    if (--hold == 0)
        fsm_event(evPromote);
}

void pmauto::releaseAll(const cltpctxt& ctx) {
    pmautoclt* client = clients.find(ctx);
    if (!client)
        return;
    const SidesBefore was = before();
    // Goes over the keys because release() destroys the entries themselves.
    for (const Strpair& id : client->requests.keys())
        release(*client, id);
    client->mvalreg_build();
    acquireRows = model.acquire_rows();
    webstates_update();
    // A departing client may still owe a confirmation; without this, hold would stay above zero
    // and block the next measurement.
    confirmed(*client);
    request_change(was);
}

void pmauto::spMeas_abort(const cltpctxt& ctx) {
    diagn(".spMeas_abort()\n");
    releaseAll(ctx);
}

void pmauto::spMeas_detach(const cltpctxt& ctx) {
    // Must come before the destruction, since it looks the client up to release its requests and
    // its hold.
    releaseAll(ctx);
    clients.destroy(ctx);
}

} // namespace pmmeas
