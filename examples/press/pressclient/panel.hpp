// The operator's panel, as the sub-commands press its keys.
#pragma once

#include "examples/press/pressclient/commands.hpp"
#include "platform/vorn/panel/testing/operator.hpp"

namespace pressclient {

/// Throws `Refused` naming `what` unless `status`, an action's answer, is 0.
void expect(const std::string& what, int status);

/// Presses the key once it is enabled; throws `Refused` if it stays disabled or refuses.
void press(test::Operator& panel, const vorn::Str& key);

/// Selects the web video camera cam1, sends its axis (travctrl across, trigctrl along the web in mm, zoomctrl its
/// magnification) to `at` and waits until it is there.
void sendCamera(test::Operator& panel, const vorn::Str& axis, double at);

/// Types each "ADDRESS=VALUE" into that fill-in and presses each other ADDRESS, an activator, in order; gives each
/// address with the value it shows afterwards, or "pressed".
std::vector<std::pair<vorn::Str, vorn::Str>> edits(test::Operator& panel, Arguments arguments);

} // namespace pressclient
