// The small value types that a print-unit controller keeps: the descriptor of each of its five functions, the
// accumulator of a request's changes, the register state of each register function and the impression state of each
// side, which steps through the impression procedure.
#pragma once

#include "ifaces/cicontrol_ifc/iciimpeval.hpp"
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "platform/vorn/values/basic.hpp"
#include "plugins/cicontrol_plugin/core/impdecide.hpp"

#include <array>
#include <cstdint>

namespace cicontrol {

/// Function states: 0 not available, 1 available, 2 activated and disabled, 3 working, 4 without a valid
/// measurement. Sub-states: 0 idle, 1 correcting or running, 2 settled or completed.
enum FctState : std::int16_t { fsNone = 0, fsAvailable = 1, fsDisabled = 2, fsWorking = 3, fsInvalid = 4 };
enum FctSubState : std::int16_t { fssIdle = 0, fssBusy = 1, fssDone = 2 };

/// Side, length, width and skew, then the impression.
inline constexpr int registerFunctions = 4;
inline constexpr int impressionFunction = 4;
inline constexpr int functionCount = 5;

/// One function; the register and the impression functions differ in how their sub-state follows a change. A
/// counter `a` of a request switches on when positive, off when negative.
struct ciufctdscr {
    enum class Kind { Register, Impression };

    Kind kind = Kind::Register;
    bool enable = true;
    std::int16_t state = fsNone;
    std::int16_t substate = fssIdle;

    void clear() {
        enable = true;
        state = fsNone;
        substate = fssIdle;
    }
    /// Available: a function that was not becomes available; not available: it is not.
    void startup(bool available);
    void shutdown();
    void updenable(int a);
    void updstate(int a);
    /// Undefines on a < 0: the sub-state restarts. The sub-state from before.
    std::int16_t updfctstate(int a);
    bool isOn() const { return state == fsWorking || state == fsInvalid; }
};

/// The changes that one request asks of each function.
struct ciufctacc {
    std::array<int, functionCount> counter{};

    void clear() { counter = {}; }
    /// Adds `delta` once to every function that the list names, however often.
    void modify(const vorn::Mstr& functions, int delta);
};

struct ciuregstate {
    bool valid = false;
    double actual = 0;
    double nominal = 0;
    double correction = 0;

    void clear() { *this = {}; }
    /// Keeps the nominal value.
    void shutdown() {
        valid = false;
        actual = 0;
        correction = 0;
    }
};

/// The impression procedure of one side.
struct ciuimpstate {
    std::int16_t state = impIdle;
    std::int16_t step = 0; ///< undecided evaluations in the current state
    bool curve = false;    ///< a curve point was seen in a curve state
    iciimpeval::ImpValues latest{}, previous{}, reference{};
    std::int16_t flags = 0;
    double aniloxInc = 0;
    double printcylInc = 0;
    double curveTravel = 0; ///< the magnitudes of the curve-state increments since the curve point

    void clear() { *this = {}; }
    void start() {
        if (state == impIdle)
            state = impPrintEstablish;
    }
    iciimpeval::Step evaluationStep() const { return {state, step, curve, latest, previous, reference}; }
    /// Nothing in impIdle.
    void measval_deliver(const iciimpeval::ImpValues& block);
    /// Right after the evaluation answered, before the motors move.
    void evalres_process();
    /// Once per cycle in which this side received data, after the motors moved; writes the "MEAS" line.
    void promote(adsprot& protocol, const vorn::Str& text1, const vorn::Str& text2);
};

} // namespace cicontrol
