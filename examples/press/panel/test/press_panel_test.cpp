// The sample press's panel file against the operator objects of the inspection, drawn under a private X server.
#include "platform/opdesk/testing/testdesk.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>

namespace {

using vorn::Str;

// GTK works only while its main loop turns, so each try first handles what is pending and then
// asks `done`. The result is false if the condition never came true in the time that runUntil
// allows.
bool pumpUntil(const std::function<bool()>& done) {
    return test::runUntil([&] {
        // FALSE keeps the iteration from blocking: it returns at once when nothing is pending,
        // which ends the loop.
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
    // Copies from the root window, so the rectangle is in screen coordinates and anything lying
    // over the panel is in the picture too.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), window.x0, window.y0, window.width(),
                                                 window.height());
    gdk_pixbuf_save(shot, (std::filesystem::path(folder) / (name + ".png")).c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
}

/// The panel of operator.toml on its own X server, beside the operator objects of zel_objects.toml and a scripted
/// inspection core.
class PressPanel : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test's body from running, so the tests can rely on
    // `object` being set and its desk shown.
    void SetUp() override {
        ::setenv("DISPLAY", display.name().c_str(), 1);
        // DISPLAY has to be set before this call, since GTK picks its X server from it when it
        // starts.
        ASSERT_EQ(vorn::vornapp_setuif("gtk"), 0);
        // The core gets its states before the objects are configured, so they find it inspecting
        // with a valid reference from the start.
        core.setStrategyStates({izelresult::StrategyState::Inspecting});
        core.setReferenceState(izelinspect::RefState::RefValid);
        host.add(opdesk::testing::module());
        const std::filesystem::path folder = test::sourceDir() / "examples/press/panel";
        host.configure(test::readFile(folder / "zel_objects.toml"));

        // The units that the desk is given as UnitSpec: one row for each, with both numeric
        // columns at 1.0.
        vorn::Mrcrd units(vorn::Rcrddscr(
            "OpdeskFormat:string,OpdeskType:string,OpdeskText:string,BaseValue:double,UnitValue:double"));
        units.append().set("OpdeskFormat", "%.1f").set("OpdeskType", "METRE").set("OpdeskText", "m");
        units.append().set("OpdeskFormat", "%.1f").set("OpdeskType", "PERCENT").set("OpdeskText", "%");
        for (std::size_t row = 0; row < units.size(); ++row)
            units.set(row, "BaseValue", 1.0), units.set(row, "UnitValue", 1.0);
        // The cast to a reference throws if the host made another type, so `object` is not left
        // null by a wrong class. The pointer only borrows what the host created.
        object = &dynamic_cast<opdesk::testing::testdesk&>(host.create("testdesk", "desk",
                                                                       {{"MainPath", folder.string()},
                                                                        {"TextFile", "operator.toml"},
                                                                        {"OpdeskName", "Inspection"},
                                                                        {"UnitSpec", units}}));
        // Waits for any status other than `waiting`, not for `shown`, so a refused panel ends the
        // wait at once and the next check prints the first reason.
        ASSERT_TRUE(pumpUntil([&] { return object->desk().status() != opdesk::Desk::Status::waiting; }));
        ASSERT_EQ(object->desk().status(), opdesk::Desk::Status::shown)
            << (object->desk().refusal().empty() ? "" : object->desk().refusal().front());
    }

    /// The panel's window on the screen.
    vorn::Lrect window() const {
        // The list belongs to the caller and is freed below; the widgets in it do not. GTK may
        // keep hidden toplevels as well, so the first visible one is taken.
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* at = windows; at && !found; at = at->next)
            if (gtk_widget_get_visible(GTK_WIDGET(at->data)))
                found = GTK_WIDGET(at->data);
        g_list_free(windows);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a rectangle.
        EXPECT_NE(found, nullptr);
        if (!found)
            return {};
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(found)), "Inspection");
        int x = 0;
        int y = 0;
        // Gives the origin in root window coordinates, which keepScreenshot needs; the allocated
        // size added to it makes the far corner.
        gdk_window_get_origin(gtk_widget_get_window(found), &x, &y);
        return {x, y, x + gtk_widget_get_allocated_width(found), y + gtk_widget_get_allocated_height(found)};
    }

    /// Turns to a page as the operator's click on its tab does.
    void turnTo(int page) {
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* pages = nullptr;
        // A std::function because it calls itself. GTK's callback is a plain C function pointer
        // and can capture nothing, so the function's address travels through the user data; the
        // reference captures stay valid as the walk ends before turnTo does. A notebook is not
        // searched further.
        std::function<void(GtkWidget*)> findPages = [&](GtkWidget* at) {
            if (GTK_IS_NOTEBOOK(at))
                pages = at;
            else if (GTK_IS_CONTAINER(at))
                gtk_container_foreach(
                    GTK_CONTAINER(at),
                    [](GtkWidget* child, gpointer find) {
                        (*static_cast<std::function<void(GtkWidget*)>*>(find))(child);
                    },
                    &findPages);
        };
        for (GList* at = windows; at && !pages; at = at->next)
            findPages(GTK_WIDGET(at->data));
        g_list_free(windows);
        ASSERT_NE(pages, nullptr);
        // Pages count from 0, so 0 to 2 are the valid arguments.
        EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(pages)), 3);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(pages), page);
    }

    // Keeps GTK drawing for the given time, where a plain sleep would freeze the window. The start
    // is taken when the lambda is made, not at its first call.
    static void pumpFor(std::chrono::milliseconds time) {
        (void)pumpUntil([start = std::chrono::steady_clock::now(), time] {
            return std::chrono::steady_clock::now() - start > time;
        });
    }

    // Members are destroyed in reverse order, so the host with its objects goes first, while the
    // core and the display still exist.
    test::Display display{1000, 700};
    test::ScriptedCore core{{-100, -250, 100, 250}};
    test::PressHost host;
    opdesk::testing::testdesk* object = nullptr;
};

TEST_F(PressPanel, ShowsEveryElementThatItsFileNamesOnceTheObjectsServeThem) {
    // The results are sent before the panel's elements are awaited, so the panel has to show what
    // is already there.
    for (int format = 1; format <= 20; ++format)
        core.sendResult(format);
    const opdesk::Element& key = *object->desk().element("auto.AutoActIf");
    ASSERT_TRUE(pumpUntil([&] { return key.usable(); }));
    pumpFor(std::chrono::milliseconds(300));
    // Measured once and used for all three pictures, since turning a page leaves the window in its
    // place.
    const vorn::Lrect shown = window();
    keepScreenshot(shown, "operator-panel");
    for (int page = 1; page < 3; ++page) {
        turnTo(page);
        // The page's first element stands for the page: once it is usable, the objects behind it
        // have answered.
        const opdesk::Element& first = *object->desk().page(page).front();
        EXPECT_TRUE(pumpUntil([&] { return first.usable(); })) << first.spec().address;
        if (page == 2) {
            // The reference image is checked after a row has been chosen, and the choice needs the
            // list to be filled first.
            auto& references = object->desk().element<opdesk::ListElement>("ref.RefselBrwsIf");
            ASSERT_TRUE(pumpUntil([&] { return references.rows().items.size() == 2; }));
            references.select("Ref");
            const auto& image = object->desk().element<opdesk::DisplayElement>("ref.RefimgDspIf");
            EXPECT_TRUE(pumpUntil([&] { return !image.picture().empty(); }));
        }
        pumpFor(std::chrono::milliseconds(200));
        keepScreenshot(shown, page == 1 ? "operator-panel-defects" : "operator-panel-references");
    }
}

TEST_F(PressPanel, TheDefectsPageOpenedAfterDefectsWereFoundShowsThemAndFollowsNewOnes) {
    // Defects differ in id, grey and place across; each is 20 wide and 20 high, with a picture of
    // one grey so that a single pixel tells which one is shown.
    const auto defect = [](const char* id, std::uint8_t grey, double x) {
        return test::Defect{.id = id,
                            .magnitude = 5,
                            .rect = {x, -50, x + 20, -30},
                            .image = test::plainImage(grey, {240, 180}),
                            .imgRect = {0, 0, 240, 180}};
    };
    for (int format = 1; format <= 10; ++format)
        core.sendResult(format);
    // Defects a and b begin in formats 11 and 12, with eight further formats after them, all
    // before the page is opened.
    core.sendResult(11, {.begun = {defect("a", 40, -80)}});
    core.sendResult(12, {.begun = {defect("b", 80, 20)}});
    for (int format = 13; format <= 20; ++format)
        core.sendResult(format);
    const opdesk::Desk& desk = object->desk();
    ASSERT_TRUE(pumpUntil([&] { return desk.element("auto.AutoActIf")->usable(); }));

    turnTo(1);
    const auto& image = desk.element<opdesk::DisplayElement>("defect.DefectimgDspIf");
    const auto& info = desk.element<opdesk::StrDisplayElement>("defect.DefectinfoDspIf");
    const auto& sheet = desk.element<opdesk::SheetElement>("web.ZelSheetIf");
    // The defects' pictures are plain greys, and the panel's gamma keeps their order.
    const auto grey = [&] { return image.picture().empty() ? 0u : image.picture().pixels[0] & 0xFFu; };
    // The sheet knows a defect by the pair of its id and "0", written as text.
    const auto item = [](const char* id) { return vorn::toText(vorn::Strpair{id, "0"}); };
    EXPECT_TRUE(pumpUntil([&] { return image.usable() && info.usable() && sheet.usable(); }));
    // An empty picture counts as 0, so anything above it means that a picture has arrived.
    EXPECT_TRUE(pumpUntil([&] { return grey() > 0; })) << "the latest significant defect";
    // Kept to compare with the next defect: a is 40, b is 80 and c will be 120, so a lighter
    // picture later can only be c's.
    const unsigned latest = grey();
    EXPECT_THAT(info.value(), ::testing::MatchesRegex("[0-9:.]+,4,[-0-9.]+"));
    EXPECT_TRUE(pumpUntil([&] { return sheet.rectOf(item("a")) && sheet.rectOf(item("b")); }));
    pumpFor(std::chrono::milliseconds(200));
    keepScreenshot(window(), "operator-panel-defects-mid-run");

    // The page stays open here, so c has to appear in the image and on the sheet without a turn of
    // the page.
    core.sendResult(21, {.begun = {defect("c", 120, 60)}});
    EXPECT_TRUE(pumpUntil([&] { return grey() > latest; })) << "a new defect";
    EXPECT_TRUE(pumpUntil([&] { return sheet.rectOf(item("c")).has_value(); }));
}

} // namespace
