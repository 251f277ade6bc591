/*
 * Runs senders and receivers against a broker process, with the other end of the channel in this
 * process, in a scripted server or in a client process. When both ends are here, the receiver
 * needs the loop, which a waiting `ask` would block; such tests use `tell` and run the loop until
 * something has arrived. `Channel` records what its receiver is given and answers it, and
 * `openSoon` retries until a channel of this process can be found.
 */
#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <csignal>
#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Without `reply` the bytes of the answer are dropped, but its length is still returned.
int ask(ipcsnd& sender, const std::string& request, std::span<const ipcdest> reply = {}) {
    const ipcpart part{request.data(), request.size()};
    return sender.sendv(std::span(&part, 1), reply);
}

int tell(ipcsnd& sender, const std::string& request) {
    const ipcpart part{request.data(), request.size()};
    return sender.send(std::span(&part, 1));
}

/// The server's side of a channel in this process: what arrives, and the replies it is told to give.
struct Channel {
    explicit Channel(const std::string& name) : receiver(name, [this](const ipcmsg& message) { take(message); }) {}

    void take(const ipcmsg& message) {
        messages.push_back(message);
        // A system message has no request behind it, so there is nothing to read or answer.
        if (message.rcvid == 0)
            return;
        std::string bytes(message.size, '\0');
        EXPECT_EQ(receiver.read(message.rcvid, bytes.data(), bytes.size()), int(bytes.size()));
        requests.push_back(bytes);
        // With `reply` empty the request would stay unanswered.
        if (reply) {
            EXPECT_EQ(receiver.resp(message.rcvid, reply->data(), reply->size()), 0);
        }
    }
    std::vector<ipcmsg> deaths() const {
        std::vector<ipcmsg> found;
        std::ranges::copy_if(messages, std::back_inserter(found), [](const ipcmsg& m) { return m.rcvid == 0; });
        return found;
    }

    std::vector<ipcmsg> messages;
    std::vector<std::string> requests;
    std::optional<std::string> reply = test::le(std::int32_t(0));
    // Declared last, so that the vectors its handler writes to exist before it and are destroyed
    // after it.
    ipcrcv receiver;
};

/// Opens as soon as the channel is provided, running the loop meanwhile.
void openSoon(ipcsnd& sender, const std::string& channel) {
    // `open` returns -1 at once while there is no provider, and the receiver in this process gets
    // on only when the loop runs between attempts.
    ASSERT_TRUE(test::runUntil([&] { return sender.open(channel) == 0; }));
}

struct Ipc : ::testing::Test {
    test::Broker broker;
};

TEST_F(Ipc, ASenderOpensOnlyWhileTheChannelIsProvided) {
    ipcsnd sender;
    EXPECT_EQ(sender.open("zur-ovo"), -1);
    EXPECT_FALSE(sender.isopen());
    // Uses the session of the attempt above again, which keeps the name it was made with.
    EXPECT_EQ(sender.open("elsewhere"), -1);
    {
        Channel channel("zur-ovo");
        openSoon(sender, "zur-ovo");
        EXPECT_TRUE(sender.isopen());
        EXPECT_EQ(ipcsnd().open("zur-ovo2"), -1) << "a name is not a prefix";
        // The closing parenthesis keeps the session for "zur-ovo2" from matching.
        EXPECT_TRUE(broker.process().printed("to zur-ovo) joined"));
        EXPECT_FALSE(broker.process().printed("to zur-ovo) joined", 2)) << "the attempts that failed took one session";
    }
    // The receiver went with its block, but the sender learns of it from a message, so the loop
    // has to run first.
    ASSERT_TRUE(test::runUntil([&] { return !sender.isopen(); }));
    EXPECT_EQ(ask(sender, "x"), -1);
    EXPECT_EQ(sender.open("zur-ovo"), -1);
    EXPECT_EQ(sender.open(""), -1);
    EXPECT_THROW(ipcrcv("", {}), std::invalid_argument);
}

TEST_F(Ipc, ARequestIsGatheredAndItsReplyScatteredAsFarAsItGoes) {
    test::IpcServer server("zur-ovo");
    // The answer to code 3 has 4 + 2 + 2 + 2 = 10 bytes, the length that `sendv` returns below.
    server.answer(3, test::le(std::int32_t(0), std::uint16_t(2), std::uint16_t(0), std::uint16_t(0)));
    ipcsnd sender;
    ASSERT_EQ(sender.open("zur-ovo"), 0);

    const std::int32_t code = 3;
    // The start values differ from the expected ones, so a variable that was not filled would
    // show.
    std::int32_t status = -7;
    std::uint16_t major = 9, minor = 9, patch = 9;
    const ipcpart request[] = {{&code, 4}};
    const ipcdest reply[] = {{&status, 4}, {&major, 2}, {&minor, 2}, {&patch, 2}};
    EXPECT_EQ(sender.sendv(request, reply), 10);
    EXPECT_EQ(std::tuple(status, major, minor, patch), std::tuple(0, 2, 0, 0));

    server.answer(4, "abcdef");
    const struct {
        std::vector<std::size_t> room; // a size; 0 for a part without destination
        std::vector<std::string> filled;
    } cases[] = {
        {{2, 0, 4}, {"ab", "", "cdef"}}, // a part without destination takes nothing
        {{4, 4}, {"abcd", "ef.."}},      // a short reply fills what arrives
        {{3}, {"abc"}},                  // a long one what there is room for
        {{}, {}},
    };
    for (const auto& [room, filled] : cases) {
        std::vector<std::string> buffers;
        std::vector<ipcdest> parts;
        for (const std::size_t size : room)
            buffers.emplace_back(size, '.');
        // A room of 0 becomes a null destination that claims 7 bytes. If that size counted, the
        // four bytes after "ab" would be skipped and the last buffer would stay empty.
        for (std::string& buffer : buffers)
            parts.push_back({buffer.empty() ? nullptr : buffer.data(), buffer.empty() ? 7 : buffer.size()});
        const std::string four = test::le(std::int32_t(4)), tail = "tail";
        // The code is cut in two with an empty part in between, so the server sees 4 only if the
        // parts are joined in order and without gaps.
        const ipcpart pieces[] = {{four.data(), 2}, {nullptr, 0}, {four.data() + 2, 2}, {tail.data(), tail.size()}};
        // The length is 6 in each case, also where the room is 3 bytes or none.
        EXPECT_EQ(sender.sendv(pieces, parts), 6);
        EXPECT_EQ(buffers, filled);
    }
    // One request from the first half and one for each of the four cases: five in all.
    const auto requests = server.waitFor(test::IpcEvent::Request, 1 + std::size(cases));
    EXPECT_EQ(requests[0].bytes, test::le(std::int32_t(3)));
    EXPECT_EQ(requests[1].bytes, test::le(std::int32_t(4)) + "tail");
    EXPECT_EQ(requests[0].pid, ::getpid());
}

TEST_F(Ipc, ASendWaitsForNothingAndItsLateReplyIsNotTakenForTheNext) {
    test::IpcServer server("zur-ovo");
    // Both answers have four bytes, so the length could not tell them apart; the text does.
    server.answer(2, "late");
    server.answer(3, "mine");
    ipcsnd sender;
    ASSERT_EQ(sender.open("zur-ovo"), 0);
    EXPECT_EQ(tell(sender, test::le(std::int32_t(2))), 0);
    std::string reply(4, '.');
    const ipcdest room[] = {{reply.data(), reply.size()}};
    EXPECT_EQ(ask(sender, test::le(std::int32_t(3)), room), 4);
    EXPECT_EQ(reply, "mine");
    // The default is an int32 of -1, whose four bytes replace "mine" in the same buffer.
    EXPECT_EQ(ask(sender, test::le(std::int32_t(99)), room), 4) << "the scripted server's default";
    EXPECT_EQ(reply, test::le(std::int32_t(-1)));
}

TEST_F(Ipc, APulseComesAfterTheSendDuringWhichItCameAndOnlyToTheConnectionThatMadeIt) {
    test::IpcServer server("zur-ovo");
    server.answer(1, test::le(std::int32_t(0)));
    // For a request with code 1 the server first fires the handle found at byte 4, right behind
    // the int32 code, and then answers.
    server.pulseFirst(1, {4});
    ipcsnd sender, other;
    ASSERT_EQ(sender.open("zur-ovo"), 0);
    ASSERT_EQ(other.open("zur-ovo"), 0);
    std::vector<std::int16_t> pulses, otherPulses;
    pulshnd handler([&](std::int16_t code) { pulses.push_back(code); });
    pulshnd otherHandler([&](std::int16_t code) { otherPulses.push_back(code); });
    ASSERT_EQ(handler.registerOn(sender), 0);
    ASSERT_EQ(otherHandler.registerOn(other), 0);

    // Made once and used again further down: as a forgery with one bit changed, and after the
    // handler has unregistered.
    const sigpulse three = ipcman::make_sigpulse(sender, 3);
    const auto asBytes = [](const sigpulse& pulse) { return std::string(pulse.begin(), pulse.end()); };
    EXPECT_EQ(ask(sender, test::le(std::int32_t(1)) + asBytes(three)), 4);
    EXPECT_THAT(pulses, IsEmpty()) << "not during the send";
    // The pulse was posted to the loop during the send, so it takes a run of the loop to deliver
    // it.
    ASSERT_TRUE(test::runUntil([&] { return !pulses.empty(); }));
    EXPECT_THAT(pulses, ElementsAre(3));

    // Sent by another connection, the handle still reaches only the one that made it.
    EXPECT_EQ(ask(other, test::le(std::int32_t(1)) + asBytes(ipcman::make_sigpulse(sender, -2))), 4);
    for (const std::int16_t code : {5, 6, 7})
        EXPECT_EQ(server.fire(ipcman::make_sigpulse(sender, code)), 0);
    // The 3 from before, the -2 that came through `other`, and the three fired here make five.
    ASSERT_TRUE(test::runUntil([&] { return pulses.size() == 5; }));
    EXPECT_THAT(pulses, ElementsAre(3, -2, 5, 6, 7));

    sigpulse forged = three;
    // Byte 0 belongs to the key, so the changed handle names another connection, one that does not
    // exist.
    forged[0] ^= 1;
    EXPECT_EQ(server.fire(forged), -1);
    EXPECT_EQ(server.fire(sigpulse{}), -1);
    EXPECT_EQ(server.fire(ipcman::make_sigpulse(ipcsnd(), 3)), -1) << "the handle of a sender that is not open";
    // Made before the close, since a closed sender would give the empty handle already tried
    // above.
    const sigpulse closing = ipcman::make_sigpulse(other, 1);
    other.close();
    // The close travels as a message to another process, so firing is repeated until the server
    // has handled it.
    EXPECT_TRUE(test::waitFor([&] { return server.fire(closing) == -1; }))
        << "the handle of a connection that has ended";
    handler.unregister();
    EXPECT_EQ(ask(sender, test::le(std::int32_t(1)) + asBytes(three)), 4); // fired before the reply
    // Gives a pulse that should not arrive the time to do so, before the count is checked.
    test::settle();
    EXPECT_EQ(pulses.size(), 5u) << "unregistered";
    EXPECT_THAT(otherPulses, IsEmpty());
    const auto fired = server.waitFor(test::IpcEvent::Fired, 3);
    EXPECT_EQ(fired[2].bytes, "0");
    // The scripted server's log holds the handles, for a test to fire when it likes.
    const auto requests = server.waitFor(test::IpcEvent::Request, 2);
    // Offset 4 skips the int32 code in front of the handle. From offset 5 the bytes are shifted by
    // one and no longer start with the key.
    EXPECT_EQ(server.fire(test::pulseAt(requests[0].bytes, 4)), 0);
    EXPECT_EQ(server.fire(test::pulseAt(requests[0].bytes, 5)), -1);
}

TEST_F(Ipc, AServerThatDiesDuringASendEndsItAtOnce) {
    test::IpcServer server("zur-ovo");
    // Requests with code 9 get no answer, so the send below is still waiting when the server is
    // killed.
    server.silence(9);
    ipcsnd sender;
    ASSERT_EQ(sender.open("zur-ovo"), 0);
    // The main thread is blocked in `ask`, so the kill has to come from another one. The pid is
    // copied into it beforehand.
    std::jthread killer([pid = server.process().pid()] {
        std::this_thread::sleep_for(200ms);
        ::kill(pid, SIGKILL);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(sender, test::le(std::int32_t(9))), -1);
    // Five seconds leave ample room after the kill at 200 ms, yet are far from the limit of ten:
    // the wait was ended by the server's death, not by the time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, ipcsnd::replyLimit / 2);
    EXPECT_FALSE(sender.isopen());
}

TEST_F(Ipc, ASilentServerCostsTheConnectionAfterTenSeconds) {
    test::IpcServer server("zur-ovo");
    server.silence(9);
    ipcsnd sender;
    ASSERT_EQ(sender.open("zur-ovo"), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(sender, test::le(std::int32_t(9))), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, ipcsnd::replyLimit);
    EXPECT_FALSE(sender.isopen());
    // The sender was closed by the timeout, so this returns without another wait.
    EXPECT_EQ(ask(sender, test::le(std::int32_t(9))), -1);
    // The server is still running and was merely silent, so the same sender can open a new
    // connection to it.
    ASSERT_EQ(sender.open("zur-ovo"), 0);
    // Code 1 has no script here; 4 is the length of the default answer.
    EXPECT_EQ(ask(sender, test::le(std::int32_t(1))), 4);
}

TEST_F(Ipc, TheServerKnowsTheClientsProcessAndHearsOfItsDeath) {
    Channel channel("zur-ovo");
    channel.reply = test::le(std::int32_t(0), std::uint16_t(2), std::uint16_t(0), std::uint16_t(0));
    ipcsnd provided; // and stays open, so that the only death is the client's
    openSoon(provided, "zur-ovo");
    std::optional<test::Process> client(std::in_place, "ipcpeer",
                                        std::vector<std::string>{"client", "zur-ovo", "ask=03000000"});
    // The ten bytes in hex: 00000000 for the int32, then 0200 for a little-endian 2, then two
    // zeros of 2 bytes each.
    ASSERT_TRUE(test::runUntil([&] { return client->printed("reply 10 00000000020000000000"); }));
    ASSERT_THAT(channel.requests, ElementsAre(test::le(std::int32_t(3))));
    EXPECT_EQ(channel.messages[0].pid, client->pid());
    EXPECT_GT(channel.messages[0].connection, 0);

    client->kill();
    EXPECT_TRUE(test::runUntil([&] { return !channel.deaths().empty(); }, 1000ms * test::slowness));
    // The connection of `provided` has this process's pid, so it does not hold back the client's
    // death and adds none of its own.
    ASSERT_EQ(channel.deaths().size(), 1u);
    EXPECT_EQ(channel.deaths()[0].type, ipcmsg::deathType);
    EXPECT_EQ(channel.deaths()[0].pid, client->pid());
}

TEST_F(Ipc, AProcessDiesToTheServerWithItsLastConnection) {
    Channel channel("zur-ovo");
    ipcsnd first, second;
    openSoon(first, "zur-ovo");
    // The first open has shown that the channel is provided, so this one needs no retry.
    ASSERT_EQ(second.open("zur-ovo"), 0);
    EXPECT_EQ(tell(first, "1"), 0);
    EXPECT_EQ(tell(second, "2"), 0);
    ASSERT_TRUE(test::runUntil([&] { return channel.requests.size() == 2; }));
    EXPECT_NE(channel.messages[0].connection, channel.messages[1].connection);
    first.close();
    // Sent after the close, so that the loop has something to wait for before the absence of a
    // death is checked.
    EXPECT_EQ(tell(second, "3"), 0);
    ASSERT_TRUE(test::runUntil([&] { return channel.requests.size() == 3; }));
    EXPECT_THAT(channel.deaths(), IsEmpty());
    const std::int32_t secondConnection = channel.messages.back().connection; // what "3" came on
    // Now no connection with this pid is left, and the death carries the number of the one that
    // ended last.
    second.close();
    ASSERT_TRUE(test::runUntil([&] { return !channel.deaths().empty(); }));
    EXPECT_EQ(channel.deaths()[0].pid, ::getpid());
    EXPECT_EQ(channel.deaths()[0].connection, secondConnection);
}

TEST_F(Ipc, APictureReadInSmallPiecesArrivesWhole) {
    // 15728640 bytes, which makes 61440 reads of 256.
    constexpr std::size_t size = 2560 * 2048 * 3;
    // Optional, so that the handler can refer to the receiver that is constructed with it.
    std::optional<ipcrcv> receiver;
    std::size_t received = 0, wrong = 0;
    int atEnd = -1;
    receiver.emplace("zur-ovo", [&](const ipcmsg& message) {
        char piece[256];
        // `received` grows after a piece has been compared, so `received + i` is the position in
        // the whole request. The pattern repeats every 251 bytes and a piece has 256, so each
        // piece starts 5 further on in it, and a lost or doubled one would show.
        for (int count; (count = receiver->read(message.rcvid, piece, sizeof piece)) > 0; received += count)
            for (int i = 0; i < count; ++i)
                wrong += piece[i] != static_cast<char>((received + i) % 251);
        // One more read past the end gives 0, not -1, because the request has not been answered
        // yet.
        atEnd = receiver->read(message.rcvid, piece, sizeof piece);
        const std::int32_t status = 0;
        EXPECT_EQ(receiver->resp(message.rcvid, &status, sizeof status), 0);
        EXPECT_EQ(receiver->resp(message.rcvid, &status, sizeof status), -1) << "answered once";
        EXPECT_EQ(receiver->read(message.rcvid, piece, sizeof piece), -1) << "gone with its answer";
    });
    // Once this is open the channel is known to be provided, and the client process can be
    // started.
    ipcsnd provided;
    openSoon(provided, "zur-ovo");
    test::Process client("ipcpeer", {"client", "zur-ovo", "ask=*" + std::to_string(size)});
    ASSERT_TRUE(test::runUntil([&] { return client.printed("reply 4 00000000"); })) << client.output();
    EXPECT_EQ(received, size);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(atEnd, 0);
}

TEST_F(Ipc, ARequestStaysReadableAfterItsHandlerUntilTheConnectionSendsTheNext) {
    std::vector<std::int32_t> rcvids;
    std::string head(2, '.');
    std::optional<ipcrcv> receiver;
    receiver.emplace("zur-ovo", [&](const ipcmsg& message) {
        rcvids.push_back(message.rcvid);
        if (rcvids.size() == 1) {
            // Takes 2 of the 5 bytes; the other 3 have to outlast the handler.
            EXPECT_EQ(receiver->read(message.rcvid, head.data(), head.size()), 2);
        }
    });
    ipcsnd provided;
    openSoon(provided, "zur-ovo");
    // The first `ask` holds the client until it is answered below, so the two requests after it
    // cannot replace the first one too early.
    test::Process client("ipcpeer", {"client", "zur-ovo", "ask=0102030405", "send=cc", "ask=aabb"});
    ASSERT_TRUE(test::runUntil([&] { return !rcvids.empty(); }));
    EXPECT_EQ(head, "\x01\x02");
    // Of the 8 dots the remaining 3 bytes replace three, and five stay.
    std::string rest(8, '.');
    EXPECT_EQ(receiver->read(rcvids[0], rest.data(), rest.size()), 3);
    EXPECT_EQ(rest, "\x03\x04\x05.....");
    EXPECT_EQ(receiver->read(rcvids[0], rest.data(), rest.size()), 0);
    EXPECT_EQ(receiver->resp(rcvids[0], "late", 4), 0);
    // The hex digits are the four letters of "late".
    EXPECT_TRUE(test::runUntil([&] { return client.printed("reply 4 6c617465"); })) << client.output();

    // The second request was left unanswered, so the third, from the same connection, has replaced
    // it.
    ASSERT_TRUE(test::runUntil([&] { return rcvids.size() == 3; }));
    EXPECT_EQ(receiver->read(rcvids[1], rest.data(), rest.size()), -1) << "its connection has sent the next";
    // An empty answer is still an answer: it ends the client's wait with a length of 0.
    EXPECT_EQ(receiver->resp(rcvids[2], "", 0), 0);
    EXPECT_TRUE(test::runUntil([&] { return client.printed("reply 0 \n"); })) << client.output();
}

TEST_F(Ipc, ARequestSentWithoutWaitingTakesItsAnswerAndDropsIt) {
    Channel channel("zur-ovo");
    ipcsnd sender;
    openSoon(sender, "zur-ovo");
    EXPECT_EQ(tell(sender, "no answer wanted"), 0);
    ASSERT_TRUE(test::runUntil([&] { return channel.requests.size() == 1; }));
    EXPECT_EQ(channel.requests[0], "no answer wanted");
    // `Channel` has answered it and checked for a result of 0; the request is gone all the same,
    // as if the answer had travelled.
    EXPECT_EQ(channel.receiver.read(channel.messages[0].rcvid, nullptr, 0), -1) << "answered";
    // A number that was not given to any request.
    EXPECT_EQ(channel.receiver.resp(12345, "x", 1), -1);
}

} // namespace
} // namespace vorn
