/*
 * Runs backend_probe as a process of its own under four back-ends and judges it from outside, by
 * its exit status, its printed lines and its answers. The main test follows one chain: the open
 * port proves the timer and the trigger, an echo and a channel request prove that remote calls are
 * served, and a stop must end the loop with status 0. A second probe must carry a handler's
 * exception out of the loop. Two further tests cover the start without a display and the symbols
 * that the libraries export.
 */
#include "platform/testing/display.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/ipc/sender.hpp"
#include "platform/vorn/ports/test/iprobe.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gtest/gtest.h>

namespace {

/// Keeps the toolkits away from the desktop's services.
test::ProcessOptions on(const std::optional<std::string>& display) {
    return {.environment = {{"DISPLAY", display},
                            {"SDL_VIDEODRIVER", "x11"},
                            {"GDK_BACKEND", "x11"},
                            {"NO_AT_BRIDGE", "1"},
                            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}};
}

struct Backend : testing::TestWithParam<std::string> {};

// One name ends in ".dll" although the library is vorn_gtk.so, and the test without a display says
// just "gtk"; both forms must lead to the same back-end.
INSTANTIATE_TEST_SUITE_P(Each, Backend, testing::Values("text", "vorn_gtk.dll", "sdl", "wx"));

TEST_P(Backend, RunsTimersTriggersAndRemoteRequestsUntilASignalOrAnException) {
    const test::Display display;
    const test::Broker broker;
    const vorn::RemotePorts remotePorts;
    test::Process host("backend_probe", {GetParam()}, on(display.name()));

    // The port opens only after the timer has fired and the worker's trigger has reached the main thread; under
    // wxWidgets, only after the last frame, deleted by the timer, is gone.
    iprobe::Client client;
    // The client may attach before the probe has opened its port; `runUntil` keeps this process's
    // loop going until the connection is there.
    client.attach("probe");
    ASSERT_TRUE(test::runUntil([&] { return client.isopen(); })) << host.output() << host.errors();
    // Closing the only window, which SDL turns into a quit event, leaves the loop running.
    if (GetParam() == "sdl") {
        for (const char* line : {"window exposed", "window closed", "quit event"})
            ASSERT_TRUE(host.waitForLine(line)) << line << host.output();
    }
    if (GetParam() == "wx") {
        EXPECT_TRUE(host.waitForLine("last frame deleted"));
    }
    client.echo(vorn::Mrcrd(iprobe::rdfItem(), 3));
    ASSERT_TRUE(test::runUntil([&] { return client.isready(); }));
    EXPECT_EQ(client.echo_readres().count, 3);
    // A channel's handler, too, runs on the main thread.
    vorn::ipcsnd sender;
    ASSERT_EQ(sender.open("probe"), 0);
    std::string answer(16, '.');
    const vorn::ipcdest room[] = {{answer.data(), answer.size()}};
    // `sendv` gives the length of the answer, 11 for "main thread", within the 16 bytes provided.
    // A negative result becomes 0, so that a failed request shows up as an empty answer in the
    // comparison below.
    answer.resize(std::max(sender.sendv({}, room), 0));
    EXPECT_EQ(answer, "main thread");

    EXPECT_EQ(host.stop(), 0) << host.errors();
    EXPECT_TRUE(host.printed("vornApp::OnShutdown()"));
    if (GetParam() == "sdl") {
        for (const char* line :
             {"apprcv_init(): SDL_Init done\n", "apprcv_mainloop(): SDL_WaitEvent\n", "apprcv_term(): SDL_Quit done\n"})
            EXPECT_TRUE(host.printed(line)) << line;
    }

    test::Process failing("backend_probe", {GetParam(), "throw"}, on(display.name()));
    // 3 is what the probe's `main` returns after catching the exception, so the back-end must have
    // passed it on from its loop.
    EXPECT_EQ(failing.wait(), 3) << failing.errors();
}

TEST(Backends, SayWhenThereIsNoDisplay) {
    const std::pair<const char*, const char*> cases[] = {
        {"gtk", "apprcv_init(): gtk_init_check failed"},
        {"sdl", "apprcv_init(): SDL_Init failed\n"},
        {"wx", "apprcv_init(): wxEntryStart() failed"},
    };
    for (const auto& [name, message] : cases) {
        test::Process host("backend_probe", {name}, on(std::nullopt));
        EXPECT_EQ(host.wait(), 2) << host.errors();
        // The whole output is compared, so nothing else may be printed; only the SDL message ends
        // its line.
        EXPECT_EQ(host.output(), message);
    }
}

TEST(Backends, ExportOnlyTheirThreeFunctions) {
    for (const char* name : {"vorn_text.so", "vorn_gtk.so", "vorn_sdl.so", "vorn_wx.so"}) {
        test::Process nm("nm", {"--dynamic", "--defined-only", "--format=just-symbols", test::libDir() / name});
        EXPECT_EQ(nm.wait(), 0);
        // nm sorts by name, so the expected list is alphabetical. A further exported symbol would
        // make the comparison fail.
        EXPECT_EQ(nm.output(), "apprcv_init\napprcv_mainloop\napprcv_term\n") << name;
    }
}

} // namespace
