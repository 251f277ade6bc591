/*
 * Builds rows of buttons from a layout table and turns their clicks into edits of the entry that
 * has the window's focus. `show` looks the layout up and rebuilds the rows, `addKey` ties a string
 * to each button, and `press` checks that string against the special labels before it types it as
 * text. The target entry is looked up at the press and not stored, so the buttons must leave the
 * focus where it is.
 */
#include "platform/opdesk/gtk/keyboard.hpp"

namespace opdesk::gtk {

namespace {

// Labels of the keys that are no characters.
constexpr std::string_view backspace = "\u2190";
constexpr std::string_view enter = "\u21b5";
constexpr std::string_view shift = "\u21e7";
constexpr std::string_view space = "\u2423";

/// One UTF-8 character after another.
std::vector<vorn::Str> charactersOf(const vorn::Str& row) {
    std::vector<vorn::Str> characters;
    for (std::size_t at = 0; at < row.size();) {
        std::size_t length = 1;
        while (at + length < row.size() && (static_cast<unsigned char>(row[at + length]) & 0xC0) == 0x80)
            ++length;
        characters.push_back(row.substr(at, length));
        at += length;
    }
    return characters;
}

} // namespace

const std::vector<vorn::Str>& layoutOf(const vorn::Str& keyboard) {
    // Static tables keep the returned reference valid and give each layout one address, by which
    // `show` recognises it.
    static const std::vector<vorn::Str> english{"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm,.:"};
    static const std::vector<vorn::Str> german{"1234567890-", "qwertzuiop\u00fc", "asdfghjkl\u00f6\u00e4",
                                               "yxcvbnm,.:"};
    static const std::vector<vorn::Str> french{"1234567890-", "azertyuiop", "qsdfghjklm", "wxcvbn,.:"};
    if (keyboard == "DE")
        return german;
    if (keyboard == "FR")
        return french;
    return english;
}

Keyboard::Keyboard(GtkWidget* window) : window_(window), root_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2)) {
    gtk_widget_set_name(root_, "keyboard");
    // The window's `gtk_widget_show_all` passes over the keyboard, which stays hidden until it is
    // made visible explicitly.
    gtk_widget_set_no_show_all(root_, TRUE);
}

void Keyboard::show(const vorn::Str& keyboard) {
    const std::vector<vorn::Str>& layout = layoutOf(keyboard);
    if (&layout == layout_)
        return;
    layout_ = &layout;
    // The returned list is a copy, so destroying the rows does not disturb the walk.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(root_));
    for (GList* row = rows; row; row = row->next)
        gtk_widget_destroy(GTK_WIDGET(row->data));
    g_list_free(rows);
    for (std::size_t index = 0; index < layout.size(); ++index) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
        gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
        if (index == 2)
            addKey(row, vorn::Str(shift));
        for (const vorn::Str& key : charactersOf(layout[index]))
            addKey(row, key);
        if (index == 0)
            addKey(row, vorn::Str(backspace));
        if (index == 2)
            addKey(row, vorn::Str(enter));
        if (index == 3)
            addKey(row, vorn::Str(space));
        gtk_box_pack_start(GTK_BOX(root_), row, FALSE, FALSE, 0);
        gtk_widget_show_all(row);
    }
}

GtkWidget* Keyboard::addKey(GtkWidget* row, const vorn::Str& key) {
    GtkWidget* button = gtk_button_new_with_label(key.c_str());
    gtk_widget_set_can_focus(button, FALSE); // the fill-in keeps the focus
    g_object_set_data_full(G_OBJECT(button), "key", g_strdup(key.c_str()), g_free);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* pressed, Keyboard* keyboard) {
                         keyboard->press(static_cast<const char*>(g_object_get_data(G_OBJECT(pressed), "key")));
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(row), button, TRUE, TRUE, 0);
    return button;
}

void Keyboard::press(const vorn::Str& key) {
    if (key == shift) {
        // Handled before the focus is looked up, so shift works without an entry.
        shifted_ = !shifted_;
        return;
    }
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    if (!focus || !GTK_IS_ENTRY(focus) || !gtk_widget_is_sensitive(focus))
        return;
    GtkEditable* entry = GTK_EDITABLE(focus);
    if (key == enter)
        return gtk_widget_activate(focus), void();
    if (key == backspace) {
        if (!gtk_editable_get_selection_bounds(entry, nullptr, nullptr)) {
            const int at = gtk_editable_get_position(entry);
            // Positions count characters: at 3 this deletes 2 to 3, at 0 the range is empty and
            // nothing happens.
            gtk_editable_delete_text(entry, std::max(at - 1, 0), at);
        } else {
            gtk_editable_delete_selection(entry);
        }
        return;
    }
    gtk_editable_delete_selection(entry);
    gchar* upper = shifted_ ? g_utf8_strup(key.c_str(), -1) : nullptr;
    const vorn::Str text = key == space ? " " : upper ? upper : key;
    g_free(upper);
    shifted_ = false;
    int at = gtk_editable_get_position(entry);
    gtk_editable_insert_text(entry, text.c_str(), int(text.size()), &at);
    gtk_editable_set_position(entry, at);
}

} // namespace opdesk::gtk
