// What a class's compiled tables name, for a reader rather than for the engine: every class that binds its tables
// with `rows::tablesOf` enrols here when its library is loaded, so that a program can print the machines of the
// libraries it has loaded. Guards and actions are given as code addresses, which the printer names.
#pragma once

#include "platform/vorn/fsm/chart.hpp"

#include <cstddef>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace vorn::chart {

/// A guard's or an action's code: a function's address, or the vtable offset of a virtual member function.
struct Code {
    const void* address = nullptr;
    std::ptrdiff_t virtualOffset = -1;

    bool given() const { return address != nullptr || virtualOffset >= 0; }
};

struct Listing {
    struct State {
        std::string_view name;
        Index parent = noState;
        Index initial = noState;
        Code entry;
        Code exit;
    };
    struct Row {
        Index state = noState;
        std::string_view event;
        Index target = noState; ///< none: the row is internal
        Index source = noState;
        Code guard;
        bool expected = true; ///< the guard's result that lets the row be taken
        Code action;
    };

    std::string_view owner; ///< the class, as the compiler names it
    const std::type_info* type = nullptr;
    std::vector<State> states;
    std::vector<Row> rows;
};

/// One class's tables: `describe` lists them.
struct Enrolment {
    std::string_view owner;
    Listing (*describe)();
};

/// Keeps a class enrolled for as long as the library that holds its tables is loaded: it is a static object there.
class Enrolled {
public:
    explicit Enrolled(Enrolment enrolment);
    ~Enrolled();
    Enrolled(const Enrolled&) = delete;
    Enrolled& operator=(const Enrolled&) = delete;

private:
    Listing (*describe_)();
};

/// Every class enrolled so far, in the order of enrolment.
std::vector<Enrolment> enrolled();

} // namespace vorn::chart
