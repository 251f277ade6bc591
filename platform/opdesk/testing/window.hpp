// Works a panel's GTK window from a test as the operator does: runs GTK's loop with the framework's, finds windows
// and their labels, types through xdotool, and keeps a picture of the window.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtk/gtk.h>

namespace opdesk::testing {

/// Runs both loops until `done` holds; false if it does not within the test's patience.
bool pumpUntil(const std::function<bool()>& done);
void pumpFor(std::chrono::milliseconds time);

/// Visits the widget, its children, and the tab labels of a notebook.
void walk(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit);
/// The visible window of that title, or null.
GtkWidget* windowTitled(const char* title);
/// The texts of all labels of the window.
vorn::Mstr labels(GtkWidget* window);
bool hasLabel(GtkWidget* window, const vorn::Str& text);
/// The first widget of that type, or null.
GtkWidget* first(GtkWidget* window, GType type);
/// The first widget for which `pick` holds, or null.
GtkWidget* find(GtkWidget* window, const std::function<bool(GtkWidget*)>& pick);

/// Throws if xdotool fails.
void xdotool(const std::vector<std::string>& arguments);

/// Writes a PNG of the window into `$OPDESK_SCREENSHOTS`, else into the working folder, and returns its path.
std::filesystem::path savePicture(GtkWidget* window, const std::string& name);

} // namespace opdesk::testing
