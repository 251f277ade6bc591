/*
 * Turns the web drive's format clocks into a format count and whole metres for its attached
 * clients. A clock during movement adds one format and puts its length on a running remainder;
 * each metre taken out of that remainder calls the started clients and then runs down the armed
 * distances. The requests are kept per client in one registry, filled at attach and emptied at
 * detach, so start, terminate and distance answer -1 to a client that is not in it. The format
 * length is read from the drive on entry to the operational state, which a changed job enters
 * again.
 */
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"

#include <cmath>

namespace {

using vorn::cltpctxt;
using vorn::Str;

/// One client of the counter.
struct mcountclt {
    bool started = false;      ///< it hears of every metre
    std::int32_t distance = 0; ///< metres still to run
    bool armed = false;
};

/// Counts the printed web in formats and whole metres, calls its started clients at every metre and each client
/// once when the distance it armed has run. A reel change on the optional input starts the formats at 0 again.
class metersvr : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle };

    Port<imcount::Server> MeterCnt{
        this,
        "MeterCnt",
        {.attachackn = on(&metersvr::MeterCnt_attachackn),
         .detach = [this](const cltpctxt& client) { clients.destroy(client); },
         .abort = on(&metersvr::MeterCnt_abort),
         .getPos = on(&metersvr::MeterCnt_getPos),
         .start = [this](const cltpctxt& client) { setStarted(client, true, "start"); },
         .terminate = [this](const cltpctxt& client) { setStarted(client, false, "terminate"); },
         .distance = on(&metersvr::MeterCnt_distance),
         .setPos = on(&metersvr::MeterCnt_setPos)}};
    Port<iwebdrive::Client> WebDrive{
        this,
        "WebDrive",
        required,
        {.cbMove = on(&metersvr::WebDrive_cbMove), .cbClock = on(&metersvr::WebDrive_cbClock)}};
    Port<idigin::Client> ReelChange{this, "ReelChange", plain, {.cbState = on(&metersvr::ReelChange_cbState)}};
    Attr<Str> JobDataBase{this, "JobDataBase"};

    vorn::objctreg<cltpctxt, mcountclt> clients;
    bool move = false;
    std::int32_t formats = 0;
    double format = 0;   ///< mm
    double fraction = 0; ///< metres not yet announced
    // True while a distance may still be running; it spares the walk over the clients at metres
    // where none is armed.
    bool watching = false;

    void MeterCnt_attachackn(const cltpctxt& client) {
        diagn(".MeterCnt_attachreq()\n");
        if (clients.create(client))
            diagn(".MeterCnt_attachreq() ok\n");
    }

    void MeterCnt_abort(const cltpctxt& client) {
        diagn(".MeterCnt_abort()\n");
        if (mcountclt* found = clients.find(client))
            found->started = false;
    }

    // Shared by start and terminate: a registered client is answered with 0 and any other with -1,
    // so the caller gets a reply either way.
    void setStarted(const cltpctxt& client, bool started, const char* request) {
        diagn(".MeterCnt_%s()\n", request);
        mcountclt* found = clients.find(client);
        if (found)
            found->started = started;
        client.respond(found ? 0 : -1);
    }

    void MeterCnt_distance(const cltpctxt& client, std::int32_t distance) {
        diagn(".MeterCnt_distance() dist: %i\n", distance);
        mcountclt* found = clients.find(client);
        if (!found)
            return client.respond(-1);
        // A new distance replaces one still running. It is counted at metre boundaries, so its
        // first step may come after less than a metre of web.
        found->distance = distance;
        found->armed = true;
        watching = true;
        client.respond(0);
    }

    // The position is worked out from the format count, not from the metres announced, and cut to
    // whole metres: 7 formats of 800 mm are 5.6 m and give 5. Without a count of at least 1 and a
    // positive format length it is 0. The key goes only to the trace.
    std::int32_t MeterCnt_getPos(const Str& key) {
        diagn(".MeterCnt_getPos() Anfrage fuer key: %s\n", key);
        const std::int32_t metres =
            formats >= 1 && format > 0 ? static_cast<std::int32_t>(std::trunc(format / 1000 * formats)) : 0;
        diagn(".metersvr_calcMeter() fcnt: %i m_format: %le returns: %i\n", formats, format, metres);
        diagn(".MeterCnt_getPos() Format: %le FormatCnt: %i Meter: %i\n", format, formats, metres);
        return metres;
    }

    void MeterCnt_setPos(const cltpctxt& client, std::int32_t pos) {
        diagn(".MeterCnt_setPos() to: %i\n", pos);
        formats = pos;
        client.respond(0);
    }

    void WebDrive_cbMove() {
        move = WebDrive.getMove().value_or(false);
        diagn(move ? ".WebDrive_cbMove() MOVING\n" : ".WebDrive_cbMove() STANDING\n");
    }

    void WebDrive_cbClock() {
        diagn(".WebDrive_cbClock() m_fmtcnt: %i\n", formats);
        // Clocks while the web stands are ignored, so neither the count nor the remainder moves.
        if (!move)
            return;
        ++formats;
        fraction += format / 1000;
        // A loop, since one format can be longer than a metre: 2500 mm on a remainder of 0 gives
        // two rounds and leaves 0.5. A remainder of exactly 1 waits for the next clock, as the
        // test is strict.
        while (fraction > 1) {
            for (auto& [context, client] : clients)
                if (client.started) {
                    diagn(".metersvr_sendcbMeter()\n");
                    MeterCnt.cbMeter(context);
                }
            fraction -= 1;
            if (watching)
                checkDistances();
        }
    }

    // Runs once per announced metre. A distance of 3 goes to 2, then to 1, and is reported at the
    // third metre; 1 or less is reported at the next one.
    void checkDistances() {
        bool decreased = false;
        for (auto& [context, client] : clients) {
            if (!client.armed)
                continue;
            if (client.distance < 2) {
                diagn(".metersvr_chkDistance() imcount_cbDistance thrown \n");
                client.armed = false;
                MeterCnt.cbDistance(context);
            } else {
                --client.distance;
                decreased = true;
                diagn(".metersvr_chkDistance() dist: %i \n", client.distance);
            }
        }
        watching = decreased;
    }

    void ReelChange_cbState() {
        const bool state = ReelChange.getState().value_or(false);
        diagn(".ReelChange_cbState State: %d \n", state);
        if (state)
            return;
        diagn(".ReelChange_cbState m_fmtcnt = 0\n");
        formats = 0;
    }

    void attr_postupd() override {
        diagn(".__metersvr_attr_postupd \n");
        if (!JobDataBase.changed())
            return;
        diagn(".__datacoord_attr_postupd Job changed evRscChange thrown\n");
        // The old length is dropped along with the count, so positions read 0 until stOperational
        // is entered again and fetches the length anew.
        formats = 0;
        format = 0;
        rsc_change();
    }

    void enter_stRscReady() { diagn(".metersvr_enter_stRscReady\n"); }
    void leave_stRscReady() { diagn(".metersvr_leave_stRscReady\n"); }
    void enter_stIdle() {
        diagn(".metersvr_enter_stIdle\n");
        run();
    }
    void leave_stIdle() {
        diagn(".metersvr_leave_stIdle\n");
        halt();
    }

    // A drive that gives no format length leaves it at 0: no metres are then announced and getPos
    // answers 0, though formats are still counted.
    void enter_stOperational() {
        formats = 0;
        MeterCnt.open();
        format = WebDrive.getFormat().value_or(0);
        move = WebDrive.getMove().value_or(false);
        diagn(".metersvr_enter_stOperational m_fmtcnt set to: %i format: %le\n", formats, format);
    }
    void leave_stOperational() {
        diagn(".metersvr_leave_stOperational cltp_abort thrown\n");
        WebDrive.abort();
        ReelChange.abort();
        MeterCnt.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = metersvr;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,    top,           initial(stOperational), &T::enter_stRscReady,    &T::leave_stRscReady},
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::leave_stIdle},
        };
        // The self-transition leaves and re-enters stOperational, which closes and reopens the
        // server port and reads the format and the move state afresh.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stOperational, evRscChange, stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_metersvr = vorn::applclass<metersvr>("metersvr");
