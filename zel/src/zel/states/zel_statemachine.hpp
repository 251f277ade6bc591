// The states of the inspection system, from off to inspecting, as a statechart that a component can derive from.
// The chart fixes their order; whatever touches the outside is a hook. Its numbers are not those of `izelctrl`.
#pragma once

#include <boost/statechart/event.hpp>
#include <boost/statechart/state_machine.hpp>

#include <string>

namespace zel::detail {

/// For the numbers that `reportState` gets. Any outside 0 to 21 is "st_ZelUnknown".
std::string nameOfZelState(int state);

struct EvStart : boost::statechart::event<EvStart> {};
struct EvStarted : boost::statechart::event<EvStarted> {};
struct EvLinecamRespond : boost::statechart::event<EvLinecamRespond> {};
struct EvFormatStabilize : boost::statechart::event<EvFormatStabilize> {};
struct EvStabilizing : boost::statechart::event<EvStabilizing> {};
struct EvFormatTrain : boost::statechart::event<EvFormatTrain> {};
struct EvIsFormatTrained : boost::statechart::event<EvIsFormatTrained> {};
struct EvSubformatTrain : boost::statechart::event<EvSubformatTrain> {};
struct EvIsSubformatTrained : boost::statechart::event<EvIsSubformatTrained> {};
struct EvInspectionStart : boost::statechart::event<EvInspectionStart> {};
struct EvInspecting : boost::statechart::event<EvInspecting> {};
struct EvStop : boost::statechart::event<EvStop> {};
struct EvOff : boost::statechart::event<EvOff> {};

struct stOff;

/// A hook runs inside a transition, so it may post an event but not process one. The deriving class calls
/// `terminate` in its destructor, because the exit actions use `logName`.
class ZelStateMachine : public boost::statechart::state_machine<ZelStateMachine, stOff> {
public:
    /// Enters stOff.
    void initiate();

    // Each is called on entering the state of its name.
    virtual void prepareUnaligned() = 0;
    virtual void linecamTurnOff();
    virtual void linecamResetRev();
    virtual void linecamResetCount();
    virtual void linecamTurnOn();
    virtual void startZel() = 0;
    virtual void prepareStabilized() = 0;
    virtual void prepareFormatAligned() = 0;
    virtual void prepareSubformatAligned() = 0;
    virtual void prepareInspecting() = 0;
    virtual void prepareOff() = 0;

    /// Called on entering a state, before its hook.
    virtual void reportState(int state) = 0;
    /// Leads the log lines.
    virtual std::string logName() = 0;
    /// Whether switching on drives the line camera.
    virtual bool useLinecam() = 0;
};

} // namespace zel::detail
