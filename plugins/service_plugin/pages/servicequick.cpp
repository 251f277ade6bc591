// The quick settings page: one mode of `ModeList` for each item of `QuickList`, one row of `VlQuickConf` each. It is no
// edit tool: its OK writes the assignment in a database transaction of its own and applies it in a configuration
// transaction, and its cancel gives up the selections since the last load or OK.
#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Quick = tables::VlQuickConf;

using vorn::Mstr;
using vorn::Str;

// Serves twice: get_loadeddata gives it to items without a row, and enter_stOperational preselects
// it. Modes are compared as plain text, so ModeIf marks it only where a queried key is exactly
// this text.
constexpr const char* defaultMode = "Quick";
// Nbr and Mode are columns of the value rows answered to QuickIf; the table's own mode column is
// Quick::Mode.
constexpr vorn::Field<Str> Nbr{"Nbr"};
constexpr vorn::Field<Str> Mode{"Mode"};

// Cuts the text at each line break and drops empty pieces. For "a\n\nb" (size 4) the pieces end at
// 1, 2 and 4: the first gives "a", the second is empty and skipped, the third gives "b", and begin
// becomes 5, which ends the loop. An empty text gives an empty list.
Mstr splitLines(const Str& text) {
    Mstr keys;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        if (end > begin)
            keys.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return keys;
}

} // namespace

// Assigning takes two selections: one in ModeIf sets selMode_, and a later one in QuickIf gives
// that mode to the chosen item. Selections change edited_ alone; loaded_ is what a cancel returns
// to and what an OK writes. The state machine runs one request at a time and moves on when a port
// responds.
class servicequick : public vorn::applobjct {
public:
    servicequick()
        : QuickIf(this, "QuickIf",
                  {.onQryValue = on(&servicequick::QuickIf_onQryValue),
                   .onSelect = on(&servicequick::QuickIf_onSelect),
                   .onGetItemList = on(&servicequick::QuickIf_onGetItemList),
                   .onGetListDiff = [] { return vorn::ListDiff{}; },
                   .onGetValueDiff =
                       [this] {
                           diagn(".QuickIf_onGetValueDiff for: %s\n", curQuick_);
                           // Names only the item selected last, as no other row's mode has
                           // changed. Before the first selection curQuick_ is empty and the list
                           // has no keys.
                           return splitLines(curQuick_);
                       }},
                  vorn::startsDisabled),
          ModeIf(this, "ModeIf",
                 {.onQryState = on(&servicequick::ModeIf_onQryState),
                  .onSelect = on(&servicequick::ModeIf_onSelect),
                  .onGetItemList =
                      [this] {
                          diagn(".ModeIf_onGetItemList \n");
                          return *ModeList;
                      },
                  .onGetListDiff = [] { return vorn::ListDiff{}; },
                  .onGetStateDiff =
                      [this] {
                          diagn(".servicequick_getModeStateDiff m_selMode: %s m_deselMode: %s\n", selMode_, deselMode_);
                          // Two modes change state with a selection: the one that gains the mark
                          // and the one that loses it. Going from A to B gives {B, A}.
                          return Mstr{selMode_, deselMode_};
                      }},
                 vorn::startsDisabled) {}

private:
    // clang-format off
    enum State {
        stIni, stFault, stReady, stRegister, stLoadData, stOperational, stIdle, stEditTransBegin, stEditWriteData,
        stEditCfgBegin, stEditCfgPrep, stEditTransPrep, stEditTransCommit, stEditCfgCommit, stEditCfgCancel,
        stEditTransCancel
    };
    // clang-format on
    enum Event { evDatRsp = vorn::firstClassEvent, evCfgRsp, evEditOk };

    /// The mode of an item in the edited copy, or the selected mode when it has no row.
    Str modeOf(const Str& id) const {
        // find gives an index past the last row when the id is missing, hence the comparison with
        // size(). With X stored as A and B selected, X gives A, while an id without a row gives B,
        // not the default mode.
        const std::size_t row = edited_.find(Quick::Id, id);
        return row < edited_.size() ? edited_.get(row, Quick::Mode) : selMode_;
    }

    Mstr QuickIf_onGetItemList() {
        diagn(".QuickIf_onGetItemList \n");
        int number = 1;
        for (const Str& item : *QuickList)
            diagn(".servicequick_test_showItemlist Item: %i Name: %s \n", number++, item);
        return *QuickList;
    }

    // Selecting an item is itself the edit: it overwrites the item's mode with selMode_. Nothing
    // reaches the database until an OK.
    void QuickIf_onSelect(const Str& text) {
        diagn(".QuickIf_onSelect\n");
        // Set before QuickIf.value() below, because onGetValueDiff takes the changed item from it.
        curQuick_ = text;
        std::size_t row = edited_.find(Quick::Id, text);
        // An id without a row gets a new one at the end, so size() - 1 is its index after the
        // append. Both columns are then set the same way for old and new rows.
        if (row >= edited_.size()) {
            edited_.append();
            row = edited_.size() - 1;
        }
        diagn(".servicequick_setMode:%s to Id: %s \n", selMode_, text);
        edited_.set(row, Quick::Id, text);
        edited_.set(row, Quick::Mode, selMode_);
        diagn(".servicequick_selectQuick select: %s\n", text);
        QuickIf.value();
    }

    void QuickIf_onQryValue(const Mstr& keys, const Str&, vorn::Mrcrd& rows) {
        diagn(".servicequick_getValue \n");
        for (const Str& key : keys) {
            const Str mode = modeOf(key);
            diagn(".servicequick_getMode: %s for Id: %s \n", mode, key);
            diagn(".servicequick_getValue ItemName: %s Mode: %s\n", key, mode);
            // The key fills both the item name and the Nbr column, so the row can be matched to
            // its item and also show it.
            rows.append().set(vorn::ItemName, key).set(Nbr, key).set(Mode, mode);
        }
    }

    void ModeIf_onSelect(const Str& text) {
        // The old mode must be saved before it is overwritten, since the state diff reports both.
        // Selecting the same mode twice leaves the two equal.
        deselMode_ = selMode_;
        selMode_ = text;
        diagn(".servicequick_selectMode select: %s\n", text);
        ModeIf.state();
    }

    void ModeIf_onQryState(const Mstr& keys, vorn::Mrcrd& rows) {
        vorn::fillItemStates(keys, rows, [this](const Str& key) {
            diagn(".servicequick_getModeStates for: %s State: %i\n", key, key == selMode_ ? 1 : 0);
            return key == selMode_;
        });
    }

    void QuickSerEditAct_onActivate() {
        diagn(".QuickSerEditAct_onActivate\n");
        set_edit_mode();
    }

    void QuickSerOk_onActivate() {
        diagn(".QuickSerOk_onActivate\n");
        // The edited rows become the new baseline before the transaction starts. write_data
        // inserts loaded_, so selections made while the transaction runs change only edited_ and
        // stay out of this write.
        loaded_ = edited_;
        fsm_event(evEditOk);
    }

    /// Shows nothing anew: the panel sees the restored modes at its next query.
    void QuickSerCancel_onActivate() {
        diagn(".QuickSerCancel_onActivate\n");
        for (std::size_t row = 0; row < edited_.size(); ++row) {
            diagn(".QuickSerCancel_onActivate Id: %s\n", edited_.get(row, Quick::Id));
            diagn(".QuickSerCancel_onActivate Mode: %s\n", edited_.get(row, Quick::Mode));
        }
        // Returns to the rows of the last load or OK. The mode selected in ModeIf is left as it
        // is.
        if (editMode_)
            edited_ = loaded_;
    }

    // Also called by enter_stOperational, so OK and Cancel can be used as soon as the page
    // operates, without QuickSerEditAct. editMode_ is set before the update because the display's
    // onGetValue reads it.
    void set_edit_mode() {
        editMode_ = true;
        MachSerEditDsp.update();
        QuickSerOk.enable(true);
        QuickSerCancel.enable(true);
    }

    // Load and write.

    void enter_stLoadData() {
        diagn(".enter_stLoadData\t%s.%s\n", *SysArch, "VlQuickConf");
        // The same access object serves load and write, so the steps of the previous request have
        // to be removed first.
        access_.clear();
        access_.query({*SysArch, "VlQuickConf"}, idatabase::AllRows, tables::rdfVlQuickConf());
        // Transaction 0 reads the committed data. The object is passed by pointer and its result
        // is fetched after the response, which is why it is a member and not a local.
        DataPort.access(0, &access_);
    }

    void leave_stLoadData() { diagn(".leave_stLoadData\n"); }

    /// Every item of `QuickList` without a row gets one with the default mode.
    void get_loadeddata() {
        diagn(".servicequick_get_loadeddata\n");
        // The load holds a single query, so its rows are result 0.
        loaded_ = access_.result(0);
        for (std::size_t row = 0; row < loaded_.size(); ++row) {
            diagn(".servicequick_get_loadeddata Id: %s\n", loaded_.get(row, Quick::Id));
            diagn(".servicequick_get_loadeddata Mode: %s\n", loaded_.get(row, Quick::Mode));
        }
        diagn(".servicequick_addMissing \n");
        // With QuickList {A, B} and a stored row A with mode M, the result is A with M and B with
        // "Quick". The added rows exist only in memory until an OK writes them. Rows whose id is
        // not in QuickList are kept and written back too.
        for (const Str& id : *QuickList)
            if (!loaded_.contains(Quick::Id, id))
                loaded_.append().set(Quick::Id, id).set(Quick::Mode, defaultMode);
        edited_ = loaded_;
    }

    // The rows are already filled here, because get_loadeddata belongs to the transition from
    // stLoadData. Each entry starts again with the default mode selected, and the former selection
    // moves to deselMode_.
    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
        QuickIf.enable(true);
        ModeIf.enable(true);
        set_edit_mode();
        deselMode_ = selMode_;
        selMode_ = defaultMode;
        diagn(".servicequick_selectMode select: %s\n", selMode_);
        QuickIf.list();
        QuickIf.value();
    }

    // Left from stIdle or from any step of an edit transaction, so both ports are aborted
    // whichever of them has a request under way.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        DataPort.abort();
        CfgPort.abort();
        QuickIf.enable(false);
        ModeIf.enable(false);
    }

    void trans_begin() {
        diagn(".enter_stEditTransBegin\n");
        // The data manager fills in the number through the pointer; all later steps of the
        // transaction use it.
        tan_ = 0;
        DataPort.tact_begin(&tan_);
    }

    void write_data() {
        diagn(".enter_stEditWriteData tan: %i\n", tan_);
        diagn(".servicequick_enter_stEditWriteData\t%s.%s\n", *SysArch, "VlQuickConf");
        access_.clear();
        // The table is rewritten whole: the erase must come before the insert, or it would remove
        // the new rows as well. Afterwards the table holds exactly loaded_ within the transaction.
        access_.erase({*SysArch, "VlQuickConf"}, idatabase::AllRows).insert({*SysArch, "VlQuickConf"}, loaded_);
        DataPort.access(tan_, &access_);
    }

    void cfg_begin() {
        diagn(".enter_stEditCfgBegin\n");
        // The configuration transaction is given the number of the database transaction, so it can
        // begin only after that one exists and the rows are written in it.
        CfgPort.begin(tan_);
    }
    void cfg_prep() {
        diagn(".enter_stEditCfgPrep\n");
        CfgPort.prepare();
    }
    void trans_prep() {
        diagn(".enter_stEditTransPrep\n");
        DataPort.tact_control(tan_, idatabase::Control::Prepare);
    }
    void trans_commit() {
        diagn(".enter_stEditTransCommit\n");
        // Cleared before the commit is requested: if the commit fails, stEditCfgCancel then goes
        // straight to stIdle and no cancel is sent for this transaction. After a failed prepare
        // the flag is still set, and the database transaction is cancelled too.
        transPending_ = false;
        DataPort.tact_control(tan_, idatabase::Control::Commit);
    }
    void cfg_commit() {
        diagn(".enter_stEditCfgCommit\n");
        CfgPort.commit();
    }
    void cfg_cancel() {
        diagn(".enter_stEditCfgCancel\n");
        CfgPort.cancel();
    }
    void trans_cancel() {
        diagn(".enter_stEditTransCancel\n");
        transPending_ = false;
        DataPort.tact_control(tan_, idatabase::Control::Cancel);
    }

    // The guards read the return value of the port's last response; a negative one is a failure.
    bool datrsp_fail() const { return DataPort.retval() < 0; }
    bool cfgrsp_fail() const { return CfgPort.retval() < 0; }
    bool trans_pend() const { return transPending_; }
    void set_trans_pend() { transPending_ = true; }

    // The edit steps are siblings of stIdle inside stOperational, so the lists stay enabled during
    // a transaction and leave_stOperational runs only when operation ends. An OK has a transition
    // only from stIdle.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = servicequick;
        using R = Transition<T, State>;
        constexpr auto datFail = &T::datrsp_fail;
        constexpr auto cfgFail = &T::cfgrsp_fail;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,           top,           leaf,                [](T& page) { page.diagn(".enter_stFault\n"); }},
            {stReady,           top,           initial(stRegister), [](T& page) { page.diagn(".enter_stReady\n"); }},
            {stRegister,        stReady,       leaf,                [](T& page) { page.DataPort.register_(); }},
            {stLoadData,        stReady,       leaf,                &T::enter_stLoadData,    &T::leave_stLoadData},
            {stOperational,     stReady,       initial(stIdle),     &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,                runIdle,                 haltIdle},
            {stEditTransBegin,  stOperational, leaf,                &T::trans_begin},
            {stEditWriteData,   stOperational, leaf,                &T::write_data},
            {stEditCfgBegin,    stOperational, leaf,                &T::cfg_begin},
            {stEditCfgPrep,     stOperational, leaf,                &T::cfg_prep},
            {stEditTransPrep,   stOperational, leaf,                &T::trans_prep},
            {stEditTransCommit, stOperational, leaf,                &T::trans_commit},
            {stEditCfgCommit,   stOperational, leaf,                &T::cfg_commit},
            {stEditCfgCancel,   stOperational, leaf,                &T::cfg_cancel},
            {stEditTransCancel, stOperational, leaf,                &T::trans_cancel},
        };
        // For one state and event the guarded row stands before the plain one, which takes the
        // remaining cases. Both sides are prepared before either commits, the database first. A
        // failed begin needs no cancel of its own side: stEditTransBegin returns to stIdle,
        // stEditCfgBegin cancels just the database. From stEditCfgPrep on, a failure cancels the
        // configuration first, then the database if still pending. A resource change in stReady
        // starts again at stRegister, so a successful load replaces unsaved selections.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stReady,           evRscChange, stReady},
            {stRegister,        evDatRsp,   stFault,           when(datFail)},
            {stRegister,        evDatRsp,   stLoadData},
            {stLoadData,        evDatRsp,   stFault,           when(datFail)},
            {stLoadData,        evDatRsp,   stOperational,     then(&T::get_loadeddata)},
            {stIdle,            evEditOk,   stEditTransBegin},
            {stEditTransBegin,  evDatRsp,   stIdle,            when(datFail)},
            {stEditTransBegin,  evDatRsp,   stEditWriteData,   then(&T::set_trans_pend)},
            {stEditWriteData,   evDatRsp,   stEditTransCancel, when(datFail)},
            {stEditWriteData,   evDatRsp,   stEditCfgBegin},
            {stEditCfgBegin,    evCfgRsp,   stEditTransCancel, when(cfgFail)},
            {stEditCfgBegin,    evCfgRsp,   stEditCfgPrep},
            {stEditCfgPrep,     evCfgRsp,   stEditCfgCancel,   when(cfgFail)},
            {stEditCfgPrep,     evCfgRsp,   stEditTransPrep},
            {stEditTransPrep,   evDatRsp,   stEditCfgCancel,   when(datFail)},
            {stEditTransPrep,   evDatRsp,   stEditTransCommit},
            {stEditTransCommit, evDatRsp,   stEditCfgCancel,   when(datFail)},
            {stEditTransCommit, evDatRsp,   stEditCfgCommit},
            {stEditCfgCommit,   evCfgRsp,   stIdle},
            {stEditCfgCancel,   evCfgRsp,   stEditTransCancel, when(&T::trans_pend)},
            {stEditCfgCancel,   evCfgRsp,   stIdle},
            {stEditTransCancel, evDatRsp,   stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    Attr<Str> DummyStr{this, "DummyStr"};
    Attr<Mstr> QuickList{this, "QuickList"};
    Attr<Mstr> ModeList{this, "ModeList"};
    Attr<Str> SysArch{this, "SysArch", required};
    // The status passed to the callback is only traced; the guards ask retval() instead.
    Port<idatabase::Client> DataPort{
        this, "DataPort", required, {.cbRespond = traced(".DataPort_cbRespond(): %d\n", [this](std::int16_t) {
                                         fsm_event(evDatRsp);
                                     })}};
    // Has an event of its own, so a state waiting for one port does not advance on a response of
    // the other.
    Port<icfgctrl::Client> CfgPort{
        this, "CfgPort", required, {.cbRespond = traced(".CfgPort_cbRespond(): %d\n", [this](std::int16_t) {
                                        fsm_event(evCfgRsp);
                                    })}};

    // The rows of the last load or OK, including those added for missing items.
    vorn::Mrcrd loaded_{tables::rdfVlQuickConf()};
    // The working copy that QuickIf shows and its selections change.
    vorn::Mrcrd edited_{tables::rdfVlQuickConf()};
    Str curQuick_;
    Str selMode_;
    Str deselMode_;
    dbacccont access_;
    std::int32_t tan_ = 0;
    // True from the successful begin until a commit or cancel is requested; decides whether
    // stEditCfgCancel is followed by a database cancel.
    bool transPending_ = false;
    bool editMode_ = false;

    vorn::Activator QuickSerEditAct{
        this, "QuickSerEditAct", {.onActivate = on(&servicequick::QuickSerEditAct_onActivate)}};
    vorn::StrDisplay MachSerEditDsp{this,
                                    "MachSerEditDsp",
                                    {.onGetInfo = [] { return Str(); },
                                     .onGetValue =
                                         [this] {
                                             diagn(".MachSerEditDsp_onGetValue\n");
                                             return onOffText(editMode_);
                                         }}};
    // OK and Cancel start disabled, so neither can be activated before the first set_edit_mode,
    // when rows are loaded.
    vorn::Activator QuickSerOk{
        this, "QuickSerOk", {.onActivate = on(&servicequick::QuickSerOk_onActivate)}, vorn::startsDisabled};
    vorn::Activator QuickSerCancel{
        this, "QuickSerCancel", {.onActivate = on(&servicequick::QuickSerCancel_onActivate)}, vorn::startsDisabled};
    // Both lists are declared last and therefore constructed after the rows and modes that their
    // callbacks read.
    vorn::ListBrowser QuickIf;
    vorn::ListBrowser ModeIf;
};

} // namespace service

const vorn::ApplClass class_servicequick = vorn::applclass<service::servicequick>("servicequick");
