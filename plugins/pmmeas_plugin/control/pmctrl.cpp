/*
 * Runs a table-driven state machine on answers and notices from the coordination, the modules and
 * the automatic measurement, and on the operator's buttons. An answer's status is stored before
 * its event is raised, because guards and actions read it from there; entry methods send the next
 * request. Once its resources are there, the object registers, acquires the modules, begins their
 * processes and then rests in stIdle. Work on several modules goes through oplist, and stCheck
 * decides whether to undo, enable or rest. An order to switch off given in mid-work is kept in
 * activation until stCheck looks at it.
 */
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/fanout/oplist.hpp"
#include "plugins/pmmeas_plugin/classes.hpp"

namespace {

using namespace icopctrl::Level;
using vorn::Str;

/// The operator's switch of the automatic print-mark measurement. Switching on runs one coordinated process per
/// measurement module, enables the modules whose processes run and activates the automatic measurement; switching
/// off, by the operator, the coordination or the automatic measurement itself, undoes it in the reverse order.
class pmctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        // The loops over modules share one shape. A Prep or Start state fills oplist, the plain
        // state waits for one answer, and the Decr state takes that channel off, then loops or,
        // with the list empty, goes on. Start states ask all modules at once; after a Prep state
        // the plain state asks for one module on each entry. Three modules thus mean three passes
        // through stProcRun and stProcRunDecr.
        stIni, stRscFault, stRscReady, stCopReg, stModAcquireStart, stModAcquire, stModAcquireDecr, stProcBeginPrep,
        stProcBegin, stProcBeginDecr, stFailure, stOperational, stIdle, stProcRunPrep, stProcRun, stProcRunDecr,
        stModEnableStart, stModEnable, stModEnableDecr, stCheckModSucc, stAutoEnable, stAutoCyclic, stCheck,
        stCheckAutoDisable, stAutoDisable, stModDisableStart, stModDisable, stModDisableDecr, stProcHaltPrep,
        stProcHalt, stProcHaltDecr
    };
    // clang-format on
    enum Event { evCopRsp, evModRsp, evAutoRsp, evActivate, evDeactivate, evCyclic, evProcRun };

    // A module goes from Idle to RunRequested when the coordination accepts the run, to Running
    // when the process is reported at lvRun, and to Enabled when the module confirms. The way back
    // is Enabled, Running, Halting, Idle. The prepare and start methods pick their modules by this
    // state, so a wrong value leaves a module out of its step.
    enum ChannelState : int16_t { Idle = 0, RunRequested = 1, Running = 2, Halting = 3, Enabled = 4 };
    // SwitchingOff holds the order to undo until finish() sets Off, so it is not lost when
    // evDeactivate comes outside stIdle, the one state with a transition for it.
    enum Activation : int16_t { Off = 0, On = 1, SwitchingOff = 2 };

    /// One measurement module: its process and how far it is switched on.
    struct pmctrlchn {
        vorn::Strpair processId; ///< as the module names it
        CopProcess process;
        int16_t state = Idle;
    };
    using Modules = MultiPort<ipmmodul::Client, pmctrlchn>;
    using Channel = Modules::Channel;

    CopPort scpCopctrl{this,
                       "scpCopctrl",
                       required,
                       {.cbRespond = on(&pmctrl::scpCopctrl_cbRespond),
                        .cbProcLevel = on(&pmctrl::scpCopctrl_cbProcLevel),
                        .cbProcRun = on(&pmctrl::scpCopctrl_cbProcRun)}};
    Port<ipmauto::Client> scpAuto{this,
                                  "scpAuto",
                                  required,
                                  {.cbRespond = on(&pmctrl::scpAuto_cbRespond),
                                   .cbState = on(&pmctrl::scpAuto_cbState),
                                   .cbCyclic = on(&pmctrl::scpAuto_cbCyclic)}};
    // Each handler holds a reference to its channel, which ties an answer to its module without a
    // search; the channel has to stay in place as long as the handler can be called.
    Modules mcpModul{this, "mcpModul", required, [this](Channel& channel) {
                         return ipmmodul::Client::Handlers{
                             .cbRespond = [this, &channel](int16_t status) { mcpModul_cbRespond(channel, status); }};
                     }};
    vorn::StrDisplay AutoStateDspIf{this, "AutoStateDspIf", {.onGetValue = [this] { return autoStateName(); }}};
    vorn::StrDisplay CyclicDspIf{this, "CyclicDspIf", {.onGetValue = [this] {
                                     return scpAuto.getCyclic().value_or(false) ? "ACTIVE" : "INACTIVE";
                                 }}};
    vorn::Activator ActiveActIf{this, "ActiveActIf", {.onActivate = on(&pmctrl::ActiveActIf_onActivate)}};
    vorn::Activator CyclicActIf{this, "CyclicActIf", {.onActivate = raise(evCyclic)}};

    // The channels still to be served in the current step. One list serves all steps, so each
    // method that fills it clears it first. The callback passes on neither channel nor status,
    // since guards and actions ask the list for them.
    OpList<Channel> oplist{[this](Channel&, int16_t) { fsm_event(evModRsp); }};
    // Set by a refused run, enabling or activation, and by a process reported at another level
    // than lvRun. It makes check_cancel() demand the undoing, and stays set until finish() or the
    // exit from stOperational.
    bool failFlag = false;
    int16_t activation = Off;
    // The last answer of the coordination, negative for a failure; kept here because the guards
    // take no arguments.
    int16_t copStatus = 0;
    int16_t autoStatus = 0;

    Str autoStateName() const {
        static const char* const names[] = {"OFF", "IDLE", "BUSY", "SUSP", "FAIL"};
        // A state not yet known becomes -1 and shows as an empty text, as does one beyond the
        // table: 2 gives "BUSY", 5 gives "".
        const int16_t state = scpAuto.getState().value_or(-1);
        return state >= 0 && state <= 4 ? names[state] : "";
    }

    // Callbacks

    void scpCopctrl_cbRespond(int16_t status) {
        diagn(".scpCopctrl_cbRespond(): %d\n", status);
        copStatus = status;
        fsm_event(evCopRsp);
    }

    // Finds the module whose process the current notice concerns. Null means that the process
    // belongs to none of the modules, and both notice handlers then leave it alone.
    Channel* channelOf() {
        for (Channel& channel : mcpModul)
            if (scpCopctrl.concerns(channel.data.process))
                return &channel;
        return nullptr;
    }

    void scpCopctrl_cbProcLevel() {
        const int16_t level = scpCopctrl.notice().Level;
        diagn(".scpCopctrl_cbProcLevel() %d\n", level);
        // Only the event is raised here, with no flag. If it comes outside stIdle, check_cancel()
        // still finds the loss, as it reads the process levels itself at the next stCheck.
        if (channelOf() && activation == On && level != lvRun)
            fsm_event(evDeactivate);
    }

    void scpCopctrl_cbProcRun() {
        const int16_t level = scpCopctrl.notice().Level;
        diagn(".scpCopctrl_cbProcRun() %d\n", level);
        Channel* channel = channelOf();
        if (!channel)
            return;
        if (level == lvRun) {
            // Must be set before the event, whose guard wants all modules Running. With two
            // modules the first report leaves the machine in stIdle and the second starts the
            // enabling.
            channel->data.state = Running;
            fsm_event(evProcRun);
        } else {
            failFlag = true;
            channel->data.state = Idle;
            fsm_event(evDeactivate);
        }
    }

    void scpAuto_cbRespond(int16_t status) {
        diagn(".scpAuto_cbRespond(): %d\n", status);
        autoStatus = status;
        fsm_event(evAutoRsp);
    }

    void scpAuto_cbState(int16_t state) {
        diagn(".scpAuto_cbState(): %s\n", autoStateName());
        AutoStateDspIf.update();
        // Reacts only while switched on, so the Inactive state that follows our own deactivation
        // is not taken for a new order to switch off.
        if (state == ipmauto::State::Inactive && activation == On) {
            activation = SwitchingOff;
            fsm_event(evDeactivate);
        }
    }

    void scpAuto_cbCyclic(bool on) {
        diagn(".scpAuto_cbCyclic(): %d\n", on);
        CyclicDspIf.update();
    }

    void mcpModul_cbRespond(Channel& channel, int16_t status) {
        diagn(".mcpModul_cbRespond(): mod %s, %d\n", channel.name, status);
        oplist.answered(channel, status);
    }

    // Works as a toggle: pressed while on, it asks for the undoing; otherwise it tries to switch
    // on.
    void ActiveActIf_onActivate() {
        if (activation == On) {
            activation = SwitchingOff;
            fsm_event(evDeactivate);
            return;
        }
        // A single process below lvRun makes the press do nothing. Without modules the loop has
        // nothing to object to, and the automatic measurement can still be activated.
        for (const Channel& channel : mcpModul)
            if (channel.data.process.level() != lvRun)
                return;
        activation = On;
        fsm_event(evActivate);
    }

    // Requests; one refused at once comes back as a failed answer

    void sendOrFail(int sent, int16_t& status, Event answer) {
        // Nothing more to do for a request that went out, as its callback will raise the event.
        // For a refused one no answer is awaited, so status -1 and the same event stand in for it;
        // otherwise the machine would stay in its waiting state.
        if (sent >= 0)
            return;
        status = -1;
        fsm_event(answer);
    }

    void copctrl_register() { sendOrFail(scpCopctrl.register_(), copStatus, evCopRsp); }

    // Asks all modules at once, each to fill in its processId, which procbegin() later hands to
    // the coordination. With no module the list stays empty and the machine goes straight to
    // stOperational.
    void acquire_start() {
        oplist.clear();
        for (Channel& channel : mcpModul)
            oplist.ask(channel, [](Channel& c) { return c.acquire(&c.data.processId); });
    }

    void procbegin_prepare() {
        oplist.clear();
        for (Channel& channel : mcpModul)
            oplist.add(channel);
    }

    void procbegin() {
        // The list cannot be empty here: each transition into stProcBegin comes after one that
        // leaves on an empty list. The same holds for procrun() and prochalt().
        Channel& first = *oplist.first();
        sendOrFail(scpCopctrl.begin(first.data.process, first.data.processId), copStatus, evCopRsp);
    }

    // Takes only Idle modules, as the others already have a run requested or under way. If none is
    // left, the machine passes directly to the enabling.
    void procrun_prepare() {
        oplist.clear();
        for (Channel& channel : mcpModul)
            if (channel.data.state == Idle)
                oplist.add(channel);
    }

    void procrun() { sendOrFail(scpCopctrl.run(oplist.first()->data.process, false), copStatus, evCopRsp); }

    // A module that refuses stays Running, so moddisable_start() passes it over while
    // prochalt_prepare() still halts its process.
    void modenable_start() {
        oplist.clear();
        for (Channel& channel : mcpModul)
            if (channel.data.state == Running)
                oplist.ask(channel, [](Channel& c) { return c.enable(true); });
    }

    void moddisable_start() {
        oplist.clear();
        for (Channel& channel : mcpModul)
            if (channel.data.state == Enabled)
                oplist.ask(channel, [](Channel& c) { return c.enable(false); });
    }

    // Runs after the disabling, when modules that were Enabled are back in Running and so are
    // included. Idle modules have no run to take back. With states Running, RunRequested and Idle,
    // two processes are halted.
    void prochalt_prepare() {
        oplist.clear();
        for (Channel& channel : mcpModul) {
            if (channel.data.state == RunRequested || channel.data.state == Running) {
                channel.data.state = Halting;
                oplist.add(channel);
            }
        }
    }

    void prochalt() { sendOrFail(scpCopctrl.halt(oplist.first()->data.process), copStatus, evCopRsp); }

    void auto_enable() { sendOrFail(scpAuto.activate(true), autoStatus, evAutoRsp); }
    void auto_disable() { sendOrFail(scpAuto.activate(false), autoStatus, evAutoRsp); }
    // Asks for the opposite of the present setting; an unknown one counts as off, so the first
    // press asks for on. The answer leads to stCheck whatever its status, and a refusal does not
    // set failFlag, so it does not switch the measurement off.
    void auto_cyclic() { sendOrFail(scpAuto.setCyclic(!scpAuto.getCyclic().value_or(false)), autoStatus, evAutoRsp); }

    void leave_answering() { oplist.leave(); }
    void leave_first() {
        if (Channel* first = oplist.first())
            oplist.remove(*first);
    }

    void setfail() { failFlag = true; }
    // Steps with the coordination work on the head of the list, hence first(). Modules are asked
    // together and may answer in any order, hence answering() in the two methods for them. These
    // actions belong to the transition, before the Decr state takes the channel off.
    void set_runrequested() { oplist.first()->data.state = RunRequested; }
    void set_enabled() { oplist.answering()->data.state = Enabled; }
    // Applied to the answer to a disabling whatever its status, so that a module which refused
    // still has its process halted.
    void set_running() { oplist.answering()->data.state = Running; }
    void set_idle() { oplist.first()->data.state = Idle; }

    // Ends the undoing. With failFlag left set, the next stCheck would start it again.
    void finish() {
        diagn(".finish()\n");
        failFlag = false;
        activation = Off;
    }

    // Empties the list together with aborting the ports, since its entries stand for requests made
    // through them. Used on leaving stRscReady, on entering stFailure and when a resource change
    // restarts the acquisition.
    void abort_ports() {
        oplist.clear();
        scpCopctrl.abort();
        scpAuto.abort();
        mcpModul.abort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
        AutoStateDspIf.update();
        CyclicDspIf.update();
    }

    // Forgets all progress, because the modules are acquired and their processes begun anew before
    // stOperational is entered again. A state left at Running or Enabled would keep
    // procrun_prepare() from asking for that module.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        oplist.clear();
        for (Channel& channel : mcpModul)
            channel.data.state = Idle;
        failFlag = false;
        activation = Off;
    }

    // Guards

    bool oplist_empty() const { return oplist.empty(); }
    bool mod_failed() const { return oplist.failed(); }
    bool cop_failed() const { return copStatus < 0; }
    bool auto_failed() const { return autoStatus < 0; }
    bool fail_flag() const { return failFlag; }
    bool no_module() const { return mcpModul.size() == 0; }

    // Enabled counts as not Running, so once the modules are enabled, a further stCheck does not
    // enable them again. One module still at RunRequested holds back all the others. True when
    // there is no module.
    bool check_enable() const {
        for (const Channel& channel : mcpModul)
            if (channel.data.state != Running)
                return false;
        return true;
    }
    /// Without a module there is nothing to enable after a check: switching on goes straight to the activation.
    bool check_enable_modules() const { return !no_module() && check_enable(); }

    // Decides in stCheck whether to undo. An order to switch off or a failure is enough by itself;
    // while switched on, so is any process that has left lvRun.
    bool check_cancel() const {
        if (activation == SwitchingOff || failFlag)
            return true;
        // While off, processes may stand at any level, so their levels are not looked at.
        if (activation == Off)
            return false;
        for (const Channel& channel : mcpModul)
            if (channel.data.process.level() != lvRun)
                return true;
        return false;
    }

    // Lets the undoing skip stAutoDisable when the automatic measurement is already inactive, for
    // instance because it switched itself off.
    bool auto_active() const { return scpAuto.getState().value_or(0) != ipmauto::State::Inactive; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = pmctrl;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,         top,           initial(stCopReg), none,                    &T::abort_ports},
            {stCopReg,           stRscReady,    leaf,              &T::copctrl_register},
            {stModAcquireStart,  stRscReady,    leaf,              &T::acquire_start},
            {stModAcquire,       stRscReady},
            {stModAcquireDecr,   stRscReady,    leaf,              &T::leave_answering},
            {stProcBeginPrep,    stRscReady,    leaf,              &T::procbegin_prepare},
            {stProcBegin,        stRscReady,    leaf,              &T::procbegin},
            {stProcBeginDecr,    stRscReady,    leaf,              &T::leave_first},
            {stFailure,          stRscReady,    leaf,              &T::abort_ports},
            {stOperational,      stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,             stOperational, leaf,              &T::run,                 &T::halt},
            {stProcRunPrep,      stOperational, leaf,              &T::procrun_prepare},
            {stProcRun,          stOperational, leaf,              &T::procrun},
            {stProcRunDecr,      stOperational, leaf,              &T::leave_first},
            {stModEnableStart,   stOperational, leaf,              &T::modenable_start},
            {stModEnable,        stOperational},
            {stModEnableDecr,    stOperational, leaf,              &T::leave_answering},
            {stCheckModSucc,     stOperational},
            {stAutoEnable,       stOperational, leaf,              &T::auto_enable},
            {stAutoCyclic,       stOperational, leaf,              &T::auto_cyclic},
            {stCheck,            stOperational},
            {stCheckAutoDisable, stOperational},
            {stAutoDisable,      stOperational, leaf,              &T::auto_disable},
            {stModDisableStart,  stOperational, leaf,              &T::moddisable_start},
            {stModDisable,       stOperational},
            {stModDisableDecr,   stOperational, leaf,              &T::leave_answering},
            {stProcHaltPrep,     stOperational, leaf,              &T::prochalt_prepare},
            {stProcHalt,         stOperational, leaf,              &T::prochalt},
            {stProcHaltDecr,     stOperational, leaf,              &T::leave_first},
        };
        // Row order matters: for one state and event, guarded rows stand before the unguarded one,
        // which is the fallback. In stCheck cancelling therefore comes before enabling. A failed
        // acquisition or process begin ends in stFailure, which waits for a resource change, while
        // failures in switching on set failFlag and finish the current loop before stCheck undoes
        // them. The undoing itself has no failure rows: each answer moves it on, so it reaches
        // finish() even when a partner refuses.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,              evTrans,      stRscReady,         when(&T::rsc_check)},
            {stIni,              evTrans,      stRscFault},
            {stRscFault,         evRscReady,   stRscReady},
            {stRscReady,         evRscFault,   stRscFault},
            {stCopReg,           evCopRsp,     stModAcquireStart},
            {stModAcquireStart,  evTrans,      stOperational,      when(&T::oplist_empty)},
            {stModAcquireStart,  evTrans,      stModAcquire},
            {stModAcquire,       evRscChange,  stModAcquireStart,  then(&T::abort_ports)},
            {stModAcquire,       evModRsp,     stModAcquireDecr},
            {stModAcquireDecr,   evTrans,      stFailure,          when(&T::mod_failed)},
            {stModAcquireDecr,   evTrans,      stProcBeginPrep,    when(&T::oplist_empty)},
            {stModAcquireDecr,   evTrans,      stModAcquire},
            {stProcBeginPrep,    evTrans,      stOperational,      when(&T::oplist_empty)},
            {stProcBeginPrep,    evTrans,      stProcBegin},
            {stProcBegin,        evRscChange,  stModAcquireStart,  then(&T::abort_ports)},
            {stProcBegin,        evCopRsp,     stProcBeginDecr},
            {stProcBeginDecr,    evTrans,      stFailure,          when(&T::cop_failed)},
            {stProcBeginDecr,    evTrans,      stOperational,      when(&T::oplist_empty)},
            {stProcBeginDecr,    evTrans,      stProcBegin},
            {stFailure,          evRscChange,  stModAcquireStart},
            {stOperational,      evRscChange,  stModAcquireStart,  then(&T::abort_ports)},
            {stIdle,             evActivate,   stProcRunPrep},
            {stIdle,             evDeactivate, stCheck},
            {stIdle,             evCyclic,     stAutoCyclic},
            {stIdle,             evProcRun,    stModEnableStart,   when(&T::check_enable)},
            {stProcRunPrep,      evTrans,      stModEnableStart,   when(&T::oplist_empty)},
            {stProcRunPrep,      evTrans,      stProcRun},
            {stProcRun,          evCopRsp,     stProcRunDecr,      when(&T::cop_failed), then(&T::setfail)},
            {stProcRun,          evCopRsp,     stProcRunDecr,      then(&T::set_runrequested)},
            {stProcRunDecr,      evTrans,      stCheck,            when(&T::oplist_empty)},
            {stProcRunDecr,      evTrans,      stProcRun},
            {stModEnableStart,   evTrans,      stAutoEnable,       when(&T::oplist_empty)},
            {stModEnableStart,   evTrans,      stModEnable},
            {stModEnable,        evModRsp,     stModEnableDecr,    when(&T::mod_failed), then(&T::setfail)},
            {stModEnable,        evModRsp,     stModEnableDecr,    then(&T::set_enabled)},
            {stModEnableDecr,    evTrans,      stCheckModSucc,     when(&T::oplist_empty)},
            {stModEnableDecr,    evTrans,      stModEnable},
            {stCheckModSucc,     evTrans,      stCheck,            when(&T::fail_flag)},
            {stCheckModSucc,     evTrans,      stAutoEnable},
            {stAutoEnable,       evAutoRsp,    stCheck,            when(&T::auto_failed), then(&T::setfail)},
            {stAutoEnable,       evAutoRsp,    stIdle,             when(&T::no_module)},
            {stAutoEnable,       evAutoRsp,    stCheck},
            {stAutoCyclic,       evAutoRsp,    stCheck},
            {stCheck,            evTrans,      stCheckAutoDisable, when(&T::check_cancel)},
            {stCheck,            evTrans,      stModEnableStart,   when(&T::check_enable_modules)},
            {stCheck,            evTrans,      stIdle},
            {stCheckAutoDisable, evTrans,      stAutoDisable,      when(&T::auto_active)},
            {stCheckAutoDisable, evTrans,      stModDisableStart},
            {stAutoDisable,      evAutoRsp,    stModDisableStart},
            {stModDisableStart,  evTrans,      stProcHaltPrep,     when(&T::oplist_empty)},
            {stModDisableStart,  evTrans,      stModDisable},
            {stModDisable,       evModRsp,     stModDisableDecr,   then(&T::set_running)},
            {stModDisableDecr,   evTrans,      stProcHaltPrep,     when(&T::oplist_empty)},
            {stModDisableDecr,   evTrans,      stModDisable},
            {stProcHaltPrep,     evTrans,      stIdle,             when(&T::oplist_empty), then(&T::finish)},
            {stProcHaltPrep,     evTrans,      stProcHalt},
            {stProcHalt,         evCopRsp,     stProcHaltDecr,     then(&T::set_idle)},
            {stProcHaltDecr,     evTrans,      stIdle,             when(&T::oplist_empty), then(&T::finish)},
            {stProcHaltDecr,     evTrans,      stProcHalt},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pmctrl = vorn::applclass<pmctrl>("pmctrl");
