/*
 * Shows monitors as undecorated GTK windows and the trace output in a window of its own.
 * GtkScreen::open makes a GtkSurface, whose owner writes into pixels() and then calls blit(); GTK
 * later asks for a draw, which paints the cairo surface and posts the drawn callback to the loop.
 * installTraceWindow hooks the single TraceWindow to the trace level and text. Draw callbacks and
 * trace lines both go through the loop, so they can arrive after their window has gone, and both
 * paths check for that.
 */
#include "imgserver/gtk_screen.hpp"

#include "imgserver/trace.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <gtk/gtk.h>

namespace imgserver {
namespace {

class GtkSurface final : public WindowSurface {
public:
    GtkSurface(const MonitorRecord& record, std::function<void()> drawn) : drawn_(std::move(drawn)) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, record.width, record.height);
        const uint32_t colour = uint32_t(record.background) & 0xFFFFFF;
        // cairo wants a flush before its pixels are written directly and mark_dirty afterwards.
        // Filling them before the window is shown gives the first draw its background.
        cairo_surface_flush(surface_);
        for (int32_t y = 0; y < record.height; ++y)
            std::fill_n(pixels() + std::size_t(y) * stride(), record.width, colour);
        cairo_surface_mark_dirty(surface_);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), fmt::format("Zur-Ovo Monitor[{}]", record.id).c_str());
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window_), record.width, record.height);
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
        gtk_widget_show(window_);
        gtk_window_move(GTK_WINDOW(window_), record.x, record.y);
        gtk_window_resize(GTK_WINDOW(window_), record.width, record.height + 1);
        gtk_window_set_keep_below(GTK_WINDOW(window_), TRUE);
    }

    // Clearing the flag keeps callbacks still waiting in the loop from calling drawn. The window
    // goes before the surface, because its draw handler paints from it.
    ~GtkSurface() override {
        *alive_ = false;
        gtk_widget_destroy(window_);
        cairo_surface_destroy(surface_);
    }

    uint32_t* pixels() override { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_)); }
    // cairo counts the stride in bytes, callers in 32-bit pixels.
    int32_t stride() const override { return cairo_image_surface_get_stride(surface_) / 4; }
    // Only queues a redraw; the pixels reach the window when GTK next calls onDraw.
    void blit() override {
        cairo_surface_mark_dirty(surface_);
        gtk_widget_queue_draw(window_);
    }

private:
    static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        auto* surface = static_cast<GtkSurface*>(self);
        cairo_set_source_surface(cr, surface->surface_, 0, 0);
        cairo_paint(cr);
        // a draw may start the monitor, which draws again: not inside GTK's own drawing
        vorn::loop().post([drawn = surface->drawn_, alive = surface->alive_] {
            if (*alive)
                drawn();
        });
        // FALSE lets GTK go on to the other draw handlers.
        return FALSE;
    }

    std::function<void()> drawn_;
    cairo_surface_t* surface_ = nullptr;
    GtkWidget* window_ = nullptr;

public:
    // Shared with the posted callbacks, so the flag can still be read after the surface itself is
    // destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Both pointers are set while the window exists and null otherwise. The destroy handler resets
// them, whether close() or the user ended the window, so open() can build it again.
struct TraceWindow {
    GtkWidget* window = nullptr;
    GtkTextBuffer* text = nullptr;

    void open() {
        if (window)
            return;
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Zur-Ovo Debug");
        gtk_container_set_border_width(GTK_CONTAINER(window), 5);
        gtk_widget_set_size_request(window, 150, 100);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget* view = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 5);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 5);
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            css, "textview, textview text { font: 8pt \"DejaVu Sans Mono\"; background-color: #E0E0E0; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The style context holds its own reference, so ours can go.
        g_object_unref(css);
        // The buffer belongs to the view and is not referenced here, so the pointer is good only
        // as long as the window.
        text = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             trace::diagn(1, "debug_destroy_event()\n");
                             static_cast<TraceWindow*>(self)->window = nullptr;
                             static_cast<TraceWindow*>(self)->text = nullptr;
                         }),
                         this);
        gtk_widget_show_all(window);
        gtk_window_iconify(GTK_WINDOW(window));
    }

    void close() {
        if (window)
            gtk_widget_destroy(window);
    }

    // A posted line may come after the window has closed and is then dropped.
    void insert(const std::string& line) {
        if (text)
            gtk_text_buffer_insert_at_cursor(text, line.data(), int(line.size()));
    }
};

TraceWindow traceWindow;

} // namespace

// Only screen 0 with a positive width and height gets a window; otherwise the caller receives
// null.
std::unique_ptr<WindowSurface> GtkScreen::open(const MonitorRecord& record, std::function<void()> drawn) {
    if (record.screen != 0 || record.width <= 0 || record.height <= 0)
        return nullptr;
    return std::make_unique<GtkSurface>(record, std::move(drawn));
}

void installTraceWindow() {
    trace::setWindowHook({.levelChanged =
                              [](int level) {
                                  if (level > 0)
                                      traceWindow.open();
                                  else
                                      traceWindow.close();
                              },
                          .text =
                              [](std::string_view text) {
                                  // at most 256 characters, inserted on the main thread
                                  vorn::loop().post(
                                      [line = std::string(text.substr(0, 256))] { traceWindow.insert(line); });
                              }});
    // The hook reports changes, so a level already above 0 needs the window opened here.
    if (trace::level() > 0)
        traceWindow.open();
}

} // namespace imgserver
