// The keyboard on the screen, for panels without a real one: keys in the layout of the chosen keyboard that type into
// the fill-in that has the focus.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <gtk/gtk.h>

namespace opdesk::gtk {

/// The rows of character keys of a layout ("EN", "DE", "FR"; any other is "EN").
const std::vector<vorn::Str>& layoutOf(const vorn::Str& keyboard);

class Keyboard {
public:
    /// Types into the focus of `window`.
    explicit Keyboard(GtkWidget* window);
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    /// It belongs to the window.
    GtkWidget* root() const { return root_; }
    /// Lays the keys out anew, unless the layout is the one shown.
    void show(const vorn::Str& keyboard);

private:
    void press(const vorn::Str& key);
    GtkWidget* addKey(GtkWidget* row, const vorn::Str& key);

    GtkWidget* window_;
    GtkWidget* root_;
    const std::vector<vorn::Str>* layout_ = nullptr;
    bool shifted_ = false;
};

} // namespace opdesk::gtk
