// The sample press's panel file against the operator objects of the inspection, drawn under a private X server.
#include "platform/opdesk/testing/testdesk.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/app/app.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

using vorn::Str;

bool pumpUntil(const std::function<bool()>& done) {
    return test::runUntil([&] {
        while (g_main_context_iteration(nullptr, FALSE))
            ;
        return done();
    });
}

/// Saves the panel's window where OPDESK_SCREENSHOTS names a folder.
void keepScreenshot(const vorn::Lrect& window, const std::string& name) {
    const char* folder = std::getenv("OPDESK_SCREENSHOTS");
    if (!folder)
        return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), window.x0, window.y0, window.width(),
                                                 window.height());
    gdk_pixbuf_save(shot, (std::filesystem::path(folder) / (name + ".png")).c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
}

TEST(PressPanel, ShowsEveryElementThatItsFileNamesOnceTheObjectsServeThem) {
    test::Display display(1000, 700);
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_EQ(vorn::vornapp_setuif("gtk"), 0);

    test::ScriptedCore core({-100, -250, 100, 250});
    core.setStrategyStates({izelresult::StrategyState::Inspecting});
    core.setReferenceState(izelinspect::RefState::RefValid);
    test::PressHost host;
    host.add(opdesk::testing::module());
    const std::filesystem::path folder = test::sourceDir() / "examples/press/panel";
    host.configure(test::readFile(folder / "zel_objects.toml"));

    vorn::Mrcrd units(
        vorn::Rcrddscr("OpdeskFormat:string,OpdeskType:string,OpdeskText:string,BaseValue:double,UnitValue:double"));
    units.append().set("OpdeskFormat", "%.1f").set("OpdeskType", "METRE").set("OpdeskText", "m");
    units.append().set("OpdeskFormat", "%.1f").set("OpdeskType", "PERCENT").set("OpdeskText", "%");
    for (std::size_t row = 0; row < units.size(); ++row)
        units.set(row, "BaseValue", 1.0), units.set(row, "UnitValue", 1.0);
    auto& object = dynamic_cast<opdesk::testing::testdesk&>(host.create("testdesk", "desk",
                                                                        {{"MainPath", folder.string()},
                                                                         {"TextFile", "operator.toml"},
                                                                         {"OpdeskName", "Inspection"},
                                                                         {"UnitSpec", units}}));
    ASSERT_TRUE(pumpUntil([&] { return object.desk().status() != opdesk::Desk::Status::waiting; }));
    ASSERT_EQ(object.desk().status(), opdesk::Desk::Status::shown)
        << (object.desk().refusal().empty() ? "" : object.desk().refusal().front());

    for (int format = 1; format <= 20; ++format)
        core.sendResult(format);
    const opdesk::Element& key = *object.desk().element("auto.AutoActIf");
    ASSERT_TRUE(pumpUntil([&] { return key.usable(); }));

    GList* windows = gtk_window_list_toplevels();
    GtkWidget* window = nullptr;
    for (GList* at = windows; at && !window; at = at->next)
        if (gtk_widget_get_visible(GTK_WIDGET(at->data)))
            window = GTK_WIDGET(at->data);
    g_list_free(windows);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Inspection");
    (void)pumpUntil([start = std::chrono::steady_clock::now()] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
    });
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    const vorn::Lrect shown{x, y, x + gtk_widget_get_allocated_width(window),
                            y + gtk_widget_get_allocated_height(window)};
    keepScreenshot(shown, "operator-panel");
    GtkWidget* pages = nullptr;
    std::function<void(GtkWidget*)> findPages = [&](GtkWidget* at) {
        if (GTK_IS_NOTEBOOK(at))
            pages = at;
        else if (GTK_IS_CONTAINER(at))
            gtk_container_foreach(
                GTK_CONTAINER(at),
                [](GtkWidget* child, gpointer find) { (*static_cast<std::function<void(GtkWidget*)>*>(find))(child); },
                &findPages);
    };
    findPages(window);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(pages)), 3);
    for (int page = 1; page < 3; ++page) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(pages), page);
        const opdesk::Element& first = *object.desk().page(page).front();
        EXPECT_TRUE(pumpUntil([&] { return first.usable(); })) << first.spec().address;
        if (page == 2) {
            auto& references = object.desk().element<opdesk::ListElement>("ref.RefselBrwsIf");
            ASSERT_TRUE(pumpUntil([&] { return references.rows().items.size() == 2; }));
            references.select("Ref");
            const auto& image = object.desk().element<opdesk::DisplayElement>("ref.RefimgDspIf");
            EXPECT_TRUE(pumpUntil([&] { return !image.picture().empty(); }));
        }
        (void)pumpUntil([start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200);
        });
        keepScreenshot(shown, page == 1 ? "operator-panel-defects" : "operator-panel-references");
    }
}

} // namespace
