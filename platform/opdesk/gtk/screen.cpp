/*
 * Shows a desk as a GTK window: a notebook with the desk's pages, the keyboard on the screen, and
 * a status line with the machine's text and the choices. The constructor builds the frame, `show`
 * adds the pages and a widget for each element, and `refresh` writes the texts, refills the
 * choices and updates the widgets. Changes come in through an element's `onChange`, which updates
 * its widget; the operator's choice of page, language or keyboard goes out to the desk. The desk
 * is held by reference and must outlive the screen.
 */
#include "platform/opdesk/gtk/screen.hpp"

#include "platform/opdesk/gtk/keyboard.hpp"
#include "platform/opdesk/gtk/widgets.hpp"

namespace opdesk::gtk {

namespace {

constexpr int margin = 4; // pixels around the status line

class GtkScreen : public Screen {
public:
    explicit GtkScreen(Desk& desk) : desk_(desk) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), desk.settings().name.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), desk.file().width, desk.file().height);
        gtk_window_move(GTK_WINDOW(window_), desk.settings().origin.x, desk.settings().origin.y);
        // The panel stays while its object runs: the window's close button does nothing.
        g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);

        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window_), column);
        notebook_ = gtk_notebook_new();
        gtk_box_pack_start(GTK_BOX(column), notebook_, TRUE, TRUE, 0);

        GtkWidget* status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, margin);
        gtk_container_set_border_width(GTK_CONTAINER(status), margin);
        gtk_box_pack_end(GTK_BOX(column), status, FALSE, FALSE, 0);
        // Packing from the end puts the first one outermost: the status line lies at the bottom,
        // the keyboard above it.
        keyboard_.emplace(window_);
        gtk_box_pack_end(GTK_BOX(column), keyboard_->root(), FALSE, FALSE, 0);
        machine_ = gtk_label_new("");
        gtk_widget_set_name(machine_, "machine");
        gtk_box_pack_start(GTK_BOX(status), machine_, FALSE, FALSE, 0);
        keyboards_ = gtk_combo_box_text_new();
        gtk_widget_set_name(keyboards_, "keyboards");
        languages_ = gtk_combo_box_text_new();
        gtk_widget_set_name(languages_, "languages");
        keys_ = gtk_toggle_button_new_with_label("");
        gtk_widget_set_name(keys_, "keys");
        // Pressing the toggle leaves the focus in the entry that the keyboard is to type into.
        gtk_widget_set_can_focus(keys_, FALSE);
        gtk_box_pack_end(GTK_BOX(status), keys_, FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(status), keyboards_, FALSE, FALSE, 0);
        g_signal_connect(keys_, "toggled", G_CALLBACK(+[](GtkToggleButton* keys, GtkScreen* screen) {
                             gtk_widget_set_visible(screen->keyboard_->root(), gtk_toggle_button_get_active(keys));
                         }),
                         this);
        gtk_box_pack_end(GTK_BOX(status), languages_, FALSE, FALSE, 0);
        g_signal_connect(languages_, "changed", G_CALLBACK(onLanguage), this);
        g_signal_connect(keyboards_, "changed", G_CALLBACK(onKeyboard), this);
    }

    ~GtkScreen() override {
        // The callbacks set in `show` refer to widgets that are about to go, while the elements
        // belong to the desk and may still change.
        for (const auto& widget : widgets_)
            const_cast<Element&>(widget->element()).onChange = nullptr;
        // Destroying the window leaves its widgets and pages, and must not turn the desk's pages.
        g_signal_handlers_disconnect_by_data(notebook_, &desk_);
        // Handlers are matched by the data they were connected with, so these pointers must be the
        // same as in the connecting calls.
        g_signal_handlers_disconnect_by_data(languages_, this);
        g_signal_handlers_disconnect_by_data(keyboards_, this);
        g_signal_handlers_disconnect_by_data(keys_, this);
        // This also destroys the keyboard's buttons, whose handlers point to `keyboard_`; that
        // member goes only after this body.
        gtk_widget_destroy(window_);
        widgets_.clear();
    }

    // To be called once, since it appends pages without removing earlier ones.
    void show() override {
        for (std::size_t index = 0; index < desk_.pageCount(); ++index) {
            GtkWidget* page = gtk_fixed_new();
            GtkWidget* tab = gtk_label_new("");
            gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), page, tab);
            tabs_.push_back(tab);
            for (const auto& element : desk_.page(index)) {
                auto& widget = *widgets_.emplace_back(makeWidget(*element, desk_.look()));
                const Place& place = element->spec().place;
                gtk_widget_set_size_request(widget.root(), place.width, place.height);
                gtk_fixed_put(GTK_FIXED(page), widget.root(), place.x, place.y);
                // The captured reference stays valid while `widgets_` grows, because the vector
                // holds pointers and the widgets themselves do not move.
                element->onChange = [&widget] { widget.update(); };
            }
        }
        gtk_widget_show_all(window_);
        // Must follow `gtk_widget_show_all`, which would bring back the choices that `refresh`
        // hides.
        refresh();
        // The first page is reported by hand, as the handler is connected only below; so filling
        // the notebook turns no page of the desk.
        desk_.showPage(0);
        g_signal_connect(notebook_, "switch-page",
                         G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint page, Desk* desk) { desk->showPage(page); }),
                         &desk_);
    }

    void refresh() override {
        // A tab has the index of its page in the panel file. Before `show` there are no tabs and
        // nothing is written.
        for (std::size_t index = 0; index < tabs_.size(); ++index)
            gtk_label_set_text(GTK_LABEL(tabs_[index]), desk_.text(desk_.file().pages[index].text).c_str());
        gtk_label_set_text(GTK_LABEL(machine_), desk_.machineText().c_str());
        fill(languages_, desk_.look().vocabulary.languages);
        const Choice& keyboards = desk_.look().vocabulary.keyboards;
        fill(keyboards_, keyboards);
        // One offered keyboard is enough for this toggle, whereas the box to choose among
        // keyboards needs two.
        gtk_widget_set_visible(keys_, !keyboards.offered().empty());
        gtk_button_set_label(GTK_BUTTON(keys_), desk_.look().vocabulary.text("keyboard", "Keyboard").c_str());
        keyboard_->show(keyboards.chosen());
        for (const auto& widget : widgets_)
            widget->update();
    }

    // The rectangle is in screen coordinates, with right and bottom outside. There is none for an
    // element without a widget here, or while its widget is not realized.
    std::optional<vorn::Lrect> placeOf(const Element& element) const override {
        for (const auto& widget : widgets_) {
            if (&widget->element() != &element || !gtk_widget_get_realized(widget->root()))
                continue;
            int x = 0;
            int y = 0;
            gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
            int inWindowX = 0;
            int inWindowY = 0;
            gtk_widget_translate_coordinates(widget->root(), window_, 0, 0, &inWindowX, &inWindowY);
            GtkAllocation size;
            gtk_widget_get_allocation(widget->root(), &size);
            // With the window's content at 100,50 and a widget of 80 by 40 at 20,30 in it, the
            // result is 120,80,200,120.
            return vorn::Lrect{x + inWindowX, y + inWindowY, x + inWindowX + size.width, y + inWindowY + size.height};
        }
        return std::nullopt;
    }

private:
    void fill(GtkWidget* box, const Choice& choice) {
        // Emptying the box and setting its active entry emit "changed" at once. The flag keeps the
        // handlers from passing that on to the desk as the operator's choice.
        filling_ = true;
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(box));
        for (const Str& name : choice.offered())
            gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(box), name.c_str(), name.c_str());
        // The names serve as ids too. If the chosen name is not offered, no entry becomes active.
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), choice.chosen().c_str());
        gtk_widget_set_visible(box, choice.offered().size() > 1);
        filling_ = false;
    }

    static void onLanguage(GtkComboBox* box, GtkScreen* screen) {
        // The id is null while no entry is active, so an emptied box chooses nothing.
        if (const gchar* id = gtk_combo_box_get_active_id(box); id && !screen->filling_)
            screen->desk_.chooseLanguage(id);
    }

    static void onKeyboard(GtkComboBox* box, GtkScreen* screen) {
        if (const gchar* id = gtk_combo_box_get_active_id(box); id && !screen->filling_)
            screen->desk_.chooseKeyboard(id);
    }

    Desk& desk_;
    GtkWidget* window_;
    GtkWidget* notebook_;
    GtkWidget* machine_;
    GtkWidget* languages_;
    GtkWidget* keyboards_;
    GtkWidget* keys_;
    // Empty until the constructor's body has made the window that it needs; set from then on, so
    // it is used without a check.
    std::optional<Keyboard> keyboard_;
    std::vector<GtkWidget*> tabs_;
    std::vector<std::unique_ptr<Widget>> widgets_;
    bool filling_ = false;
};

} // namespace

std::unique_ptr<Screen> makeScreen(Desk& desk) {
    return std::make_unique<GtkScreen>(desk);
}

} // namespace opdesk::gtk
