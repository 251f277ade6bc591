// A print-unit controller that a test plays: it reports the five functions' states and sub-states that the test
// sets, and logs, grants, refuses or holds its requests.
#pragma once

#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <array>

namespace test {

struct ScriptedUnit {
    static constexpr std::array<const char*, 5> functions{"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef", "ciuImp"};

    Script script;
    vorn::Mrcrd state{iciunit::rdfStateData()};
    vorn::Mrcrd fctstate{iciunit::rdfFctStateData()};
    vorn::Mrcrd enable{iciunit::rdfEnableData()};
    vorn::Mrcrd adjust{iciunit::rdfAdjustData()};
    vorn::Mrcrd measloc{iciunit::rdfMeaslocData()};
    vorn::Dpair posNom{}, defNom{};
    bool keyunit = false;
    iciunit::Server port{{
        .getKeyunit = [this] { return keyunit; },
        .getMeasloc = [this] { return measloc; },
        .getFctState = [this] { return fctstate; },
        .getState = [this] { return state; },
        .getEnable = [this] { return enable; },
        .getAdjust = [this] { return adjust; },
        .getRegPosNom = [this] { return posNom; },
        .getRegDefNom = [this] { return defNom; },
        .enable = script.handler("enable"),
        .activate = script.handler("activate"),
        .adjust = script.handler("adjust"),
        .capture = script.handler("capture"),
        .undefine = script.handler("undefine"),
        .setzero = script.handler("setzero"),
    }};
    vorn::Str address;

    /// `states` and `substates` in the order of `functions`.
    ScriptedUnit(vorn::Str at, const std::array<int16_t, 5>& states, const std::array<int16_t, 5>& substates = {})
        : address(std::move(at)) {
        for (const char* f : functions) {
            state.append().set(iciunit::StateData::FctId, vorn::Str(f));
            fctstate.append().set(iciunit::FctStateData::FctId, vorn::Str(f));
            enable.append().set(iciunit::EnableData::FctId, vorn::Str(f)).set(iciunit::EnableData::Enable, true);
        }
        set(states, substates, false);
        serveAt(port, address);
    }

    /// Reports the new states to the clients.
    void set(const std::array<int16_t, 5>& states, const std::array<int16_t, 5>& substates = {}, bool tell = true) {
        for (std::size_t i = 0; i < functions.size(); ++i) {
            state[i].set(iciunit::StateData::State, states[i]);
            fctstate[i].set(iciunit::FctStateData::State, substates[i]);
        }
        if (!tell)
            return;
        port.cbState();
        port.cbFctState();
        settle();
    }

    /// A measuring location with its lane and usages.
    void location(const vorn::Str& mlocId, const vorn::Str& laneId, const vorn::Mstrpair& usage) {
        namespace M = iciunit::MeaslocData;
        measloc.append().set(M::MlocId, mlocId).set(M::LaneId, laneId).set(M::Usage, usage);
    }

    void close() {
        port.close();
        settle();
    }
    void open() {
        port.open();
        settle();
    }
};

} // namespace test
