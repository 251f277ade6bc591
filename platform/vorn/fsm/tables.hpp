// The words in which a class writes its state table and its transition table. The tables are constant
// data and are checked while they are compiled; docs/framework/state-machines.md has an example.
#pragma once

#include "platform/vorn/fsm/chart.hpp"
#include "platform/vorn/fsm/listing.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vorn::rows {

using vorn::evTrans;

/// No parent, no initial sub-state, no target, no action.
inline constexpr std::nullopt_t top = std::nullopt;
inline constexpr std::nullopt_t leaf = std::nullopt;
inline constexpr std::nullopt_t internal = std::nullopt;
inline constexpr std::nullptr_t none = nullptr;

/// Marks the initial sub-state in a state row.
template <class State>
constexpr std::optional<State> initial(State state) {
    return state;
}

namespace detail {

struct Spacer {
    virtual ~Spacer() = default;
};

template <class T>
struct Displaced : Spacer, T {};

/// The enumerator's name, cut from the compiler's own text for this function: "... [value = owner::stIdle]".
template <auto value>
constexpr std::string_view nameOf() {
    constexpr std::string_view text = __PRETTY_FUNCTION__;
    constexpr auto end = text.find_first_of(";]", text.find("value = "));
    constexpr auto begin = text.find_last_of(": ", end) + 1;
    return text.substr(begin, end - begin);
}

/// The type's qualified name, from the compiler's text: "... [with T = zel::Alignment; ...]".
template <class T>
constexpr std::string_view typeNameOf() {
    constexpr std::string_view text = __PRETTY_FUNCTION__;
    constexpr auto begin = text.find("T = ") + 4;
    return text.substr(begin, text.find_first_of(";]", begin) - begin);
}

/// The compiler's text for a list of values: "... [with auto ...values = {owner::evTrans, (owner::Event)0, ...}]".
template <auto... values>
constexpr std::string_view valuesText() {
    return __PRETTY_FUNCTION__;
}

/// The events that a listing names: those from `evTrans` up to this one, beyond the highest that the classes use.
inline constexpr int lastNamedEvent = 254;

/// The names of an enumeration's enumerators from `evTrans` to `lastNamedEvent`, packed one after the other.
template <class Enum>
struct EnumeratorNames {
    /// Each element of the list in the compiler's text: an enumerator by its qualified name, another value as a cast.
    template <class Visit>
    static constexpr void forEach(Visit visit) {
        constexpr std::string_view text = []<int... n>(std::integer_sequence<int, n...>) {
            return valuesText<static_cast<Enum>(n + evTrans)...>();
        }
        (std::make_integer_sequence<int, lastNamedEvent - evTrans + 1>());
        std::size_t begin = text.find('{', text.find("values = ")) + 1;
        int depth = 0;
        for (std::size_t i = begin; i < text.size(); ++i) {
            const char c = text[i];
            depth += (c == '<' || c == '(') - (c == '>' || c == ')');
            if (depth > 0 || (c != ',' && c != '}'))
                continue;
            const std::string_view element = text.substr(begin, i - begin);
            visit(element.front() == '(' ? std::string_view() : element.substr(element.find_last_of(':') + 1));
            if (c == '}')
                return;
            begin = i + 2;
        }
    }

    static constexpr std::size_t size = [] {
        std::size_t total = 0;
        forEach([&](std::string_view name) { total += name.size() + 1; });
        return total;
    }();

    /// Each value's name followed by a NUL, an empty name for a value that no enumerator has.
    static constexpr std::array<char, size> packed = [] {
        std::array<char, size> result{};
        std::size_t at = 0;
        forEach([&](std::string_view name) {
            for (char c : name)
                result[at++] = c;
            result[at++] = '\0';
        });
        return result;
    }();

    static constexpr std::string_view of(int value) {
        if (value < evTrans || value > lastNamedEvent)
            return {};
        std::size_t at = 0;
        for (int skipped = evTrans; skipped < value; ++skipped)
            while (packed[at++] != '\0') {
            }
        std::size_t end = at;
        while (packed[end] != '\0')
            ++end;
        return {packed.data() + at, end - at};
    }
};

/// A base's member function as a member of `T`, which must not be final. GCC 12 cannot evaluate this conversion at
/// compile time where the base lies at offset 0, so it takes a detour through a class in which it does not.
template <class T, class Function, class Base>
constexpr Function T::*inherited(Function Base::*member) {
    if constexpr (std::is_same_v<T, Base>)
        return member;
    else
        return static_cast<Function T::*>(static_cast<Function Displaced<T>::*>(member));
}

} // namespace detail

/// A guard or an action of a `T`: a member function, or a lambda without captures that takes the object.
template <class T, class Result>
class Call {
public:
    constexpr Call(std::nullptr_t = nullptr) {}

    template <class Base>
    constexpr Call(Result (Base::*member)()) : member_(detail::inherited<T>(member)), kind_(Kind::member) {}

    template <class Base>
    constexpr Call(Result (Base::*member)() const)
        : constMember_(detail::inherited<T>(member)), kind_(Kind::constMember) {}

    template <class Function>
    requires std::is_convertible_v<Function, Result (*)(T&)>
    constexpr Call(Function function) : function_(function), kind_(Kind::function) {}

    constexpr bool given() const { return kind_ != Kind::absent; }

    /// Where the code lies, for a listing to name it.
    chart::Code code() const {
        switch (kind_) {
        case Kind::member: return codeOf(member_);
        case Kind::constMember: return codeOf(constMember_);
        case Kind::function: return {reinterpret_cast<const void*>(function_)};
        case Kind::absent: break;
        }
        return {};
    }

    Result operator()(T& owner) const {
        switch (kind_) {
        case Kind::member: return (owner.*member_)();
        case Kind::constMember: return (owner.*constMember_)();
        case Kind::function: return function_(owner);
        case Kind::absent: break;
        }
        return Result(true);
    }

private:
    enum class Kind : std::uint8_t { absent, member, constMember, function };

    /// A member function pointer as the Itanium C++ ABI lays it out: the function's address, or one more than its
    /// offset in the vtable, and the adjustment of `this`.
    template <class Member>
    static chart::Code codeOf(Member member) {
        struct {
            std::uintptr_t pointer;
            std::ptrdiff_t adjustment;
        } layout;
        static_assert(sizeof(layout) == sizeof(member));
        std::memcpy(&layout, &member, sizeof(layout));
        if (layout.pointer & 1)
            return {nullptr, static_cast<std::ptrdiff_t>(layout.pointer - 1)};
        return {reinterpret_cast<const void*>(layout.pointer)};
    }

    union {
        Result (T::*member_)();
        Result (T::*constMember_)() const;
        Result (*function_)(T&) = nullptr;
    };
    Kind kind_ = Kind::absent;
};

template <class Function>
struct When {
    Function guard;
    bool expected;
};

template <class Function>
struct Then {
    Function action;
};

template <class State>
struct Leaving {
    State source;
};

/// The row is taken only if `guard` holds.
template <class Function>
constexpr When<Function> when(Function guard) {
    return {guard, true};
}

/// The row is taken only if `guard` does not hold.
template <class Function>
constexpr When<Function> unless(Function guard) {
    return {guard, false};
}

/// The row's action, which runs between the exits and the entries.
template <class Function>
constexpr Then<Function> then(Function action) {
    return {action};
}

/// The row's source: states are left up to and including it.
template <class State>
constexpr Leaving<State> leaving(State source) {
    return {source};
}

/// A guard that reads a data member: `when(flag<&Self::listChanged>)`.
template <auto member>
inline constexpr auto flag = [](auto& owner) -> bool { return owner.*member; };

/// The state type of a class whose states come from several enumerations: one that its family shares, then its own.
/// Each value keeps the enumeration it came from, so that it is named and told apart as that enumerator.
template <class... Enums>
struct StateOf {
    template <class Enum>
    requires(std::is_same_v<Enum, Enums> || ...) constexpr StateOf(Enum value)
        : number(static_cast<int>(value)), family(position<Enum>()) {}

    template <std::size_t i>
    using Enum = std::tuple_element_t<i, std::tuple<Enums...>>;

    constexpr operator Symbol() const { return symbol<0>(); }
    constexpr bool operator==(const StateOf&) const = default;

    // Public, so that a state may be a template argument.
    int number;
    std::size_t family; ///< the position of its enumeration in `Enums`

private:
    template <class Wanted>
    static constexpr std::size_t position() {
        std::size_t i = 0;
        ((std::is_same_v<Wanted, Enums> ? false : (++i, true)) && ...);
        return i;
    }

    template <std::size_t i>
    constexpr Symbol symbol() const {
        if constexpr (i + 1 < sizeof...(Enums))
            if (family != i)
                return symbol<i + 1>();
        return Symbol(static_cast<Enum<i>>(number));
    }
};

/// {state, parent or `top`, `initial(sub-state)` or `leaf`, entry action, exit action}
template <class T, class State>
struct StateRow {
    State state;
    std::optional<State> parent = {};
    std::optional<State> initial = {};
    Call<T, void> entry = {};
    Call<T, void> exit = {};
};

/// {state, event, target or `internal`}, followed by any of `when` or `unless`, `then` and `leaving`.
template <class T, class State>
struct Transition {
    template <class Event, class... Clauses>
    constexpr Transition(State state, Event event, std::optional<State> target, Clauses... clauses)
        : state(state),
          event(event),
          eventName(detail::EnumeratorNames<Event>::of(static_cast<int>(event))),
          target(target) {
        static_assert(std::is_enum_v<Event> && !std::is_constructible_v<State, Event>,
                      "a row's second column is its event");
        (add(clauses), ...);
    }

    State state;
    Symbol event;
    std::string_view eventName; ///< its enumerator, for a listing
    std::optional<State> target;
    std::optional<State> source;
    Call<T, bool> guard;
    bool expected = true;
    Call<T, void> action;

private:
    template <class Function>
    constexpr void add(When<Function> clause) {
        guard = clause.guard;
        expected = clause.expected;
    }

    template <class Function>
    constexpr void add(Then<Function> clause) {
        action = clause.action;
    }

    template <class Source>
    constexpr void add(Leaving<Source> clause) {
        source = State(clause.source);
    }
};

namespace detail {

/// A state as the enumerator it was written as: itself, or the value of a `StateOf` in its own enumeration.
template <auto state>
constexpr auto enumeratorOf() {
    if constexpr (std::is_enum_v<decltype(state)>)
        return state;
    else
        return static_cast<typename std::remove_cvref_t<decltype(state)>::template Enum<state.family>>(state.number);
}

/// The compiler's message for a malformed table shows these two arguments.
template <chart::Fault fault, auto state>
constexpr void reportFaultOfState() {
    static_assert(fault == chart::Fault::none, "malformed state machine tables");
}

template <const auto& states, const auto& transitions, class T>
struct Compiled {
    using State = decltype(states[0].state);

    static constexpr chart::Index indexOf(std::optional<State> state) {
        if (!state)
            return chart::noState;
        const State wanted = *state;
        for (std::size_t i = 0; i < std::size(states); ++i)
            if (states[i].state == wanted)
                return static_cast<chart::Index>(i);
        return chart::unlisted;
    }

    static constexpr auto chartStates = []<std::size_t... i>(std::index_sequence<i...>) {
        return std::array{chart::State{states[i].state, indexOf(states[i].parent), indexOf(states[i].initial),
                                       nameOf<enumeratorOf<states[i].state>()>()}...};
    }
    (std::make_index_sequence<std::size(states)>());

    static constexpr auto chartRows = [] {
        std::array<chart::Row, std::size(transitions)> result;
        for (chart::Row* row = result.data(); const auto& from : transitions)
            *row++ = {indexOf(from.state), from.event, indexOf(from.target), indexOf(from.source), from.guard.given()};
        return result;
    }();

    static constexpr chart::Verdict verdict = chart::check(chartStates, chartRows);
    static constexpr State culprit =
        verdict.inRow ? transitions[verdict.position].state : states[verdict.position].state;

    static T& as(void* owner) { return *static_cast<T*>(owner); }

    static chart::Listing describe() {
        chart::Listing listing{typeNameOf<T>(), &typeid(T), {}, {}};
        for (std::size_t i = 0; i < std::size(states); ++i)
            listing.states.push_back({chartStates[i].name, chartStates[i].parent, chartStates[i].initial,
                                      states[i].entry.code(), states[i].exit.code()});
        for (std::size_t i = 0; i < std::size(transitions); ++i) {
            const auto& from = transitions[i];
            const chart::Row& row = chartRows[i];
            listing.rows.push_back({row.state, from.eventName, row.target, row.source, from.guard.code(), from.expected,
                                    from.action.code()});
        }
        return listing;
    }

    static inline const chart::Enrolled enrolled{{typeNameOf<T>(), &describe}};

    static constexpr chart::Chart chart{
        chartStates,
        chartRows,
        [](void* owner, chart::Index state) { states[state].entry(as(owner)); },
        [](void* owner, chart::Index state) { states[state].exit(as(owner)); },
        [](void* owner, std::size_t row) { return transitions[row].guard(as(owner)) == transitions[row].expected; },
        [](void* owner, std::size_t row) { transitions[row].action(as(owner)); },
    };
};

} // namespace detail

/// Checks the two tables and binds them to `owner`. A machine starts in the first state of `states`.
template <const auto& states, const auto& transitions, class T>
Tables tablesOf(T* owner) {
    using Compiled = detail::Compiled<states, transitions, T>;
    detail::reportFaultOfState<Compiled::verdict.fault, detail::enumeratorOf<Compiled::culprit>()>();
    (void)&Compiled::enrolled; // enrols the class when its library is loaded
    return {&Compiled::chart, owner};
}

} // namespace vorn::rows
