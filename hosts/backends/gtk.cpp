// The back-end for programs with GTK windows.
#include "hosts/backends/backend.hpp"

#include <cstdio>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace {

gboolean onReadable(int, GIOCondition, gpointer adapter) {
    if (!static_cast<vorn::LoopAdapter*>(adapter)->dispatch())
        gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

} // namespace

int apprcv_init() {
    gtk_disable_setlocale(); // numbers in files and messages keep their decimal point
    if (gtk_init_check(nullptr, nullptr))
        return 0;
    std::fputs("apprcv_init(): gtk_init_check failed", stdout);
    return -1;
}

int apprcv_mainloop() {
    vorn::LoopAdapter adapter;
    // At the priority of drawing, neither of the two can starve the other.
    const guint source =
        g_unix_fd_add_full(GDK_PRIORITY_REDRAW, adapter.descriptor(), G_IO_IN, onReadable, &adapter, nullptr);
    gtk_main();
    g_source_remove(source);
    adapter.rethrow();
    return 0;
}

void apprcv_term() {}
