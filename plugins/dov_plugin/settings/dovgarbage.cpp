/*
 * Loads the history and the references, collects the keys of references that nothing names any
 * more, and erases these from three tables in turn. Registration with the database, the table
 * watch and the position list come first, as stCheck needs all three sources. After a successful
 * erase the references are loaded and checked again until none is left over; then the machine
 * rests in stIdle. Changes that arrive while it is busy are kept in `reload` and `check` and taken
 * up there.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Str;
using vorn::Strpair;

inline constexpr vorn::Field<int32_t> KeyId{"KeyId"};
// The position that a history row belongs to; stCheck compares it with the KeyId of the
// references, not with the history's own KeyId.
inline constexpr vorn::Field<int32_t> PosId{"PosId"};

/// Rows chosen by `KeyId`, one key a line after it.
const Str selKeyId = "[]\nKeyId\n";

/// Erases the learnt references (with their segments and features) of positions that neither the job's position list
/// nor any history row names any more, and checks again whenever one of them changes.
class dovgarbage : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stDbReg,
        stDbAttach,
        stPosListReg,
        stOperational,
        stLoadHistory,
        stLoadReference,
        stCheck,
        stIdle,
        stDeleteRef,
        stDeleteSegm,
        stDeleteFeat
    };
    enum Event { evReload, evCheck, evDataRsp, evPosListRsp };

    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    Attr<Str> ReferenceTable{this, "ReferenceTable", required | restarts};
    Attr<Str> SegmentsTable{this, "SegmentsTable", required | restarts};
    Attr<Str> FeaturesTable{this, "FeaturesTable", required | restarts};
    Attr<Str> HistoryTable{this, "HistoryTable", required | restarts};
    Port<idatabase::Client> scpDatabase{this,
                                        "scpDatabase",
                                        required,
                                        {.cbRespond =
                                             [this](int16_t status) {
                                                 diagn(".scpDatabase_cbRespond(): %d\n", status);
                                                 dataUnsent = false;
                                                 fsm_event(evDataRsp);
                                             },
                                         .cbTblModify =
                                             [this](const idatabase::Notice&) {
                                                 diagn(".scpDatabase_cbTblModify()\n");
                                                 // The event is handled only in stIdle, so the flag
                                                 // keeps a change that arrives in the middle of a
                                                 // load or an erase.
                                                 reload = true;
                                                 fsm_event(evReload);
                                             }}};
    Port<ilistdata::Client> scpPosList{this,
                                       "scpPosList",
                                       required,
                                       {.cbRespond =
                                            [this](int16_t status) {
                                                diagn(".scpPosList_cbRespond(): %d\n", status);
                                                posListUnsent = false;
                                                fsm_event(evPosListRsp);
                                            },
                                        .cbListChange =
                                            [this] {
                                                diagn(".scpPosList_cbListChange()\n");
                                                // The check works on this copy, so the list that the
                                                // service keeps can change without touching a
                                                // check's input.
                                                positions = registered;
                                                check = true;
                                                fsm_event(evCheck);
                                            }}};

    Mrcrd references{vorn::Rcrddscr{KeyId}};
    Mrcrd history{vorn::Rcrddscr{KeyId, PosId}};
    Mrcrd registered{ilistdata::rdfIdxValList()}; ///< as the list service keeps it
    Mrcrd positions{ilistdata::rdfIdxValList()};
    // Holds the bare header when there is nothing to erase; check_ReferenceSelect_filled() tells
    // the two cases apart by comparing with it.
    Str eraseSelection = selKeyId;
    // Work still to be done: `reload` asks for history and references to be loaded again, `check`
    // only for another comparison with the new position list.
    bool reload = false, check = false;
    // `erased` sums up the erases of one round and turns false with the first failure.
    bool dataUnsent = false, posListUnsent = false, erased = true;

    Strpair table(const Attr<Str>& name) const { return {*JobDataBase, *name}; }

    // A request that could not be sent gets no answer, so the event is raised here and the guards
    // see the failure through `dataUnsent`.
    void ask(int sent) {
        dataUnsent = sent < 0;
        if (dataUnsent)
            fsm_event(evDataRsp);
    }
    bool check_DataRsp_fail() const { return dataUnsent || scpDatabase.retval() < 0; }
    /// A registration that could not be sent has no list: taken as an empty one, it would erase every reference.
    bool check_PosListRsp_fail() const { return posListUnsent || scpPosList.retval() < 0; }
    bool check_Reload() const { return reload; }
    bool check_Check() const { return check; }
    bool check_ReferenceSelect_filled() const {
        const bool filled = eraseSelection != selKeyId;
        diagn(".check_ReferenceSelect_filled(): %s\n", filled ? "true" : "false");
        return filled;
    }

    void enter_stRscReady() { eraseSelection = selKeyId; }
    void leave_stRscReady() {
        scpDatabase.abort();
        scpPosList.abort();
    }
    // Watches the references and the history, the two tables that stCheck compares; segments and
    // features are only erased from.
    void enter_stDbAttach() { ask(scpDatabase.attach({}, {table(ReferenceTable), table(HistoryTable)})); }
    // Has its own flag and event instead of ask(), because the answer comes from the list service
    // and not from the database.
    void enter_stPosListReg() {
        posListUnsent = scpPosList.register_(&registered) < 0;
        if (posListUnsent)
            fsm_event(evPosListRsp);
    }
    // Takes over the list as first delivered; later versions come in through cbListChange.
    void action_stPosListReg() { positions = registered; }
    void enter_stOperational() { svrp_open(); }
    void leave_stOperational() { svrp_close(); }
    void enter_stLoadHistory() {
        // Cleared before the query is sent: a change reported while the query runs sets the flag
        // again and leads to another load, whereas clearing it afterwards would lose that change.
        reload = false;
        ask(scpDatabase.query(0, table(HistoryTable), idatabase::AllRows, &history));
    }
    void enter_stLoadReference() { ask(scpDatabase.query(0, table(ReferenceTable), idatabase::AllRows, &references)); }

    // Searches row by row and gives false for an empty table, so an empty history protects no
    // reference.
    template <class T>
    bool holds(const Mrcrd& rows, vorn::Field<T> column, int32_t key) const {
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows.get(row, column) == key)
                return true;
        return false;
    }

    void dump(const char* what, const Mrcrd& rows, vorn::Field<int32_t> column) const {
        diagn(".dump_%s() size=%ld\n", what, long(rows.size()));
        for (size_t row = 0; row < rows.size(); ++row)
            diagn(".->%ld\n", long(rows.get(row, column)));
    }

    void enter_stCheck() {
        // Cleared before the comparison, so a list change reported later still causes a new check.
        check = false;
        dump("Reference", references, KeyId);
        dump("History", history, PosId);
        dump("PosList", positions, ilistdata::IdxValList::Value);
        // Starts again from the header, so that keys of an earlier check cannot be erased by this
        // one.
        eraseSelection = selKeyId;
        bool first = true;
        for (size_t row = 0; row < references.size(); ++row) {
            const int32_t key = references.get(row, KeyId);
            // Either source is enough to keep a reference; the position list is searched only if
            // the history does not name the key.
            const bool inHistory = holds(history, PosId, key);
            diagn(".in_History(%ld): %s\n", long(key), inHistory ? "true" : "false");
            if (inHistory)
                continue;
            const bool inList = holds(positions, ilistdata::IdxValList::Value, key);
            diagn(".in_PosList(%ld): %s\n", long(key), inList ? "true" : "false");
            if (inList)
                continue;
            // The line break goes before every key but the first. With references 3, 5, 7 and 9, a
            // history naming 5 and a list naming 7, the selection becomes the header followed by
            // "3\n9".
            eraseSelection += (first ? "" : "\n") + std::to_string(key);
            first = false;
        }
        diagn(".->%s\n", eraseSelection);
    }

    // `trace` is a format string and must take the selection as its one string argument. The same
    // selection is used for all three tables, so segments and features are found by the KeyId of
    // their reference.
    void erase(const Attr<Str>& name, const char* trace) {
        diagn(trace, eraseSelection);
        ask(scpDatabase.erase(0, table(name), eraseSelection));
    }
    void enter_stDeleteRef() {
        // Only the first of the three erases resets this; the next two must keep a failure noted
        // before them.
        erased = true;
        erase(ReferenceTable, ".enter_stDeleteRef(): %s\n");
    }
    void enter_stDeleteSegm() { erase(SegmentsTable, ".enter_stDeleteSegm(): %s\n"); }
    void enter_stDeleteFeat() {
        erase(FeaturesTable, ".enter_stDeleteFeat(): %s\n");
        eraseSelection = selKeyId;
    }
    /// The three erases are sent even after one has failed, as what one erased is gone.
    void note_erase() { erased = erased && !check_DataRsp_fail(); }
    /// A failed erase (a table locked by an edit) waits for the next change, so as not to repeat at once.
    bool erase_failed() const { return !erased || check_DataRsp_fail(); }
    void trace_erase_failed() { diagn(".enter_stDeleteFeat(): erase failed, waiting for the next change\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovgarbage;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stDbReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stDbReg,         stRscReady,    leaf,                    [](T& self) { self.ask(self.scpDatabase.register_()); }},
            {stDbAttach,      stRscReady,    leaf,                    &T::enter_stDbAttach},
            {stPosListReg,    stRscReady,    leaf,                    &T::enter_stPosListReg},
            {stOperational,   stRscReady,    initial(stLoadHistory),  &T::enter_stOperational, &T::leave_stOperational},
            {stLoadHistory,   stOperational, leaf,                    &T::enter_stLoadHistory},
            {stLoadReference, stOperational, leaf,                    &T::enter_stLoadReference},
            {stCheck,         stOperational, leaf,                    &T::enter_stCheck},
            {stIdle,          stOperational, leaf,                    &T::run,                 &T::halt},
            {stDeleteRef,     stOperational, leaf,                    &T::enter_stDeleteRef},
            {stDeleteSegm,    stOperational, leaf,                    &T::enter_stDeleteSegm},
            {stDeleteFeat,    stOperational, leaf,                    &T::enter_stDeleteFeat},
        }));
        // Failed loads lead to stRscFault and never to stCheck, since a history wrongly taken as
        // empty would release references still in use. In stIdle the evTrans rows pick up work
        // noted while busy; `reload` comes first because its path runs through stCheck anyway and
        // so settles `check` too. A complete erase returns to stLoadReference, where the erased
        // keys are gone, so the round ends; a failed one goes to stIdle instead.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,      evRscChange,  stRscReady},
            {stDbReg,         evDataRsp,    stRscFault,      when(&T::check_DataRsp_fail)},
            {stDbReg,         evDataRsp,    stDbAttach},
            {stDbAttach,      evDataRsp,    stRscFault,      when(&T::check_DataRsp_fail)},
            {stDbAttach,      evDataRsp,    stPosListReg},
            {stPosListReg,    evPosListRsp, stRscFault,      when(&T::check_PosListRsp_fail)},
            {stPosListReg,    evPosListRsp, stOperational,   then(&T::action_stPosListReg)},
            {stLoadHistory,   evDataRsp,    stRscFault,      when(&T::check_DataRsp_fail)},
            {stLoadHistory,   evDataRsp,    stLoadReference},
            {stLoadReference, evDataRsp,    stRscFault,      when(&T::check_DataRsp_fail)},
            {stLoadReference, evDataRsp,    stCheck},
            {stCheck,         evTrans,      stDeleteRef,     when(&T::check_ReferenceSelect_filled)},
            {stCheck,         evTrans,      stIdle},
            {stIdle,          evReload,     stLoadHistory},
            {stIdle,          evCheck,      stCheck},
            {stIdle,          evTrans,      stLoadHistory,   when(&T::check_Reload)},
            {stIdle,          evTrans,      stCheck,         when(&T::check_Check)},
            {stDeleteRef,     evDataRsp,    stDeleteSegm,    then(&T::note_erase)},
            {stDeleteSegm,    evDataRsp,    stDeleteFeat,    then(&T::note_erase)},
            {stDeleteFeat,    evDataRsp,    stIdle,          when(&T::erase_failed), then(&T::trace_erase_failed)},
            {stDeleteFeat,    evDataRsp,    stLoadReference},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovgarbage = vorn::applclass<dovgarbage>("dovgarbage");
