/*
 * Turns the requests of one client and of the operator into broadcasts to the print units, run one
 * at a time by a state machine. An operation picks the units concerned, asks them and waits until
 * no answer is open; then it changes the module's flags and answers the client. What is to change
 * is noted beforehand as pending operation and pending client, which the finishing step consumes.
 * Operations start from the idle state, and the check state decides whether the set must still be
 * switched off. Requests that need no unit are answered at once.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <algorithm>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace St = iciunit::StateData;
namespace Fs = iciunit::FctStateData;

/// Lets one measurement-module client switch a set of functions on and off in every print unit at once: its acquire,
/// enable and release become `activate` requests to all units, and the client is answered when every unit has
/// answered. The operator includes the set in the automatic measurement or leaves it out, and can make all units
/// undefine the set or set it to zero.
class cifuncctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        // Each operation has three states: Start asks the units, the plain one waits for an
        // answer, and Decr takes that answer off the list and either waits again or ends. stCheck
        // follows an operation or an abort and can lead on to a deactivation.
        stIni, stRscFault, stRscReady, stOperational, stIdle, stActivStart, stActiv, stActivDecr, stCheck,
        stDeactStart, stDeact, stDeactDecr, stUndefStart, stUndef, stUndefDecr, stZeroStart, stZero, stZeroDecr
    };
    // clang-format on
    enum Event { evAbort, evUnitRsp, evActivate, evDeactivate, evUndefine, evZero };

    /// What the operation that the pending client waits for will change.
    enum PendOp : int16_t { opNone = 0, opEnable = 1, opDisable = 2, opInclude = 3, opExclude = 4 };

    struct cifuncchn {
        bool defined = false;    ///< the unit has a function of the set available
        bool registered = false; ///< while the object is operational
    };
    using Units = MultiPort<iciunit::Client, cifuncchn>;
    using Unit = Units::Channel;

    Attr<vorn::Strpair> Proc{this, "Proc"};
    Attr<Mstr> FctSet{this, "FctSet"};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{.cbOpen = on(&cifuncctrl::mcpUnit_cbOpen, unit),
                                                       .cbClose = on(&cifuncctrl::mcpUnit_cbClose, unit),
                                                       .cbRespond = on(&cifuncctrl::mcpUnit_cbRespond, unit),
                                                       .cbState = on(&cifuncctrl::mcpUnit_cbState, unit)};
                  }};
    Port<ipmmodul::Server> spModul{this,
                                   "spModul",
                                   {.detach = on(&cifuncctrl::spModul_detach),
                                    .abort = on(&cifuncctrl::spModul_abort),
                                    .getAcquire = [this] { return acquired; },
                                    .getEnable = [this] { return enabled; },
                                    .getActive = [this] { return active; },
                                    .acquire = on(&cifuncctrl::spModul_acquire),
                                    .release = on(&cifuncctrl::spModul_release),
                                    .enable = on(&cifuncctrl::spModul_enable)}};
    vorn::StrDisplay InclDspIf{this, "InclDspIf", {.onGetValue = [this] { return inclusion(); }}};
    vorn::Activator InclActIf{this, "InclActIf", {.onActivate = on(&cifuncctrl::InclActIf_onActivate)}};
    vorn::Activator UndefActIf{this, "UndefActIf", {.onActivate = [this] {
                                   diagn(".UndefActIf_onActivate()\n");
                                   operatorEvent(evUndefine);
                               }}};
    vorn::Activator ZeroActIf{this, "ZeroActIf", {.onActivate = [this] {
                                  diagn(".ZeroActIf_onActivate()\n");
                                  operatorEvent(evZero);
                              }}};

    // The callback drops the unit and the result: the state machine need only know that an answer
    // came.
    OpList<Unit> oplist{[this](Unit&, int16_t) { fsm_event(evUnitRsp); }};
    // Cleared as soon as the holder releases the module or goes, while `acquired` may stay true
    // until the units have switched off; finish recognises a release by just this difference.
    cltpctxt acquirer;   ///< the client that holds the module; nobody when it is free
    cltpctxt pendclient; ///< the request that waits for the end of the operation
    int16_t pendop = opNone;
    bool acquired = false;
    bool enabled = false;
    bool active = false;   ///< the set is switched on in the units by the module
    bool included = false; ///< the operator's choice: the set takes part in the automatic measurement
    bool allopen = false;
    bool anydefined = false;
    Str shown; ///< the inclusion as the display last showed it

    /// The channels that an update removes go without a callback.
    void attr_preupd() override {
        if (mcpUnit.pairs().changed())
            oplist.clear();
    }

    // A set that no unit defines shows INACTIVE even though scan may have put `included` to true.
    Str inclusion() const { return included && anydefined ? "ACTIVE" : "INACTIVE"; }

    bool inSet(const Str& fctId) const { return std::ranges::find(*FctSet, fctId) != FctSet->end(); }

    /// Whether some row of a function of the set has a code that passes `test`.
    template <class Test>
    bool anyOfSet(const Mrcrd& rows, Test test) const {
        // One matching row is enough. start_undefine passes the rows of getFctState, so those are
        // read through the St fields as well.
        return std::ranges::any_of(rows, [&](auto row) { return inSet(row[St::FctId]) && test(row[St::State]); });
    }

    // Units

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        // Before stOperational the report is ignored; enter_stOperational reads the state of the
        // units that are open by then.
        if (unit.data.registered)
            unitState(unit);
    }

    void mcpUnit_cbState(Unit& unit, const Mrcrd&) {
        diagn(".mcpUnit_cbState(): %s\n", unit.name);
        if (unit.data.registered)
            unitState(unit);
    }

    /// A unit that closes counts as having answered.
    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        if (unit.data.registered) {
            unit.data.defined = false;
            scanAndShow();
        }
        oplist.answered(unit, -1);
    }

    /// The answer's result does not change the course of the operation.
    void mcpUnit_cbRespond(Unit& unit, int16_t status) {
        diagn(".mcpUnit_cbRespond(): %s, %d\n", unit.name, status);
        oplist.answered(unit, status);
    }

    void unitState(Unit& unit) {
        const auto rows = unit.getState();
        unit.data.defined = rows && anyOfSet(*rows, [](int16_t state) { return state != 0; });
        scanAndShow();
    }

    /// While no open unit defines any function of the set, the set returns to being included.
    void scan() {
        // With no units at all the loop leaves `allopen` true, so the set counts as included. One
        // closed unit is enough to keep the operator's choice, as what it defines is not known.
        allopen = true;
        anydefined = false;
        for (const Unit& unit : mcpUnit) {
            if (!unit.isopen())
                allopen = false;
            else if (unit.data.defined)
                anydefined = true;
        }
        if (allopen && !anydefined)
            included = true;
    }

    void scanAndShow() {
        scan();
        showInclusion();
    }

    void showInclusion() {
        // The operator can switch only while some unit defines the set. This comes before the
        // comparison because `anydefined` can change while the text stays INACTIVE, namely when
        // the set is excluded.
        InclActIf.enable(anydefined);
        if (inclusion() == shown)
            return;
        shown = inclusion();
        InclDspIf.update();
    }

    // The module

    void spModul_detach(const cltpctxt& client) { leaving(client); }

    void spModul_abort(const cltpctxt& client) {
        diagn(".spModul_abort()\n");
        leaving(client);
    }

    /// A holder that goes releases the module through the check, which switches the set off first when it is on.
    void leaving(const cltpctxt& client) {
        // The pending client is dropped first, so finish does not answer a client that has gone;
        // `pendop` stays for finish to clear.
        if (client == pendclient)
            pendclient = {};
        if (client == acquirer) {
            acquirer = {};
            fsm_event(evAbort);
        }
    }

    // While another client holds the module the answer is -1. The holder may ask again: it gets
    // the process once more and 0, without a second cbAcquire.
    void spModul_acquire(const cltpctxt& client, const vorn::Out<vorn::Strpair>& process) {
        if (acquirer && !(client == acquirer)) {
            client.respond(-1);
            return;
        }
        if (!acquirer) {
            acquirer = client;
            acquired = true;
            spModul.cbAcquire();
        }
        *process = *Proc;
        client.respond(0);
    }

    // A client that does not hold the module gets 0 and changes nothing. With the set active the
    // answer waits: the holder becomes the pending client, and finish, which then finds no
    // acquirer, drops the flags and answers. Otherwise the flags fall here at once, `enabled`
    // before `acquired`.
    void spModul_release(const cltpctxt& client) {
        if (!(client == acquirer)) {
            client.respond(0);
            return;
        }
        acquirer = {};
        if (active) {
            pendclient = client;
            fsm_event(evDeactivate);
            return;
        }
        if (enabled)
            setEnabled(false);
        setAcquired(false);
        client.respond(0);
    }

    void spModul_enable(const cltpctxt& client, bool on) {
        if (!acquirer || !(client == acquirer)) {
            client.respond(-1);
            return;
        }
        if (on == enabled) {
            client.respond(0);
            return;
        }
        // While the set is excluded the units are not involved, so only the flag changes and the
        // answer comes at once.
        if (!included) {
            setEnabled(on);
            client.respond(0);
            return;
        }
        // The request must be noted before the event is raised: cancel and finish read `pendop`,
        // and finish may come soon, for instance when no unit has to be asked.
        pendclient = client;
        pendop = on ? opEnable : opDisable;
        fsm_event(on ? evActivate : evDeactivate);
    }

    // The flag is set before the callback, so that a value read back through the port's getter is
    // already the new one; the two methods below keep the same order.
    void setAcquired(bool on) {
        acquired = on;
        spModul.cbAcquire();
    }
    void setEnabled(bool on) {
        enabled = on;
        spModul.cbEnable();
    }
    void setActive(bool on) {
        active = on;
        spModul.cbActive();
    }

    // The operator

    /// While the module is enabled the units follow the inclusion; otherwise only the choice changes.
    void InclActIf_onActivate() {
        if (!fsm_in(stIdle))
            return;
        if (enabled) {
            // `included` is not touched yet: finish flips it when the units have answered, and
            // cancel needs opExclude to let the deactivation through.
            pendop = included ? opExclude : opInclude;
            fsm_event(included ? evDeactivate : evActivate);
            return;
        }
        included = !included;
        showInclusion();
    }

    void operatorEvent(Event event) {
        if (fsm_in(stIdle))
            fsm_event(event);
    }

    // Operations

    template <class Test, class Request>
    void startOperation(bool substates, Test test, Request request) {
        oplist.clear();
        // A unit is asked once even when several of its functions match, and the request names the
        // whole set. Units that give no rows or no match are passed over; if that is true of all
        // of them, the list stays empty and the Start state ends the operation directly.
        for (Unit& unit : mcpUnit) {
            const auto rows = substates ? unit.getFctState() : unit.getState();
            if (rows && anyOfSet(*rows, test))
                oplist.ask(unit, request);
        }
    }

    // State 1 marks a function that is there to be switched on; a unit whose functions are at 0 or
    // already beyond 1 is not asked.
    void start_activate() {
        startOperation(
            false, [](int16_t s) { return s == 1; }, [this](Unit& u) { return u.activate({}, *FctSet); });
    }
    // States 0 and 1 need no switching off. A unit with functions in 0, 1 and 3 is asked because
    // of the 3.
    void start_deactivate() {
        startOperation(
            false, [](int16_t s) { return s != 0 && s != 1; }, [this](Unit& u) { return u.activate(*FctSet, {}); });
    }
    void start_undefine() {
        startOperation(
            true, [](int16_t s) { return s != 0; }, [this](Unit& u) { return u.undefine(*FctSet); });
    }
    void start_zero() {
        startOperation(
            false, [](int16_t s) { return s != 3 && s != 4; }, [this](Unit& u) { return u.setzero(*FctSet); });
    }

    void decrement() { oplist.leave(); }

    /// May run twice for one operation; the second run finds nothing pending.
    void finish() {
        // A holder that has gone overrides the pending operation: the flags fall in the order
        // active, enabled, acquired, and `pendop` is cleared without being looked at.
        if (!acquirer && acquired) {
            if (enabled) {
                if (included)
                    setActive(false);
                setEnabled(false);
            }
            setAcquired(false);
        } else {
            switch (pendop) {
            case opEnable:
                setEnabled(true);
                if (included)
                    setActive(true);
                break;
            case opDisable:
                // This mirrors opEnable: `active` rises after `enabled` and falls before it.
                if (included)
                    setActive(false);
                setEnabled(false);
                break;
            case opInclude:
                included = true;
                showInclusion();
                if (enabled)
                    setActive(true);
                break;
            case opExclude:
                if (enabled)
                    setActive(false);
                included = false;
                showInclusion();
                break;
            default: break;
            }
        }
        if (pendclient)
            pendclient.respond(0);
        pendclient = {};
        pendop = opNone;
    }

    bool oplist_empty() const { return oplist.empty(); }
    // Tells stCheck whether the set must be switched off: it is on, and either the pending
    // operation asks for that or the holder is gone. After an activation finish has already
    // cleared `pendop`, so with the holder still present the result is false and the machine goes
    // idle.
    bool cancel() const { return active && (pendop == opDisable || pendop == opExclude || !acquirer); }

    void abort_units() {
        // The list is emptied first, so the aborted requests no longer count as open.
        oplist.clear();
        mcpUnit.abort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        // The callbacks ignored units that opened earlier, so their state is read now. svrp_open
        // comes last, when the inclusion has been worked out.
        for (Unit& unit : mcpUnit) {
            unit.data.registered = true;
            if (unit.isopen())
                unitState(unit);
        }
        scanAndShow();
        svrp_open();
    }

    /// A client whose request waits is answered -1, so that its port stays usable.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        if (pendclient)
            pendclient.respond(-1);
        svrp_close();
        // This also clears `registered`, so later unit callbacks leave the flags alone.
        for (Unit& unit : mcpUnit)
            unit.data = {};
        oplist.clear();
        acquirer = pendclient = {};
        pendop = opNone;
        acquired = enabled = active = included = allopen = anydefined = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cifuncctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady, initial(stIdle),     &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,             &T::run,                 &T::halt},
            {stActivStart,  stOperational, leaf,             &T::start_activate},
            {stActiv,       stOperational},
            {stActivDecr,   stOperational, leaf,             &T::decrement},
            {stCheck,       stOperational},
            {stDeactStart,  stOperational, leaf,             &T::start_deactivate},
            {stDeact,       stOperational},
            {stDeactDecr,   stOperational, leaf,             &T::decrement},
            {stUndefStart,  stOperational, leaf,             &T::start_undefine},
            {stUndef,       stOperational},
            {stUndefDecr,   stOperational, leaf,             &T::decrement},
            {stZeroStart,   stOperational, leaf,             &T::start_zero},
            {stZero,        stOperational},
            {stZeroDecr,    stOperational, leaf,             &T::decrement},
        }));
        // Where a state has two evTrans rows, the guarded one stands first and the other serves as
        // the else case: with answers still open, the machine goes back to waiting. Once units
        // were asked, activating, undefining and zeroing end in stCheck, which is why finish can
        // run again from there; a deactivation goes straight to stIdle.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational, evRscChange,  stOperational, then(&T::abort_units)},
            {stIdle,        evAbort,      stCheck},
            {stIdle,        evActivate,   stActivStart},
            {stIdle,        evDeactivate, stCheck},
            {stIdle,        evUndefine,   stUndefStart},
            {stIdle,        evZero,       stZeroStart},
            {stActivStart,  evTrans,      stIdle,        when(&T::oplist_empty), then(&T::finish)},
            {stActivStart,  evTrans,      stActiv},
            {stActiv,       evUnitRsp,    stActivDecr},
            {stActivDecr,   evTrans,      stCheck,       when(&T::oplist_empty), then(&T::finish)},
            {stActivDecr,   evTrans,      stActiv},
            {stCheck,       evTrans,      stDeactStart,  when(&T::cancel)},
            {stCheck,       evTrans,      stIdle,        then(&T::finish)},
            {stDeactStart,  evTrans,      stIdle,        when(&T::oplist_empty), then(&T::finish)},
            {stDeactStart,  evTrans,      stDeact},
            {stDeact,       evUnitRsp,    stDeactDecr},
            {stDeactDecr,   evTrans,      stIdle,        when(&T::oplist_empty), then(&T::finish)},
            {stDeactDecr,   evTrans,      stDeact},
            {stUndefStart,  evTrans,      stIdle,        when(&T::oplist_empty), then(&T::finish)},
            {stUndefStart,  evTrans,      stUndef},
            {stUndef,       evUnitRsp,    stUndefDecr},
            {stUndefDecr,   evTrans,      stCheck,       when(&T::oplist_empty), then(&T::finish)},
            {stUndefDecr,   evTrans,      stUndef},
            {stZeroStart,   evTrans,      stIdle,        when(&T::oplist_empty), then(&T::finish)},
            {stZeroStart,   evTrans,      stZero},
            {stZero,        evUnitRsp,    stZeroDecr},
            {stZeroDecr,    evTrans,      stCheck,       when(&T::oplist_empty), then(&T::finish)},
            {stZeroDecr,    evTrans,      stZero},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cifuncctrl = vorn::applclass<cifuncctrl>("cifuncctrl");
