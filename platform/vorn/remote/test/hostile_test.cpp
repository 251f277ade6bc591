// The bytes on the wire, and what a process does with the wrong ones.
#include "platform/vorn/ports/test/stage.hpp"
#include "platform/vorn/remote/test/loopback.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace {

using namespace vorn::remote;

// Plays the far process: a test feeds in the bytes of a message and compares the bytes that come
// back.
struct Wire : testing::Test {
    /// Lets the message arrive, and returns what is sent in return. Both are in hexadecimal.
    std::string exchange(const std::string& message) {
        vorn::mdata bytes;
        std::istringstream digits(message);
        for (unsigned byte = 0; digits >> std::hex >> byte;)
            bytes.push_back(static_cast<std::uint8_t>(byte));
        vorn::Writer out;
        out.writeRaw(bytes);
        line.arrive(std::move(out));
        return sent();
    }

    std::string sent() {
        test::settle();
        std::string text;
        // Taking the list empties it, so each call shows only what was sent since the last one.
        // Several messages are joined by a bar.
        for (const auto& message : std::exchange(line.sent, {}))
            text += fmt::format("{}{:02x}", text.empty() ? "" : " | ", fmt::join(message, " "));
        return text;
    }

    static std::string attach(int connection) {
        // The header has direction 0, the connection and the code -1 for Attach, written as ff.
        // Behind it come the address, the interface name and the counts: 2 getters, 5 requests, 4
        // callbacks.
        return fmt::format("95 00 {:02x} ff 00 00 95 a5 70 72 6f 62 65 a6 69 70 72 6f 62 65 02 05 04", connection);
    }

    Loopback line;
};

TEST_F(Wire, AServerAnswersAnUnreadableRequestAndDropsASenderOfNonsense) {
    ProbeServer server(Stage::address);
    server.perform("value 9; open");
    // Connect has code 1. Open has code 0 and carries the snapshot: 9 for the first getter and nil
    // for the second.
    const std::string connectAndOpen = "95 01 01 01 00 00 | 95 01 01 00 00 01 09 c0";
    EXPECT_EQ(exchange(attach(1)), connectAndOpen);

    EXPECT_EQ(exchange("95 00 01 01 01 01 a1 78"), "95 01 01 02 01 00 ff") << "work(\"x\")";
    EXPECT_EQ(exchange("95 00 01 01 02 01 15 15"), "95 01 01 02 02 00 ff") << "work(21, 21)";
    // This request is valid and stays outstanding, so nothing is sent yet.
    EXPECT_EQ(exchange("95 00 01 01 03 01 15"), "");
    // Here the arguments could be read, so the refusal names the request behind the status, unlike
    // the two answers above.
    EXPECT_EQ(exchange("95 00 01 01 04 01 16"), "95 01 01 02 04 00 ff 01") << "while the first is outstanding";
    server.perform("answer 0; value 3");
    // The answer holds status 0, request number 1 and the result; the callback has code 0d, which
    // is 13, the first one.
    EXPECT_EQ(sent(), "95 01 01 02 03 00 00 01 2a | 95 01 01 0d 00 00 03");
    EXPECT_EQ(server.takeLog(), "work(21)");

    // Puts back the value that `connectAndOpen` expects, and `sent` discards the callback this
    // causes.
    server.perform("value 9");
    sent();
    // In turn: an Attach for a connection that exists, request code 6 where the last is 5, a
    // direction of 2, bytes that are no message, and an empty message.
    for (const std::string& nonsense : {attach(1), {"95 00 01 06 05 01"}, {"95 02 01 01 05 01"}, {"dd ff ff"}, {}}) {
        EXPECT_EQ(exchange(nonsense), "95 01 01 04 00 00") << nonsense;
        EXPECT_EQ(server.takeLog(), "detach(0)");
        // The number is free again after the drop, so the same Attach succeeds.
        EXPECT_EQ(exchange(attach(1)), connectAndOpen);
    }
}

TEST_F(Wire, AClientFailsAnUnreadableAnswerAndReconnectsRatherThanMissACallback) {
    vorn::ManualClock clock;
    ProbeClient client(vorn::Delivery::Nested);
    test::settle();
    line.exchange.onProvider(Stage::address, Loopback::peer);
    EXPECT_EQ(sent(), attach(1));
    exchange("95 01 01 01 00 00");
    exchange("95 01 01 00 00 01 09 c0");

    // The status alone answers the request of the header, also when a queued one has followed.
    client.work(20);
    client.setNumber(5);
    EXPECT_EQ(sent(), "95 00 01 01 01 01 14 | 95 00 01 04 02 01 05");
    // The latest request is number 2 by now, but a bare status is a readable answer and needs no
    // index.
    EXPECT_EQ(exchange("95 01 01 02 01 00 ff"), "");
    EXPECT_TRUE(client.isready());

    client.work(21);
    EXPECT_EQ(sent(), "95 00 01 01 03 01 15");
    // Status 0 calls for a result, so decoding fails. The id is that of the latest request, which
    // the client therefore sees fail with -1.
    EXPECT_EQ(exchange("95 01 01 02 03 00 00 01"), "") << "no result";
    // The reply is a Detach, code -2, written as fe.
    EXPECT_EQ(exchange("95 01 01 0d 00 00 a1 78"), "95 00 01 fe 00 00") << "cbValue(\"x\")";
    EXPECT_EQ(client.heard(), "open respond(-1) respond(-1) close");

    // One second is more than the 500 ms pause before the retry.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sent(), attach(2));
    exchange("95 01 01 00 00 01 09 c0");
    EXPECT_FALSE(client.isopen()) << "the old connection is dead";
}

TEST_F(Wire, ARequestMeantForALostServerDoesNotReachItsSuccessor) {
    ProbeClient client(vorn::Delivery::Nested);
    test::settle();
    line.exchange.onProvider(Stage::address, Loopback::peer);
    exchange("95 01 01 00 00 01 09 c0");
    line.exchange.onProvider(Stage::address, Loopback::peer + 1);
    // The Disconnect is posted but has not run, so the request still goes to the route of
    // connection 1 and is dropped there.
    EXPECT_EQ(client.work(1), 0) << "it has not heard of the loss yet";
    // Only the Detach and the new Attach go out; the request appears in neither connection.
    EXPECT_EQ(sent(), "95 00 01 fe 00 00 | " + attach(2));
    EXPECT_EQ(client.heard(), "open close");
}

} // namespace
