// The panel drawn with GTK under a private X server, worked with synthetic input and read back from the screen.
#include "platform/opdesk/test/fixture.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/process.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>

namespace opdesk {
namespace {

/// Runs GTK's loop and the framework's until `done` holds.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = test::patience) {
    // The condition does GTK's share of the work: each time `runUntil` asks, GTK's waiting events
    // are handled first, so `done` judges the state after them.
    return test::runUntil(
        [&] {
            // FALSE keeps the call from blocking when nothing is pending; a blocking call would
            // hold up the framework's loop.
            while (g_main_context_iteration(nullptr, FALSE))
                ;
            return done();
        },
        limit);
}

// The condition never holds, so the time limit is the normal end and the result is dropped.
void pumpFor(std::chrono::milliseconds time) {
    (void)pumpUntil([] { return false; }, time);
}

// Gives each test a fresh host, gadget and folder on the X server they share. A test sets the
// gadget's members, calls `started()`, finds its targets with `place()` or `named()`, sends input
// through `xdotool()`, and then waits for a trace, a widget's state or a pixel. Input arrives
// asynchronously, so results are awaited with `pumpUntil` rather than checked at once.
struct Drawn : ::testing::Test {
    /// One X server and one toolkit for all tests of the process, since GTK cannot be started twice.
    static void SetUpTestSuite() {
        // Static, so the server outlives the suite's tests; DISPLAY has to name it before the
        // back-end starts, because GTK connects to the display it finds there.
        static test::Display display(800, 600);
        ::setenv("DISPLAY", display.name().c_str(), 1);
        if (vorn::vornapp_setuif("gtk") != 0)
            throw std::runtime_error("the gtk back-end does not start");
    }

    // Throws instead of asserting, since googletest's fatal assertions need a function that
    // returns void and this one returns the desk.
    Desk& started(test::Host::Settings settings = {}) {
        testing::testdesk& object = panel.start(std::move(settings));
        if (!pumpUntil([&] {
                // The desk may not exist yet, and an element can exist before it has a place, so
                // each step is tested before the next is used.
                const Element* key = object.panel().desk() ? object.desk().element("g.Key") : nullptr;
                return key && object.desk().screen().placeOf(*key).has_value();
            }))
            throw std::runtime_error("the panel is not drawn");
        // A place is known from the layout; the extra time lets the drawing that follows reach the
        // screen.
        pumpFor(std::chrono::milliseconds(100));
        return object.desk();
    }

    /// Where the element is on the screen.
    vorn::Lrect place(const Desk& desk, std::string_view address) const {
        // The address has to be one of the panel file; an element without a place makes `value()`
        // throw.
        return desk.screen().placeOf(*desk.element(address)).value();
    }

    /// Runs xdotool with these arguments, and the loops for a moment after it.
    void xdotool(const std::vector<std::string>& arguments) {
        test::Process tool("xdotool", arguments);
        if (tool.wait() != 0)
            throw std::runtime_error("xdotool failed: " + tool.errors());
        // The tool may end before its events have reached the panel, so the loops run on before
        // the caller continues.
        pumpFor(std::chrono::milliseconds(50));
    }

    // Takes screen coordinates, as `place()`, `onScreen()` and `middleOf()` return them. Move and
    // click go in one run of the tool, with no pumping between them.
    void click(vorn::Lpnt at) { xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}); }

    /// The colour on the screen, read back from the X server.
    static std::array<int, 3> screenAt(int x, int y) {
        GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
        const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
        // Copied before the release below, because `rgb` points into the pixbuf's own memory.
        const std::array<int, 3> colour{rgb[0], rgb[1], rgb[2]};
        g_object_unref(pixel);
        return colour;
    }

    /// Saves the screen where OPDESK_SCREENSHOTS names a folder, to look at.
    static void keepScreenshot(const std::string& name) {
        const char* folder = std::getenv("OPDESK_SCREENSHOTS");
        if (!folder)
            return;
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* screen =
            gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        // The first null ignores an error, so a picture that cannot be saved does not fail the
        // test; the second ends the list of options.
        gdk_pixbuf_save(screen, (std::filesystem::path(folder) / (name + ".png")).c_str(), "png", nullptr, nullptr);
        g_object_unref(screen);
    }

    /// The first widget below `at`, or `at` itself, that `matches`.
    static GtkWidget* findBelow(GtkWidget* at, const std::function<bool(GtkWidget*)>& matches) {
        // Tested before its children, so the outermost match wins: a search for a button finds the
        // button and not something inside it.
        if (matches(at))
            return at;
        if (!GTK_IS_CONTAINER(at))
            return nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(at));
        GtkWidget* found = nullptr;
        for (GList* child = children; child && !found; child = child->next)
            found = findBelow(GTK_WIDGET(child->data), matches);
        // Frees the list alone; the widgets in it still belong to their container.
        g_list_free(children);
        return found;
    }

    /// In all windows.
    static GtkWidget* find(const std::function<bool(GtkWidget*)>& matches) {
        GtkWidget* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window && !found; window = window->next)
            found = findBelow(GTK_WIDGET(window->data), matches);
        g_list_free(windows);
        return found;
    }

    // Widgets of elements carry the element's address as their name, such as "g.Key"; the panel's
    // own controls have plain names such as "keys" or "languages". Null if no window has such a
    // widget.
    static GtkWidget* named(std::string_view name) {
        return find([&](GtkWidget* widget) { return gtk_widget_get_name(widget) == name; });
    }

    /// The middle of a point of the widget on the screen.
    static vorn::Lpnt onScreen(GtkWidget* widget, int x, int y) {
        // Goes by way of the top window, whose origin on the screen GDK knows: with the window at
        // (30, 20), a point at (60, 25) inside it is at (90, 45) on the screen.
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        int inTop = 0;
        int inTopY = 0;
        gtk_widget_translate_coordinates(widget, top, x, y, &inTop, &inTopY);
        int originX = 0;
        int originY = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
        return {originX + inTop, originY + inTopY};
    }

    // Relies on the allocated size, so the widget has to be laid out already.
    static vorn::Lpnt middleOf(GtkWidget* widget) {
        return onScreen(widget, gtk_widget_get_allocated_width(widget) / 2,
                        gtk_widget_get_allocated_height(widget) / 2);
    }

    PanelHost panel;
};

TEST_F(Drawn, AGreyPictureShowsThroughTheGammaAndTurnsWithTheDirection) {
    // Left half grey, right half coloured, set before the start so that the first drawing shows
    // it. The element's place is 60 x 40 like the picture, so offsets 5 and 50 fall into different
    // halves.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            panel.object.picture.setPixel(x, y, x < 30 ? vorn::rgb(128, 128, 128) : vorn::rgb(255, 0, 128));
    Desk& desk = started({{"GammaValue", 1.8}});
    const vorn::Lrect shown = place(desk, "g.Picture");
    keepScreenshot("gamma");
    // A gamma of 1.8 lifts 128 to 255 * (128 / 255)^(1 / 1.8), about 174, while 0 and 255 stay as
    // they are. Only the first pixel is awaited; the second belongs to the same drawing.
    EXPECT_TRUE(pumpUntil([&] { return screenAt(shown.x0 + 5, shown.y0 + 5) == std::array{174, 174, 174}; }));
    EXPECT_EQ(screenAt(shown.x0 + 50, shown.y0 + 5), (std::array{255, 0, 174}));

    // A direction of -1 mirrors the picture from left to right while the panel runs, so the two
    // colours change places.
    ASSERT_TRUE(panel.host.update("desk", {{"DsplDir", std::int16_t(-1)}}));
    EXPECT_TRUE(pumpUntil([&] { return screenAt(shown.x0 + 5, shown.y0 + 5) == std::array{255, 0, 174}; }));
    EXPECT_EQ(screenAt(shown.x0 + 50, shown.y0 + 5), (std::array{174, 174, 174}));
}

TEST_F(Drawn, AClickOnAKeyReachesItsOwnerAndOnADisabledOneNothing) {
    Desk& desk = started({{"OpdeskName", "front"}, {"Origin", vorn::Lpnt{30, 20}}});
    GtkWidget* window = gtk_widget_get_toplevel(named("g.Key"));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "front");
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    EXPECT_EQ((vorn::Lpnt{x, y}), (vorn::Lpnt{30, 20}));
    EXPECT_EQ(gtk_widget_get_allocated_width(window), 640) << "the file's size";
    const vorn::Lrect key = place(desk, "g.Key");
    const vorn::Lrect off = place(desk, "g.Off");
    // Drops the traces of the start, so that the empty list expected below speaks of the click
    // alone.
    panel.host.takeTraces();
    click(off.center());
    // That nothing happens cannot be awaited, so the test allows a fixed time for a wrong trace to
    // appear.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(panel.host.takeTraces(), Mstr{});
    click(key.center());
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.press 1"); }));
    keepScreenshot("keys");
}

TEST_F(Drawn, WhatIsTypedIntoAFillInArrivesInTheElementsUnitOnEnter) {
    panel.object.length = "0";
    Desk& desk = started({{"UnitSpec", millimetres()}});
    const vorn::Lrect fillin = place(desk, "g.Length");
    click(fillin.center());
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "12.5"});
    // Taken just before Enter, so the trace awaited next can only come from Enter: 12.5 mm / 1000
    // arrives as 0.0125 m.
    panel.host.takeTraces();
    xdotool({"key", "Return"});
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.length 0.0125"); }));
    keepScreenshot("fillin");

    xdotool({"key", "ctrl+a"});
    // The "--" ends the tool's options; without it "-2" would be read as one. It arrives as
    // -0.002, which the gadget refuses for its minus sign.
    xdotool({"type", "--", "-2"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(pumpUntil([&] { return panel.host.traced("g.length -0.002"); }));
    const auto& element = desk.element<FillinElement>("g.Length");
    EXPECT_EQ(element.shown(), "12.5");
    // Looks for the entry that has the focus, to compare the text GTK really shows and not just
    // what the element reports in `shown()`.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* focused = nullptr;
    for (GList* window = windows; window && !focused; window = window->next)
        if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->data)); focus && GTK_IS_ENTRY(focus))
            focused = focus;
    g_list_free(windows);
    ASSERT_NE(focused, nullptr);
    const auto entryShows = [&](std::string_view text) {
        return pumpUntil([&] { return gtk_entry_get_text(GTK_ENTRY(focused)) == text; });
    };
    EXPECT_TRUE(entryShows("12.5")) << "a refusal restores the old text";

    xdotool({"type", "99"});
    // Makes sure the typing has arrived before the focus moves; otherwise the old text could be
    // seen simply because nothing was typed yet.
    EXPECT_TRUE(pumpUntil([&] { return Str(gtk_entry_get_text(GTK_ENTRY(focused))).find("99") != Str::npos; }));
    click(place(desk, "g.Key").center());
    EXPECT_TRUE(entryShows("12.5")) << "leaving without Enter shows the value again";
    EXPECT_FALSE(panel.host.traced("g.length 0.099"));
}

TEST_F(Drawn, TheKeyboardOnTheScreenTypesInTheChosenLayout) {
    Desk& desk = started({{"KeyboardSet", Mstr{"EN", "DE"}}, {"DefKeyboard", "DE"}});
    panel.object.length = "";
    // The panel is already running, so it has to be told of the changed member.
    panel.object.Length.update();
    click(place(desk, "g.Length").center());
    // The fill-in was clicked first to give the keyboard a field to type into; this key then
    // brings the keyboard up.
    click(middleOf(named("keys")));
    GtkWidget* keyboard = named("keyboard");
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(keyboard); }));
    // Searches afresh on each call, so after a change of layout it sees the new keys; null if no
    // key has the label.
    const auto key = [&](std::string_view label) {
        return findBelow(keyboard, [&](GtkWidget* widget) {
            return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) == label;
        });
    };
    EXPECT_NE(key("\u00fc"), nullptr) << "the German layout";
    for (const char* label : {"\u21e7", "z", "\u00fc", "1", "0", "\u2190", "2"})
        click(middleOf(key(label)));
    keepScreenshot("keyboard");
    panel.host.takeTraces();
    click(middleOf(key("\u21b5")));
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.length Z\u00fc12"); }));

    ASSERT_TRUE(desk.chooseKeyboard("EN"));
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(key("\u00fc"), nullptr);
    EXPECT_NE(key("y"), nullptr);
}

TEST_F(Drawn, ADragOverThePictureDeliversTheRectangleItCovers) {
    Desk& desk = started();
    const vorn::Lrect shown = place(desk, "g.Picture");
    panel.host.takeTraces();
    // Press, move and release are separate runs, so the panel handles the press and a movement
    // with the button held before the release.
    xdotool({"mousemove", std::to_string(shown.x0 + 10), std::to_string(shown.y0 + 10), "mousedown", "1"});
    xdotool({"mousemove", std::to_string(shown.x0 + 30), std::to_string(shown.y0 + 25)});
    xdotool({"mousemove", std::to_string(shown.x0 + 49), std::to_string(shown.y0 + 39), "mouseup", "1"});
    // The far corner is one past the last pixel: a release at (49, 39) gives 50:40. A click
    // without movement, as below, delivers a point of two numbers.
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.at 10:10:50:40"); }));
    click({shown.x0 + 7, shown.y0 + 3});
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.at 7:3"); }));
}

TEST_F(Drawn, TheLanguageTurnsTheTextsAndADisabledElementIsGrey) {
    Desk& desk = started();
    // "de" is listed second but is the default, so it has to win over the order of the set; the
    // key then takes its label from `texts.de`.
    ASSERT_TRUE(panel.host.update("desk", {{"LanguageSet", Mstr{"en", "de"}}, {"DefLanguage", "de"}}));
    pumpFor(std::chrono::milliseconds(100)); // for the screenshot
    keepScreenshot("deutsch");
    GtkWidget* key = named("g.Key");
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(key)), "Pruefen");
    GtkWidget* languages = named("languages");
    ASSERT_NE(languages, nullptr);
    EXPECT_STREQ(gtk_combo_box_get_active_id(GTK_COMBO_BOX(languages)), "de") << "the default, offered first";
    // Setting the combo box raises the same signal as a choice by hand, so the panel follows it
    // without synthetic input.
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(languages), "en");
    EXPECT_TRUE(pumpUntil([&] { return gtk_button_get_label(GTK_BUTTON(key)) == std::string_view("Test"); }));
    EXPECT_EQ(desk.look().vocabulary.languages.chosen(), "en");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(languages), "de");
    EXPECT_TRUE(gtk_widget_get_sensitive(key));
    EXPECT_FALSE(gtk_widget_get_sensitive(named("g.Off")));

    const vorn::Lrect shown = place(desk, "g.Picture");
    // Remembered while the element is open, as the test needs only a difference and not the exact
    // grey.
    const auto before = screenAt(shown.x0 + 5, shown.y0 + 5);
    // Closes the whole gadget, so its elements become unusable together although none was disabled
    // by itself.
    panel.object.svrp_close();
    EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_sensitive(key); }));
    EXPECT_TRUE(pumpUntil([&] { return screenAt(shown.x0 + 5, shown.y0 + 5) != before; }))
        << "a picture of a closed element is greyed";
    panel.object.svrp_open();
    EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_sensitive(key); }));
}

TEST_F(Drawn, AClickSelectsAListItemAndTheKeysBelowSelectAllAndClear) {
    started();
    GtkWidget* list = named("g.Sets");
    GtkTreeView* view = GTK_TREE_VIEW(findBelow(list, [](GtkWidget* widget) { return GTK_IS_TREE_VIEW(widget); }));
    // GTK gives the cell relative to the window of the rows, which leaves out the header, so the
    // point is converted to the widget and then to the screen. Rows count from 0.
    const auto rowOnScreen = [&](int row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(view, path, nullptr, &cell);
        gtk_tree_path_free(path);
        int x = 0;
        int y = 0;
        gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x + 20, cell.y + cell.height / 2, &x, &y);
        return onScreen(GTK_WIDGET(view), x, y);
    };
    // Searches only inside the list's own widget, so a button elsewhere with the same label cannot
    // match.
    const auto button = [&](const char* label) {
        return middleOf(findBelow(list, [&](GtkWidget* widget) {
            return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) == std::string_view(label);
        }));
    };
    using Selected = std::set<Str>;
    click(rowOnScreen(1));
    EXPECT_TRUE(pumpUntil([&] { return panel.object.selected == Selected{"b"}; }));
    // The same row again: a click toggles, so "b" leaves the selection.
    click(rowOnScreen(1));
    EXPECT_TRUE(pumpUntil([&] { return panel.object.selected.empty(); }));
    click(button("Select all"));
    EXPECT_TRUE(pumpUntil([&] { return panel.object.selected == Selected{"a", "b"}; }));
    keepScreenshot("list");
    click(button("Clear"));
    EXPECT_TRUE(pumpUntil([&] { return panel.object.selected.empty(); }));
}

TEST_F(Drawn, TheSecondPageHasASheetWhoseItemsAreDraggedAndASequenceThatIsPaged) {
    Desk& desk = started();
    GtkWidget* tabs = find([](GtkWidget* widget) { return GTK_IS_NOTEBOOK(widget); });
    GtkWidget* second =
        gtk_notebook_get_tab_label(GTK_NOTEBOOK(tabs), gtk_notebook_get_nth_page(GTK_NOTEBOOK(tabs), 1));
    // Checked before the traces are dropped: the picture must have been subscribed for its later
    // "g.last" to mean anything.
    EXPECT_TRUE(panel.host.traced("g.first"));
    panel.host.takeTraces();
    click(middleOf(second));
    ASSERT_TRUE(pumpUntil([&] { return gtk_notebook_get_current_page(GTK_NOTEBOOK(tabs)) == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return panel.host.traced("g.last") && panel.host.traced("g.clear"); }))
        << "the first page's picture and list are no longer shown";
    pumpFor(std::chrono::milliseconds(100));

    // The sheet of 100 x 80 fills 200 x 160 pixels: 2 pixels a unit.
    const vorn::Lrect sheet = place(desk, "g.Masks");
    panel.host.takeTraces();
    // Pixel (40, 40) is 20 units from the corner, so it is (-30, -20) on the sheet and inside "a".
    // The drag of 20 pixels moves the item by 10 units, from (-40, -30, -10, -10) to (-30, -20, 0,
    // 0).
    xdotool({"mousemove", std::to_string(sheet.x0 + 40), std::to_string(sheet.y0 + 40), "mousedown", "1"});
    xdotool({"mousemove", std::to_string(sheet.x0 + 50), std::to_string(sheet.y0 + 50)});
    xdotool({"mousemove", std::to_string(sheet.x0 + 60), std::to_string(sheet.y0 + 60), "mouseup", "1"});
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.moved a to -30:-20:0:0"); }));
    // Pixel (150, 50) is (25, -15) on the sheet, inside "b". That "b" is then the only selected
    // item also shows that the drag did not select "a".
    click({sheet.x0 + 150, sheet.y0 + 50});
    EXPECT_TRUE(pumpUntil([&] { return panel.object.selected == std::set<Str>{"b"}; }));
    keepScreenshot("sheet");

    // With the trend's last at 45 and ten values a page, the page shown at first is 35 to 45, and
    // one step back asks for 25 to 35.
    GtkWidget* back = findBelow(named("g.Trend"), [](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) == std::string_view("\u25c0");
    });
    click(middleOf(back));
    EXPECT_TRUE(pumpUntil([&] { return panel.host.traced("g.query 25 35"); }));
    EXPECT_EQ(desk.element<SeqElement>("g.Trend").page(), (vorn::Lpair{25, 35}));
}

} // namespace
} // namespace opdesk
