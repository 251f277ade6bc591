// The imgserver program as its client and the operator meet it: command line, channel, pulses, monitor windows
// under a private X display, and the client's death.
#include "ifaces/vistral_ifc/zurovo.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gtest/gtest.h>

namespace {

using test::le;
using zurovo::Request;

// The program prints this line on a normal end after help and on a failed start alike, so the
// tests look for it whatever the exit status.
constexpr char exitLine[] = "<<<<<<<<<<<< EXIT >>>>>>>>>>>>";

// One run of the program: what it is given, then the exit status and a piece of text it has to
// print. A transport of nullopt gives the environment variable no value, which is a different case
// from the empty text used by the tests that serve a channel.
struct Invocation {
    std::vector<std::string> arguments;
    std::optional<std::string> transport;
    int status;
    std::string printed;
};

TEST(Program, EndsAfterItsHelpOrABadCommandLineWithTheExitLine) {
    // The second row puts a bad option after --help and still expects status 0, so help has to end
    // the program before the later argument is judged.
    const Invocation runs[] = {
        {{"-h"}, std::nullopt, 0, "\nimgserver [-h] [-n name] [-m portname] [-v] [-p] [-s] [-b]"},
        {{"--help", "-x"}, std::nullopt, 0, "\nimgserver [-h] [-n name] [-m portname] [-v] [-p] [-s] [-b]"},
        {{"-x"}, std::nullopt, 1, "invalid option"},
        {{"-n"}, std::nullopt, 1, "requires an argument"},
        {{}, "Serial", 1, "unknown transport \"Serial\""},
    };
    for (const Invocation& run : runs) {
        test::Process program(
            "imgserver", run.arguments,
            {.environment = {{"VORN_IMGSERVER_TRANSPORT", run.transport}, {"DISPLAY", std::nullopt}}});
        // The exit is awaited before the output is examined, which matters most for the check that
        // a text is absent: on a running program it could pass too early.
        EXPECT_EQ(program.wait(), run.status) << run.printed;
        EXPECT_TRUE(program.printed(run.printed)) << program.output() << program.errors();
        EXPECT_TRUE(program.printed(exitLine)) << run.printed;
        EXPECT_FALSE(program.printed("Trying to find Cameras")) << run.printed;
    }
}

TEST(Program, EndsWithOneForAChannelNameThatCannotBeServed) {
    const test::Display display;
    // The option does get an argument here, an empty one, so the command line is accepted and the
    // failure comes from naming the channel.
    test::Process program("imgserver", {"-n", ""},
                          {.environment = {{"VORN_IMGSERVER_TRANSPORT", ""}, {"DISPLAY", display.name()}}});
    EXPECT_EQ(program.wait(), 1);
    EXPECT_TRUE(program.printed("cannot name a channel")) << program.output();
    EXPECT_TRUE(program.printed(exitLine));
}

/// The test's own connection to the server, with its pulses.
struct Client {
    vorn::ipcsnd sender;
    // The handler's callback appends here, so the vector is declared before the handler: members
    // are destroyed in reverse order, and the callback never outlives its target.
    std::vector<int16_t> pulses;
    vorn::pulshnd handler{[this](int16_t code) { pulses.push_back(code); }};

    // Opening is retried until it succeeds or runUntil gives up, since the channel may not be
    // there at the first attempt.
    bool open(const std::string& channel) {
        return test::runUntil([&] { return sender.open(channel) == 0; });
    }
    // Sends one request and returns exactly the bytes of the reply. The parameter room bounds the
    // reply, so a caller expecting more than 65536 bytes has to pass a larger one.
    std::string ask(const std::string& bytes, std::size_t room = 1 << 16) {
        std::string reply(room, '\0');
        const vorn::ipcpart part{bytes.data(), bytes.size()};
        const vorn::ipcdest into{reply.data(), reply.size()};
        const int length = sender.sendv(std::span(&part, 1), std::span(&into, 1));
        // A negative length is raised to zero and one beyond the buffer is cut to room, so the
        // resize only ever shortens the reply. A failed send then returns the text "failed", which
        // cannot be mistaken for an empty reply.
        reply.resize(std::clamp<std::size_t>(std::size_t(std::max(length, 0)), 0, room));
        return length < 0 ? std::string("failed") : reply;
    }
    // Builds the tail of a registration request: one pulse description for each code from 0 to
    // count - 1, in that order, as raw bytes.
    std::string handles(int count) {
        std::string bytes;
        for (int16_t code = 0; code < count; ++code) {
            const auto pulse = vorn::ipcman::make_sigpulse(sender, code);
            bytes.append(reinterpret_cast<const char*>(pulse.data()), pulse.size());
        }
        return bytes;
    }
    // Pulses are counted since the client was made and are not removed, so one that arrived before
    // the call satisfies the wait at once.
    bool await(zurovo::AppPulse pulse) {
        return test::runUntil([&] { return std::ranges::count(pulses, int16_t(pulse)) > 0; });
    }
};

// Both lengths include the closing NUL: "Pmon_0.Dim" counts as 11 and "641:480" as 8.
std::string pair(const std::string& entry, const std::string& value) {
    return le(int32_t(Request::svr_cfg), uint16_t(entry.size() + 1), uint16_t(value.size() + 1)) + entry + '\0' +
           value + '\0';
}

// The member order is the start order. The display, the broker and the channel name exist before
// the process that is started with them, and on destruction the client goes first and the server
// before its display.
struct Served : ::testing::Test {
    test::Display display;
    test::Broker broker;
    std::string channel = test::uniqueName("zur-ovo");
    test::Process server{
        "imgserver", {"-n", channel}, {.environment = {{"VORN_IMGSERVER_TRANSPORT", ""}, {"DISPLAY", display.name()}}}};
    Client client;

    void SetUp() override {
        // The server prints this line once its search for cameras has ended without any, and only
        // then does the client try the channel.
        ASSERT_TRUE(server.waitForLine("NO CAMERAS FOUND -> STARTING ANYWAY")) << server.output() << server.errors();
        ASSERT_TRUE(client.open(channel));
    }
};

TEST_F(Served, SearchesTwentyTimesThenServesOneApplicationWithAlivePulses) {
    EXPECT_TRUE(server.printed("Trying to find Cameras(20)"));
    EXPECT_FALSE(server.printed("Trying to find Cameras(21)"));
    EXPECT_EQ(server.output().find("NO CAMERAS FOUND -> TRYING AGAIN") != std::string::npos, true);

    EXPECT_EQ(client.ask(le(int32_t(Request::getInfo))), le(int32_t(0), uint16_t(2), uint16_t(0), uint16_t(0)));
    for (const uint32_t code : {0u, 52u, 0xFFFFFFFFu})
        EXPECT_EQ(client.ask(le(code)), le(int32_t(-1))) << code;

    // The application is registered with its eight pulse handles before the handler is attached to
    // the connection; the pulses counted below come through that handler.
    ASSERT_EQ(client.ask(le(int32_t(Request::open_app)) + client.handles(8)), le(int32_t(0)));
    ASSERT_EQ(client.handler.registerOn(client.sender), 0);
    // A second process sends the same request code, 1 in little-endian order, followed by 64 zero
    // bytes. It is refused with -1, printed as ffffffff, because the first client holds the
    // registration.
    test::Process other("ipcpeer", {"client", channel, "ask=01000000" + std::string(128, '0')});
    EXPECT_TRUE(other.waitForLine("reply 4 ffffffff")) << other.output();

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::runUntil([&] { return std::ranges::count(client.pulses, 0) >= 2; }));
    // The clock is read after registration, when part of the first period may have passed, so the
    // bound is a little below one second.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

TEST_F(Served, ShowsAPictureInAnUndecoratedWindowAndReadsItBack) {
    ASSERT_EQ(client.ask(le(int32_t(Request::open_app)) + client.handles(8)), le(int32_t(0)));
    ASSERT_EQ(client.handler.registerOn(client.sender), 0);
    for (const auto& [entry, value] : {std::pair<std::string, std::string>{"Pmon_0.Dim", "641:480"},
                                       {"Pmon_0.BkgColor", "0x0000FF"},
                                       {"Pmon_0.VmonAssign", "Vmon_0"}})
        ASSERT_EQ(client.ask(pair(entry, value)), le(int32_t(0)));
    ASSERT_EQ(client.ask(le(int32_t(Request::cfg_set))), le(int32_t(0)));
    // The monitor is asked for its size only after the monlist pulse, which tells that the commit
    // has produced it.
    ASSERT_TRUE(client.await(zurovo::AppPulse::monlist));
    EXPECT_EQ(client.ask(le(int32_t(Request::icu_getMonSize), uint16_t(0))),
              le(int32_t(0), uint16_t(641), uint16_t(480)));

    // A picture of 100 by 100 pixels with 300 bytes a row. The third byte of each pixel is 0xFF
    // and the others cycle through 0 to 6, so a shift or an exchange of channels shows.
    std::string rows(300 * 100, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = char(i % 3 == 2 ? 0xFF : i % 7); // red first on the screen, blue first here
    const zurovo::RelRect whole{0, 0, 1, 1};
    // The 7 in the view entry names the picture whose header carries 7; the header goes on with
    // width, height and bytes per row.
    ASSERT_EQ(client.ask(le(int32_t(Request::icu_set), uint16_t(0), uint16_t(1),
                            zurovo::ViewEntry{0, 7, zurovo::KeyType::picture, whole, whole}, uint16_t(1),
                            zurovo::zurovo_imghdr{7, 100, 100, 300, {}}) +
                         rows),
              le(int32_t(0)));

    // The reply only accepts the read. The header and the data are fetched after the readstate
    // pulse has reported it finished.
    ASSERT_EQ(client.ask(le(int32_t(Request::icu_read), uint16_t(0), int16_t(1), int16_t(1))), le(int32_t(0)));
    ASSERT_TRUE(client.await(zurovo::AppPulse::readstate));
    // A row of 641 pixels takes 1923 bytes and is padded to a multiple of four, giving 1924.
    EXPECT_EQ(client.ask(le(int32_t(Request::icu_getImageHdr))),
              le(int32_t(0), zurovo::zurovo_imghdr{0, 641, 480, 1924, {}}));
    // The reply has 923520 bytes of data after its status, far more than the default room, so the
    // room is given explicitly.
    const std::string data = client.ask(le(int32_t(Request::icu_getImageData), uint32_t(480 * 1924)), 4 + 480 * 1924);
    ASSERT_EQ(data.size(), 4u + 480 * 1924);
    EXPECT_EQ(test::hex(data.substr(4, 300)), test::hex(rows.substr(0, 300)));
    EXPECT_EQ(test::hex(data.substr(4 + 99 * 1924, 300)), test::hex(rows.substr(99 * 300, 300)));
    // The background was configured as 0x0000FF and comes back with its blue byte first, just
    // right of the picture. The next check takes the very last pixel together with the padding
    // byte, which is zero.
    EXPECT_EQ(test::hex(data.substr(4 + 300, 3)), "ff0000");
    EXPECT_EQ(test::hex(data.substr(4 + 479 * 1924 + 640 * 3, 4)), "ff000000");
}

TEST_F(Served, TheDeathOfTheClientFreesTheServerForAnother) {
    // This process registers, configures one monitor and commits it. Four replies of zero prove
    // that all of it worked before the process is killed.
    test::Process first("ipcpeer", {"client", channel, "ask=01000000{0}{1}{2}{3}{4}{5}{6}{7}",
                                    "ask=" + test::hex(pair("Pmon_0.Dim", "200:100")),
                                    "ask=" + test::hex(pair("Pmon_0.VmonAssign", "Vmon_0")), "ask=05000000"});
    ASSERT_TRUE(first.waitForLine("done")) << first.output();
    EXPECT_TRUE(first.printed("reply 4 00000000", 4)) << first.output();
    // The second client may ask for the list without being registered. Seeing one monitor first
    // makes the later count of zero a real change.
    ASSERT_TRUE(test::runUntil(
        [&] { return client.ask(le(int32_t(Request::icu_getMonlistSize))) == le(int32_t(0), uint16_t(1)); }));
    // The server learns of the death in its own time, so the empty list is polled for; only after
    // it may the second client register.
    first.kill();
    ASSERT_TRUE(test::runUntil(
        [&] { return client.ask(le(int32_t(Request::icu_getMonlistSize))) == le(int32_t(0), uint16_t(0)); }));
    EXPECT_EQ(client.ask(le(int32_t(Request::open_app)) + client.handles(8)), le(int32_t(0)));
}

} // namespace
