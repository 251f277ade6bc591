#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::Str;

using Traverses = vorn::MultiClientPort<icalibrate::Client>;
using Traverse = Traverses::Channel;

/// What the calibration knows of one traverse.
struct travobj {
    Str name;
    Traverse* channel = nullptr;
    std::int16_t state = icalibrate::State::Fault;
    bool done = false; ///< it has reported good during the current run
    bool open = false;
};

enum class Shown { Ready, NotCalibrated, Active };

/// Calibrates the camera traverses on the operator's command, one after the other with a pause between their
/// starts, inside the own coordinated process, and shows whether all of them are calibrated.
class vltravcal : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stFault, stReady, stCopReg, stOperational, stIdle, stCalibBeg, stChkNextTrav, stCalib, stCalibTimer,
        stCalibActive, stCalibEnd
    };
    // clang-format on
    enum Event { evCopRsp, evCalibStart, evTravRsp, evTravMode, evTravFault, evTravOpen, evTimer };

    Attr<Str> TravCalProc{this, "TravCalProc", required};
    Attr<Str> TravAvailProc{this, "TravAvailProc", required}; // not used, but the configuration names it
    CopPort scpCopCtrl{this, "scpCopCtrl", required, {.cbRespond = on(&vltravcal::scpCopCtrl_cbRespond)}};
    Traverses mcpTravCal{this, "mcpTravCal", plain, [this](Traverse& traverse) {
                             return icalibrate::Client::Handlers{
                                 .cbOpen = on(&vltravcal::mcpTravCal_cbOpen, traverse),
                                 .cbClose = on(&vltravcal::mcpTravCal_cbClose, traverse),
                                 .cbRespond = on(&vltravcal::mcpTravCal_cbRespond, traverse),
                                 .cbState = on(&vltravcal::mcpTravCal_cbState, traverse)};
                         }};
    vorn::Activator CalibActIf{
        this, "CalibActIf", {.onActivate = on(&vltravcal::CalibActIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator CalibStopIf{
        this, "CalibStopIf", {.onActivate = on(&vltravcal::CalibStopIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay CalibDspIf{this, "CalibDspIf", {.onGetValue = on(&vltravcal::CalibDsp_onGetValue)}};
    Attr<std::int16_t> CalibDist{this, "CalibDist", {.init = 1000, .min = 0, .max = 9999}}; // ms
    Resource present{this};                                                                 ///< a traverse is open

    vorn::objctreg<Str, travobj> traverses; ///< by channel name, in the order they first reported
    CopProcess process;
    int copStatus = 0;
    Shown shown = Shown::Ready;
    bool calibrating = false; ///< from the start command until the class is idle again
    travobj* current = nullptr;
    vorn::Timer timer{[this] {
        diagn(".timer()\n");
        fsm_event(evTimer);
    }};
    std::int64_t interval = 0; ///< ms, taken from CalibDist on entering stIdle

    void CalibActIf_onActivate() {
        diagn(".CalibActIf_onActivate Start\n");
        if (calibrating)
            return;
        diagn(".CalibActIf_onActivate\n");
        calibrating = true;
        for (auto& [name, traverse] : traverses)
            traverse.done = false;
        update_state();
        fsm_event(evCalibStart);
    }

    void CalibStopIf_onActivate() {
        diagn(".CalibStopIf_onActivate Start\n");
        if (!calibrating)
            return;
        diagn(".CalibStopIf_onActivate()\n");
        fsm_event(evTravFault);
    }

    Str CalibDsp_onGetValue() const {
        diagn(".CalibDsp_onGetValue()\n");
        switch (shown) {
        case Shown::Ready: return "READY";
        case Shown::NotCalibrated: return "NOTCAL";
        case Shown::Active: break;
        }
        return "CALACTIVE";
    }

    void enableTools(bool on) {
        CalibActIf.enable(on);
        CalibStopIf.enable(on);
    }

    void scpCopCtrl_cbRespond(std::int16_t status) {
        diagn(".scpCopCtrl_cbRespond %d\n", status);
        copStatus = status;
        fsm_event(evCopRsp);
    }

    /// A request that the port cannot send counts as refused, in the same step.
    void sentToCop(int sent) {
        if (sent >= 0)
            return;
        copStatus = -1;
        fsm_event(evCopRsp);
    }

    /// The traverse of a channel, made when the channel first reports.
    travobj& traverseOf(Traverse& channel) {
        travobj& traverse = traverses.findOrCreate(channel.name);
        traverse.name = channel.name;
        traverse.channel = &channel;
        return traverse;
    }

    void mcpTravCal_cbOpen(Traverse& channel) {
        diagn(".mcpTravCal_cbOpen\n");
        travobj& traverse = traverseOf(channel);
        traverse.open = true;
        traverse.state = channel.getState().value_or(icalibrate::State::Fault);
        diagn(".mcpTravCal_cbOpen State:%i\n", traverse.state);
        fsm_event(evTravOpen);
        enableTools(true);
        update_state();
    }

    void mcpTravCal_cbClose(Traverse& channel) {
        diagn(".mcpTravCal_cbClose\n");
        traverseOf(channel).open = false;
        if (calibrating)
            fsm_event(evTravFault);
        update_state();
    }

    void mcpTravCal_cbRespond(Traverse&, std::int16_t status) {
        diagn(".mcpTravCal_cbRespond %d\n", status);
        fsm_event(evTravRsp);
    }

    void mcpTravCal_cbState(Traverse& channel, std::int16_t reported) {
        travobj& traverse = traverseOf(channel);
        traverse.state = channel.getState().value_or(reported);
        if (calibrating) {
            switch (traverse.state) {
            case icalibrate::State::Calibrated:
                traverse.done = true;
                diagn(".mcpTravCal_cbState good:%s\n", traverse.name);
                break;
            case icalibrate::State::Fault:
                traverse.done = false;
                diagn(".mcpTravCal_cbState fault\n");
                fsm_event(evTravFault);
                break;
            case icalibrate::State::Running:
                diagn(".mcpTravCal_cbState working\n");
                traverse.done = false;
                break;
            default: break;
            }
        }
        fsm_event(evTravMode);
        update_state();
    }

    /// During a run the display shows it; otherwise it shows "NOTCAL" while any traverse is closed or reports a fault.
    void update_state() {
        diagn(".vltravcal_update_state()\n");
        if (calibrating) {
            shown = Shown::Active;
        } else {
            bool anyOpen = false;
            shown = Shown::Ready;
            for (const auto& [name, traverse] : traverses) {
                anyOpen |= traverse.open;
                if (!traverse.open || traverse.state == icalibrate::State::Fault)
                    shown = Shown::NotCalibrated;
            }
            present.report(anyOpen);
        }
        CalibDspIf.update();
    }

    void update_travlist() {
        diagn(".vltravcal_update_travlist()\n");
        for (Traverse& channel : mcpTravCal) {
            if (traverses.contains(channel.name))
                continue;
            travobj& traverse = traverseOf(channel);
            traverse.open = channel.isopen();
            if (traverse.open)
                traverse.state = channel.getState().value_or(icalibrate::State::Fault);
        }
    }

    void enter_stIdle() {
        diagn(".vltravcal_enter_stIdle\n");
        calibrating = false;
        if (!timer.armed())
            interval = *CalibDist;
        update_travlist();
        update_state();
    }

    void leave_stIdle() { diagn(".vltravcal_leave_stIdle\n"); }

    void calib_begin() {
        diagn(".vltravcal_calib_begin\n");
        sentToCop(scpCopCtrl.begin(process, {*TravCalProc, ""}, {.run = true, .wait = true}));
    }

    bool check_coprsp() const { return copStatus >= 0; }

    /// The next open traverse after the current one, in the registry's order.
    bool check_nexttrav() {
        diagn(".enter_stChkNextTrav\n");
        travobj* next = nullptr;
        if (!current) {
            next = traverses.findIf([](const travobj& traverse) { return traverse.open; });
        } else {
            diagn(".vltravcal_check_nexttrav() Begin Name=%s\n", current->name);
            bool found = false;
            for (auto& [name, traverse] : traverses) {
                diagn(".vltravcal_check_nexttrav() Trav:%s \n", name);
                if (found && traverse.open) {
                    next = &traverse;
                    diagn(".vltravcal_check_nexttrav() next Trav:%s\n", name);
                    break;
                }
                if (!found && name == current->name) {
                    diagn(".vltravcal_check_nexttrav() found\n");
                    found = true;
                }
            }
        }
        if (!next) {
            current = nullptr;
            timer.disarm();
            diagn(".vltravcal_check_nexttrav() FALSE\n");
            return false;
        }
        current = next;
        diagn(".vltravcal_check_nexttrav() OK\n");
        return true;
    }

    bool calib_active() const {
        bool active = false;
        for (const auto& [name, traverse] : traverses)
            active |= traverse.open && !traverse.done;
        diagn(".vltravcal_calib_active() %d\n", active);
        return active;
    }

    /// A start that is refused at once is followed like one that is answered.
    void calib() {
        if (!current || !current->channel)
            return fsm_event(evTravFault);
        diagn(".vltravcal_calib() %s \n", current->name);
        if (current->channel->start() < 0)
            fsm_event(evTravRsp);
    }

    void enter_stCalibTimer() {
        diagn(".enter_stCalibTimer()  Timer started\n");
        timer.arm(interval);
    }

    void enter_stCalibActive() { diagn(".enter_stCalibActive()\n"); }

    void calib_end() {
        diagn(".vltravcal_calib_end\n");
        timer.disarm();
        sentToCop(scpCopCtrl.end(process));
    }

    void clean() {
        diagn(".vltravcal_clean() \n");
        for (Traverse& channel : mcpTravCal)
            channel.abort();
        timer.disarm();
        current = nullptr;
    }

    void enter_stCopReg() { sentToCop(scpCopCtrl.register_()); }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        enableTools(false);
        svrp_close();
        scpCopCtrl.abort();
        mcpTravCal.abort();
        timer.disarm();
        current = nullptr;
    }

    void abort_cop() { scpCopCtrl.abort(); }

    void attr_preupd() override { current = nullptr; }

    /// The traverses whose channels the update removed go too.
    void attr_postupd() override {
        traverses.destroyIf([this](const travobj& traverse) { return mcpTravCal.find(traverse.name) == nullptr; });
        for (auto& [name, traverse] : traverses)
            traverse.channel = mcpTravCal.find(name);
        update_state();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vltravcal;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stCopReg), none,                    &T::abort_cop},
            {stCopReg,      stReady,       leaf,              &T::enter_stCopReg},
            {stOperational, stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,              &T::enter_stIdle,        &T::leave_stIdle},
            {stCalibBeg,    stOperational, leaf,              &T::calib_begin},
            {stChkNextTrav, stOperational},
            {stCalib,       stOperational, leaf,              &T::calib},
            {stCalibTimer,  stOperational, leaf,              &T::enter_stCalibTimer},
            {stCalibActive, stOperational, leaf,              &T::enter_stCalibActive},
            {stCalibEnd,    stOperational, leaf,              &T::calib_end},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stCopReg,       evCopRsp,     stOperational},
            {stOperational,  evRscChange,  internal,      then(&T::abort_cop)},
            {stIdle,         evCalibStart, stCalibBeg},
            {stCalibBeg,     evCopRsp,     stChkNextTrav, when(&T::check_coprsp)},
            {stCalibBeg,     evCopRsp,     stIdle},
            {stChkNextTrav,  evTrans,      stCalib,       when(&T::check_nexttrav)},
            {stChkNextTrav,  evTrans,      stCalibActive, when(&T::calib_active)},
            {stChkNextTrav,  evTrans,      stCalibEnd},
            {stCalib,        evTravRsp,    stCalibTimer},
            {stCalib,        evTravFault,  stCalibEnd,    then(&T::clean)},
            {stCalib,        evTravOpen,   stCalibEnd,    then(&T::clean)},
            {stCalibTimer,   evTimer,      stChkNextTrav},
            {stCalibTimer,   evTravFault,  stCalibEnd,    then(&T::clean)},
            {stCalibTimer,   evTravOpen,   stCalibEnd,    then(&T::clean)},
            {stCalibActive,  evTravMode,   stCalibActive, when(&T::calib_active)},
            {stCalibActive,  evTravMode,   stCalibEnd},
            {stCalibActive,  evTravFault,  stCalibEnd,    then(&T::clean)},
            {stCalibActive,  evTravOpen,   stCalibEnd,    then(&T::clean)},
            {stCalibEnd,     evCopRsp,     stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vltravcal = vorn::applclass<vltravcal>("vltravcal");
