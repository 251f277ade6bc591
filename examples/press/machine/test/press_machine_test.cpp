// The sample machine as the operator at the press sees it: its panel, drawn with GTK under a private X server,
// while the simulated web runs up to speed.
#include "platform/opdesk/testing/window.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

namespace {

using namespace opdesk::testing;
using vorn::Str;

/// The sample configuration, with the panel's folder made absolute.
std::string configuration() {
    const std::filesystem::path folder = test::sourceDir() / "examples/press/machine";
    std::string text = test::readFile(folder / "machine.toml");
    const std::string relative = "MainPath = \"examples/press/machine\"";
    text.replace(text.find(relative), relative.size(), "MainPath = \"" + folder.string() + "\"");
    return text;
}

TEST(PressMachine, TheOperatorWatchesTheWebRunUpResetsTheCountersAndSwitchesTheLanguage) {
    test::Display display(800, 600);
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_EQ(vorn::vornapp_setuif("gtk"), 0);
    test::Host host(configuration());

    GtkWidget* window = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (window = windowTitled("Machine")) != nullptr; }));
    int x = -1, y = -1;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    EXPECT_EQ((vorn::Lpnt{x, y}), (vorn::Lpnt{0, 0}));
    EXPECT_TRUE(hasLabel(window, "Speed"));
    EXPECT_TRUE(hasLabel(window, "Machine running"));

    // 300 m/min after the five seconds of the run-up.
    ASSERT_TRUE(pumpUntil([&] { return hasLabel(window, "   300"); })) << vorn::toText(labels(window));
    EXPECT_TRUE(hasLabel(window, "m/min"));
    savePicture(window, "press-machine-running.png");

    // The reset puts both counters at 0, from where they count on.
    GtkWidget* reset = find(window, [](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
               Str(gtk_button_get_label(GTK_BUTTON(widget))) == "Reset counters";
    });
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(hasLabel(window, "     0"));
    gtk_button_clicked(GTK_BUTTON(reset));
    ASSERT_TRUE(pumpUntil([&] { return hasLabel(window, "     0") && hasLabel(window, " 0.000"); }))
        << vorn::toText(labels(window));

    // The web stops: the machine state follows.
    ASSERT_TRUE(host.update("drive", {{"Speed", 0.0}}));
    ASSERT_TRUE(pumpUntil([&] { return hasLabel(window, "Machine stopped"); })) << vorn::toText(labels(window));

    GtkWidget* languages =
        find(window, [](GtkWidget* widget) { return Str(gtk_widget_get_name(widget)) == "languages"; });
    ASSERT_NE(languages, nullptr);
    gtk_combo_box_set_active(GTK_COMBO_BOX(languages), 1);
    ASSERT_TRUE(pumpUntil([&] { return hasLabel(window, "Geschwindigkeit"); })) << vorn::toText(labels(window));
    for (const char* german :
         {"Beschleunigung", "Gleichlauf", "Formate", "Bahnlaenge", "Datum", "Zeit", "Maschine steht"})
        EXPECT_TRUE(hasLabel(window, german)) << german;
    for (const char* english : {"Speed", "Acceleration", "Formats", "Web length", "Date", "Time", "Machine stopped"})
        EXPECT_FALSE(hasLabel(window, english)) << english;

    pumpFor(std::chrono::milliseconds(200));
    savePicture(window, "press-machine-panel.png");
}

} // namespace
