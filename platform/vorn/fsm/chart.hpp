// A state machine's tables in the form the engine runs: states and rows that refer to each other by
// index, and the check that they are well formed. Classes write theirs with tables.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace vorn {

/// The events that the framework itself raises. `evTrans` marks the completion rows of any machine.
enum FrameworkEvent { evTrans = -1, evConfigCommit = 1, evRscReady = 3, evRscFault = 4, evRscChange = 5 };

inline constexpr int firstClassEvent = 6;

/// A state or an event: an enumerator together with the enumeration it belongs to, so that equal
/// numbers of different enumerations stay apart. A bare number matches that number of any.
class Symbol {
public:
    constexpr Symbol() = default;
    constexpr Symbol(int number) : number_(number) {}

    template <class Enum>
    requires std::is_enum_v<Enum>
    constexpr Symbol(Enum value) : number_(static_cast<int>(value)), family_(familyOf<Enum>()) {}

    constexpr int number() const { return number_; }

    constexpr bool matches(Symbol other) const {
        return number_ == other.number_ && (family_ == other.family_ || family_ == 0 || other.family_ == 0);
    }

private:
    /// A hash of the type's name; unlike an address it is the same in every shared library.
    template <class Enum>
    static consteval std::uint32_t familyOf() {
        std::uint32_t hash = 0;
        for (char c : __PRETTY_FUNCTION__)
            hash = hash * 31 + static_cast<unsigned char>(c);
        return hash | 1;
    }

    int number_ = 0;
    std::uint32_t family_ = 0;
};

namespace chart {

/// Position in the state table.
using Index = std::int16_t;
inline constexpr Index noState = -1;
/// A state that a row names but the state table lacks.
inline constexpr Index unlisted = -2;

struct State {
    Symbol id;
    Index parent = noState;
    Index initial = noState;
    std::string_view name;
};

struct Row {
    Index state = noState;
    Symbol event;
    Index target = noState; ///< none: the row is internal
    Index source = noState; ///< the outermost state that is left, if the row names one
    bool guarded = false;
};

using States = std::span<const State>;

/// Whether `outer` is `inner` or one of its ancestors; `noState` contains every state.
constexpr bool contains(States states, Index outer, Index inner) {
    while (inner != outer && inner != noState)
        inner = states[inner].parent;
    return inner == outer;
}

/// Where entering `state` ends: at the end of its chain of initial sub-states.
constexpr Index restingState(States states, Index state) {
    while (states[state].initial != noState)
        state = states[state].initial;
    return state;
}

/// The innermost state that stays active while `row` is taken.
constexpr Index keptState(States states, const Row& row) {
    if (row.source != noState)
        return states[row.source].parent;
    if (row.target == row.state)
        return states[row.state].parent;
    Index kept = row.state;
    while (!contains(states, kept, row.target))
        kept = states[kept].parent;
    return kept;
}

enum class Fault {
    none,
    stateListedTwice,
    parentNotListed,
    parentsFormALoop,
    initialStateNotListed,
    initialStateLiesElsewhere,
    initialStatesFormALoop,
    rowNamesAnUnlistedState,
    sourceIsNotActive,
    targetOutOfReach,
    rowHiddenByUnguardedRow,
    endlessCompletion,
};

struct Verdict {
    Fault fault = Fault::none;
    /// Position of the offending entry: in the state table, or in the transition table if `inRow`.
    std::size_t position = 0;
    bool inRow = false;
};

constexpr bool loops(States states, Index state, Index State::*next) {
    for (std::size_t steps = 0; state >= 0; state = states[state].*next)
        if (++steps > states.size())
            return true;
    return false;
}

constexpr Fault checkLinks(States states, Index index) {
    const State& state = states[index];
    for (const State& earlier : states.first(index))
        if (earlier.id.matches(state.id))
            return Fault::stateListedTwice;
    if (state.parent == unlisted)
        return Fault::parentNotListed;
    if (state.initial == unlisted)
        return Fault::initialStateNotListed;
    if (loops(states, index, &State::parent))
        return Fault::parentsFormALoop;
    return loops(states, index, &State::initial) ? Fault::initialStatesFormALoop : Fault::none;
}

/// An initial state is a descendant, or a sibling that is entered in the state's place.
constexpr Fault checkInitial(States states, Index index) {
    const Index initial = states[index].initial;
    const bool near =
        initial == noState || contains(states, index, initial) || states[initial].parent == states[index].parent;
    return near ? Fault::none : Fault::initialStateLiesElsewhere;
}

constexpr Fault checkRow(States states, std::span<const Row> earlierRows, const Row& row) {
    if (row.state == unlisted || row.target == unlisted || row.source == unlisted)
        return Fault::rowNamesAnUnlistedState;
    for (const Row& earlier : earlierRows)
        if (earlier.state == row.state && !earlier.guarded && earlier.event.matches(row.event))
            return Fault::rowHiddenByUnguardedRow;
    if (row.target == noState)
        return !row.guarded && row.event.matches(evTrans) ? Fault::endlessCompletion : Fault::none;
    const Index kept = keptState(states, row);
    if (!contains(states, kept, row.state))
        return Fault::sourceIsNotActive;
    return contains(states, kept, restingState(states, row.target)) ? Fault::none : Fault::targetOutOfReach;
}

/// The first fault of a pair of tables.
constexpr Verdict check(States states, std::span<const Row> rows) {
    for (auto checkState : {checkLinks, checkInitial})
        for (std::size_t i = 0; i < states.size(); ++i)
            if (const Fault fault = checkState(states, static_cast<Index>(i)); fault != Fault::none)
                return {fault, i};
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (const Fault fault = checkRow(states, rows.first(i), rows[i]); fault != Fault::none)
            return {fault, i, true};
    return {};
}

/// Checked tables, and the way back to their guards and actions, which know the owner's type.
struct Chart {
    States states;
    std::span<const Row> rows;
    void (*enter)(void* owner, Index state);
    void (*leave)(void* owner, Index state);
    bool (*guard)(void* owner, std::size_t row);
    void (*act)(void* owner, std::size_t row);
};

} // namespace chart

/// A class's tables bound to the object whose guards and actions they name; see `rows::tablesOf`.
struct Tables {
    const chart::Chart* chart = nullptr;
    void* owner = nullptr;
};

} // namespace vorn
