/*
 * Holds the barcode results per position and hands them out through two server ports. A record
 * written through BCDataman goes into the store, and callbacks then tell the clients of both ports
 * to fetch the new state. BCDataAlarm serves the newest grade of the position written last, so
 * position links the two ports. A change of JobDataBase empties the store.
 */
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/store/barcodedata.hpp"
#include "plugins/barcode_plugin/tables.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Out;
using vorn::Str;

// The result requests that only an inspection's result source serves.
auto refuse() {
    // The generic lambda accepts whatever arguments a request brings, so one function fits
    // handlers of different signatures. It answers -1 at once, so the client is not left waiting.
    return [](const cltpctxt& client, const auto&...) { client.respond(-1); };
}

/// Keeps the barcode results of the current job per position, and serves the latest grade as a result for the
/// lamps. A new job database empties it.
class bcdataman : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational };

    Port<ibcdataman::Server> BCDataman{this,
                                       "BCDataman",
                                       {.getPosition = on(&bcdataman::BCDataman_getPosition),
                                        .getActivePos = on(&bcdataman::BCDataman_getActivePos),
                                        .queryTrend = on(&bcdataman::BCDataman_queryTrend),
                                        .queryHRI = on(&bcdataman::BCDataman_queryHRI),
                                        .writeResult = on(&bcdataman::BCDataman_writeResult),
                                        .setActivePos = on(&bcdataman::BCDataman_setActivePos)}};
    Port<iresult::Server> BCDataAlarm{this,
                                      "BCDataAlarm",
                                      {.getMode = [] { return int16_t(iresult::Modes::Inspect); },
                                       .getResult = on(&bcdataman::BCDataAlarm_getResult),
                                       .register_ = refuse(),
                                       .unregister = refuse(),
                                       .results_query = refuse(),
                                       .stats_query = refuse()}};
    // At 0 no length is passed on, and the store keeps the setting it has.
    Attr<int16_t> MaxConLen{this, "MaxConLen", {.init = 0, .min = 0, .max = 1500}};
    Attr<Str> JobDataBase{this, "JobDataBase"};

    barcode::BarcodeData store;
    // The position of the last record written, including one without a valid result; it is
    // independent of activePos, which clients set themselves.
    int32_t position = 0;
    int32_t activePos = 0;

    int32_t BCDataman_getPosition() const {
        diagn(".BCDataman_getPosition() position: %ld\n", position);
        return position;
    }
    int32_t BCDataman_getActivePos() const {
        diagn(".BCDataman_getActivatedPosition() position: %ld\n", activePos);
        return activePos;
    }

    void BCDataman_queryTrend(const cltpctxt& client, const Out<Mrcrd>& trend, int32_t pos, int16_t count) {
        diagn(".BCDataman_Trend()\n");
        Mrcrd rows(tables::rdfBcTest());
        // The return value is not used: the answer is 0 for a position without results too, and
        // the client has to look at the rows, as the sheet does with its orientation table.
        store.getParam(rows, count, pos);
        // The client may pass no target for the rows. They are copied before the response, so they
        // are in place when the answer arrives.
        if (trend.wanted())
            *trend = rows;
        client.respond(0);
    }

    void BCDataman_queryHRI(const cltpctxt& client, const Out<Mrcrd>& text, int32_t pos) {
        diagn(".BCDataman_HRI() pos: %i\n", pos);
        Mrcrd rows(tables::rdfBcHri());
        store.getHRI(rows, pos);
        if (text.wanted())
            *text = rows;
        client.respond(0);
    }

    void BCDataman_writeResult(const cltpctxt& client, const vorn::Buffer<verify_data>& block) {
        diagn(".BCDataman_Result() Daten speichern\n");
        const verify_data* record = block.get();
        // Without a record nothing changes: position stays as it was and no callback goes out.
        if (!record)
            return client.respond(-1);
        // Taken over before the validity check, so a failed verification also moves the position
        // that getPosition reports.
        position = record->PosId;
        diagn(".bcdataman_setVerifyData() position %ld zwischengespeichert\n", position);
        // An invalid result is not stored and raises no BCDataAlarm callback, so it causes no new
        // lamp signal. The request itself still succeeds with 0.
        if (record->ResultValid == 0) {
            BCDataman.cbPosition();
            return client.respond(0);
        }
        // Must come before the callbacks: a client such as the lamp alarm calls getResult from its
        // cbResult handler, and that reads the store at position.
        store.setVerifyData(*record);
        diagn(".bcdataman_setVerifyData: D=%i, SC=%i, Overall=%i\n", record->D, record->SC, record->Overall);
        BCDataman.cbPosition();
        BCDataAlarm.cbMode();
        BCDataAlarm.cbResult();
        client.respond(0);
    }

    void BCDataman_setActivePos(const cltpctxt& client, int32_t pos) {
        diagn(".BCDataman_setActivatedPosition() position: %ld\n", pos);
        // Set before the callback, so a client that asks for the active position in its handler
        // gets the new one.
        activePos = pos;
        client.respond(0);
        BCDataman.cbActivePos();
    }

    iresult::Result BCDataAlarm_getResult() {
        Mrcrd latest(tables::rdfBcTest());
        iresult::Result result{};
        // Asks for one row, the newest result of the position written last; if there is none, the
        // result goes out as initialised.
        if (store.getParam(latest, 1, position) && !latest.empty()) {
            // Overall is kept in tenths of a grade: 35 becomes 3.5, the scale on which the lamp
            // tolerances are compared.
            result.Value = double(float(latest.get(0, tables::BcTest::Overall)) / 10.0f);
            result.Rect = latest.get(0, tables::BcTest::Rect);
        }
        diagn(".BCDataAlarm_getResult Overall: %le\n", result.Value);
        return result;
    }

    void attr_preupd() override {
        // Before the update the new value is available only through next(); reading the attribute
        // itself would still give the old length.
        if (MaxConLen.next() > 0)
            store.setMaxConLen(MaxConLen.next());
    }

    void attr_postupd() override {
        // Other attribute updates must leave the results alone, so the store is erased only when
        // the job database has changed.
        if (!JobDataBase.changed()) {
            diagn(".__bcdataman_attr_postupd: Kein neuer Job geladen\n");
            return;
        }
        diagn(".__bcdataman_attr_postupd: Neuer Job wurde geladen\n");
        diagn(".__bcdataman_attr_postupd: Datenspeicher wird gelöscht\n");
        store.eraseStorage();
    }

    void enter_stOperational() {
        svrp_open();
        diagn(".enter_stOperational\n");
        // Applies the length in force on entry, so the store has it even if no attribute update
        // follows.
        if (MaxConLen > 0)
            store.setMaxConLen(MaxConLen);
    }
    // Closes the server ports that enter_stOperational opened; the two calls have to stay paired.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcdataman;
        using S = StateRow<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady, leaf,                   &T::enter_stOperational, &T::leave_stOperational},
        }));
        // The class adds no transitions of its own; resourceRows supplies them, and resourceStates
        // is told to take stOperational as the first state once the resources are ready.
        static constexpr auto transitions = resourceRows<T, State>();
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcdataman = vorn::applclass<bcdataman>("bcdataman");
