/*
 * Gives the operator toggle keys for marking as a whole and for the defect classes, keeps the
 * class choice in a job table and passes both settings to the marker. Startup is a fixed chain in
 * which each step waits for its response: register, attach the table, load it, send the class
 * filter, send the on/off setting, and then unlock the keys. From stIdle, a class key first writes
 * the table and then sends the filter, the on/off key goes straight to the marker, and a reported
 * table change leads to a reload. The toggles hold the current choice, and `markerParam` the last
 * one known to be stored.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/zel_ifc/izelmarkctrl.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/tables.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;

/// A key that toggles, `<prefix>ActIf`, with its text, `<prefix>DspIf`.
class Toggle {
public:
    // The callbacks keep `this` and `owner`, so a toggle must stay at its address and must not
    // outlive its owner.
    Toggle(vorn::applobjct* owner, const Str& prefix, vorn::Symbol event)
        : key_(owner, prefix + "ActIf", {.onActivate = [=, this] { press(*owner, event); }}, vorn::startsDisabled),
          text_(owner, prefix + "DspIf", {.onGetValue = [=, this] { return shown(*owner); }}) {}

    bool active() const { return active_; }
    void enable(bool on) { key_.enable(on); }

    // Raises no event, so the program can correct a toggle without starting another request.
    void set(bool active) {
        active_ = active;
        text_.update();
    }

private:
    Str shown(const vorn::applobjct& owner) const {
        const Str text = active_ ? "ACTIVE" : "INACTIVE";
        owner.diagn(".%s_onGetValue  %s\n", text_.address().name(), text);
        return text;
    }

    void press(vorn::applobjct& owner, vorn::Symbol event) {
        set(!active_);
        // The new state is in place before the event goes out, because the states it leads to read
        // `active()`.
        owner.diagn(".%s_onActivate  %d\n", key_.address().name(), active_);
        owner.fsm_event(event);
    }

    // Declared before the key and the text, so it has a value by the time their callbacks exist.
    bool active_ = false;
    vorn::Activator key_;
    vorn::StrDisplay text_;
};

/// Whether the defects of one class are marked.
struct ClassToggle : Toggle {
    ClassToggle(vorn::applobjct* owner, const Str& prefix, vorn::Symbol event, vorn::Field<bool> column)
        : Toggle(owner, prefix, event), className(owner, prefix + "Str", vorn::Role::required), column(column) {}

    vorn::Attr<Str> className; ///< as the marker's `ClassNumbAssign` knows it
    // Used for loading and for storing alike, which keeps both directions on the same column.
    vorn::Field<bool> column;
};

/// The operator's side of marking: on or off, and for which defect classes. The classes are stored with the job;
/// marking is off after every start.
class zelmarkerctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        // The states ending in Init, and stLoadInitData, share their entry methods with the later
        // ones but differ on failure: at startup it leads to stFailure, in operation the keys stay
        // usable.
        stIni, stRscFault, stRscReady, stRegister, stAttachTbl, stLoadInitData, stClassFilterInit, stEnableInit,
        stOperational, stIdle, stLoadData, stClassFilter, stWriteData, stEnable, stFailure
    };
    // clang-format on
    enum Event { evMarkRsp, evOnOff, evClassFilt, evDatRsp, evTblModify };

    Port<idatabase::Client> DataPort{this,
                                     "DataPort",
                                     required,
                                     {.cbRespond = traced(".DataPort_cbRespond(): %d\n", raise(evDatRsp)),
                                      .cbTblModify = on(&zelmarkerctrl::DataPort_cbTblModify)}};
    Port<izelmarkctrl::Client> scpMarkCtrl{
        this, "scpMarkCtrl", required, {.cbRespond = traced(".scpMarkCtrl_cbRespond(): %d\n", raise(evMarkRsp))}};
    Toggle markerOn{this, "MarkerOn", evOnOff};
    // The class toggles share one event, since a press on one of them rewrites the whole row and
    // sends the whole filter.
    std::array<ClassToggle, 5> classes{{{this, "MarkerReg", evClassFilt, tables::ZelMarkerParam::RegisterActive},
                                        {this, "MarkerStrk", evClassFilt, tables::ZelMarkerParam::StreakActive},
                                        {this, "MarkerCol", evClassFilt, tables::ZelMarkerParam::ColourActive},
                                        {this, "MarkerFlw", evClassFilt, tables::ZelMarkerParam::FlawActive},
                                        {this, "MarkerSprd", evClassFilt, tables::ZelMarkerParam::SporadicActive}}};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};

    // Handed to the data port by address and read again after the response, so it has to be a
    // member rather than a local.
    dbacccont accesses;
    Mrcrd markerParam; ///< the table, as last read or written
    bool tblModified = false;

    vorn::Strpair tblZelMarker() const { return {*JobDataBase, "ZelMarkerParam"}; }

    void DataPort_cbTblModify() {
        diagn(".DataPort_cbTblModify() \n");
        // Remembers a change that is reported outside stIdle, where the event has no row; stIdle
        // then reloads through evTrans.
        tblModified = true;
        fsm_event(evTblModify);
    }

    void enter_stRegister() { DataPort.register_(); }

    void enter_stAttachTbl() {
        diagn(".enter_stAttachTbl() %s:%s \n", JobDataBase, tblZelMarker().second);
        DataPort.attach({}, {tblZelMarker()});
    }

    /// The flag is cleared here, so that a change during the load is not lost and a failed load is not repeated.
    void enter_stLoadData() {
        diagn(".enter_stLoadData() %s:%s \n", JobDataBase, tblZelMarker().second);
        tblModified = false;
        // Removes the previous accesses, so that result 0 belongs to the query added next.
        accesses.clear();
        DataPort.access(0, &accesses.query(tblZelMarker(), idatabase::AllRows, tables::rdfZelMarkerParam()));
    }

    // Runs on the transition out of a successful load, when result 0 has been filled.
    void get_loadeddata() {
        markerParam = accesses.result(0);
        if (markerParam.empty())
            diagn(".get_loadeddata() table empty.\n");
        showStored();
    }

    /// Also after a refused store, since whatever locks the table makes the reload fail as well.
    void showStored() {
        for (ClassToggle& toggle : classes)
            toggle.set(markerParam.get(0, toggle.column));
    }

    // The reverse of `showStored`: collects the toggles into a single row.
    Mrcrd shownParam() const {
        Mrcrd row(tables::rdfZelMarkerParam(), 1);
        for (const ClassToggle& toggle : classes)
            row.set(0, toggle.column, toggle.active());
        return row;
    }

    void enter_stWriteData() {
        accesses.clear();
        // Erasing and inserting go out as one access and leave one row in the table, the row 0
        // that `showStored` reads.
        DataPort.access(0, &accesses.erase(tblZelMarker(), idatabase::AllRows).insert(tblZelMarker(), shownParam()));
    }

    // Called after a successful write. Until then `markerParam` keeps the former choice, which
    // `showStored` needs if the write is refused.
    void noteStored() { markerParam = shownParam(); }

    // Sends the class names of the active toggles in array order. With none active the list is
    // empty but still sent, which makes the marker drop the classes it had before.
    void enter_stClassFilter() {
        vorn::Mstr classList;
        for (const ClassToggle& toggle : classes)
            if (toggle.active())
                classList.push_back(*toggle.className);
        scpMarkCtrl.classfilter(classList);
    }

    void enter_stEnable() {
        diagn(".enter_stEnable  %d\n", markerOn.active());
        scpMarkCtrl.enable(markerOn.active());
    }

    // Flips the toggle back after a refused request, so the display again shows the setting from
    // before the press.
    void takeBackOnOff() { markerOn.set(!markerOn.active()); }

    void enter_stOperational() {
        // Keys are unlocked this late because their events have rows in stIdle alone.
        markerOn.enable(true);
        for (Toggle& toggle : classes)
            toggle.enable(true);
        svrp_open();
    }

    void leave_stOperational() {
        // zelmarker answers an abort on this interface with its `disable`, so marking ends as
        // well.
        scpMarkCtrl.abort();
        markerOn.enable(false);
        // Makes the next startup send "off" in stEnableInit, whatever was set before.
        markerOn.set(false);
        for (Toggle& toggle : classes) {
            toggle.enable(false);
            toggle.set(false);
        }
        svrp_close();
    }

    // Repeats the marker abort of `leave_stOperational`, as the startup states send requests
    // without being inside stOperational.
    void leave_stRscReady() {
        DataPort.abort();
        scpMarkCtrl.abort();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelmarkerctrl;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,        top,           leaf,                traceEntry},
            {stRscReady,        top,           initial(stRegister), traceEntry,              &T::leave_stRscReady},
            {stRegister,        stRscReady,    leaf,                &T::enter_stRegister},
            {stAttachTbl,       stRscReady,    leaf,                &T::enter_stAttachTbl},
            {stLoadInitData,    stRscReady,    leaf,                &T::enter_stLoadData},
            {stClassFilterInit, stRscReady,    leaf,                &T::enter_stClassFilter},
            {stEnableInit,      stRscReady,    leaf,                &T::enter_stEnable},
            {stOperational,     stRscReady,    initial(stIdle),     &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,                &T::run,                 &T::halt},
            {stLoadData,        stOperational, leaf,                &T::enter_stLoadData},
            {stClassFilter,     stOperational, leaf,                &T::enter_stClassFilter},
            {stWriteData,       stOperational, leaf,                &T::enter_stWriteData},
            {stEnable,          stOperational, leaf,                &T::enter_stEnable},
            {stFailure,         stRscReady,    leaf,                traceEntry},
        };
        // In operation a failed load returns to stIdle with the toggles unchanged, while a failed
        // write first shows the stored choice again and then reloads the table. `markerParam` is
        // updated on the transition, before the filter state is entered.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady,        evRscChange, stRscReady},
            {stRegister,        evDatRsp,    stFailure,         when(failed<&T::DataPort>)},
            {stRegister,        evDatRsp,    stAttachTbl},
            {stAttachTbl,       evDatRsp,    stFailure,         when(failed<&T::DataPort>)},
            {stAttachTbl,       evDatRsp,    stLoadInitData},
            {stLoadInitData,    evDatRsp,    stFailure,         when(failed<&T::DataPort>)},
            {stLoadInitData,    evDatRsp,    stClassFilterInit, then(&T::get_loadeddata)},
            {stClassFilterInit, evMarkRsp,   stFailure,         when(failed<&T::scpMarkCtrl>)},
            {stClassFilterInit, evMarkRsp,   stEnableInit},
            {stEnableInit,      evMarkRsp,   stFailure,         when(failed<&T::scpMarkCtrl>)},
            {stEnableInit,      evMarkRsp,   stOperational},
            {stIdle,            evOnOff,     stEnable},
            {stIdle,            evClassFilt, stWriteData},
            {stIdle,            evTblModify, stLoadData},
            {stIdle,            evTrans,     stLoadData,        when(flag<&T::tblModified>)},
            {stLoadData,        evDatRsp,    stIdle,            when(failed<&T::DataPort>)},
            {stLoadData,        evDatRsp,    stClassFilter,     then(&T::get_loadeddata)},
            {stClassFilter,     evMarkRsp,   stIdle},
            {stWriteData,       evDatRsp,    stLoadData,        when(failed<&T::DataPort>), then(&T::showStored)},
            {stWriteData,       evDatRsp,    stClassFilter,     then(&T::noteStored)},
            {stEnable,          evMarkRsp,   stIdle,            when(failed<&T::scpMarkCtrl>), then(&T::takeBackOnOff)},
            {stEnable,          evMarkRsp,   stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelmarkerctrl = vorn::applclass<zelmarkerctrl>("zelmarkerctrl");
