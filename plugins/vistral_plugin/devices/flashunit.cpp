/*
 * Offers groups of flash lamps as analogue outputs and drives the lamps of a group one at a time.
 * Configuration is checked into nextCombis and then linked into combis, after which the state
 * machine applies the default values and opens the port of each combination whose lamps are all
 * open. A request on a port updates the lamps' targets and raises evSetVal; chk_values() and the
 * waiting state then alternate, one lamp per round, until combi_respond() answers the client.
 * Opening a combination runs the same loop but ends in combi_open(). Both loops share current,
 * awaited and settingFailed, which endSetting() and the configuration update reset.
 */
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/motors/motor_owner.hpp"

#include <map>
#include <memory>

namespace {

using vistral::sameValue;
using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace CombiDefValDef {
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<double> DefVal{"DefVal"};
} // namespace CombiDefValDef

namespace CombiAssDef {
// Number of the combination: the key in combis, and from 1 to 16 also the number of its port and
// its lamp list.
constexpr vorn::Field<std::int16_t> Idx{"Idx"};
constexpr vorn::Field<Str> Id{"Id"};
} // namespace CombiAssDef

// Sets the number of ports and of lamp lists alike, and is the upper limit in served(), which
// guards the indexing of both.
constexpr int portCount = 16;

/// One flash lamp of the unit.
struct flashunitchn {
    double actual = 0; ///< what the lamp last reported
    // Value the lamp should have; chk_values() sends it when it differs from actual.
    double target = 0;
    std::int16_t uses = 0; ///< combinations with a value other than 0 that contain the lamp
    bool open = false;
    bool sent = false; ///< it has had its value in the setting under way
};

/// A combination of lamps, offered as one output; its lamps are named by their channels.
struct flashunitcombi {
    Str name;
    std::int16_t index = -1;
    double defVal = 0;
    // Value asked for, which becomes confirmed only when the setting has ended well or the
    // combination opens.
    double demanded = 0;
    // Value that getValue() reports, so a client reading during a setting still sees the previous
    // one.
    double confirmed = 0;
    bool counted = false; ///< its lamps' use counts include it
    bool open = false;
    // Names rather than pointers, looked up in mcpFlash at each use, so they cannot dangle when
    // channels are removed.
    Mstr lamps;
};

/// Groups flash lamps into up to sixteen combinations, each an output of its own. A lamp that several combinations
/// contain stays lit while one of them demands it; setting a combination sets its lamps one after the other, and is
/// answered when all have taken the value.
class flashunit : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stSetDefault, stOperational, stCheckOpen, stIdle, stSetValue, stWaitRsp,
        stSetValueOpen, stWaitRspOpen
    };
    // clang-format on
    enum Event { evSetVal, evFlashOpen, evFlashRsp };

    using Lamps = MultiPort<ianaout::Client, flashunitchn>;
    using Lamp = Lamps::Channel;
    using CombiPort = Port<ianaout::Server>;

    Attr<Str> DummyStr{this, "DummyStr"};
    std::vector<std::unique_ptr<CombiPort>> spFlCombi = makePorts();
    Lamps mcpFlash{this, "mcpFlash", plain, [this](Lamp& lamp) {
                       return ianaout::Client::Handlers{.cbOpen = on(&flashunit::mcpFlash_cbOpen, lamp),
                                                        .cbClose = on(&flashunit::mcpFlash_cbClose, lamp),
                                                        .cbRespond = on(&flashunit::mcpFlash_cbRespond, lamp),
                                                        .cbValue = on(&flashunit::mcpFlash_cbValue, lamp)};
                   }};
    std::vector<std::unique_ptr<Attr<Mstr>>> FlCombiCfg = makeLists();
    Attr<Mrcrd> CombiDefVal{this, "CombiDefVal", {.columns = {CombiDefValDef::Id, CombiDefValDef::DefVal}}};
    Attr<Mrcrd> CombiAss{this, "CombiAss", {.columns = {CombiAssDef::Idx, CombiAssDef::Id}}};
    Resource lampsConfigured{this};

    // nextCombis holds the checked configuration until link_combis() moves it over; until then the
    // running combinations are untouched.
    std::map<std::int16_t, flashunitcombi> combis, nextCombis;
    // Points into combis, whose nodes link_combis() replaces, so it has to be cleared before that.
    flashunitcombi* current = nullptr;
    // The one lamp whose answer the setting is waiting for; null means that answers are ignored.
    Lamp* awaited = nullptr;
    // Client to be answered at the end of the setting; empty when a default is being applied or
    // the client has gone.
    cltpctxt pending;
    // Stays set until endSetting(), so one refusal stops chk_values() from sending to further
    // lamps.
    bool settingFailed = false;

    std::vector<std::unique_ptr<CombiPort>> makePorts() {
        std::vector<std::unique_ptr<CombiPort>> ports;
        for (int index = 1; index <= portCount; ++index) {
            // The handlers run long after the loop, so each captures its own copy of the number.
            // Port 1 is stored at position 0, which is why portOf() subtracts 1.
            const auto number = std::int16_t(index);
            ports.push_back(std::make_unique<CombiPort>(
                this, "spFlCombi" + std::to_string(index),
                ianaout::Server::Handlers{
                    .detach = [this, number](const cltpctxt& client) { release(number, client, "detach"); },
                    .abort = [this, number](const cltpctxt& client) { release(number, client, "abort"); },
                    .getValue = [this, number] { return getValue(number); },
                    .setValue = [this, number](const cltpctxt& client,
                                               double value) { setValue(number, client, value); }}));
        }
        return ports;
    }

    std::vector<std::unique_ptr<Attr<Mstr>>> makeLists() {
        std::vector<std::unique_ptr<Attr<Mstr>>> lists;
        for (int index = 1; index <= portCount; ++index)
            lists.push_back(std::make_unique<Attr<Mstr>>(this, "FlCombiCfg" + std::to_string(index)));
        return lists;
    }

    // Returns null for a number that is not configured; the ports exist for all sixteen numbers,
    // so the handlers have to test for it.
    flashunitcombi* combi(std::int16_t index) {
        const auto found = combis.find(index);
        return found == combis.end() ? nullptr : &found->second;
    }
    static bool served(std::int16_t index) { return index >= 1 && index <= portCount; }
    // Valid only for an index that served() accepts; a combination may be configured with a number
    // that has no port.
    CombiPort& portOf(const flashunitcombi& combination) { return *spFlCombi[combination.index - 1]; }

    template <class Each>
    void forLamps(const flashunitcombi& combination, Each each) {
        // Names without a channel are passed over here, while check_open() takes them as not open.
        for (const Str& name : combination.lamps)
            if (Lamp* lamp = mcpFlash.find(name))
                each(*lamp);
    }

    double getValue(std::int16_t index) {
        const flashunitcombi* combination = combi(index);
        diagn(".spFlCombi%d_getValue = %f\n", index, combination ? combination->confirmed : 0.0);
        return combination ? combination->confirmed : 0.0;
    }

    void setValue(std::int16_t index, const cltpctxt& client, double value) {
        diagn(index == 1 ? ".spFlCombi%d_setValue %f\n" : ".spFlCombi%d_setValue=%f\n", index, value);
        flashunitcombi* combination = combi(index);
        if (!combination)
            return client.respond(-1);
        // Compared with the confirmed value, so repeating the present setting is answered at once
        // without involving a lamp.
        if (sameValue(value, combination->confirmed))
            return client.respond(0);
        combination->demanded = value;
        // Targets and use counts are settled before the event, as chk_values() only compares
        // targets with reported values.
        activate(*combination);
        current = combination;
        pending = client;
        fsm_event(evSetVal);
    }

    /// The client's going ends the combination's demand on its lamps; their values stay until they are next set.
    void release(std::int16_t index, const cltpctxt& client, const char* what) {
        diagn(".spFlCombi%d_%s\n", index, what);
        flashunitcombi* combination = combi(index);
        if (!combination)
            return;
        combination->demanded = combination->confirmed = 0;
        deactivate(*combination);
        bool awaitedLost = false;
        forLamps(*combination, [&](Lamp& lamp) {
            lamp.abort();
            // Only noted here, since lampAnswered() clears awaited and the remaining lamps are
            // still to be aborted.
            awaitedLost |= &lamp == awaited;
        });
        // Forgotten before the lost lamp is reported below: that report leads to combi_respond(),
        // which must find no client to answer.
        if (pending == client)
            pending = {};
        if (awaitedLost)
            lampAnswered(-1);
    }

    /// A combination counts once on each of its lamps while its value is not 0; a lamp's target is the value of
    /// the combination that set it last, or 0 once none demands it.
    void activate(flashunitcombi& combination) {
        const double value = combination.demanded;
        const bool on = value != 0;
        // Counts change only when the value goes from 0 to another or back, so going from 0.5 to
        // 0.7 does not count twice. Both flags have to be worked out before counted is
        // overwritten.
        const bool counting = on && !combination.counted;
        const bool uncounting = !on && combination.counted;
        combination.counted = on;
        forLamps(combination, [&](Lamp& lamp) {
            auto& data = lamp.data;
            if (counting)
                ++data.uses;
            if (uncounting && data.uses > 0)
                --data.uses;
            // Say two combinations share a lamp. The first sets 0.5 (uses 1, target 0.5), the
            // second 0.8 (uses 2, target 0.8). When the second goes to 0, uses drops to 1 and the
            // target stays 0.8; when the first does too, uses is 0 and the target becomes 0.
            if (on)
                data.target = value;
            else if (data.uses == 0)
                data.target = 0;
        });
    }

    void deactivate(flashunitcombi& combination) {
        combination.counted = false;
        forLamps(combination, [](Lamp& lamp) {
            lamp.data.target = 0;
            lamp.data.uses = 0;
        });
    }

    bool check_open(const flashunitcombi& combination) {
        // A combination without lamps counts as open, so it opens with nothing to set.
        bool all = true;
        for (const Str& name : combination.lamps) {
            const Lamp* lamp = mcpFlash.find(name);
            all &= lamp && lamp->data.open;
        }
        return all;
    }

    void mcpFlash_cbOpen(Lamp& lamp) {
        diagn(".mcpFlash_cbOpen(): %s\n", lamp.name);
        // A lamp whose value cannot be read is taken to be at 0.
        lamp.data.actual = lamp.getValue().value_or(0);
        // The flag carries the news even when the event finds no row: evFlashOpen is handled in
        // stIdle, and a setting under way ends in stCheckOpen, which looks at the flags again.
        lamp.data.open = true;
        fsm_event(evFlashOpen);
    }

    void mcpFlash_cbClose(Lamp& lamp) {
        diagn(".mcpFlash_cbClose(): %s\n", lamp.name);
        lamp.data.open = false;
        // Marks every combination that contains the lamp, since a lamp may belong to several. The
        // ports are closed in a second pass.
        for (auto& [index, combination] : combis)
            if (std::ranges::find(combination.lamps, lamp.name) != combination.lamps.end())
                combination.open = false;
        if (&lamp == awaited)
            lampAnswered(-1); // it will not answer now; the requester hears it before the port closes
        for (auto& [index, combination] : combis) {
            if (combination.open)
                continue;
            diagn(".flashunit_upd_combi_close() '%s'\n", combination.name);
            if (served(index))
                portOf(combination).close();
        }
    }

    void mcpFlash_cbRespond(Lamp& lamp, std::int16_t status) {
        diagn(".mcpFlash_cbRespond(): %s %d\n", lamp.name, status);
        // Answers from a lamp that is no longer awaited, for example after an abort, must not
        // advance the present setting.
        if (&lamp == awaited)
            lampAnswered(status);
    }

    void mcpFlash_cbValue(Lamp& lamp, double value) {
        lamp.data.actual = value;
        diagn(".mcpPort_cbValue() '%s'=%f \n", lamp.name, value);
    }

    void lampAnswered(int status) {
        awaited = nullptr;
        // Accumulates, so a later good answer cannot hide an earlier failure.
        settingFailed |= status < 0;
        fsm_event(evFlashRsp);
    }

    /// Sends the first lamp that is not at its target its value; each lamp gets at most one in a setting.
    bool chk_values() {
        // Used as a guard but acts as well: a true result means that a value has been handed to a
        // lamp and evFlashRsp will follow. After a failure it returns false, which ends the loop.
        if (!current || settingFailed)
            return false;
        Lamp* next = nullptr;
        forLamps(*current, [&](Lamp& lamp) {
            // The sent flag keeps the loop finite: a lamp that accepted its value but has not
            // reported it, or reports a different one, would otherwise be chosen again every
            // round.
            if (!next && !lamp.data.sent && !sameValue(lamp.data.target, lamp.data.actual))
                next = &lamp;
        });
        if (!next) {
            diagn(".flashunit_chk_values()  FALSE\n");
            return false;
        }
        diagn(".flashunit_chk_values()  TRUE value=%f\n", next->data.target);
        diagn(".flashunit_chk_values()  %s\n", next->name);
        next->data.sent = true;
        // Set before the call, because mcpFlash_cbRespond() drops the answer of a lamp that is not
        // awaited.
        awaited = next;
        // A refused call raises the answer itself. The result is still true, as evFlashRsp has a
        // row only in the waiting states.
        if (next->setValue(next->data.target) < 0)
            lampAnswered(-1);
        return true;
    }

    void endSetting() {
        awaited = nullptr;
        settingFailed = false;
        for (Lamp& lamp : mcpFlash)
            lamp.data.sent = false;
    }

    /// A lamp that refused or went away ends the setting: the combination keeps its value, and its lamps are taken
    /// to stand where they report.
    void combi_respond() {
        flashunitcombi& combination = *current;
        // Copied because endSetting() clears the flag.
        const bool failed = settingFailed;
        endSetting();
        if (failed) {
            // Restoring the old demand and activating it again corrects the use counts. If 0.6
            // fails on the second lamp after a confirmed 0, uses goes back from 1 to 0, and a
            // first lamp that reported 0.6 keeps 0.6 as its target.
            combination.demanded = combination.confirmed;
            activate(combination);
            // Has to follow activate(), which has just written targets of its own.
            forLamps(combination, [](Lamp& lamp) { lamp.data.target = lamp.data.actual; });
            if (pending)
                std::exchange(pending, {}).respond(-1);
            return;
        }
        combination.confirmed = combination.demanded;
        if (!pending)
            return;
        // Clients of the port are told the new value before the requester gets its answer. The
        // exchange below empties pending before responding, so a request made during the answer
        // would not be wiped out.
        if (served(combination.index))
            portOf(combination).cbValue();
        std::exchange(pending, {}).respond(0);
    }

    bool chk_combi_open() {
        // Takes one combination per call. stCheckOpen is entered again after each opening and
        // scans from the beginning, so several combinations open one after the other.
        for (auto& [index, combination] : combis) {
            if (combination.open == check_open(combination))
                continue;
            diagn(".flashunit_chk_combi_open() '%s'\n", combination.name);
            // With a default of 0 there is no demand to count, and the lamps keep the targets they
            // have.
            if (combination.defVal != 0)
                activate(combination);
            current = &combination;
            return true;
        }
        return false;
    }

    void combi_open() {
        flashunitcombi& combination = *current;
        endSetting();
        // Confirmed before the port opens, so that a client reading at once gets the value just
        // applied.
        combination.confirmed = combination.demanded;
        combination.open = true;
        diagn(".flashunit_combi_open()  '%s'=%f\n", combination.name, combination.confirmed);
        if (served(combination.index))
            portOf(combination).open();
    }

    bool attr_check() override {
        // Works on the values to come, not on the current ones.
        const Mrcrd& assignments = CombiAss.next();
        const Mrcrd& defaults = CombiDefVal.next();
        diagn(".flashunit_check_cfg()  mrcrd_size(combiass)=%d   mrcrd_size(combidefval)=%d\n", assignments.size(),
              defaults.size());
        nextCombis.clear();
        // Empty tables are accepted and yield no combinations; attr_postupd() then does not
        // relink, so the existing ones remain.
        if (assignments.empty() || defaults.empty())
            return true;
        for (const auto row : assignments) {
            const Str name = row[CombiAssDef::Id];
            // Rows with the same number share one entry, in which the last row's name and default
            // value win.
            flashunitcombi& combination = nextCombis[row[CombiAssDef::Idx]];
            combination.name = name;
            combination.index = row[CombiAssDef::Idx];
            const auto found = defaults[defaults.find(CombiDefValDef::Id, name)];
            if (!found) {
                diagn(".flashunit_check_cfg() not found '%s' in CombiDefVal\n", name);
                return false;
            }
            combination.defVal = found[CombiDefValDef::DefVal];
            diagn(".flashunit_check_cfg() setDefVal '%s' = %f \n", name, combination.defVal);
        }
        return true;
    }

    void attr_preupd() override {
        // The channels that the update removes go now: nothing may point at them.
        current = nullptr;
        awaited = nullptr;
    }

    void attr_postupd() override {
        diagn(".attr_postupd()\n");
        const bool lampsChanged = mcpFlash.pairs().changed();
        // Linking needs lamps and both tables. A change of the lamps alone is enough to trigger
        // it, as the lists are matched against the existing channels.
        const bool relink = (lampsChanged || CombiAss.changed() || CombiDefVal.changed()) &&
                            !mcpFlash.pairs()->empty() && !CombiAss->empty() && !CombiDefVal->empty();
        if (relink)
            link_combis();
        const bool hadLamps = !mcpFlash.pairs().previous().empty();
        lampsConfigured.report(!mcpFlash.pairs()->empty());
        // Restarts only a unit that already had lamps; for the first configuration the report
        // above is what makes the resource available.
        if ((lampsChanged && hadLamps && !mcpFlash.pairs()->empty()) || (relink && hadLamps))
            rsc_change();
    }

    void link_combis() {
        diagn(".attr_postupd()  objctreg_swap\n");
        combis = std::move(nextCombis);
        // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
        nextCombis.clear();
        for (auto& [index, combination] : combis) {
            // A number outside 1 to 16 has no lamp list; the combination stays in the map without
            // lamps.
            if (!served(index))
                continue;
            for (const Str& name : **FlCombiCfg[index - 1]) {
                if (!mcpFlash.find(name)) {
                    diagn(".flashunit_link_combi() not found '%s'\n", name);
                    continue;
                }
                // A second link would make activate() count the lamp twice for one combination.
                if (std::ranges::find(combination.lamps, name) != combination.lamps.end())
                    continue; // listed twice: linked once
                combination.lamps.push_back(name);
                diagn(".flashunit_link_combi() '%s' '%s'\n", combination.name, name);
            }
        }
    }

    void enter_stSetDefault() {
        diagn(".enter_stSetDefault()\n");
        // Only records the demand; the lamps get their values when each combination opens.
        for (auto& [index, combination] : combis)
            combination.demanded = combination.defVal;
    }

    void enter_stOperational() { diagn(".enter_stOperational()\n"); }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // Ports close first, then the lamps' requests are aborted and the shared setting data is
        // cleared, so nothing of a broken-off setting reaches the next start.
        for (auto& port : spFlCombi)
            port->close();
        mcpFlash.abort();
        endSetting();
        pending = {};
        current = nullptr;
        for (auto& [index, combination] : combis) {
            combination.open = false;
            combination.confirmed = 0;
            // Reset together with the lamps' uses below: activate() relies on counted and uses
            // agreeing.
            combination.counted = false;
        }
        for (Lamp& lamp : mcpFlash) {
            lamp.data.uses = 0;
            // With target equal to actual no lamp is due until a combination is activated again.
            lamp.data.target = lamp.data.actual;
        }
    }

    void enter_stWaitRsp() { diagn(".enter_stWaitRsp()\n"); }
    void enter_stWaitRspOpen() { diagn(".enter_stWaitRspOpen()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = flashunit;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stSetDefault}), rowsOf<S>({
            {stSetDefault,   stRscReady,    leaf,                 &T::enter_stSetDefault},
            {stOperational,  stRscReady,    initial(stCheckOpen), &T::enter_stOperational, &T::leave_stOperational},
            {stCheckOpen,    stOperational, leaf,                 &T::halt},
            {stIdle,         stOperational, leaf,                 runIdle,                 &T::halt},
            {stSetValue,     stOperational},
            {stWaitRsp,      stOperational, leaf,                 &T::enter_stWaitRsp},
            {stSetValueOpen, stOperational},
            {stWaitRspOpen,  stOperational, leaf,                 &T::enter_stWaitRspOpen},
        }));
        // chk_combi_open() and chk_values() select or send while being asked, so each stands above
        // the unguarded row of its state, which is the way out when nothing is left to do. Both
        // ways of setting return to stCheckOpen, not to stIdle, to catch lamps that opened
        // meanwhile. evRscChange leads from stRscReady back into itself, which starts again with
        // the defaults.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,     evRscChange, stRscReady},
            {stSetDefault,   evTrans,     stOperational},
            {stCheckOpen,    evTrans,     stSetValueOpen, when(&T::chk_combi_open)},
            {stCheckOpen,    evTrans,     stIdle},
            {stIdle,         evFlashOpen, stCheckOpen},
            {stIdle,         evSetVal,    stSetValue},
            {stSetValue,     evTrans,     stWaitRsp,      when(&T::chk_values)},
            {stSetValue,     evTrans,     stCheckOpen,    then(&T::combi_respond)},
            {stWaitRsp,      evFlashRsp,  stSetValue},
            {stSetValueOpen, evTrans,     stWaitRspOpen,  when(&T::chk_values)},
            {stSetValueOpen, evTrans,     stCheckOpen,    then(&T::combi_open)},
            {stWaitRspOpen,  evFlashRsp,  stSetValueOpen},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_flashunit = vorn::applclass<flashunit>("flashunit");
