// The register control as the operator works it: the automatic print-mark measurement switched on with its register
// module, whose units then correct their register through their drives by themselves, and the register view read
// until each unit's marks have been measured, or measured within a tolerance of their nominals.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace pressclient {
namespace {

constexpr const char* automaticState = "press.panel.pmauto.state";
constexpr const char* automaticSwitch = "press.panel.pmauto.active";
constexpr const char* moduleIncluded = "press.panel.cicontrol.regincl";
constexpr const char* moduleSwitch = "press.panel.cicontrol.reginclact";
constexpr const char* registerView = "press.panel.cicontrol.register";
constexpr const char* off = "OFF";         // the automatic measurement's state while it is switched off
constexpr const char* included = "ACTIVE"; // the register module's while the automatic measurement includes it
constexpr const char* valid = "VALID";     // a function's value, measured from marks that were found
// The side and the length register, which a register mark measures whatever else a unit does.
constexpr const char* positions[] = {"ciuSPos", "ciuLPos"};
// A measurement takes a camera preset and several pictures, and the first waits for the web to settle.
constexpr auto measuring = std::chrono::seconds(90);

struct Value {
    double nominal = 0;
    double actual = 0; ///< µm
    vorn::Str state;
};
using Register = std::map<vorn::Str, Value>; ///< by function

/// The units' rows of the register view; a unit without rows is missing.
std::map<vorn::Str, Register> registers(test::Operator& panel, const vorn::Mstr& units) {
    std::map<vorn::Str, Register> found;
    const auto rows = panel.listBrowser(registerView)
                          .values(units, "", "Pu:string,FctId:string,NomVal:double,ActVal:double,ValidState:string");
    if (!rows)
        return found;
    for (auto row : *rows)
        found[row.get<vorn::Str>("Pu")][row.get<vorn::Str>("FctId")] = {
            row.get<double>("NomVal"), row.get<double>("ActVal"), row.get<vorn::Str>("ValidState")};
    return found;
}

bool measured(const Register& unit) {
    return std::ranges::all_of(positions, [&](const char* function) {
        const auto it = unit.find(function);
        return it != unit.end() && it->second.state == valid;
    });
}

bool within(const Register& unit, double tolerance) {
    return measured(unit) && std::ranges::all_of(positions, [&](const char* function) {
               const Value& value = unit.at(function);
               return std::abs(value.actual - value.nominal) <= tolerance;
           });
}

std::string shown(const std::map<vorn::Str, Register>& found) {
    std::string out;
    for (const auto& [unit, functions] : found)
        for (const auto& [function, value] : functions)
            out += fmt::format("{}{} {} {} ({})", out.empty() ? "" : ", ", unit, function, text(value.actual),
                               value.state);
    return out.empty() ? "nothing" : out;
}

/// Waits until `holds` for every unit, then prints each unit's functions.
void awaitRegisters(test::Operator& panel, const vorn::Mstr& units, const std::string& what,
                    const std::function<bool(const Register&)>& holds) {
    std::map<vorn::Str, Register> found;
    const bool done = waitUntil(
        [&] {
            found = registers(panel, units);
            return std::ranges::all_of(units, [&](const vorn::Str& unit) {
                const auto it = found.find(unit);
                return it != found.end() && holds(it->second);
            });
        },
        measuring);
    if (!done)
        throw Refused(fmt::format("waited in vain for {}; the register view shows {}", what, shown(found)));
    for (const vorn::Str& unit : units)
        for (const auto& [function, value] : found.at(unit))
            line({"register", unit, function, text(value.nominal), text(value.actual), value.state});
}

vorn::Mstr unitsOf(Arguments arguments) {
    return {arguments.begin(), arguments.end()};
}

void switchOn(test::Operator& panel) {
    if (panel.text(moduleIncluded).refresh().value() != included)
        press(panel, moduleSwitch);
    await("the register module to be included",
          [&] { return panel.text(moduleIncluded).refresh().value() == included; });
    if (panel.text(automaticState).refresh().value() == off)
        press(panel, automaticSwitch);
    await("the automatic measurement to be switched on",
          [&] { return panel.text(automaticState).refresh().value() != off; });
}

void switchOff(test::Operator& panel) {
    if (panel.text(automaticState).refresh().value() != off)
        press(panel, automaticSwitch);
    await("the automatic measurement to be switched off",
          [&] { return panel.text(automaticState).refresh().value() == off; });
}

} // namespace

void registerControl(Arguments arguments) {
    test::Operator panel;
    const std::string& verb = arguments[0];
    if (verb == "on") {
        switchOn(panel);
        line({"automatic", panel.text(automaticState).refresh().value()});
        awaitRegisters(panel, unitsOf(arguments.subspan(1)), "the first measurement of the register marks", measured);
    } else if (verb == "within") {
        if (arguments.size() < 3)
            throw Refused("register within takes a tolerance in µm and the units");
        const double tolerance = number(arguments[1], "the tolerance");
        awaitRegisters(panel, unitsOf(arguments.subspan(2)),
                       fmt::format("the register within {} µm of its nominals", text(tolerance)),
                       [&](const Register& unit) { return within(unit, tolerance); });
    } else if (verb == "off") {
        switchOff(panel);
        line({"automatic", panel.text(automaticState).refresh().value()});
    } else
        throw Refused("register takes on, within or off, not " + verb);
}

} // namespace pressclient
