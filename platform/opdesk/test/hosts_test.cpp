// The panel in a vornhost of its own, before the elements of another host: drawn under the gtk back-end, undrawn under
// the text one.
#include "platform/opdesk/test/fixture.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/process.hpp"
#include "platform/vorn/testing/broker.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>

namespace opdesk {
namespace {

using ::testing::HasSubstr;

// Runs the gadget and the panel in two processes that meet through a broker, and watches them from
// a third, the test. The constructor writes the configuration files, then `start()` launches a
// host and waits for its line of success. What the gadget receives is read from its output, and
// what the panel draws is read as pixels of the X server. The gadget's host can be killed and
// started again while the panel's host keeps running.
constexpr std::string_view panelFile = R"(
[window]
size = [400, 300]
wait = 20000

[[page]]
[[page.element]]
kind = "activator"
address = "g.Key"
place = [0, 0, 400, 150]
text = "Test"
)";

// `trace` is what puts lines such as "g.press 1" on the process's output, where the tests wait for
// them.
constexpr std::string_view gadgetHost = R"(
modules = ["opdesk_test_plugin"]
[gadget.g]
trace = true
Key = "g.Key"
)";

// `Origin` here and `size` in the panel file make up the rectangle that `window()` reads, so the
// three have to change together.
constexpr std::string_view panelHost = R"(
modules = ["opdesk_test_plugin"]
[testdesk.desk]
OpdeskName = "front"
MainPath = "."
TextFile = "panel.toml"
Origin = [40, 30]
)";

struct Hosts : ::testing::Test {
    // The files have to exist before a host starts, since each host runs in this folder; they are
    // named after the hosts passed to `start()`.
    Hosts() {
        folder.write("panel.toml", panelFile);
        folder.write("gadget.toml", gadgetHost);
        folder.write("desk.toml", panelHost);
    }

    void start(std::optional<test::Process>& host, const Str& name, const Str& userif) {
        // `emplace` first destroys a process already held, so the same variable serves for a
        // restart.
        host.emplace("vornhost", Mstr{"-a", name, "-m", test::libDir(), "-s", broker.address(), "-u", userif},
                     test::ProcessOptions{.environment = {{"DISPLAY", display.name()}}, .folder = folder.path()});
        ASSERT_TRUE(host->waitForLine(name + ": started")) << host->output() << host->errors();
    }

    /// The panel's window as the screen shows it, from a connection of this process to the X server.
    std::vector<std::uint8_t> window() {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 40, 30, 400, 300);
        const std::vector<std::uint8_t> pixels(gdk_pixbuf_get_pixels(shot),
                                               gdk_pixbuf_get_pixels(shot) + gdk_pixbuf_get_byte_length(shot));
        g_object_unref(shot);
        return pixels;
    }

    /// The window once two looks 300 ms apart agree.
    std::vector<std::uint8_t> steadyWindow() {
        std::vector<std::uint8_t> last = window();
        for (;;) {
            (void)test::waitFor([] { return false; }, std::chrono::milliseconds(300));
            std::vector<std::uint8_t> now = window();
            if (now == last)
                return now;
            // Still changing, so the newer look becomes the one to compare with.
            last = std::move(now);
        }
    }

    /// Until the window shows what `done` wants.
    bool windowShows(const std::function<bool(const std::vector<std::uint8_t>&)>& done) {
        return test::waitFor([&] { return done(window()); }, test::patience, std::chrono::milliseconds(50));
    }

    test::TempDir folder;
    test::Display display{600, 400};
    test::Broker broker;
};

TEST_F(Hosts, AGtkHostDrawsThePanelWhoseKeyGreysWhileItsServerIsGone) {
    std::optional<test::Process> gadget;
    std::optional<test::Process> desk;
    start(gadget, "gadget", "text");
    start(desk, "desk", "gtk");
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr));

    // Three bytes a pixel, all black, as the bare screen is before the window appears.
    const std::vector<std::uint8_t> empty(400 * 300 * 3, 0);
    ASSERT_TRUE(windowShows([&](const auto& pixels) { return pixels != empty; })) << desk->errors();
    // The key can be pressed only once the gadget has accepted the panel, so the click waits for
    // the request.
    ASSERT_TRUE(gadget->waitForLine("g.request 1"));
    // With the window at (40, 30) this is (200, 120) inside it, within the key's 400 x 150.
    test::Process click("xdotool", {"mousemove", "240", "150", "click", "1"});
    EXPECT_EQ(click.wait(), 0);
    EXPECT_TRUE(gadget->waitForLine("g.press 1")) << gadget->output();

    // Away from the key, so that neither a hover nor the click's animation shows.
    test::Process away("xdotool", {"mousemove", "580", "380"});
    EXPECT_EQ(away.wait(), 0);
    // Taken only when the drawing has settled, because the picture after the restart has to equal
    // it byte for byte.
    const std::vector<std::uint8_t> usable = steadyWindow();
    gadget->kill();
    EXPECT_TRUE(windowShows([&](const auto& pixels) { return pixels != usable; })) << "the key turns grey";
    start(gadget, "gadget", "text");
    EXPECT_TRUE(windowShows([&](const auto& pixels) { return pixels == usable; })) << "and comes back";
    EXPECT_FALSE(desk->printed("not drawn"));
}

TEST_F(Hosts, AHostWithoutGtkRunsThePanelUndrawnAndSaysSoOnce) {
    folder.write("desk.toml", Str(panelHost) + "\n[testdesk.second]\nTextFile = \"panel.toml\"\nNumber = 1\n");
    std::optional<test::Process> gadget;
    std::optional<test::Process> desk;
    start(gadget, "gadget", "text");
    start(desk, "desk", "text");
    // Two requests with different keys: each desk attaches to the gadget even though neither is
    // drawn.
    EXPECT_TRUE(gadget->waitForLine("g.request 1"));
    EXPECT_TRUE(gadget->waitForLine("g.request 2"));
    // The first and the last occurrence are the same, so the text is not repeated. Both searches
    // would also agree if it were absent; the next check rules that out.
    EXPECT_EQ(desk->output().find("the panel is not drawn"), desk->output().rfind("the panel is not drawn"));
    EXPECT_THAT(desk->output(), HasSubstr("front: the panel is not drawn, since this process runs no gtk"));
}

} // namespace
} // namespace opdesk
