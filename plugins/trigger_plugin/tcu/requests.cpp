// The requests of the six server ports. Unknown names are answered -1 at once and send nothing; a request that
// needs the unit stores its command and is answered when the unit has acknowledged the last link.
#include "plugins/trigger_plugin/tcu/tcutrigdrv.hpp"

#include "platform/vorn/values/text.hpp"

namespace tcu {

namespace Output {
constexpr vorn::Field<Str> OutId{"OutId"};
constexpr vorn::Field<bool> StateOn{"StateOn"};
} // namespace Output

// One command and one requester are held at a time. Both are set before evSend is raised, so that
// whatever handles the event finds them filled.
void tcutrigdrv::start(const cltpctxt& client, const Command& next) {
    command = next;
    requester = client;
    fsm_event(evSend);
}

// Forgets the client only if the current request is its own, so one client's abort leaves
// another's answer in place. The stored command is not touched.
void tcutrigdrv::dropRequester(const cltpctxt& client) {
    if (requester && *requester == client)
        requester.reset();
}

std::optional<vorn::Dpair> tcutrigdrv::spTrgEnc_getSpeedAcc() const {
    // At move state 0 the last received speed is ignored and standstill is reported as exact
    // zeros.
    if (moveState == 0)
        return vorn::Dpair{0, 0};
    return vorn::Dpair{speed, acceleration};
}

// Drops the client's pending answer and its camera links but keeps its follower entry, so it can
// attach again. Nothing is sent to the unit.
void tcutrigdrv::spTrgCtrl_abort(const cltpctxt& client) {
    diagn(".spTrgCtrl_abort()\n");
    dropRequester(client);
    if (Cameras::F* found = cameras.follower(client))
        found->units.clear();
}

void tcutrigdrv::spTrgCtrl_detach(const cltpctxt& client) {
    // The abort must run first, as it looks up the follower entry that is destroyed next.
    spTrgCtrl_abort(client);
    cameras.followers.destroy(client);
}

void tcutrigdrv::spTrgCtrl_register(const cltpctxt& client, const vorn::Buffer<itrgctrl::Status>& record) {
    client.respond(cameras.registerRecord(client, record));
}

void tcutrigdrv::spTrgCtrl_unregister(const cltpctxt& client) {
    cameras.unregister(client);
    client.respond(0);
}

void tcutrigdrv::spTrgCtrl_attach(const cltpctxt& client, const Mstr& link, const Mstr& unlink) {
    // The callback fills the record from the stored position before it informs the client, in the
    // same order as for a position notification.
    const bool known = cameras.attach(client, link, unlink, [&](itrgctrl::Status& record, const Cameras::U& camera) {
        record = {camera.name, std::uint32_t(camera.fields.position), camera.fields.sequence};
        spTrgCtrl.cbPosition(client);
    });
    client.respond(known ? 0 : -1);
}

void tcutrigdrv::spTrgCtrl_pos_abs(const cltpctxt& client, const Str& camera, std::uint32_t pos) {
    diagn(".spTrgCtrl_pos_abs() %s %d\n", camera, pos);
    const Cameras::U* found = cameras.byName(camera);
    // Valid positions run from 0 to FormatInc - 1: with 1000 increments, 999 is accepted and 1000
    // is answered -1.
    if (!found || pos >= std::uint32_t(*FormatInc))
        return client.respond(-1);
    start(client, {.code = Cmd::PosAbs, .step = std::uint16_t(found->id), .position = std::int32_t(pos)});
}

void tcutrigdrv::spTrgCtrl_pos_rel(const cltpctxt& client, const Str& camera, std::int32_t offset) {
    diagn(".spTrgCtrl_pos_rel() %s %d\n", camera, offset);
    const Cameras::U* found = cameras.byName(camera);
    if (!found)
        return client.respond(-1);
    start(client, {.code = Cmd::PosRel, .step = std::uint16_t(found->id), .offset = offset});
}

// Answers from the last position notified by the unit, without a command, so it does not disturb a
// request in progress.
void tcutrigdrv::spTrgCtrl_pos_query(const cltpctxt& client, const Str& camera, const vorn::Out<std::uint32_t>& pos) {
    const Cameras::U* found = cameras.byName(camera);
    if (!found)
        return client.respond(-1);
    *pos = std::uint32_t(found->fields.position);
    client.respond(0);
}

void tcutrigdrv::spTrgSync_abort(const cltpctxt& client) {
    diagn(".spTrgSync_abort()\n");
    dropRequester(client);
    // The client's sensors are released while its follower entry still exists; spTrgSync_detach()
    // destroys that entry afterwards.
    if (Sensors::F* found = sensors.follower(client))
        sensors.release(*found);
    // A cancel that is already sent keeps its mark, so a second abort does not make it due again.
    if (cancelSearch != AbortMark::Sent)
        cancelSearch = AbortMark::Due;
    fsm_event(evAbort);
}

void tcutrigdrv::spTrgSync_detach(const cltpctxt& client) {
    spTrgSync_abort(client);
    sensors.followers.destroy(client);
}

std::optional<std::uint32_t> tcutrigdrv::spTrgSync_getZeroPos() const {
    // The flag tells a zero position of 0 from one that was never received.
    if (!(received & gotZeroPos))
        return {};
    return zeroPos;
}

void tcutrigdrv::spTrgSync_setZeroPos(const cltpctxt& client, std::uint32_t pos) {
    diagn(".spTrgSync_setZeroPos() %d\n", pos);
    start(client, {.code = Cmd::SetZeroPos, .position = std::int32_t(pos)});
}

void tcutrigdrv::spTrgSync_notify_enable(const cltpctxt& client, const Mstr& off, const Mstr& on) {
    Sensors::F* found = sensors.follower(client);
    if (!found)
        return client.respond(-1);
    const bool known = sensors.relink(*found, on, off);
    // Reports the stored state of each sensor the client now follows, not just the newly linked
    // ones. This happens before the answer, and also when that answer is -1.
    for (const Sensors::U* sensor : found->units.members())
        spTrgSync.cbSyncState(client, {sensor->name, true, sensor->fields.state});
    client.respond(known ? 0 : -1);
}

// Starts switching a list of sensor functions on or off. Only the first name is checked and sent
// here; the list and index are stored for the names that follow. An empty list is answered 0 and
// sends nothing.
void tcutrigdrv::syncChain(const cltpctxt& client, const Mstr& functions, Cmd code) {
    if (functions.empty())
        return client.respond(0);
    const Sensors::U* first = sensors.byName(functions.front());
    if (!first)
        return client.respond(-1);
    if (Sensors::F* found = sensors.follower(client)) {
        // Erasing first keeps a name from being listed twice: enabling the same function again
        // leaves one entry, and disabling it leaves none.
        std::erase(found->switchedOn, first->name);
        if (code == Cmd::SyncOn)
            found->switchedOn.push_back(first->name);
    }
    // The chain must be in place before start() raises its event.
    chainNames = functions;
    chainIndex = 0;
    start(client, {.code = code, .step = std::uint16_t(first->id)});
}

void tcutrigdrv::spTrgSync_sync_enable(const cltpctxt& client, const Mstr& functions) {
    diagn(".spTrgSync_sync_enable() %s\n", vorn::toText(functions));
    syncChain(client, functions, Cmd::SyncOn);
}

void tcutrigdrv::spTrgSync_sync_disable(const cltpctxt& client, const Mstr& functions) {
    diagn(".spTrgSync_sync_disable() %s\n", vorn::toText(functions));
    syncChain(client, functions, Cmd::SyncOff);
}

void tcutrigdrv::spTrgSync_gate_set(const cltpctxt& client, const Str& function, std::uint32_t pos,
                                    std::uint32_t width) {
    diagn(".spTrgSync_gate_set() %s %d %d\n", function, pos, width);
    const Sensors::U* found = sensors.byName(function);
    if (!found)
        return client.respond(-1);
    // A command PDO holds one 32-bit value, so position and width go out as two links, GateSetPos
    // and then GateSetWidth. Both are stored now because the second is sent only after the first
    // is acknowledged.
    start(client, {.code = Cmd::GateSetPos,
                   .step = std::uint16_t(found->id),
                   .position = std::int32_t(pos),
                   .width = std::int32_t(width)});
}

void tcutrigdrv::spTrgSync_gate_shift(const cltpctxt& client, const Str& function, std::uint32_t width,
                                      std::int32_t shift) {
    const Sensors::U* found = sensors.byName(function);
    if (!found)
        return client.respond(-1);
    // Sent as two links, the width first and then the shift, in the order given by nextLink().
    start(
        client,
        {.code = Cmd::GateShiftWidth, .step = std::uint16_t(found->id), .width = std::int32_t(width), .shift = shift});
}

void tcutrigdrv::spTrgSync_sync_find(const cltpctxt& client, const Str& function, std::uint32_t width,
                                     std::int32_t shift, std::uint32_t overlap) {
    diagn(".spTrgSync_sync_find() %s %d %d %d\n", function, width, shift, overlap);
    const Sensors::U* found = sensors.byName(function);
    if (!found)
        return client.respond(-1);
    // Takes three links: width, shift, overlap. The answer to this request acknowledges the
    // commands only; the outcome of the search comes later as a SearchDone or SearchFailed
    // notification.
    start(client, {.code = Cmd::FindWidth,
                   .step = std::uint16_t(found->id),
                   .width = std::int32_t(width),
                   .shift = shift,
                   .overlap = std::int32_t(overlap)});
}

// Unlike the cancel marked by spTrgSync_abort(), this one is an ordinary request whose client gets
// an answer.
void tcutrigdrv::spTrgSync_cancel_find(const cltpctxt& client) {
    start(client, {.code = Cmd::CancelFind});
}

void tcutrigdrv::spTrgSync_zeropos_activate(const cltpctxt& client) {
    start(client, {.code = Cmd::ZeroPosActivate});
}

void tcutrigdrv::spTrgSync_format_adj(const cltpctxt& client, std::uint64_t start_) {
    // The 64-bit start does not fit one command value, so it is stored whole and sent in two
    // links, low half first.
    start(client, {.code = Cmd::FormatAdjLow, .start = start_});
}

void tcutrigdrv::spTrgTest_abort(const cltpctxt& client) {
    diagn(".spTrgTest_abort()\n");
    dropRequester(client);
    if (TestCameras::F* found = testCameras.follower(client)) {
        // The cameras must be marked before the list is cleared, since the list is what tells
        // which ones this client followed. Cameras whose abort is already sent keep that mark.
        for (TestCameras::U* camera : found->units.members())
            if (camera->abort != AbortMark::Sent)
                camera->abort = AbortMark::Due;
        found->units.clear();
    }
    fsm_event(evAbort);
}

void tcutrigdrv::spTrgTest_detach(const cltpctxt& client) {
    // Must precede the destroy, because the abort takes the cameras to mark from the follower
    // entry.
    spTrgTest_abort(client);
    testCameras.followers.destroy(client);
}

void tcutrigdrv::spTrgTest_register(const cltpctxt& client, const vorn::Buffer<itesttrg::Status>& record) {
    client.respond(testCameras.registerRecord(client, record));
}

void tcutrigdrv::spTrgTest_unregister(const cltpctxt& client) {
    testCameras.unregister(client);
    client.respond(0);
}

void tcutrigdrv::spTrgTest_attach(const cltpctxt& client, const Mstr& link, const Mstr& unlink) {
    // As for the cameras, the callback writes the stored state into the client's record before
    // informing it.
    const bool known =
        testCameras.attach(client, link, unlink, [&](itesttrg::Status& record, const TestCameras::U& camera) {
            record = {camera.name, camera.fields.state};
            spTrgTest.cbState(client);
        });
    client.respond(known ? 0 : -1);
}

void tcutrigdrv::spTrgTest_activate(const cltpctxt& client, const Str& camera, double frequency) {
    diagn(".spTrgTest_activate() %s %f\n", camera, frequency);
    const TestCameras::U* found = testCameras.byName(camera);
    // The frequency goes to the unit in units of 0.1 mHz, as a 32-bit value.
    const std::optional<std::int32_t> value = roundedValue(frequency * 10000);
    // An infinite or NaN frequency, or one above about 214748 Hz, has no 32-bit value and is
    // refused like an unknown camera. A frequency of 2.5 Hz is stored as 25000.
    if (!found || !value)
        return client.respond(-1);
    start(client, {.code = Cmd::TestOn, .step = std::uint16_t(found->id), .frequency = *value});
}

void tcutrigdrv::spTrgTest_deactivate(const cltpctxt& client, const Str& camera) {
    const TestCameras::U* found = testCameras.byName(camera);
    if (!found)
        return client.respond(-1);
    start(client, {.code = Cmd::TestOff, .step = std::uint16_t(found->id)});
}

// Reads the state last notified by the unit; no command is sent.
void tcutrigdrv::spTrgTest_state_query(const cltpctxt& client, const Str& camera,
                                       const vorn::Out<std::int32_t>& state) {
    const TestCameras::U* found = testCameras.byName(camera);
    if (!found)
        return client.respond(-1);
    *state = found->fields.state;
    client.respond(0);
}

void tcutrigdrv::spLineCam_enable_cpt(const cltpctxt& client, const Str& source) {
    const Mrcrd& rows = *TrigInpAssign;
    // The first row with this name and an id of 0 or more wins; rows with a negative id are passed
    // over.
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows.get(row, Named::Name) == source && rows.get(row, Named::Id) >= 0)
            return start(client, {.code = Cmd::CaptureOn, .source = rows.get(row, Named::Id)});
    // A source without a usable row switches capture off instead of being answered -1, so this
    // request always sends a command.
    start(client, {.code = Cmd::CaptureOff});
}

void tcutrigdrv::spLineCam_reset_rev_comp(const cltpctxt& client) {
    start(client, {.code = Cmd::ResetRevComp});
}

void tcutrigdrv::spLineCam_enable_outp(const cltpctxt& client, bool enable) {
    start(client, {.code = Cmd::OutpEnable, .enable = enable});
}

void tcutrigdrv::spLineCam_reset_line_cnt(const cltpctxt& client) {
    start(client, {.code = Cmd::ResetLineCnt});
}

void tcutrigdrv::spTrgDelay_abort(const cltpctxt& client) {
    diagn(".spTrgDelay_abort()\n");
    dropRequester(client);
    // Sent like the other aborts, once the command in progress has been answered.
    delayClearDue = true;
    fsm_event(evAbort);
}

void tcutrigdrv::spTrgDelay_detach(const cltpctxt& client) {
    if (!fsm_in(stIdle))
        return dropRequester(client);
    spTrgDelay_abort(client);
}

// Collects the requested output states in two bit masks and starts a chain of three links: low
// half of the position, high half, masks.
void tcutrigdrv::spTrgDelay_push(const cltpctxt& client, const Mrcrd& outputs, std::uint64_t pos) {
    Command next{.code = Cmd::DelayPosLow, .delayPos = pos};
    for (std::size_t row = 0; row < outputs.size(); ++row) {
        const Str id = outputs.get(row, Output::OutId);
        std::optional<std::int16_t> output;
        // Stops at the first assignment with a matching name. An empty id skips the search and
        // ends up as not found.
        for (std::size_t assigned = 0; !id.empty() && !output && assigned < DelayOutpAssign->size(); ++assigned)
            if (DelayOutpAssign->get(assigned, Named::Name) == id)
                output = DelayOutpAssign->get(assigned, Named::Output);
        // Only outputs 0 to 15 have a bit in the masks. A row that fails is logged and skipped,
        // and the others still go out. Output 3 sets 0x0008, in onMask when StateOn is true and
        // otherwise in offMask.
        if (!output || *output < 0 || *output > 15) {
            diagn(".spTrgDelay_push ERROR  %s  not found.\n", id);
            continue;
        }
        (outputs.get(row, Output::StateOn) ? next.onMask : next.offMask) |= std::uint16_t(1u << *output);
    }
    diagn(".spTrgDelay_push on=0x%04x  off=0x%04x\n", next.onMask, next.offMask);
    // Reached even when no row matched, so the client is answered through the unit in that case
    // too.
    start(client, next);
}

// Clears as a normal request with an answer, whereas spTrgDelay_abort() only marks a clear as due
// and drops the client's pending answer.
void tcutrigdrv::spTrgDelay_clear(const cltpctxt& client) {
    start(client, {.code = Cmd::DelayClear});
}

} // namespace tcu
