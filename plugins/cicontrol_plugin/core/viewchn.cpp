/*
 * Keeps the views' copies of unit data and works out whether a report brings something new to
 * show. The function records are replaced whole at the first watched difference, while register,
 * impression and adjustment data are reduced to a few values. Function states act as a gate:
 * nominal and measured values reach an entry or a lane only in certain states, so the states have
 * to be stored before the values.
 */
#include "plugins/cicontrol_plugin/core/viewchn.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "plugins/cicontrol_plugin/core/deadband.hpp"

#include <algorithm>

namespace cicontrol {

namespace {

namespace St = iciunit::StateData;

// Compares only the watched rows, but takes over the whole record at the first difference. Changes
// in unwatched rows alone leave the copy as it was, so it may be out of date for them. Empty
// `rows` change nothing.
template <class T>
bool replaceOnChange(vorn::Mrcrd& copy, const vorn::Mstr& watched, const vorn::Mrcrd& rows, vorn::Field<vorn::Str> id,
                     vorn::Field<T> field) {
    for (auto row : rows) {
        const vorn::Str name = row[id];
        if (std::ranges::find(watched, name) == watched.end())
            continue;
        const auto mine = copy[copy.find(id, name)];
        if (!mine || mine[field] != row[field]) {
            copy = rows;
            return true;
        }
    }
    return false;
}

std::int16_t impressionState(const vorn::Mrcrd& states) {
    return states[states.find(St::FctId, vorn::Str(ciuImp))][St::State];
}

} // namespace

bool cistatechn::onState(const vorn::Mstr& watched, const vorn::Mrcrd& rows) {
    return replaceOnChange(state, watched, rows, St::FctId, St::State);
}

bool cistatechn::onFctState(const vorn::Mstr& watched, const vorn::Mrcrd& rows) {
    return replaceOnChange(fctstate, watched, rows, iciunit::FctStateData::FctId, iciunit::FctStateData::State);
}

bool cistatechn::onEnable(const vorn::Mstr& watched, const vorn::Mrcrd& rows) {
    return replaceOnChange(enable, watched, rows, iciunit::EnableData::FctId, iciunit::EnableData::Enable);
}

cistatechn::Data cistatechn::getData(const vorn::Str& fctId) const {
    const auto row = state[state.find(St::FctId, fctId)];
    if (!row)
        return {};
    namespace Fs = iciunit::FctStateData;
    namespace En = iciunit::EnableData;
    return {row[St::State], fctstate[fctstate.find(Fs::FctId, fctId)][Fs::State],
            enable[enable.find(En::FctId, fctId)][En::Enable]};
}

void cistatechn::clear() {
    state = vorn::Mrcrd(iciunit::rdfStateData());
    fctstate = vorn::Mrcrd(iciunit::rdfFctStateData());
    enable = vorn::Mrcrd(iciunit::rdfEnableData());
}

// The states go in first because onNomval skips entries in state 0; the other way round, a newly
// opened channel would lose its nominal values. The result covers the states alone.
bool ciregchn::onopen(const vorn::Mrcrd& states, const vorn::Str& firstMark, const vorn::Str& secondMark,
                      const vorn::Dpair& posNom, const vorn::Dpair& defNom) {
    firstName = firstMark;
    secondName = secondMark;
    const bool changed = onState(states);
    onNomval(posNom, defNom);
    return changed;
}

bool ciregchn::onState(const vorn::Mrcrd& states) {
    bool changed = false;
    for (auto row : states) {
        // The index also picks the entry, in the order side, length, width, skew; a negative one
        // marks a function that has no entry.
        const int i = ciufct_regfct(vorn::Str(row[St::FctId]));
        if (i < 0)
            continue;
        Entry& e = entries[i];
        const std::int16_t now = row[St::State];
        if (now == e.state)
            continue;
        // State 0 wipes the entry, validity included. Leaving state 1 for another state resets
        // only the actual value.
        if (now == 0)
            e.nominal = e.actual = 0, e.validity = None;
        else if (e.state == 1)
            e.actual = 0;
        e.state = now;
        changed = true;
    }
    return changed;
}

void ciregchn::onNomval(const vorn::Dpair& posNom, const vorn::Dpair& defNom) {
    const double nominal[] = {posNom.first, posNom.second, defNom.first, defNom.second};
    for (int i = 0; i < 4; ++i)
        if (entries[i].state != 0)
            entries[i].nominal = nominal[i];
}

// Collects the two marks over several calls. Blocks are stored as they come, but the values are
// computed only at a measure with RegisterReceived set. That measure closes the round: both flags
// are dropped, so a mark that came alone is not paired with one of the next round.
bool ciregchn::onMeasval(const iciunit::Measure& m) {
    if (m.Register.TotalCnt != 0) {
        // One location may be both marks.
        if (m.MlocId == firstName)
            first = {m.Register, true};
        if (m.MlocId == secondName)
            second = {m.Register, true};
    }
    if (!m.RegisterReceived)
        return false;
    bool changed = false;
    if (first.received && second.received) {
        // One mark without a success spoils the pair: the entries get default values and become
        // Failed. Entries outside states 3 and 4 keep what they had.
        const bool failed = first.block.SuccCnt < 1 || second.block.SuccCnt < 1;
        const RegisterValues v =
            failed ? RegisterValues{} : registerValues(first.block.Deviation, second.block.Deviation);
        const double actual[] = {v.side, v.length, v.width, v.skew};
        for (int i = 0; i < 4; ++i) {
            if (entries[i].state != 3 && entries[i].state != 4)
                continue;
            entries[i].actual = actual[i];
            entries[i].validity = failed ? Failed : Valid;
        }
        changed = true;
    }
    first.received = second.received = false;
    return changed;
}

bool ciregchn::isdown() const {
    return std::ranges::all_of(entries, [](const Entry& e) { return e.state == 0; });
}

// The counts give the new state: nothing measured is 0, 5 measured without success is 1, 5 with 3
// successes is 2. A change of state counts as a change; within state 2 some value must differ by
// more than nearlyEqual tolerates, and within 0 or 1 the values are zero anyway.
bool ciimplane::actval_update(const iciimpeval::ImpValues& block) {
    const std::int16_t before = state;
    const ciimplane old = *this;
    if (block.TotalCnt == 0 || block.SuccCnt == 0) {
        state = block.TotalCnt == 0 ? 0 : 1;
        stddev = coverage1 = coverage2 = 0;
    } else {
        state = 2;
        stddev = block.StddevFt;
        coverage1 = block.CovrgHt1;
        coverage2 = block.CovrgHt2;
    }
    if (state != before)
        return true;
    return before == 2 && (!vorn::nearlyEqual(old.stddev, stddev) || !vorn::nearlyEqual(old.coverage1, coverage1) ||
                           !vorn::nearlyEqual(old.coverage2, coverage2));
}

// Several locations may share a LaneId; try_emplace then keeps the lane already there.
void ciimpchn::makeLanes() {
    for (auto row : measloc)
        lanes.try_emplace(row[iciunit::MeaslocData::LaneId]);
}

void ciimpchn::onopen(const vorn::Mrcrd& states, const vorn::Mrcrd&, const vorn::Mrcrd& locations) {
    measloc = locations;
    impState = impressionState(states);
    lanes.clear();
    if (impState != 0)
        makeLanes();
}

bool ciimpchn::onState(const vorn::Mrcrd& states) {
    const std::int16_t now = impressionState(states);
    if (now == impState)
        return false;
    // Only passing into or out of state 0 touches the lanes; a move such as 1 to 3 keeps them with
    // their values.
    if (impState == 0)
        makeLanes();
    else if (now == 0)
        lanes.clear();
    impState = now;
    return true;
}

bool ciimpchn::onFctState(const vorn::Mrcrd& fctstates) {
    namespace Fs = iciunit::FctStateData;
    const auto row = fctstates[fctstates.find(Fs::FctId, vorn::Str(ciuImp))];
    if (!row || row[Fs::State] != 0)
        return false;
    bool changed = false;
    // The update stands first in the condition so that it runs for each lane; with `changed`
    // first, the lanes after the first change would be skipped.
    for (auto& [id, lane] : lanes)
        changed = lane.actval_update({}) || changed;
    return changed;
}

ciimplane* ciimpchn::find_lane(const vorn::Str& mlocId) {
    namespace M = iciunit::MeaslocData;
    const auto row = measloc[measloc.find(M::MlocId, mlocId)];
    if (!row)
        return nullptr;
    const auto lane = lanes.find(row[M::LaneId]);
    return lane == lanes.end() ? nullptr : &lane->second;
}

bool ciimpchn::onMeasval(const iciunit::Measure& m) {
    if (impState != 3)
        return false;
    ciimplane* lane = find_lane(m.MlocId);
    return lane && lane->actval_update(m.Impression);
}

void ciimpchn::clear() {
    lanes.clear();
    measloc = vorn::Mrcrd(iciunit::rdfMeaslocData());
    impState = 0;
}

void ciadjchn::onopen(const vorn::Mrcrd& rows, const vorn::Str& devId) {
    namespace A = iciunit::AdjustData;
    if (const auto row = rows[rows.find(A::DevId, devId)]) {
        valid = true;
        last = row[A::Position];
    }
    adjust = rows;
}

// With the copy and `last` at 10, a position of 12 is reported and becomes both; 12 again is not.
// The copy is replaced even when nothing is reported. Nothing is reported while `valid` is false,
// that is, until onopen has found the device.
bool ciadjchn::onAdjust(const vorn::Mrcrd& rows, const vorn::Str& devId) {
    namespace A = iciunit::AdjustData;
    bool changed = false;
    const auto row = rows[rows.find(A::DevId, devId)];
    if (valid && row) {
        const double now = row[A::Position];
        const double before = adjust[adjust.find(A::DevId, devId)][A::Position];
        if (!vorn::nearlyEqual(now, before) && !vorn::nearlyEqual(now, last)) {
            last = now;
            changed = true;
        }
    }
    adjust = rows;
    return changed;
}

void ciadjchn::onclose() {
    valid = false;
    last = 0;
    adjust = vorn::Mrcrd(iciunit::rdfAdjustData());
}

} // namespace cicontrol
