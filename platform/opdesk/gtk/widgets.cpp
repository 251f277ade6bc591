/*
 * Turns each panel element into a GTK widget and the operator's clicks, typing and drags into
 * calls on that element. makeWidget picks the class by the element's kind; the constructor builds
 * the GTK parts and connects their signals, but fills in no values, so update() has to run before
 * the widget shows anything. update() calls the class's show(), which reads the element afresh,
 * and then sets whether the widget can be used. Signal handlers get a plain pointer to the element
 * or widget object, which must therefore live as long as the GTK parts can still send signals.
 */
#include "platform/opdesk/gtk/widgets.hpp"

#include "platform/vorn/values/text.hpp"

#include <cmath>

namespace opdesk::gtk {

namespace {

constexpr int spacing = 4; // pixels between the parts of a widget

// The alignment of 0 puts the text at the left edge of its room; GTK would otherwise centre it.
GtkWidget* labelOf(const Str& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

/// A caption, the widget's own part and a unit's text, side by side.
struct Row {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
    GtkWidget* caption = labelOf("");
    GtkWidget* unit = labelOf("");

    // Only `middle` is packed to expand, so extra width goes to the value or entry while caption
    // and unit keep the width of their text.
    explicit Row(GtkWidget* middle) {
        gtk_box_pack_start(GTK_BOX(box), caption, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), middle, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), unit, FALSE, FALSE, 0);
    }

    // An empty caption or unit is hidden and not just left blank, because a visible empty label
    // would still cost the box its spacing.
    void show(const Str& captionText, const Str& unitText) {
        gtk_label_set_text(GTK_LABEL(caption), captionText.c_str());
        gtk_widget_set_visible(caption, !captionText.empty());
        gtk_label_set_text(GTK_LABEL(unit), unitText.c_str());
        gtk_widget_set_visible(unit, !unitText.empty());
    }
};

class ActivatorWidget : public Widget {
public:
    explicit ActivatorWidget(ActivatorElement& element)
        : Widget(element, gtk_button_new_with_label("")), key_(element) {
        // The handler gets the element itself and not this object. The plus sign turns the lambda
        // into a plain function pointer, which G_CALLBACK needs for its cast.
        g_signal_connect(root_, "clicked", G_CALLBACK(+[](GtkButton*, ActivatorElement* key) { key->press(); }), &key_);
    }

private:
    void show() override { gtk_button_set_label(GTK_BUTTON(root_), key_.caption().c_str()); }

    ActivatorElement& key_;
};

// A read-only value in a frame, with its caption and unit beside it. show() rewrites the three
// texts and the tooltip each time, as nothing here can be changed by the operator.
class StrDisplayWidget : public Widget {
public:
    explicit StrDisplayWidget(StrDisplayElement& element)
        : Widget(element, gtk_frame_new(nullptr)), text_(element), value_(labelOf("")), row_(value_) {
        gtk_container_add(GTK_CONTAINER(root_), row_.box);
        // Style sheets can address the label by this name, apart from the caption and the unit;
        // the frame around it is named after the element's address.
        gtk_widget_set_name(value_, "value");
    }

private:
    void show() override {
        row_.show(text_.caption(), text_.unitText());
        gtk_label_set_text(GTK_LABEL(value_), text_.shown().c_str());
        // A null text takes the tooltip away, so no old one stays when the info becomes empty.
        gtk_widget_set_tooltip_text(root_, text_.info().empty() ? nullptr : text_.info().c_str());
    }

    StrDisplayElement& text_;
    GtkWidget* value_;
    // Has to stay below `value_`: members are built in the order of their declaration, and the row
    // packs that label in its constructor.
    Row row_;
};

/// Enter sends what was typed; until then the operator's text stays, whatever the element announces. Leaving the
/// entry without Enter shows the element's value again.
class FillinWidget : public Widget {
public:
    explicit FillinWidget(FillinElement& element)
        : Widget(element, gtk_frame_new(nullptr)), fillin_(element), entry_(gtk_entry_new()), row_(entry_) {
        gtk_container_add(GTK_CONTAINER(root_), row_.box);
        gtk_entry_set_width_chars(GTK_ENTRY(entry_), 4);
        // "activate" is what an entry sends on Enter. "changed" comes for every change of the
        // text, typed or set by show(), which is why onEdit has to tell the two apart.
        g_signal_connect(entry_, "activate", G_CALLBACK(onEnter), this);
        g_signal_connect(entry_, "changed", G_CALLBACK(onEdit), this);
        g_signal_connect(entry_, "focus-out-event", G_CALLBACK(onLeave), this);
    }

private:
    void show() override {
        row_.show(fillin_.caption(), fillin_.unitText());
        gtk_widget_set_tooltip_text(root_, fillin_.info().empty() ? nullptr : fillin_.info().c_str());
        // Caption, unit and tooltip are already renewed at this point; just the entry's text is
        // held back while the operator is typing.
        if (editing_)
            return;
        const Str shown = fillin_.shown();
        if (shown != gtk_entry_get_text(GTK_ENTRY(entry_))) {
            // gtk_entry_set_text sends "changed" before it returns. Without this flag onEdit would
            // take the element's own value for typing, set `editing_`, and later values would no
            // longer reach the entry.
            setting_ = true;
            gtk_entry_set_text(GTK_ENTRY(entry_), shown.c_str());
            setting_ = false;
        }
    }

    static void onEnter(GtkEntry* entry, FillinWidget* widget) {
        // Cleared before the element is called, so that a show() which follows from type() may
        // already replace the typed text with the element's value.
        widget->editing_ = false;
        widget->fillin_.type(gtk_entry_get_text(entry));
    }

    static gboolean onLeave(GtkWidget* entry, GdkEvent*, FillinWidget* widget) {
        // The GTK parts belong to the page, not to this object. An entry that loses the focus
        // while it is being destroyed may outlast `widget`, so nothing of it is touched here.
        if (gtk_widget_in_destruction(entry))
            return FALSE;
        widget->editing_ = false;
        // With `editing_` cleared, show() finds that the typed text differs from the element's and
        // puts the element's back.
        widget->show();
        // FALSE lets GTK's own handling of the lost focus run as well, which the entry needs to
        // stop showing its cursor.
        return FALSE;
    }

    static void onEdit(GtkEditable*, FillinWidget* widget) {
        if (!widget->setting_)
            widget->editing_ = true;
    }

    FillinElement& fillin_;
    GtkWidget* entry_;
    Row row_;
    // True from the first typed change until Enter or until the focus leaves.
    bool editing_ = false;
    bool setting_ = false;
};

// Counterpart of the new[] in pixbufOf. GTK calls it when the last reference to the pixbuf goes.
void freePixels(guchar* pixels, gpointer) {
    delete[] pixels;
}

/// The scale that fits a picture of `size` into the widget, and where it then is, at the top left.
struct Fit {
    double scale = 1;

    Fit(GtkWidget* widget, double width, double height) {
        // The smaller ratio wins, so the whole picture fits and keeps its proportions. A 200 by
        // 100 picture in a 600 by 200 widget gives min(3, 2) = 2 and is drawn 400 by 200, leaving
        // the right third empty.
        if (width > 0 && height > 0)
            scale = std::min(gtk_widget_get_allocated_width(widget) / width,
                             gtk_widget_get_allocated_height(widget) / height);
        // A widget without any room would give a scale of 0, and the conversions from widget to
        // picture divide by it.
        if (!(scale > 0))
            scale = 1;
    }
};

// Must be drawn last, as it is a half-transparent layer over what is there. The drawing areas
// paint their own content, so they have to show by themselves that they cannot be used.
void greyOver(GtkWidget* widget, cairo_t* cairo) {
    cairo_set_source_rgba(cairo, 0.5, 0.5, 0.5, 0.6);
    cairo_rectangle(cairo, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cairo);
}

/// Draws a drawing area with `draw`, and follows the pointer's buttons on it: `press`, `motion` while the first
/// button is held, `release`.
template <class Self>
void followPointer(GtkWidget* area, Self* self, gboolean (*draw)(GtkWidget*, cairo_t*, Self*),
                   gboolean (*press)(GtkWidget*, GdkEventButton*, Self*),
                   gboolean (*motion)(GtkWidget*, GdkEventMotion*, Self*),
                   gboolean (*release)(GtkWidget*, GdkEventButton*, Self*)) {
    // A drawing area does not get button events unless it asks for them. Once a button is pressed,
    // GTK keeps sending motion and release to the same widget even when the pointer has left it,
    // so handlers must expect points outside the area.
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(draw), self);
    g_signal_connect(area, "button-press-event", G_CALLBACK(press), self);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(motion), self);
    g_signal_connect(area, "button-release-event", G_CALLBACK(release), self);
}

/// A click marks a point, a drag a rectangle, for the display's pointer.
class DisplayWidget : public Widget {
public:
    explicit DisplayWidget(DisplayElement& element) : Widget(element, gtk_drawing_area_new()), display_(element) {
        followPointer(root_, this, onDraw, onPress, onMotion, onRelease);
    }

private:
    void show() override {
        gtk_widget_set_tooltip_text(root_, display_.caption().empty() ? nullptr : display_.caption().c_str());
        gtk_widget_queue_draw(root_);
    }

    /// The pixel of the shown picture under a point of the widget, kept inside the picture.
    vorn::Lpnt pixelAt(double x, double y) const {
        const ScreenPicture& picture = display_.picture();
        const Fit fit(root_, picture.width, picture.height);
        // With scale 2 and a picture 200 wide, x = 401 gives floor(200.5) = 200, which is held to
        // 199. The inner max keeps the upper bound from falling below 0 for a picture without
        // size, since std::clamp needs its bounds in order.
        return {std::clamp(int(std::floor(x / fit.scale)), 0, std::max(picture.width - 1, 0)),
                std::clamp(int(std::floor(y / fit.scale)), 0, std::max(picture.height - 1, 0))};
    }

    bool inside(double x, double y) const {
        const ScreenPicture& picture = display_.picture();
        const Fit fit(root_, picture.width, picture.height);
        // Unlike pixelAt, which pulls a point to the nearest edge, this rejects it. A gesture must
        // start on the picture but may end beyond it.
        return x >= 0 && y >= 0 && x < picture.width * fit.scale && y < picture.height * fit.scale;
    }

    static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, DisplayWidget* self) {
        const ScreenPicture& picture = self->display_.picture();
        if (!picture.empty()) {
            const Fit fit(widget, picture.width, picture.height);
            // Only for this call: the pixels stay the element's, and cairo takes them as they are.
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.pixels.data())), CAIRO_FORMAT_RGB24,
                picture.width, picture.height, 4 * picture.width);
            // The scaling is undone again by cairo_restore, because the drag rectangle and the
            // grey layer below are given in widget pixels.
            cairo_save(cairo);
            cairo_scale(cairo, fit.scale, fit.scale);
            cairo_set_source_surface(cairo, surface, 0, 0);
            // The filter belongs to the source pattern, so it can be set only after the source.
            // Nearest shows each picture pixel as a plain block instead of blending it with its
            // neighbours.
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
            cairo_paint(cairo);
            cairo_restore(cairo);
            cairo_surface_destroy(surface);
            // While start and end are the same pixel the gesture still counts as a click, and no
            // rectangle is drawn.
            if (self->start_ && self->end_ != self->start_) {
                const vorn::Lpnt a = *self->start_;
                const vorn::Lpnt b = self->end_;
                cairo_set_source_rgb(cairo, 1, 0.8, 0);
                cairo_set_line_width(cairo, 1);
                // Both end pixels are included, whichever way the drag went. From (10, 5) to (14,
                // 5) at scale 2 this gives x = 20.5, y = 10.5, width (4 + 1) * 2 - 1 = 9 and
                // height 1. The half pixel puts the one-pixel line exactly on widget pixels,
                // inside the marked area.
                cairo_rectangle(cairo, std::min(a.x, b.x) * fit.scale + 0.5, std::min(a.y, b.y) * fit.scale + 0.5,
                                (std::abs(a.x - b.x) + 1) * fit.scale - 1, (std::abs(a.y - b.y) + 1) * fit.scale - 1);
                cairo_stroke(cairo);
            }
        }
        if (!self->display_.usable())
            greyOver(widget, cairo);
        return FALSE;
    }

    static gboolean onPress(GtkWidget*, GdkEventButton* event, DisplayWidget* self) {
        if (event->button != 1 || !self->display_.pointerUsable() || !self->inside(event->x, event->y))
            return FALSE;
        // A set `start_` is what tells onMotion and onRelease that a gesture is under way; a press
        // that is turned away above leaves them idle.
        self->start_ = self->end_ = self->pixelAt(event->x, event->y);
        return TRUE;
    }

    static gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, DisplayWidget* self) {
        if (!self->start_)
            return FALSE;
        self->end_ = self->pixelAt(event->x, event->y);
        gtk_widget_queue_draw(widget);
        return TRUE;
    }

    static gboolean onRelease(GtkWidget* widget, GdkEventButton* event, DisplayWidget* self) {
        if (event->button != 1 || !self->start_)
            return FALSE;
        // The gesture is ended before the element is called, so a redraw that follows from the
        // call no longer shows the rectangle.
        const vorn::Lpnt start = *std::exchange(self->start_, std::nullopt);
        const vorn::Lpnt end = self->pixelAt(event->x, event->y);
        // Compared in picture pixels, not widget pixels: in an enlarged picture a small movement
        // within one pixel is still a click, and so is a drag that comes back to its first pixel.
        end == start ? self->display_.mark(start) : self->display_.drag(start, end);
        gtk_widget_queue_draw(widget);
        return TRUE;
    }

    DisplayElement& display_;
    // Set from the press to the release of the first button; `end_` has a meaning only while this
    // is set.
    std::optional<vorn::Lpnt> start_;
    vorn::Lpnt end_;
};

/// A tree view of text and picture columns, with the item's name hidden in the first one.
class Table {
public:
    Table(const Look& look, const std::vector<Column>& columns) : look_(look), columns_(columns) {
        // Store column 0 holds the item's name, 1 the mark and index + 2 the field `index`. The
        // name gets no view column, so it is hidden but can be read back by itemAt.
        std::vector<GType> types{G_TYPE_STRING, G_TYPE_STRING};
        for (const Column& column : columns_)
            types.push_back(column.type == vorn::FieldType::Image ? GDK_TYPE_PIXBUF : G_TYPE_STRING);
        store_ = gtk_list_store_newv(gint(types.size()), types.data());
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
        // The view holds its own reference to the store, so `store_` stays valid as long as the
        // view does.
        g_object_unref(store_);
        addColumn(1, "", false);
        for (std::size_t index = 0; index < columns_.size(); ++index)
            addColumn(int(index) + 2, columns_[index].text, columns_[index].type == vorn::FieldType::Image);
        scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scroller), view);
    }

    void show(const Mstr& items, const std::function<Str(const Str&)>& mark,
              const std::function<const vorn::Mrcrd*(const Str&)>& values) {
        gtk_list_store_clear(store_);
        for (const Str& item : items) {
            GtkTreeIter row;
            gtk_list_store_append(store_, &row);
            // The store copies the strings, so the temporary mark may go at the end of the
            // statement. The -1 ends the list of column and value pairs.
            gtk_list_store_set(store_, &row, 0, item.c_str(), 1, mark(item).c_str(), -1);
            const vorn::Mrcrd* found = values(item);
            // An item without values still gets its row with name and mark; its other cells stay
            // empty.
            for (std::size_t index = 0; found && index < columns_.size(); ++index)
                setCell(row, int(index) + 2, columns_[index], *found);
        }
        for (std::size_t index = 0; index < columns_.size(); ++index)
            if (GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), gint(index) + 1))
                gtk_tree_view_column_set_title(column, look_.vocabulary.text(columns_[index].text).c_str());
    }

    /// The item in the row at a point of the view.
    std::optional<Str> itemAt(double x, double y) const {
        GtkTreePath* path = nullptr;
        // The path is handed over only when a row was hit, and from then on has to be freed here.
        if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), int(x), int(y), &path, nullptr, nullptr, nullptr))
            return std::nullopt;
        GtkTreeIter row;
        std::optional<Str> item;
        if (gtk_tree_model_get_iter(GTK_TREE_MODEL(store_), &row, path)) {
            gchar* name = nullptr;
            // For a text column GTK returns a copy, which the caller must release with g_free.
            gtk_tree_model_get(GTK_TREE_MODEL(store_), &row, 0, &name, -1);
            item = name ? Str(name) : Str();
            g_free(name);
        }
        gtk_tree_path_free(path);
        return item;
    }

    GtkWidget* view;
    GtkWidget* scroller;

private:
    void addColumn(int index, const Str& title, bool picture) {
        GtkCellRenderer* renderer = picture ? gtk_cell_renderer_pixbuf_new() : gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
            look_.vocabulary.text(title).c_str(), renderer, picture ? "pixbuf" : "text", index, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    }

    void setCell(GtkTreeIter& row, int index, const Column& column, const vorn::Mrcrd& values) {
        const std::optional<vorn::Value> value = values.value(0, column.name);
        if (!value)
            return;
        if (const auto* picture = std::get_if<vorn::image>(&*value)) {
            ScreenPicture shown;
            toScreen(*picture, look_.gamma, look_.turned, shown);
            if (shown.empty())
                return;
            GdkPixbuf* pixbuf = pixbufOf(shown);
            gtk_list_store_set(store_, &row, index, pixbuf, -1);
            // The store took its own reference to the pixbuf, so the one from pixbufOf is given
            // back.
            g_object_unref(pixbuf);
            return;
        }
        const Str text = std::holds_alternative<Str>(*value) ? std::get<Str>(*value) : vorn::toText(*value);
        gtk_list_store_set(store_, &row, index, text.c_str(), -1);
    }

    // Both are kept as references, so the look and the element's column list must outlive the
    // table.
    const Look& look_;
    const std::vector<Column>& columns_;
    GtkListStore* store_;
};

/// A click on a row selects or deselects its item; the keys below select all and clear.
class ListWidget : public Widget {
public:
    ListWidget(ListElement& element, const Look& look)
        : Widget(element, gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing)),
          list_(element),
          look_(look),
          table_(look, element.spec().columns),
          all_(gtk_button_new_with_label("")),
          clear_(gtk_button_new_with_label("")) {
        gtk_box_pack_start(GTK_BOX(root_), table_.scroller, TRUE, TRUE, 0);
        GtkWidget* keys = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
        gtk_box_pack_start(GTK_BOX(keys), all_, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(keys), clear_, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(root_), keys, FALSE, FALSE, 0);
        g_signal_connect(table_.view, "button-press-event", G_CALLBACK(onClick), this);
        g_signal_connect(all_, "clicked", G_CALLBACK(+[](GtkButton*, ListElement* list) { list->selectAll(); }),
                         &list_);
        g_signal_connect(clear_, "clicked", G_CALLBACK(+[](GtkButton*, ListElement* list) { list->clear(); }), &list_);
    }

private:
    void show() override {
        const ItemRows& rows = list_.rows();
        const Str cursor = list_.cursor();
        table_.show(
            rows.items,
            [&](const Str& item) {
                // An item missing from the states counts as not selected, just like state 0. The
                // check mark shows a selected item and the triangle the cursor, so an item that is
                // both gets the two side by side.
                const auto state = rows.states.find(item);
                const bool selected = state != rows.states.end() && state->second != 0;
                return Str(selected ? "\u2714" : "") + (item == cursor ? " \u25b6" : "");
            },
            [&](const Str& item) {
                const auto found = rows.values.find(item);
                // The pointer leads into the element's own rows and is used only during this call
                // of Table::show.
                return found == rows.values.end() ? nullptr : &found->second;
            });
        gtk_button_set_label(GTK_BUTTON(all_), look_.vocabulary.text("list.all", "Select all").c_str());
        gtk_button_set_label(GTK_BUTTON(clear_), look_.vocabulary.text("list.clear", "Clear").c_str());
    }

    static gboolean onClick(GtkWidget*, GdkEventButton* event, ListWidget* self) {
        // On a double click GTK sends an extra event of another type after the second ordinary
        // press. Taking it too would call select() a third time.
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS)
            return FALSE;
        if (const std::optional<Str> item = self->table_.itemAt(event->x, event->y))
            self->list_.select(*item);
        // TRUE keeps the tree view's own row selection from acting on the click; what is selected
        // is the element's affair and shown by the mark.
        return TRUE;
    }

    ListElement& list_;
    const Look& look_;
    Table table_;
    GtkWidget* all_;
    GtkWidget* clear_;
};

/// The sheet scaled into the widget; a click selects an item, a drag moves it.
class SheetWidget : public Widget {
public:
    explicit SheetWidget(SheetElement& element) : Widget(element, gtk_drawing_area_new()), sheet_(element) {
        followPointer(root_, this, onDraw, onPress, onMotion, onRelease);
    }

private:
    void show() override { gtk_widget_queue_draw(root_); }

    double scale() const {
        const vorn::Dpnt dim = sheet_.dim();
        return Fit(root_, dim.x, dim.y).scale;
    }

    /// The point of the sheet under a point of the widget.
    vorn::Dpnt sheetAt(double x, double y) const {
        const vorn::Dpnt corner = sheet_.corner();
        // The reverse of the placing in onDraw. With corner (10, 20) and scale 2, the widget point
        // (30, 8) is (10 + 15, 20 + 4) = (25, 24) on the sheet.
        return {corner.x + x / scale(), corner.y + y / scale()};
    }

    vorn::Drect drawn(const Str& item) const {
        vorn::Drect rect = sheet_.rectOf(item).value_or(vorn::Drect{});
        // During a drag the item is drawn shifted while the element still holds the old place; it
        // hears of the new one on release.
        if (dragged_ && dragged_->item == item)
            rect = {rect.x0 + dragged_->moved.x, rect.y0 + dragged_->moved.y, rect.x1 + dragged_->moved.x,
                    rect.y1 + dragged_->moved.y};
        return rect;
    }

    static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, SheetWidget* self) {
        const double scale = self->scale();
        const vorn::Dpnt dim = self->sheet_.dim();
        cairo_rectangle(cairo, 0.5, 0.5, dim.x * scale - 1, dim.y * scale - 1);
        cairo_set_source_rgb(cairo, 1, 1, 1);
        // Keeps the path, so that the line after it is drawn around the same rectangle.
        cairo_fill_preserve(cairo);
        cairo_set_source_rgb(cairo, 0.6, 0.6, 0.6);
        cairo_set_line_width(cairo, 1);
        cairo_stroke(cairo);
        const ItemRows& rows = self->sheet_.rows();
        // Items are drawn in list order, so a later one lies over an earlier one where they
        // overlap. Those without a rectangle are left out.
        for (const Str& item : rows.items) {
            if (!self->sheet_.rectOf(item))
                continue;
            const vorn::Drect rect = self->drawn(item);
            const vorn::Dpnt corner = self->sheet_.corner();
            const auto state = rows.states.find(item);
            const bool selected = state != rows.states.end() && state->second != 0;
            cairo_rectangle(cairo, (rect.x0 - corner.x) * scale, (rect.y0 - corner.y) * scale, rect.width() * scale,
                            rect.height() * scale);
            cairo_set_source_rgba(cairo, selected ? 0.9 : 0.2, 0.3, selected ? 0.1 : 0.8, 0.35);
            cairo_fill_preserve(cairo);
            cairo_set_source_rgb(cairo, selected ? 0.8 : 0.1, 0.1, selected ? 0.1 : 0.6);
            cairo_set_line_width(cairo, selected ? 2 : 1);
            cairo_stroke(cairo);
        }
        if (!self->sheet_.usable())
            greyOver(widget, cairo);
        return FALSE;
    }

    static gboolean onPress(GtkWidget*, GdkEventButton* event, SheetWidget* self) {
        if (event->button != 1 || !self->sheet_.usable())
            return FALSE;
        const vorn::Dpnt at = self->sheetAt(event->x, event->y);
        // A press beside the items leaves `dragged_` empty, so the motion and release that follow
        // do nothing. `moved` starts at zero, which is what onRelease takes for a click.
        if (const std::optional<Str> item = self->sheet_.itemAt(at))
            self->dragged_ = Drag{*item, at, {}};
        return TRUE;
    }

    static gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, SheetWidget* self) {
        if (!self->dragged_)
            return FALSE;
        const vorn::Dpnt at = self->sheetAt(event->x, event->y);
        // Measured from the press and not from the last event, so no rounding adds up. From (25,
        // 24) to (28, 22) gives (3, -2), in units of the sheet.
        self->dragged_->moved = {at.x - self->dragged_->from.x, at.y - self->dragged_->from.y};
        gtk_widget_queue_draw(widget);
        return TRUE;
    }

    static gboolean onRelease(GtkWidget* widget, GdkEventButton* event, SheetWidget* self) {
        if (event->button != 1 || !self->dragged_)
            return FALSE;
        // Takes the point of release into `moved`, as the pointer may have gone on since the last
        // motion event. The cast relies on both GDK event structs starting with the same fields up
        // to x and y, and onMotion reads no others.
        onMotion(widget, reinterpret_cast<GdkEventMotion*>(event), self);
        // Cleared first, so that later drawing uses the element's rectangle without the shift.
        const Drag drag = *std::exchange(self->dragged_, std::nullopt);
        if (drag.moved == vorn::Dpnt{})
            self->sheet_.select(drag.item);
        else
            self->sheet_.drag(drag.item, drawnAfter(*self->sheet_.rectOf(drag.item), drag.moved));
        gtk_widget_queue_draw(widget);
        return TRUE;
    }

    // Moves both corners by the same amount, so the item keeps its size.
    static vorn::Drect drawnAfter(const vorn::Drect& rect, vorn::Dpnt moved) {
        return {rect.x0 + moved.x, rect.y0 + moved.y, rect.x1 + moved.x, rect.y1 + moved.y};
    }

    struct Drag {
        Str item;
        vorn::Dpnt from;
        vorn::Dpnt moved;
    };

    SheetElement& sheet_;
    std::optional<Drag> dragged_;
};

/// A page of values and the keys that turn the pages.
class SeqWidget : public Widget {
public:
    SeqWidget(SeqElement& element, const Look& look)
        : Widget(element, gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing)),
          seq_(element),
          look_(look),
          list_(gtk_tree_view_new()),
          where_(labelOf("")) {
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scroller), list_);
        gtk_box_pack_start(GTK_BOX(root_), scroller, TRUE, TRUE, 0);
        GtkWidget* keys = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
        // The number is how many pages to turn; 0 would turn nothing and therefore stands for the
        // jump to the newest page.
        for (const auto& [label, pages] : {std::pair{"\u25c0", -1}, std::pair{"\u25b6", 1}, std::pair{"\u25b6|", 0}}) {
            GtkWidget* key = gtk_button_new_with_label(label);
            // Lets one handler serve the three keys. A 0 is stored as a null pointer and reads
            // back as 0 too.
            g_object_set_data(G_OBJECT(key), "pages", GINT_TO_POINTER(pages));
            g_signal_connect(key, "clicked", G_CALLBACK(onTurn), &seq_);
            gtk_box_pack_start(GTK_BOX(keys), key, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(keys), where_, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(root_), keys, FALSE, FALSE, 0);
    }

private:
    void show() override {
        const vorn::Mrcrd& values = seq_.values();
        const vorn::Rcrddscr& columns = values.descriptor();
        // The view's columns are rebuilt only when the record's fields change; turning a page
        // usually just needs new rows.
        if (columns != shownColumns_) {
            shownColumns_ = columns;
            // Removing the first column moves the next one to position 0, so the loop ends when
            // none is left.
            while (GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list_), 0))
                gtk_tree_view_remove_column(GTK_TREE_VIEW(list_), column);
            // One column more than the fields: column 0 is the running number, so field n is found
            // at n + 1 both here and in the store.
            for (std::size_t index = 0; index <= columns.size(); ++index) {
                const Str title = index == 0 ? "#" : headingOf(columns[index - 1].name);
                gtk_tree_view_append_column(GTK_TREE_VIEW(list_), gtk_tree_view_column_new_with_attributes(
                                                                      title.c_str(), gtk_cell_renderer_text_new(),
                                                                      "text", gint(index), nullptr));
            }
        }
        std::vector<GType> types(columns.size() + 1, G_TYPE_STRING);
        GtkListStore* store = gtk_list_store_newv(gint(types.size()), types.data());
        for (std::size_t row = 0; row < values.size(); ++row) {
            GtkTreeIter at;
            gtk_list_store_append(store, &at);
            // Rows are numbered on from the start of the page: with a page that begins at 41, the
            // third row shows 43.
            gtk_list_store_set(store, &at, 0, std::to_string(seq_.page().first + row).c_str(), -1);
            for (std::size_t column = 0; column < columns.size(); ++column)
                if (const std::optional<vorn::Value> value = values.value(row, column))
                    gtk_list_store_set(store, &at, gint(column) + 1, vorn::toText(*value).c_str(), -1);
        }
        gtk_tree_view_set_model(GTK_TREE_VIEW(list_), GTK_TREE_MODEL(store));
        // From here the view alone keeps the store alive, and the next set_model lets the old one
        // go.
        g_object_unref(store);
        const vorn::Lpair range = seq_.range();
        // The page shown comes first, then the whole range there is: "41–60 / 1–500" for the page
        // 41 to 60 of 1 to 500.
        gtk_label_set_text(GTK_LABEL(where_), fmt::format("{}\u2013{} / {}\u2013{}", seq_.page().first,
                                                          seq_.page().second, range.first, range.second)
                                                  .c_str());
    }

    /// The text of the column's key in the file, else its name.
    Str headingOf(const Str& column) const {
        for (const Column& given : seq_.spec().columns)
            if (given.name == column && !given.text.empty())
                return look_.vocabulary.text(given.text);
        return column;
    }

    static void onTurn(GtkButton* key, SeqElement* seq) {
        const int pages = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(key), "pages"));
        pages == 0 ? seq->newest() : seq->turn(pages);
    }

    SeqElement& seq_;
    const Look& look_;
    GtkWidget* list_;
    GtkWidget* where_;
    vorn::Rcrddscr shownColumns_;
};

} // namespace

Widget::Widget(Element& element, GtkWidget* root) : element_(element), root_(root) {
    // The address becomes the widget's name, by which a style sheet can pick out this one element.
    gtk_widget_set_name(root_, element.spec().address.c_str());
}

void Widget::update() {
    show();
    // Besides changing the look, this keeps the operator's input from a widget whose element
    // cannot be used at the moment.
    gtk_widget_set_sensitive(root_, element_.usable());
    gtk_widget_queue_draw(root_);
}

// Packs three bytes for each pixel without gaps between rows: in a picture 10 wide, pixel (2, 1)
// starts at byte 3 * (1 * 10 + 2) = 36. The caller owns the returned reference, and should not
// pass an empty picture, which GTK refuses.
GdkPixbuf* pixbufOf(const ScreenPicture& picture) {
    auto* pixels = new guchar[3 * picture.pixels.size()];
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            std::ranges::copy(picture.rgb(x, y), pixels + 3 * (std::size_t(y) * std::size_t(picture.width) + x));
    return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, FALSE, 8, picture.width, picture.height,
                                    3 * picture.width, freePixels, nullptr);
}

// The kind and the element's class must agree, as a dynamic_cast to a reference throws
// std::bad_cast otherwise. The list and sequence widgets keep a reference to `look`, so it has to
// outlive them.
std::unique_ptr<Widget> makeWidget(Element& element, const Look& look) {
    switch (element.spec().kind) {
    case Kind::activator: return std::make_unique<ActivatorWidget>(dynamic_cast<ActivatorElement&>(element));
    case Kind::strdisplay: return std::make_unique<StrDisplayWidget>(dynamic_cast<StrDisplayElement&>(element));
    case Kind::fillin: return std::make_unique<FillinWidget>(dynamic_cast<FillinElement&>(element));
    case Kind::display: return std::make_unique<DisplayWidget>(dynamic_cast<DisplayElement&>(element));
    case Kind::listbrowser: return std::make_unique<ListWidget>(dynamic_cast<ListElement&>(element), look);
    case Kind::sheet: return std::make_unique<SheetWidget>(dynamic_cast<SheetElement&>(element));
    case Kind::seqviewer: return std::make_unique<SeqWidget>(dynamic_cast<SeqElement&>(element), look);
    }
    // Reached only for a kind that has no case above; the caller then gets no widget.
    return nullptr;
}

} // namespace opdesk::gtk
