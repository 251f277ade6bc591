// The operator's panel, as the sub-commands press its keys.
#pragma once

#include "examples/press/pressclient/commands.hpp"
#include "platform/vorn/panel/testing/operator.hpp"

#include <map>

namespace pressclient {

/// Throws `Refused` naming `what` unless `status`, an action's answer, is 0.
void expect(const std::string& what, int status);

/// Presses the key once it is enabled; throws `Refused` if it stays disabled or refuses.
void press(test::Operator& panel, const vorn::Str& key);

/// The position of an axis of the selected camera (travctrl across, trigctrl along the web, zoomctrl its zoom) as its
/// display shows it, in mm or as the zoom factor.
std::optional<double> positionOf(test::Operator& panel, const vorn::Str& axis);

/// Selects the web video camera cam1, whose axes the keys and displays of the camera's controls then act on.
void selectCamera(test::Operator& panel);

/// Selects the web video camera cam1, sends its axis (travctrl across, trigctrl along the web in mm, zoomctrl its
/// magnification) to `at` and waits until it is there.
void sendCamera(test::Operator& panel, const vorn::Str& axis, double at);

/// The entries of a position browser by their text, which is a stored position's number.
std::map<vorn::Str, vorn::Str> entries(test::ListBrowserControl& browser);

/// Selects the stored position's entry of the browser alone, once the browser has loaded it for good, until `key` is
/// enabled.
void selectForKey(test::Operator& panel, test::ListBrowserControl& browser, const vorn::Str& position,
                  const vorn::Str& key);

/// Types each "ADDRESS=VALUE" into that fill-in, selects the item of each "ADDRESS:ITEM" in that list and presses each
/// other ADDRESS, an activator, in order; gives each address with the value it shows afterwards, the item selected, or
/// "pressed".
std::vector<std::pair<vorn::Str, vorn::Str>> edits(test::Operator& panel, Arguments arguments);

} // namespace pressclient
