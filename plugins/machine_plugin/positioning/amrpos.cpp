/*
 * Runs a motor move as a chain of requests, each waiting for the answer to the one before: trigger
 * synchronisation off, direction output set, motor started, synchronisation on again. The port
 * callbacks turn answers into events, and the transition table picks the next step. A changed
 * attribute restarts the chain through stRscReady, whose entry builds the name list that both
 * synchronisation requests share. A failed direction output, a refused move or a motor fault also
 * leads through stSyncEnable to stIdle, like a finished move.
 */
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"

#include <algorithm>

namespace {

using vorn::Mstr;
using vorn::Str;

namespace AMRPosDef {
constexpr vorn::Field<Str> AMRId{"AMRId"};
constexpr vorn::Field<double> AMRPosX{"AMRPosX"};
} // namespace AMRPosDef

/// Moves a motor to the position of the selected sensor, with the synchronisation of the listed trigger sensors off
/// while it moves. Each change of the configuration runs the sequence once.
class amrpos : public vorn::applobjct {
    enum State { stIni, stFault, stRscReady, stSyncDisable, stSetDir, stStartMot, stActive, stSyncEnable, stIdle };
    // evRspOk and evRspFail serve both the disable and the enable request, so the current state
    // tells which one was answered. No row below names evMotorOk: an accepted move stays in
    // stActive until evPresReady or evPresFault.
    enum Event { evPresFault, evPresReady, evMotorOk, evDirRspOk, evDirRspFail, evRspOk, evRspFail };

    Port<imotor::Client> Motor{this,
                               "Motor",
                               required,
                               {.cbRespond = on(&amrpos::Motor_cbRespond),
                                .cbDone =
                                    [this] {
                                        diagn(".Motor_cbDone()\n");
                                        fsm_event(evPresReady);
                                    },
                                .cbFault =
                                    [this] {
                                        diagn(".Motor_cbFault()\n");
                                        fsm_event(evPresFault);
                                    }}};
    Port<idigout::Client> MarkPort{this, "MarkPort", required, {.cbRespond = on(&amrpos::MarkPort_cbRespond)}};
    Port<itrgsync::Client> scpTrgSync{this, "scpTrgSync", required, {.cbRespond = on(&amrpos::scpTrgSync_cbRespond)}};
    Attr<vorn::Mrcrd> AMRPos{this, "AMRPos", {.columns = {AMRPosDef::AMRId, AMRPosDef::AMRPosX}}};
    Attr<Mstr> SensList{this, "SensList"};
    Attr<Mstr> SyncFctList{this, "SyncFctList"};
    Attr<Str> SensId{this, "SensId"};
    Attr<bool> MarkDir{this, "MarkDir"};

    // Names found both in SyncFctList and at the synchronisation server. Filled on entry to
    // stRscReady and left alone until the next entry, so one run switches the same names off and
    // on.
    Mstr syncList;

    void Motor_cbRespond(std::int16_t status) {
        diagn(status == 0 ? ".Motor_cbRespond()  --OK--\n" : ".Motor_cbRespond()  --FAULT--\n");
        fsm_event(status == 0 ? evMotorOk : evPresFault);
    }
    void MarkPort_cbRespond(std::int16_t status) {
        diagn(status == 0 ? ".MarkPort_cbRespond()  --OK--\n" : ".MarkPort_cbRespond()  --FAULT--\n");
        fsm_event(status == 0 ? evDirRspOk : evDirRspFail);
    }
    void scpTrgSync_cbRespond(std::int16_t status) {
        diagn(status == 0 ? ".scpTrgSync_cbRespond  OK\n" : ".scpTrgSync_cbRespond  ERROR\n");
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    void attr_postupd() override {
        if (AMRPos.changed())
            diagn(".amrpos_attr_postupd --- AMRPos ---()\n");
        if (SensList.changed())
            diagn(".amrpos_attr_postupd --- SensList ---()\n");
        if (SyncFctList.changed())
            diagn(".amrpos_attr_postupd --- SyncFctList ---()\n");
        if (MarkDir.changed())
            diagn(".amrpos_attr_postupd() --- MarkDir ---\n");
        if (SensId.changed())
            diagn(".amrpos_attr_postupd --- SensId ---(%s)\n", *SensId);
        // One call covers several attributes changed in the same update, so the sequence restarts
        // once and not once for each attribute.
        if (AMRPos.changed() || SensList.changed() || SyncFctList.changed() || MarkDir.changed() || SensId.changed())
            rsc_change();
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        // Without an answer from the server no name is known and syncList ends up empty. The
        // requests are then still sent, with no names in them, and the sequence goes on.
        const Mstr known = scpTrgSync.getSyncList().value_or(Mstr{});
        syncList.clear();
        // Keeps the order and the repeats of SyncFctList: with a, x, b configured and b, a known,
        // syncList becomes a, b.
        for (const Str& name : *SyncFctList)
            if (std::ranges::find(known, name) != known.end()) {
                diagn(".amrpos_set_synclist()   %s\n", name);
                syncList.push_back(name);
            }
        if (syncList.empty())
            diagn(".amrpos_set_synclist() EMPTY\n");
    }
    // Runs on a restart too. An answer left over from the old run could be taken for one of the
    // new run: a late evRspOk of an enable request would move stSyncDisable on to stSetDir too
    // early.
    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        Motor.abort();
        MarkPort.abort();
        scpTrgSync.abort();
    }

    void enter_stSyncDisable() {
        scpTrgSync.sync_disable(syncList);
        diagn(".enter_stSyncDisable() \n");
    }
    void enter_stSetDir() {
        diagn(".amrpos_enter_SetDir() \n");
        MarkPort.setState(*MarkDir);
    }
    void enter_stSyncEnable() {
        scpTrgSync.sync_enable(syncList);
        diagn(".enter_stSyncEnable() \n");
    }

    /// Sends the motor to the selected sensor's position, 0 where it has none.
    bool startMotor() {
        // A sensor needs an entry in SensList and a row in AMRPos, and the first matching row
        // wins. With SensList A, B, SensId B and rows A 120.5, B 340, the motor is sent to 340.
        double position = 0;
        if (std::ranges::find(*SensList, *SensId) != SensList->end())
            for (std::size_t row = 0; row < AMRPos->size(); ++row)
                if (AMRPos->get(row, AMRPosDef::AMRId) == *SensId) {
                    position = AMRPos->get(row, AMRPosDef::AMRPosX);
                    break;
                }
        const bool sent = Motor.gotoabs(position, 1.0) == 0;
        diagn(sent ? ".amrpos_StartMot() %f --OK--\n" : ".amrpos_StartMot() %f --FAULT--\n", position);
        return sent;
    }
    void dirFailed() { diagn(".amrpos_enter_SetDir() direction output failed, synchronisation on again\n"); }
    void motorRefused() { diagn(".amrpos_StartMot() refused, synchronisation on again\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = amrpos;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stRscReady,    top,        initial(stSyncDisable), &T::enter_stRscReady,    &T::leave_stRscReady},
            {stSyncDisable, stRscReady, leaf,                   &T::enter_stSyncDisable},
            {stSetDir,      stRscReady, leaf,                   &T::enter_stSetDir},
            {stStartMot,    stRscReady},
            {stActive,      stRscReady},
            {stSyncEnable,  stRscReady, leaf,                   &T::enter_stSyncEnable},
            {stIdle,        stRscReady},
        };
        // The two evTrans rows of stStartMot depend on their order: startMotor is a guard that
        // also sends the move, and the second row is for its false result. A failed disable
        // request does not stop the run, while a failed direction output skips the motor.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault}), rowsOf<R>({
            {stRscReady,    evRscChange,  stRscReady},
            {stSyncDisable, evRspOk,      stSetDir},
            {stSyncDisable, evRspFail,    stSetDir},
            {stSetDir,      evDirRspOk,   stStartMot},
            {stSetDir,      evDirRspFail, stSyncEnable, then(&T::dirFailed)},
            {stStartMot,    evTrans,      stActive,     when(&T::startMotor)},
            {stStartMot,    evTrans,      stSyncEnable, then(&T::motorRefused)},
            {stActive,      evPresFault,  stSyncEnable},
            {stActive,      evPresReady,  stSyncEnable},
            {stSyncEnable,  evRspOk,      stIdle},
            {stSyncEnable,  evRspFail,    stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_amrpos = vorn::applclass<amrpos>("amrpos");
