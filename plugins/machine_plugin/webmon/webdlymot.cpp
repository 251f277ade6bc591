/*
 * Follows disturbed web from the print to each sensor location and reports it over `iwebmon2`.
 * Callbacks of motors, register, print-on inputs and web drive each refresh one of three flags;
 * when their combination flips, marks go onto every location, and the drive's clock raises the
 * format count that makes them due. A location whose state changes calls back, which fills the
 * record of each attached client and then notifies it. A client must register its record before it
 * attaches. Marks are placed only while `started` is set, from entering stRscReady with a usable
 * format length until leaving it.
 */
#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/assoc.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"
#include "plugins/machine_plugin/same_value.hpp"
#include "plugins/machine_plugin/webmon/websensloc.hpp"

#include <cmath>

namespace {

using machine::websensloc;
using vorn::cltpctxt;
using vorn::Mstr;
using vorn::Str;
using Mark = websensloc::Mark;

namespace SensorLocDef {
constexpr vorn::Field<Str> SensId{"SensId"};
constexpr vorn::Field<double> Length{"Length"};
} // namespace SensorLocDef

struct webdlyclt;

/// A location with the clients that follow it.
struct location {
    websensloc place;
    vorn::assoc<location, webdlyclt> clients{this};
};

struct webdlyclt {
    // The client's own buffer, which `changed` fills before the callback; while it is empty the
    // client cannot attach.
    vorn::Buffer<iwebmon2::Status> record;
    vorn::assoc<webdlyclt, location> locations{this};
};

/// Tells its clients, per sensor location downstream of the print, whether the web passing it is stable, disturbed,
/// or carrying a disturbance whose end is on its way. The print is stable while no delay or register motor moves,
/// the web moves and every print-on input is on; each change places marks on every location at the format count at
/// which its start or end arrives there.
class webdlymot : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady };

    // The handler ignores the reported value and asks all motors again, because one motor stopping
    // does not mean that the others stand.
    MultiPort<imotor::Client> mcpMotor{this, "mcpMotor", optional, [this](auto&) {
                                           return imotor::Client::Handlers{
                                               .cbMove = [this](bool) { motorsChanged(".mcpMotor_cbMove()"); }};
                                       }};
    Port<iregadjst::Client> scpRegadj{
        this, "scpRegadj", optional, {.cbActive = [this](bool) { motorsChanged(".scpRegadj_cbActive()"); }}};
    MultiPort<idigin::Client> mcpPrintOn{
        this, "mcpPrintOn", optional,
        [this](auto&) { return idigin::Client::Handlers{.cbState = [this](bool) { printOnChanged(); }}; }};
    Port<iwebdrive::Client> scpWebdrive{
        this,
        "scpWebdrive",
        required,
        {.cbMove = on(&webdlymot::scpWebdrive_cbMove), .cbClock = on(&webdlymot::scpWebdrive_cbClock)}};
    Port<iwebmon2::Server> spWebMon{this,
                                    "spWebMon",
                                    {.attachackn = [this](const cltpctxt& client) { clients.create(client); },
                                     .detach = [this](const cltpctxt& client) { clients.destroy(client); },
                                     .abort = on(&webdlymot::spWebMon_abort),
                                     .getLoclist = on(&webdlymot::spWebMon_getLoclist),
                                     .register_ = on(&webdlymot::spWebMon_register),
                                     .unregister = on(&webdlymot::spWebMon_unregister),
                                     .attach = on(&webdlymot::spWebMon_attach),
                                     .query = on(&webdlymot::spWebMon_query)}};
    Attr<double> MotorLoc{this, "MotorLoc", {.init = 0.0, .min = 0.0, .max = 500000.0}}; // mm
    // Length is measured from the same origin as MotorLoc; a location works with the difference,
    // which is negative for a sensor upstream of the motors.
    Attr<vorn::Mrcrd> SensorLoc{this, "SensorLoc", {.columns = {SensorLocDef::SensId, SensorLocDef::Length}}};

    vorn::objctreg<cltpctxt, webdlyclt> clients;
    vorn::objctreg<Str, location> locations;
    // Counts the drive's clocks since stRscReady was entered. It may wrap, as locations compare
    // counts by their signed difference.
    std::uint32_t formats = 0;
    // While this is false, input changes only update the flags and attribute changes only store
    // the delays; no marks are placed.
    bool started = false;
    // Read on entering stRscReady and used for all marks until the next entry.
    double format = 0; ///< mm
    bool motorsMoving = false;
    bool webMoving = false;
    bool printOn = true;

    bool stable() const { return !motorsMoving && webMoving && printOn; }

    /// What a location's change tells its clients.
    websensloc::Changed changed(location& at) {
        // The function keeps a reference to `at`, so it must not outlive the location; the callers
        // here use it up within the call.
        return [this, &at](const websensloc& place) {
            diagn(".websensloc_webStateChg m_id: %s, m_curFmtCnt: %lu, m_webState: %s\n", place.id(), place.count(),
                  machine::traceName(place.state()));
            for (webdlyclt* client : at.clients.members())
                if (iwebmon2::Status* record = client->record.get()) {
                    *record = {place.id(), machine::clientState(place.state())};
                    if (const cltpctxt* context = clientOf(*client))
                        spWebMon.cbState(*context);
                }
        };
    }
    const cltpctxt* clientOf(const webdlyclt& client) const {
        // The registry is keyed by context, so the way back from a client is a search by address;
        // null means that it is no longer registered and is not notified.
        for (const auto& [context, each] : clients)
            if (&each == &client)
                return &context;
        return nullptr;
    }

    /// Places start or stop marks on every location; false, placing none, while the format length is 0.
    bool placeMarks(Mark type) {
        // placeOne divides by the format length.
        if (format <= 0)
            return false;
        for (auto& [id, at] : locations)
            placeOne(at, type);
        return true;
    }
    // The caller has made sure that `format` is above 0.
    void placeOne(location& at, Mark type) {
        websensloc& place = at.place;
        if (type == Mark::Start) {
            // onDelay is 0 for all locations created here, so a start is due at the current count.
            const auto expected = std::uint32_t(formats + std::int64_t(std::trunc(place.onDelay() / format)));
            diagn(".websensloc_setStartWebMark m_id: %s, m_curFmtCnt: %lu, expFmtCnt: %lu\n", place.id(), place.count(),
                  expected);
            place.place(type, expected, changed(at));
            return;
        }
        // Truncation is toward zero and k keeps its sign: 5500 mm at 1000 mm gives 5, a stop 7
        // formats on; -1500 mm gives -1, a stop 1 format on. At -5000 mm the expected count is 3
        // formats back, and such a mark counts at once.
        const auto k = std::int64_t(std::trunc(place.offDelay() / format));
        diagn(".webmarker_setStopWebMark: (uLong)(offDelayLen/m_format): %lu\n", k);
        const auto expected = std::uint32_t(formats + k + 2);
        diagn(".websensloc_setStopWebMark m_id: %s, m_curFmtCnt: %lu, expFmtCnt: %lu\n", place.id(), place.count(),
              expected);
        place.place(type, expected, changed(at));
    }

    /// A location that starts disturbed, and with its stop mark when the print is stable.
    bool startLocation(location& at) {
        at.place.reset();
        if (format <= 0)
            return false;
        placeOne(at, Mark::Start);
        if (stable())
            placeOne(at, Mark::Stop);
        // The marks were placed while the location was inactive and so reported nothing; this one
        // update tells the clients the outcome instead of each step.
        at.place.activate();
        at.place.update(changed(at));
        return true;
    }

    // Stores one of the three flags and places marks only if the combined result flips. A motor
    // that starts while the web stands changes nothing, as the print was unstable before. Starts
    // and stops therefore alternate, which keeps each location's count of sections balanced.
    void stabilityInput(bool& input, bool value, const char* handler, const char* notifier) {
        const bool wasStable = stable();
        input = value;
        if (!started || stable() == wasStable)
            return;
        if (notifier)
            diagn(".webmarker_%s: prnStabNew: %s\n", notifier, stable() ? "stable" : "trans");
        if (!placeMarks(stable() ? Mark::Stop : Mark::Start))
            diagn("%s webmarker_%s failed\n", handler, notifier ? notifier : "notifyPrintOn");
    }

    // A port that is closed or gives no answer counts as standing, so an unconnected optional
    // motor cannot hold the print unstable.
    bool anyMotorMoving() const {
        for (const auto& motor : mcpMotor)
            if (motor.isopen() && motor.getMove().value_or(false))
                return true;
        return scpRegadj.isopen() && scpRegadj.getActive().value_or(false);
    }
    // Here a closed or silent input counts as on, so without any print-on input the web drive and
    // motors alone decide.
    bool allPrintOn() const {
        for (const auto& input : mcpPrintOn)
            if (input.isopen() && !input.getState().value_or(true))
                return false;
        return true;
    }

    void motorsChanged(const char* handler) {
        stabilityInput(motorsMoving, anyMotorMoving(), handler, "notifyMotMoving");
    }
    void printOnChanged() { stabilityInput(printOn, allPrintOn(), ".mcpPrintOn_cbState()", nullptr); }
    void scpWebdrive_cbMove() {
        // A drive that gives no answer counts as standing, which makes the print unstable.
        stabilityInput(webMoving, scpWebdrive.getMove().value_or(false), ".scpWebdrive_cbMove()", "notifyWebMoving");
    }

    void scpWebdrive_cbClock() {
        // The count goes up first, so that marks expected at the new count are taken by this very
        // clock.
        ++formats;
        for (auto& [id, at] : locations)
            at.place.notifyCount(formats, changed(at));
    }

    vorn::Mrcrd spWebMon_getLoclist() {
        diagn(".spWebMon_getLoclist()\n");
        vorn::Mrcrd rows(iwebmon2::rdfLocDef());
        // TravelLen is the way from the motors, Length less MotorLoc, and not the configured
        // Length.
        for (const auto& [id, at] : locations)
            rows.append().set(iwebmon2::LocDef::Location, id).set(iwebmon2::LocDef::TravelLen, at.place.offDelay());
        return rows;
    }

    void spWebMon_abort(const cltpctxt& client) {
        // Ends the notifications but keeps the client's record, so it can attach again without
        // registering.
        if (webdlyclt* found = clients.find(client))
            found->locations.clear();
    }

    void spWebMon_register(const cltpctxt& client, const vorn::Buffer<iwebmon2::Status>& record) {
        diagn(".spWebMon_register()\n");
        webdlyclt* found = clients.find(client);
        // Registering the same buffer again is answered with 0; a different one is refused until
        // the client has unregistered.
        if (!found || (found->record && !(found->record == record)))
            return client.respond(-1);
        found->record = record;
        client.respond(0);
    }

    void spWebMon_unregister(const cltpctxt& client) {
        diagn(".spWebMon_unregister()\n");
        // A client that is not found is answered with 0 as well.
        if (webdlyclt* found = clients.find(client)) {
            found->locations.clear();
            found->record = {};
        }
        client.respond(0);
    }

    void spWebMon_attach(const cltpctxt& client, const Mstr& off, const Mstr& on) {
        diagn(".spWebMon_attach()\n");
        webdlyclt* found = clients.find(client);
        if (!found || !found->record)
            return client.respond(-1);
        // Links come before unlinks, so a name in both lists ends up unlinked. The first unknown
        // name here ends the request with -1: names before it stay linked and `off` is not looked
        // at.
        for (const Str& name : on) {
            location* at = locations.find(name);
            if (!at) {
                diagn(".spWebMon_attach() objctreg_find_objct[1] failed\n");
                return client.respond(-1);
            }
            found->locations.link(at->clients);
        }
        bool known = true;
        // An unknown name here does not stop the loop; the others are still unlinked and only the
        // answer becomes -1.
        for (const Str& name : off) {
            if (location* at = locations.find(name))
                found->locations.unlink(at->clients);
            else
                known = false;
        }
        client.respond(known ? 0 : -1);
    }

    // Needs no registered record. An unknown name ends the query with -1, and the rows filled
    // before it remain.
    void spWebMon_query(const cltpctxt& client, const Mstr& names, const vorn::Out<vorn::Mrcrd>& rows) {
        diagn(".spWebMon_query()\n");
        vorn::Mrcrd& states = *rows;
        states.clear();
        for (const Str& name : names) {
            const location* at = locations.find(name);
            if (!at)
                return client.respond(-1);
            // The size before the append is the index of the new row.
            const std::size_t row = states.size();
            states.append();
            states.set(row, iwebmon2::LocState::Location, name);
            states.set(row, iwebmon2::LocState::State, machine::clientState(at->place.state()));
        }
        client.respond(0);
    }

    void attr_postupd() override {
        diagn(".__webdlymot_attr_postupd()\n");
        // Changes to other attributes must not disturb the marks that are under way.
        if (machine::sameValue(*MotorLoc, MotorLoc.previous()) && *SensorLoc == SensorLoc.previous())
            return;
        Mstr listed;
        for (std::size_t row = 0; row < SensorLoc->size(); ++row) {
            const Str id = SensorLoc->get(row, SensorLocDef::SensId);
            const double off = SensorLoc->get(row, SensorLocDef::Length) - *MotorLoc;
            listed.push_back(id);
            location* at = locations.find(id);
            // What counts is the difference: if Length and MotorLoc both grow by 100 mm, the
            // location keeps its marks and its state.
            if (at && at->place.onDelay() == 0 && at->place.offDelay() == off)
                continue;
            if (!at)
                at = locations.create(id, websensloc{id, 0, off});
            else
                at->place.setDelays(0, off);
            // Marks placed with the old length no longer fit, so the location starts over. Before
            // the start the new delay is enough, because enter_stRscReady places the marks.
            if (started && !startLocation(*at)) {
                diagn(".webdlymot_handleChangedAndNewSensLocs()  webmarker_notifySensLocChg failed\n");
                at->place.reset();
            }
        }
        // Runs after the loop, when `listed` holds every configured id; locations missing from it
        // are dropped.
        locations.destroyIf(
            [&](const location& at) { return std::ranges::find(listed, at.place.id()) == listed.end(); });
    }

    void enter_stRscReady() {
        diagn(".webdlymot_enter_stRscReady()\n");
        spWebMon.open();
        formats = 0;
        // Brings the locations back to the same count as `formats`; marks are compared with a
        // location's own count.
        for (auto& [id, at] : locations)
            at.place.notifyCount(0, changed(at));
        // Format length and flags are read before any mark is placed, since the first marks depend
        // on all of them.
        format = scpWebdrive.getFormat().value_or(0);
        webMoving = scpWebdrive.getMove().value_or(false);
        printOn = allPrintOn();
        motorsMoving = anyMotorMoving();
        started = true;
        diagn(".webmarker_start: curFmtCnt: %lu\n", formats);
        bool failed = format <= 0;
        for (auto& [id, at] : locations) {
            diagn(".websensloc_resetWebMarkHnd\n");
            // Marks of an earlier run refer to counts from before the restart at 0.
            at.place.reset();
        }
        if (!failed) {
            // Every location begins with a start mark; if the print is stable, the stop follows at
            // once, so the web already under way counts as disturbed until it has passed.
            placeMarks(Mark::Start);
            if (stable())
                placeMarks(Mark::Stop);
        }
        if (failed) {
            // Without a format length no marks can be placed; the locations stay unevaluated,
            // which clients read as disturbed, until stRscReady is entered again.
            started = false;
            for (auto& [id, at] : locations)
                at.place.reset();
            diagn(".webdlymot_enter_stRscReady() webmarker_start failed\n");
        } else {
            // Activation waits until all marks are placed, so clients hear one resulting state per
            // location.
            for (auto& [id, at] : locations) {
                at.place.activate();
                at.place.update(changed(at));
            }
        }
        run();
    }

    void leave_stRscReady() {
        diagn(".webdlymot_leave_stRscReady()\n");
        halt();
        diagn(".webmarker_stop\n");
        started = false;
        // Deactivating keeps marks and state; the reset on the next entry clears them.
        for (auto& [id, at] : locations)
            at.place.deactivate();
        spWebMon.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = webdlymot;
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady, top, leaf, &T::enter_stRscReady, &T::leave_stRscReady},
        };
        static constexpr auto transitions = resourceRows<T, State>();
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_webdlymot = vorn::applclass<webdlymot>("webdlymot");
