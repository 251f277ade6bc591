/*
 * Sends requests through client ports to the sample servers and checks answers, results, callbacks
 * and getters. Each Traffic test runs twice, with the servers in this process or in the program
 * `ifaces_peer` reached over a broker, and expects the same outcome unless it asks remote(). A
 * test first opens its clients, then makes a request, whose return value only says whether it was
 * sent, and waits with answer() for the outcome. The remaining tests build their own setup, to
 * kill a process or to leave a request pending.
 */
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/test/servers.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace vorn;
using test::runUntil;
using testing::ElementsAre;

bool opens(Cltp& port) {
    port.attach(std::string(port.interface().name));
    return runUntil([&] { return port.isopen(); });
}

/// Waits for the answer to a request whose call returned `sent`.
std::optional<int> answer(const Cltp& port, int sent) {
    // A request that was not sent gets no answer, so waiting is skipped. The empty optional equals
    // no number, which makes a comparison with 0 or -1 fail.
    if (sent != 0 || !runUntil([&] { return port.isready(); }))
        return std::nullopt;
    return port.retval();
}

struct Network {
    test::Broker broker;
    RemotePorts remote;
};

/// The parameter says whether the servers are in another process.
class Traffic : public testing::TestWithParam<bool> {
protected:
    // The network is built before the peer, which needs the broker to be reached; as members they
    // go in the opposite order, peer first.
    Traffic() {
        if (remote()) {
            mNetwork.emplace();
            mPeer.emplace("ifaces_peer");
        } else {
            mServers.emplace();
        }
    }

    bool remote() const { return GetParam(); }

private:
    std::optional<Network> mNetwork;
    std::optional<test::Process> mPeer;
    std::optional<Servers> mServers;
};

INSTANTIATE_TEST_SUITE_P(, Traffic, testing::Bool(), [](const auto& info) { return info.param ? "Remote" : "Local"; });

TEST_P(Traffic, AQueryBringsItsOwnResultAndOnlyOnSuccess) {
    iipmbuffer::Client buffer;
    ASSERT_TRUE(opens(buffer));
    // Each round first stores a good image, so the empty results further down prove that the next
    // request discarded it.
    for (const uint32_t empty : {sample::failingFormat, sample::mistakenFormat}) {
        const int sent = buffer.image_query(0, {});
        // While the query is pending, a second request is refused with -1.
        EXPECT_EQ(buffer.leave(), -1);
        ASSERT_EQ(answer(buffer, sent), 0);
        EXPECT_EQ(buffer.image_query_readres()[0][iipmbuffer::ImageRes::Image], sample::picture());

        EXPECT_EQ(answer(buffer, buffer.image_query(empty, {})), empty == sample::failingFormat ? -1 : 0);
        EXPECT_TRUE(buffer.image_query_readres().empty());
        // For the mistaken format the server filed the image under `info_query`, but a result that
        // does not belong to the pending request is dropped.
        EXPECT_TRUE(buffer.info_query_readres().empty());
    }
}

TEST_P(Traffic, ABroadcastResultReachesEveryClientWholeAndOnce) {
    std::vector<izelresult::Result> heard[2];
    izelresult::Client first({.cbResult = [&](const izelresult::Result& result) { heard[0].push_back(result); }});
    izelresult::Client second({.cbResult = [&](const izelresult::Result& result) { heard[1].push_back(result); }});
    ASSERT_TRUE(opens(first) && opens(second));
    ASSERT_EQ(answer(first, first.enable(true, {})), 0);
    for (const auto& results : heard)
        EXPECT_THAT(results, ElementsAre(sample::result(), izelresult::Result{}));
}

TEST_P(Traffic, AGetterWithoutACallbackIsRenewedRemotelyOnlyByAnOpen) {
    std::vector<std::string> seen;
    iipmresult::Client result;
    const auto look = [&] {
        seen.push_back(fmt::format("{} {}", result.getStrategy().value()[0][iipmresult::Strategy::Strategy],
                                   result.getFormatRect().value().width()));
    };
    result.setHandlers({.cbOpen = look, .cbStrategy = look});
    iipmenable::Client control;
    EXPECT_FALSE(result.getSensVersion());
    ASSERT_TRUE(opens(result) && opens(control));

    ASSERT_EQ(answer(control, control.start()), 0);
    ASSERT_EQ(answer(control, control.reset()), 0);
    // The answer on `control` does not say that `result` has opened again, so the third look is
    // waited for.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
    // Opening sees version 1. `start` raises it to 2 but announces only the strategy, so a remote
    // client still has the old width, 1, while a local one reads 2 from the server. The reopening
    // brings 2 for both.
    EXPECT_THAT(seen, ElementsAre("1 1", remote() ? "2 1" : "2 2", "2 2"));
}

TEST_P(Traffic, NumbersKeepEveryBitAndResultsTheirOrder) {
    izelformat::Client format;
    izelctrl::Client control;
    iipmmask::Client mask;
    ASSERT_TRUE(opens(format) && opens(control) && opens(mask));
    EXPECT_EQ(format.getFormatInfo().value()[0][izelformat::FormatInfo::End], sample::formatEnd);

    // The neighbour of 0.1 differs in the last bit alone, so any rounding on the way would show.
    const double offset = std::nextafter(0.1, 1.0);
    ASSERT_EQ(answer(control, control.start(offset)), 0);
    EXPECT_EQ(control.getAnchor().value().x0, offset);
    ASSERT_EQ(answer(control, control.subformat_shift(-3)), 0);
    EXPECT_EQ(control.getState(), -3);

    ASSERT_EQ(answer(mask, mask.query({})), 0);
    const auto [tolerance, membership] = mask.query_readres();
    EXPECT_EQ(tolerance[0][iipmmask::Mask::Id], "tolerance");
    EXPECT_EQ(membership[0][iipmmask::Mask::Id], "membership");
}

TEST_P(Traffic, ARefreshLastsForItsCallbackOnly) {
    std::optional<Mstr> views;
    iimgview::Refresh inside;
    // The callbacks name `view` inside its own initialiser; they run only once it is attached.
    iimgview::Client view(
        {.cbOpen = [&] { views = view.getViewlist(); }, .cbRefresh = [&] { inside = view.getRefresh(); }});
    ASSERT_TRUE(opens(view));
    EXPECT_EQ(views, Mstr{"whole"});
    const int sent = view.enable({}, {"whole"});
    EXPECT_EQ(view.remove({"whole"}), -1);
    ASSERT_EQ(answer(view, sent), 0);
    EXPECT_EQ(inside, sample::refresh());
    EXPECT_EQ(view.getRefresh(), iimgview::Refresh{});
}

TEST_P(Traffic, AParameterNoticeStaysAndACapturedImageIsReadOnce) {
    icamparam::Client parameter;
    iimgcpt::Client capture;
    ASSERT_TRUE(opens(parameter) && opens(capture));
    ASSERT_EQ(answer(parameter, parameter.updateParam("top", {"Gain", "4"})), 0);
    EXPECT_EQ(parameter.getParam(), (icamparam::CamparamInfo{"top", {"Gain", "4"}}));

    ASSERT_EQ(answer(capture, capture.grab()), 0);
    EXPECT_EQ(capture.read_image(), sample::picture());
    EXPECT_TRUE(capture.read_image().empty());
}

TEST_P(Traffic, TheCallersVariablesAreWrittenEvenByAFailedRequest) {
    icamparam::Client parameter;
    ASSERT_TRUE(opens(parameter));
    bool supported = false;
    Str range, value;
    // The request writes through these pointers, so the variables must live until the answer is
    // in.
    EXPECT_EQ(answer(parameter, parameter.querySupport("top", "Gain", &supported, &range, &value)), -1);
    EXPECT_EQ(std::tie(supported, range, value), std::tuple(true, "0 9", "4"));
}

TEST_P(Traffic, AnAccessListGetsBackItsQueriesAndNothingElse) {
    const Rcrddscr names{{"Name", fieldTypeOf<Str>}}, keys{{"Key", fieldTypeOf<Str>}};
    dbacccont accesses;
    accesses.insert({"Job", "A"}, sample::row(names, "new"))
        .query({"Job", "A"}, "first", names)
        .erase({"Job", "B"}, idatabase::AllRows)
        .query({"Job", "B"}, "second", keys);
    // A leftover row in a query must not travel: were it sent, the server would count 2 rows, not
    // 1.
    accesses[1].record = sample::row(names, "found earlier");
    // Entries 0 and 2 stay as they are, though the server overwrites the record in every entry.
    dbacccont expected = accesses;
    expected[1].record = sample::row(names, "A first after 1 rows");
    expected[3].record = sample::row(keys, "B second after 1 rows");

    idatabase::Client database;
    ASSERT_TRUE(opens(database));
    ASSERT_EQ(answer(database, database.access(0, &accesses)), 0);
    EXPECT_EQ(accesses, expected);
}

TEST_P(Traffic, AnInterfaceOffTheRemoteListOpensOnlyWithinAProcess) {
    icopctrl::Client coordination;
    coordination.attach("icopctrl");
    iposctrl::Client positions;
    positions.attach("iposctrl");
    // A port that stays closed gives nothing to wait for. Servers opens the database last, so its
    // opening and one more round trip give the other two their chance.
    idatabase::Client later;
    ASSERT_TRUE(opens(later));
    ASSERT_EQ(answer(later, later.unregister()), -1);
    EXPECT_EQ(coordination.isopen(), !remote());
    EXPECT_EQ(positions.isopen(), !remote());
}

TEST(TwoProcesses, AKilledServerEndsTheRequestAndItsSuccessorBringsItsOwnValues) {
    const Network network;
    std::optional<test::Process> peer(std::in_place, "ifaces_peer");
    int closes = 0;
    // `join` is never answered, so its end must come as a close, not as a response.
    iipmbuffer::Client buffer({
        .cbClose = [&] { ++closes; },
        .cbRespond = [] { ADD_FAILURE() << "nobody has answered"; },
    });
    std::vector<int16_t> statesAtOpen;
    izelctrl::Client control;
    control.setHandlers({.cbOpen = [&] { statesAtOpen.push_back(control.getState().value()); }});
    ASSERT_TRUE(opens(buffer) && opens(control));
    ASSERT_EQ(buffer.join(), 0);
    ASSERT_EQ(answer(control, control.subformat_shift(5)), 0);
    EXPECT_EQ(control.getState(), 5);

    peer->kill();
    ASSERT_TRUE(runUntil([&] { return !buffer.isopen() && !control.isopen(); }));
    EXPECT_EQ(closes, 1);
    peer.emplace("ifaces_peer");
    ASSERT_TRUE(runUntil([&] { return buffer.isready() && control.isopen(); }));
    // The new process starts with a shift of 0; the 5 set in the old one must not reappear.
    EXPECT_THAT(statesAtOpen, ElementsAre(0, 0));
}

TEST(TwoProcesses, AKilledClientIsDetached) {
    const Network network;
    int clients = 0;
    iipmbuffer::Server buffer({.attachackn = [&] { ++clients; }, .detach = [&] { --clients; }});
    buffer.provide("iipmbuffer");
    buffer.open();
    // The argument makes the peer a client. Killed, it cannot detach itself, so the server has to
    // notice the loss.
    test::Process peer("ifaces_peer", {"client"});
    ASSERT_TRUE(runUntil([&] { return clients == 1; }));
    peer.kill();
    EXPECT_TRUE(runUntil([&] { return clients == 0; }));
}

TEST(MetreCounter, IsSetWhileADistanceIsPending) {
    std::vector<int32_t> received;
    const auto note = [&](const cltpctxt&, int32_t value) { received.push_back(value); };
    imcount::Server server({.distance = note, .setPos = note});
    server.provide("imcount");
    server.open();
    imcount::Client counter;
    ASSERT_TRUE(opens(counter));

    // `note` never responds, so `distance` stays pending. `setPos` is accepted all the same,
    // whereas `start` is refused.
    EXPECT_EQ(counter.distance(100), 0);
    EXPECT_EQ(counter.setPos(7), 0);
    EXPECT_EQ(counter.start(), -1);
    test::settle();
    EXPECT_THAT(received, ElementsAre(100, 7));
}

} // namespace
