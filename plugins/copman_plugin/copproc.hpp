// A machine process as the coordination knows it, and the rows of the table that relates processes to each other.
#pragma once

#include "ifaces/copman_ifc/icopctrl.hpp"

#include <array>

/// Names a process or a connection to an event. None is ever given out twice, and none is 0.
using Handle = int32_t;

/// What the processes in one of a process's lists are to it.
enum Relation { Exclusive, Required, Dependent, ToAbort, Aborter, ToSuspend, Suspender };
inline constexpr size_t relationCount = 7;

struct copproc {
    Handle handle;
    vorn::Strpair name; ///< type and instance
    vorn::cltpctxt owner;

    int16_t state = icopctrl::State::Ini;
    int16_t level = icopctrl::Level::lvNone;
    std::array<std::vector<Handle>, relationCount> related;
    size_t requiredCount = 0; ///< the processes that it requires, whether or not they exist
    bool starting = false;    ///< on its way out of Idle

    vorn::cltpctxt waitingRequest; ///< is answered when the process leaves Wait
    bool endsIfRefused = false;    ///< begun only to run, and still waiting for that
    bool changed = true;           ///< since the watchers were last told
};

/// A row of the table CopDepend.
struct Dependency {
    enum Kind : int16_t { Requires = 0, Excludes = 1, Aborts = 2, Suspends = 3 };

    vorn::Strpair proc;
    vorn::Strpair relProc;
    int16_t kind;
};
