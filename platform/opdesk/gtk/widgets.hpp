// One GTK widget for each kind of element. Each shows what its element last heard and calls its operations; it holds
// nothing of its own but what a gesture needs while it lasts.
#pragma once

#include "platform/opdesk/elements.hpp"

#include <gtk/gtk.h>

namespace opdesk::gtk {

class Widget {
public:
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;

    /// What the page places; it belongs to the page.
    GtkWidget* root() const { return root_; }
    const Element& element() const { return element_; }

    /// Shows the element's state and values anew.
    void update();

protected:
    Widget(Element& element, GtkWidget* root);

    virtual void show() = 0;

    Element& element_;
    GtkWidget* root_;
};

std::unique_ptr<Widget> makeWidget(Element& element, const Look& look);

/// A copy of the picture for GTK.
GdkPixbuf* pixbufOf(const ScreenPicture& picture);

} // namespace opdesk::gtk
