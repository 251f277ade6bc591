// The panel drawn with GTK: a window with one tab for each page, the machine state and the choices of language and
// keyboard below them.
#pragma once

#include "platform/opdesk/desk.hpp"

namespace opdesk::gtk {

/// GTK must be running: the process runs the gtk back-end.
std::unique_ptr<Screen> makeScreen(Desk& desk);

} // namespace opdesk::gtk
