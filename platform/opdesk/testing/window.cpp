/*
 * Lets a test wait on, search, operate and photograph a GTK window. Waiting runs GTK's events
 * inside the framework's test loop, and the searches all rest on one recursive walk over the
 * widgets. Input comes from the external xdotool program, after which the loops are run briefly so
 * that the window can react.
 */
#include "platform/opdesk/testing/window.hpp"

#include "platform/testing/process.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <algorithm>
#include <stdexcept>

namespace opdesk::testing {

// Each round first handles all waiting GTK events without blocking, so `done` sees the window
// after they have taken effect.
bool pumpUntil(const std::function<bool()>& done) {
    return test::runUntil([&] {
        while (g_main_context_iteration(nullptr, FALSE))
            ;
        return done();
    });
}

void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    (void)pumpUntil([&] { return std::chrono::steady_clock::now() > end; });
}

void walk(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (GTK_IS_CONTAINER(widget)) {
        // The list belongs to the caller and is freed below; the widgets in it still belong to the
        // container.
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            walk(GTK_WIDGET(child->data), visit);
        g_list_free(children);
    }
    // A notebook's children are its pages without the tab labels, so the labels need a walk of
    // their own.
    if (GTK_IS_NOTEBOOK(widget))
        for (int page = 0; page < gtk_notebook_get_n_pages(GTK_NOTEBOOK(widget)); ++page)
            walk(
                gtk_notebook_get_tab_label(GTK_NOTEBOOK(widget), gtk_notebook_get_nth_page(GTK_NOTEBOOK(widget), page)),
                visit);
}

GtkWidget* windowTitled(const char* title) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    // The loop goes on after a match, so the last of several windows with the same title is
    // returned. A window without a title gives null and is passed over before the comparison.
    for (GList* at = windows; at; at = at->next)
        if (gtk_widget_get_visible(GTK_WIDGET(at->data)) && gtk_window_get_title(GTK_WINDOW(at->data)) &&
            vorn::Str(gtk_window_get_title(GTK_WINDOW(at->data))) == title)
            found = GTK_WIDGET(at->data);
    g_list_free(windows);
    return found;
}

// Hidden labels and those inside buttons count too, since the walk does not look at visibility.
vorn::Mstr labels(GtkWidget* window) {
    vorn::Mstr texts;
    walk(window, [&](GtkWidget* widget) {
        if (GTK_IS_LABEL(widget))
            texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    });
    return texts;
}

bool hasLabel(GtkWidget* window, const vorn::Str& text) {
    const vorn::Mstr texts = labels(window);
    return std::ranges::find(texts, text) != texts.end();
}

GtkWidget* find(GtkWidget* window, const std::function<bool(GtkWidget*)>& pick) {
    GtkWidget* found = nullptr;
    walk(window, [&](GtkWidget* widget) {
        // The walk cannot be stopped early; `!found` keeps the first match and spares further
        // calls of `pick`.
        if (!found && pick(widget))
            found = widget;
    });
    return found;
}

GtkWidget* first(GtkWidget* window, GType type) {
    // Derived types match as well: a search for GTK_TYPE_BUTTON also finds a toggle button.
    return find(window, [type](GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, type); });
}

void xdotool(const std::vector<std::string>& arguments) {
    test::Process tool("xdotool", arguments);
    if (tool.wait() != 0)
        throw std::runtime_error("xdotool failed: " + tool.errors());
    pumpFor(std::chrono::milliseconds(50));
}

std::filesystem::path savePicture(GtkWidget* window, const std::string& name) {
    int x = 0, y = 0;
    // The picture is cut from the root window, so the position on the screen is needed, and
    // whatever covers the window shows in the picture.
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    const char* shots = std::getenv("OPDESK_SCREENSHOTS");
    const std::filesystem::path picture =
        std::filesystem::path(shots ? shots : std::filesystem::current_path().string()) / name;
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gtk_widget_get_allocated_width(window),
                                   gtk_widget_get_allocated_height(window));
    if (!shot)
        throw std::runtime_error("no picture of the window");
    const bool saved = gdk_pixbuf_save(shot, picture.c_str(), "png", nullptr, nullptr);
    // Released before the result is checked, so that the throw does not leak it.
    g_object_unref(shot);
    if (!saved)
        throw std::runtime_error("cannot write " + picture.string());
    return picture;
}

} // namespace opdesk::testing
