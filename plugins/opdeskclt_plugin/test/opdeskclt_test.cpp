// The panel that the plug-in starts in a host, drawn with GTK under a private X server and worked as the operator
// works it, with the clock's date on it and a fill-in of a test object.
#include "platform/opdesk/testing/window.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>

namespace {

using namespace opdesk::testing;
using vorn::Str;

/// A value that the operator types; "34" is refused.
struct valuebox : vorn::applobjct {
    // One state is enough, since the object only serves its value.
    enum State { stIdle };

    Str value = "5";
    vorn::Mstr typed;
    vorn::StrFillin ValueIf{this,
                            "ValueIf",
                            {.onGetValue = [this] { return value; },
                             .onSetValue =
                                 [this](const Str& text) {
                                     // Noted before the check, so that a refused text is counted
                                     // too; the test relies on this to see that the 34 arrived.
                                     typed.push_back(text);
                                     // The negative result refuses the text, and value keeps what
                                     // it held before.
                                     if (text == "34")
                                         return -1;
                                     value = text;
                                     // Must follow the assignment, since onGetValue hands out
                                     // value.
                                     ValueIf.update();
                                     return 0;
                                 }}};

    vorn::Tables tables() override {
        using namespace vorn::rows;
        // The port opens on entry to the only state. The change event is internal to that state,
        // so it does not run the entry action again.
        static constexpr StateRow<valuebox, State> states[] = {{stIdle, top, leaf, &valuebox::svrp_open}};
        static constexpr Transition<valuebox, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

const vorn::Module testModule{"opdeskclt_test", {vorn::applclass<valuebox>("valuebox")}};

// The two addresses must match the DateIf and ValueIf names in the host's configuration below.
// Both languages define the same three keys, so that a switch replaces every text the test looks
// for.
constexpr char panelFile[] = R"(
[window]
size = [400, 200]

[[page]]
text = "page.machine"

[[page.element]]
kind = "strdisplay"
address = "clock.date"
place = [10, 10, 300, 30]
text = "label.date"

[[page.element]]
kind = "fillin"
address = "box.ValueIf"
place = [10, 60, 300, 30]
text = "label.value"

[texts.en]
"page.machine" = "Machine"
"label.date" = "Date"
"label.value" = "Value"

[texts.de]
"page.machine" = "Maschine"
"label.date" = "Datum"
"label.value" = "Wert"
)";

// Compares whole texts: a label that merely contains the text does not count.
bool contains(const vorn::Mstr& texts, const Str& text) {
    return std::ranges::find(texts, text) != texts.end();
}

TEST(Opdeskclt, StartsThePanelOfItsFileWhereTheOperatorTypesAndSwitchesTheLanguage) {
    // GTK reads DISPLAY when it opens its display, so the server must run and the variable be set
    // before the user interface is chosen. Declared first, the display is also destroyed last,
    // after the host.
    test::Display display(800, 600);
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_EQ(vorn::vornapp_setuif("gtk"), 0);
    test::TempDir folder;
    folder.write("panel.toml", panelFile);

    // MainPath is filled with the temporary folder, where panel.toml was written. The timer driver
    // supplies the date and the valuebox the value that the panel shows.
    test::Host host(testModule, fmt::format(R"(
        modules = ["opdeskclt_plugin", "timerdrv_plugin"]
        [timerdrv.clock]
        DateIf = "clock.date"
        [valuebox.box]
        ValueIf = "box.ValueIf"
        [opdeskclt.desk]
        TextFile = "panel.toml"
        MainPath = "{}"
        OpdeskName = "Press"
        Origin = [30, 40]
        LanguageSet = ["en", "de"]
    )",
                                            folder.path().string()));
    GtkWidget* window = nullptr;
    // The window is found by its title, which is the OpdeskName of the configuration.
    ASSERT_TRUE(pumpUntil([&] { return (window = windowTitled("Press")) != nullptr; }));
    const vorn::LocalTime now = vorn::localNow();
    const Str today = vorn::toText(now.date);
    ASSERT_TRUE(pumpUntil([&] { return contains(labels(window), today); })) << vorn::toText(labels(window));
    EXPECT_TRUE(contains(labels(window), "Date"));
    EXPECT_TRUE(contains(labels(window), "Value"));
    // The origin in root coordinates must equal the configured Origin. It is used again below to
    // aim the mouse and to cut out the picture.
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    EXPECT_EQ((vorn::Lpnt{x, y}), (vorn::Lpnt{30, 40}));

    GtkWidget* entry = first(window, GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    // The initial 5 must have arrived before typing starts, or it could overwrite the typed text.
    ASSERT_TRUE(pumpUntil([&] { return Str(gtk_entry_get_text(GTK_ENTRY(entry))) == "5"; }));
    int ex = 0, ey = 0;
    // Turns a point 10 pixels inside the entry into window coordinates; adding the window's origin
    // gives screen coordinates for the mouse. An offset of 120, 70 in a window at 30, 40 is
    // clicked at 150, 110.
    ASSERT_TRUE(gtk_widget_translate_coordinates(entry, window, 10, 10, &ex, &ey));
    xdotool({"mousemove", std::to_string(x + ex), std::to_string(y + ey), "click", "1"});
    // Selects the old text so that typing replaces it; otherwise the 12 would be added to the 5.
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "12"});
    xdotool({"key", "Return"});
    // The cast to a reference throws if the object has another class, so box needs no null check.
    auto& box = dynamic_cast<valuebox&>(host.object("box"));
    ASSERT_TRUE(pumpUntil([&] { return box.typed == vorn::Mstr{"12"}; })) << vorn::toText(box.typed);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "34"});
    xdotool({"key", "Return"});
    // Waits for the count, because a refused text leaves the box's value at 12 and shows nowhere
    // else in it.
    ASSERT_TRUE(pumpUntil([&] { return box.typed.size() == 2; }));
    EXPECT_TRUE(pumpUntil([&] { return Str(gtk_entry_get_text(GTK_ENTRY(entry))) == "12"; }))
        << "a refusal shows the old text again";

    GtkWidget* languages = nullptr;
    // The selector is found by its widget name, as it has no label of its own to search for.
    walk(window, [&](GtkWidget* widget) {
        if (Str(gtk_widget_get_name(widget)) == "languages")
            languages = widget;
    });
    ASSERT_NE(languages, nullptr);
    // Index 1 is the second entry of LanguageSet, de.
    gtk_combo_box_set_active(GTK_COMBO_BOX(languages), 1);
    ASSERT_TRUE(pumpUntil([&] { return contains(labels(window), "Datum"); })) << vorn::toText(labels(window));
    EXPECT_TRUE(contains(labels(window), "Wert"));
    EXPECT_TRUE(contains(labels(window), "Maschine"));
    // The old text must be gone, which shows that the labels were replaced and not added to.
    EXPECT_FALSE(contains(labels(window), "Value"));

    // The picture of the window is kept beside the test's output.
    pumpFor(std::chrono::milliseconds(200));
    const char* shots = std::getenv("OPDESK_SCREENSHOTS");
    const std::filesystem::path picture =
        std::filesystem::path(shots ? shots : std::filesystem::current_path().string()) / "opdeskclt-panel.png";
    // Reads the screen and not the widget, so the picture has whatever is visible in that area.
    // The caller owns the returned pixbuf, hence the unref at the end.
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gtk_widget_get_allocated_width(window),
                                   gtk_widget_get_allocated_height(window));
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

} // namespace
