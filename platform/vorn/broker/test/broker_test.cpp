#include "platform/testing/unique.hpp"
#include "platform/vorn/broker/client.hpp"
#include "platform/vorn/broker/server.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <random>
#include <thread>

namespace vorn::broker {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Peer final : Listener {
    explicit Peer(const Endpoint& broker) : client(broker, "peer", *this) {}

    void onProvider(const std::string& address, PeerId provider) override { providers[address] = provider; }
    void onMessage(PeerId, std::string_view message) override { messages.emplace_back(message); }
    void onGone(PeerId peer) override { gone.insert(peer); }
    void onLost(const std::string& reason) override {
        providers.clear();
        losses.push_back(reason);
    }

    /// Waits until somebody other than `known` provides the address.
    PeerId find(const std::string& address, PeerId known = noPeer) {
        client.watch(address);
        EXPECT_TRUE(test::runUntil([&] { return providers[address] != noPeer && providers[address] != known; }));
        return providers[address];
    }
    bool receives(std::size_t count) {
        return test::runUntil([&] { return messages.size() >= count; });
    }

    std::map<std::string, PeerId> providers;
    std::vector<std::string> messages;
    std::set<PeerId> gone;
    std::vector<std::string> losses;
    Client client;
};

/// A peer that joins, provides "rogue", and then sends what it likes and reads nothing.
struct Rogue {
    explicit Rogue(const Endpoint& broker, std::uint64_t version = protocolVersion) {
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::sndhwm, 0);
        socket.connect("tcp://" + broker.text());
        send(Envelope{Kind::Hello, version, "rogue"}.encode());
        send(Envelope{Kind::Provide, 0, "rogue"}.encode());
    }
    void send(const std::string& envelope, const std::string& body = {}) {
        socket.send(zmq::buffer(envelope), zmq::send_flags::sndmore);
        socket.send(zmq::buffer(body));
    }

    zmq::context_t context;
    zmq::socket_t socket{context, zmq::socket_type::dealer};
};

struct BrokerTest : ::testing::Test {
    BrokerTest() { start(); }
    void start(ServerSettings settings = {}) {
        settings.endpoint = endpoint;
        server.reset();
        server.emplace(settings, [this](const std::string& line) { log += line + '\n'; });
    }
    bool logs(const std::string& text) {
        return test::runUntil([&] { return log.find(text) != std::string::npos; });
    }

    Endpoint endpoint{.port = test::freePort()};
    std::string log;
    std::optional<Server> server;
};

TEST_F(BrokerTest, MessagesOfEverySizeArriveWholeAndInOrderEvenFromAPeerThatLeaves) {
    Peer receiver(endpoint);
    receiver.client.provide("here");
    std::vector<std::string> sent;
    std::mt19937 random;
    // The broker hands the receiver only so much ahead of its reports of what it has read; a larger message comes
    // as those reports come.
    const std::size_t beyondReports = 3 * ServerSettings{}.maxInFlight + 1;
    for (const std::size_t size : {0ul, 1ul, maxPieceSize, maxPieceSize + 1, 2 * maxPieceSize, beyondReports, 5ul})
        std::ranges::generate(sent.emplace_back(size, 0), std::ref(random));
    {
        Peer sender(endpoint);
        const PeerId addressee = sender.find("here");
        for (const auto& message : sent)
            sender.client.send(addressee, message);
        // Cut into parts anywhere, empty ones included, a message arrives as one.
        for (const std::string_view message : sent) {
            const std::size_t third = message.size() / 3;
            const std::string_view parts[] = {
                message.substr(0, third), {}, message.substr(third, third), message.substr(2 * third)};
            sender.client.send(addressee, parts);
        }
    }
    ASSERT_TRUE(test::runUntil([&] { return !receiver.gone.empty(); }));
    ASSERT_EQ(receiver.messages.size(), 2 * sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), receiver.messages.begin()));
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), receiver.messages.begin() + sent.size()));
}

TEST_F(BrokerTest, ASecondProviderIsLoggedAndTakesOver) {
    Peer watcher(endpoint), second(endpoint);
    std::optional<Peer> first(endpoint);
    first->client.provide("shared");
    const PeerId firstId = watcher.find("shared");
    second.client.provide("shared");
    ASSERT_TRUE(logs("second provider of 'shared'"));
    EXPECT_EQ(watcher.providers["shared"], firstId);

    first.reset();
    watcher.client.send(watcher.find("shared", firstId), "to the second");
    ASSERT_TRUE(second.receives(1));
    second.client.withdraw("shared");
    EXPECT_TRUE(test::runUntil([&] { return watcher.providers["shared"] == noPeer; }));
}

TEST_F(BrokerTest, OnlyAPeerThatStopsReadingIsDisconnected) {
    start({.maxBacklog = 4 << 20});
    const Rogue deaf(endpoint);
    Peer sender(endpoint), reader(endpoint);
    reader.client.provide("reader");
    const PeerId deafId = sender.find("rogue");
    const PeerId readerId = sender.find("reader");
    for (std::size_t count = 1; count <= 10; ++count) {
        for (const PeerId addressee : {deafId, readerId})
            sender.client.send(addressee, std::string(1 << 20, 'x'));
        ASSERT_TRUE(reader.receives(2 * count - 1));
        // A note to itself comes back only after the broker has taken the reports of what it read, which the reader
        // sent before it: otherwise a reader and the deaf peer could hold as much when the next round comes.
        reader.client.send(readerId, "read");
        ASSERT_TRUE(reader.receives(2 * count));
    }
    EXPECT_TRUE(logs("(rogue) is disconnected: it has stopped reading"));
    EXPECT_TRUE(test::runUntil([&] { return !sender.gone.empty(); }));
    EXPECT_THAT(sender.gone, ElementsAre(deafId));
}

TEST_F(BrokerTest, ASenderOfNonsenseIsDroppedAndTheOthersGoOn) {
    start({.maxAddresses = 2});
    const std::pair<std::string, std::string> offences[] = {
        {"", ""},
        {"\x93\x04\x00\xa5no"s, ""},       // truncated
        {"\xdd\xff\xff\xff\xff", ""},      // four billion items
        {std::string(50'000, '\x91'), ""}, // deeply nested
        {Envelope{Kind::Watch, 0, "a"}.encode() + "x", ""},
        {Envelope{Kind::Watch, 0, std::string(maxTextSize + 1, 'a')}.encode(), ""},
        {Envelope{Kind::Watch, 0, "one too many"}.encode(), ""},
        {Envelope{Kind::Gone, 1}.encode(), ""},
        {Envelope{Kind::Consumed, 1 << 30}.encode(), ""},
        {Envelope{Kind::Message, 1}.encode(), std::string(maxPieceSize + 1, 'x')},
    };
    Peer honest(endpoint);
    honest.client.provide("honest");
    PeerId rogueId = noPeer;
    for (const auto& [envelope, body] : offences) {
        Rogue rogue(endpoint);
        rogueId = honest.find("rogue", rogueId);
        if (envelope.ends_with("one too many"))
            rogue.send(Envelope{Kind::Watch, 0, "the second"}.encode());
        rogue.send(envelope, body);
        ASSERT_TRUE(test::runUntil([&] { return honest.gone.contains(rogueId); })) << log;
    }
    const Rogue future(endpoint, protocolVersion + 1);
    EXPECT_TRUE(logs("speaks protocol version 2"));
    honest.client.send(honest.find("honest"), "still here");
    ASSERT_TRUE(honest.receives(1));
    EXPECT_THAT(honest.messages, ElementsAre("still here"));
}

TEST_F(BrokerTest, BytesThatAreNotZeroMqDisturbNobody) {
    Peer honest(endpoint);
    honest.client.provide("honest");
    const PeerId honestId = honest.find("honest");

    std::string noise(100'000, 0);
    std::ranges::generate(noise, std::mt19937());
    const std::string halfAGreeting = "\xff\0\0\0"s;
    zmq::context_t context;
    std::vector<zmq::socket_t> strangers;
    for (const std::string& bytes : {noise, halfAGreeting, "GET / HTTP/1.1\r\n\r\n"s, "\1\0\1\0\1\0"s}) {
        auto& stranger = strangers.emplace_back(context, zmq::socket_type::stream);
        stranger.set(zmq::sockopt::linger, 0);
        stranger.connect("tcp://" + endpoint.text());
        zmq::message_t route;
        ASSERT_TRUE(stranger.recv(route));
        stranger.send(route, zmq::send_flags::sndmore);
        stranger.send(zmq::buffer(bytes));
        honest.client.send(honestId, "still here");
        ASSERT_TRUE(honest.receives(strangers.size()));
    }
}

TEST_F(BrokerTest, AnEndlessMessageIsNotCollected) {
    Peer victim(endpoint);
    victim.client.provide("victim");
    Rogue rogue(endpoint);
    const PeerId rogueId = victim.find("rogue"), victimId = victim.find("victim");
    for (std::size_t count = 0; count <= maxMessageSize / maxPieceSize; ++count)
        rogue.send(Envelope{Kind::Piece, victimId}.encode(), "piece");
    EXPECT_TRUE(test::runUntil([&] { return victim.gone.contains(rogueId); }));
}

/// A peer that joins, provides its name and sends whole pieces to itself, reading nothing, not even the Bye. Its
/// own queues are kept short, so that what it is sent waits in the broker.
struct Flood {
    Flood(const Endpoint& broker, const std::string& name) {
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::sndhwm, 16);
        socket.set(zmq::sockopt::rcvhwm, 1);
        socket.set(zmq::sockopt::rcvbuf, 64 << 10);
        // ZeroMQ notices the end of a connection only by reading, which this peer never does; so a send that
        // waits this long tells that the broker has ended the connection.
        socket.set(zmq::sockopt::sndtimeo, 2000);
        socket.connect("tcp://" + broker.text());
        send(Envelope{Kind::Hello, protocolVersion, name}.encode());
        send(Envelope{Kind::Provide, 0, name}.encode());
    }
    /// False once the connection has ended.
    bool send(const std::string& envelope, const std::string& body = {}) {
        connected =
            connected && socket.send(zmq::buffer(envelope), zmq::send_flags::sndmore) && socket.send(zmq::buffer(body));
        return connected;
    }

    zmq::context_t context;
    zmq::socket_t socket{context, zmq::socket_type::dealer};
    PeerId id = noPeer;
    bool connected = true;
};

/// Kilobytes of a "VmRSS" or "VmHWM" line of /proc/<pid>/status.
std::uint64_t memoryOf(int pid, const std::string& field) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) << 10;
    return 0;
}

// The sanitizers' allocators keep freed memory for themselves, up to 256 MiB, and shadow what is in use, so what the
// broker gives back is seen only without them, and with them it holds more meanwhile.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool heapIsPlain = false;
#else
constexpr bool heapIsPlain = true;
#endif

TEST(BrokerBound, PeersThatNeverReadShareOneBoundWhileAReaderIsServedAndTheirMemoryComesBack) {
    constexpr std::uint64_t bound = ServerSettings{}.maxBacklog, margin = 384 << 20;
    constexpr std::uint64_t peakMargin = heapIsPlain ? margin : 2 * margin;
    const std::string piece(maxPieceSize, 'x');
    for (const int floods : {2, 3}) {
        SCOPED_TRACE(fmt::format("{} peers that never read", floods));
        test::Broker broker;
        const Endpoint endpoint = Endpoint::parse(broker.address());
        Peer reader(endpoint);
        reader.client.provide("reader");
        const PeerId readerId = reader.find("reader");
        std::vector<std::unique_ptr<Flood>> flooders;
        for (int n = 0; n < floods; ++n) {
            auto& flood = *flooders.emplace_back(std::make_unique<Flood>(endpoint, fmt::format("flood{}", n)));
            flood.id = reader.find(fmt::format("flood{}", n));
        }
        // Each alone stays under the bound, all together are well over it.
        const std::uint64_t each = 2 * bound / floods - (16 << 20);
        for (std::uint64_t sent = 0, trips = 0; sent < each; sent += maxPieceSize) {
            for (const auto& flood : flooders)
                flood->send(Envelope{Kind::Message, flood->id}.encode(), piece);
            if (std::ranges::none_of(flooders, [](const auto& flood) { return flood->connected; }))
                break;
            if (sent % (64 << 20) == 0) {
                reader.client.send(readerId, "round trip");
                ASSERT_TRUE(reader.receives(++trips));
            }
        }
        ASSERT_TRUE(broker.process().waitForLine("is disconnected: it has stopped reading", std::chrono::seconds(10)))
            << broker.process().output();
        EXPECT_LT(memoryOf(broker.process().pid(), "VmHWM"), bound + peakMargin);
        reader.client.send(readerId, "after");
        ASSERT_TRUE(reader.receives(reader.messages.size() + 1));
        EXPECT_EQ(reader.client.id(), readerId);
        EXPECT_THAT(broker.process().output(), ::testing::Not(::testing::HasSubstr("(peer) is disconnected")));
        if (heapIsPlain) { // whether or not the dropped floods are still connected
            EXPECT_TRUE(test::waitFor([&] { return memoryOf(broker.process().pid(), "VmRSS") < margin; }))
                << memoryOf(broker.process().pid(), "VmRSS");
        }
    }
}

// The loop stands still here, as it does for a process that blocks on its answer; so the broker has to be another.
TEST(BrokerWait, APeerReceivesWhileItsLoopStandsStillAndLearnsOfTheEnd) {
    test::Broker broker;
    const Endpoint endpoint = Endpoint::parse(broker.address());
    Peer asker(endpoint), answerer(endpoint);
    answerer.client.provide("answers");
    const PeerId answererId = asker.find("answers");
    asker.client.send(answererId, "question");
    ASSERT_TRUE(answerer.client.waitFor([&] { return answerer.messages.size() == 1; }, test::patience));
    answerer.client.send(asker.client.id(), "answer");
    ASSERT_TRUE(asker.client.waitFor([&] { return asker.messages.size() == 1; }, test::patience));
    EXPECT_THAT(asker.messages, ElementsAre("answer"));

    EXPECT_FALSE(asker.client.waitFor([] { return false; }, std::chrono::milliseconds(50)));
    broker.kill();
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_FALSE(asker.client.waitFor([] { return false; }, test::patience));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, test::patience / 2); // at the end, not at the limit
    EXPECT_EQ(asker.client.id(), noPeer);
}

// A stopped broker keeps its connections, and its kernel acknowledges all that is sent: so does a stopped relay.
TEST(BrokerSilence, APeerGivesUpASilentBrokerButNotAQuietOneNorOneHeldUpNorOneThatItDidNotListenTo) {
    using namespace std::chrono_literals;
    test::Broker broker;
    Peer peer(Endpoint::parse(broker.address()));
    peer.client.provide("quiet");
    ASSERT_TRUE(test::runUntil([&] { return peer.client.id() != noPeer; }));
    const PeerId first = peer.client.id();
    const auto pass = [](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        (void)test::runUntil([&] { return std::chrono::steady_clock::now() >= end; }, span + 1s);
    };
    std::this_thread::sleep_for(6s); // a loop that stands still hears nothing, since it does not listen
    pass(3s);
    EXPECT_THAT(peer.losses, IsEmpty());
    broker.process().signal(SIGSTOP); // a loaded computer, a broker held up for a few seconds
    pass(3s);
    broker.process().signal(SIGCONT);
    pass(2s);
    EXPECT_THAT(peer.losses, IsEmpty());
    EXPECT_EQ(peer.client.id(), first);

    broker.process().signal(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(test::runUntil([&] { return !peer.losses.empty(); }));
    const auto noticed = std::chrono::steady_clock::now() - stopped;
    EXPECT_GE(noticed, 3s); // it had last heard of the broker up to two probes' intervals before
    EXPECT_LE(noticed, 8s);
    EXPECT_THAT(peer.losses, ElementsAre("the broker has been silent for 5 s"));
    pass(6s); // attempts that meet the same silence are reported once
    EXPECT_EQ(peer.losses.size(), 1) << ::testing::PrintToString(peer.losses);

    broker.process().signal(SIGCONT);
    EXPECT_TRUE(test::runUntil([&] { return peer.client.id() != noPeer; }));
    EXPECT_NE(peer.client.id(), first);
}

TEST(BrokerSilence, TheLimitIsReadFromTheEnvironmentWhenTheClientIsMadeAndHonouredAlsoBelowASecond) {
    using namespace std::chrono_literals;
    test::Broker broker;
    const Endpoint endpoint = Endpoint::parse(broker.address());
    const std::string nonsense = " is no silence limit; it takes a positive number of seconds";
    const std::string tooShort = " is too short a silence limit; the least is 0.002 s";
    for (const auto& [bad, complaint] : std::vector<std::pair<std::string, std::string>>{
             {"0", nonsense},
             {"-2", nonsense},
             {"five", nonsense},
             {"5s", nonsense},
             {" 5", nonsense},
             {"nan", nonsense},
             {"inf", nonsense},
             {"0.001", tooShort},
             {"1e-9", tooShort},
         }) {
        setenv("VORN_BROKER_SILENCE", bad.c_str(), 1);
        try {
            Peer peer(endpoint);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "VORN_BROKER_SILENCE=" + bad + complaint);
        }
    }
    // A quiet session is probed every half limit (every second from 2 s on), and a probe is answered at once: the
    // silence of a stopped broker began up to that long before it stopped. A limit of 0.3 s once took 1 to 3 s.
    struct Case {
        std::string limit;
        std::chrono::milliseconds within;
    };
    for (const Case& c : {Case{"1.5", 3500ms}, Case{"0.3", 900ms}}) {
        setenv("VORN_BROKER_SILENCE", c.limit.c_str(), 1);
        Peer peer(endpoint);
        unsetenv("VORN_BROKER_SILENCE");
        peer.client.provide("quiet");
        ASSERT_TRUE(test::runUntil([&] { return peer.client.id() != noPeer; }));
        broker.process().signal(SIGSTOP);
        const auto stopped = std::chrono::steady_clock::now();
        EXPECT_TRUE(test::runUntil([&] { return !peer.losses.empty(); }));
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, c.within) << c.limit;
        EXPECT_THAT(peer.losses, ElementsAre("the broker has been silent for " + c.limit + " s"));
        broker.process().signal(SIGCONT);
    }
}

TEST(Endpoint, ComesFromTheOptionThenTheEnvironmentThenTheDefault) {
    unsetenv("VORN_BROKER");
    EXPECT_EQ(Endpoint::choose("").text(), "127.0.0.1:49152");
    setenv("VORN_BROKER", "press-2:5000", 1);
    EXPECT_EQ(Endpoint::choose("").text(), "press-2:5000");
    EXPECT_EQ(Endpoint::choose("10.0.0.1").text(), "10.0.0.1:49152");
    for (const char* bad : {":5000", "pc:", "pc:0", "pc:65536", "pc:5x", "tcp://pc:1", "a b:1"})
        EXPECT_THROW(Endpoint::parse(bad), std::invalid_argument) << bad;
}

} // namespace
} // namespace vorn::broker
