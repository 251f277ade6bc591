// What can happen only between processes.
#include "platform/vorn/ports/test/ilender.hpp"
#include "platform/vorn/remote/test/remote_stage.hpp"

#include <gtest/gtest.h>

std::vector<Setting> settings() {
    return {{"TwoProcesses", [] { return std::make_unique<RemoteStage>(); }}};
}

namespace {

using namespace std::chrono_literals;

struct Remote : testing::Test, RemoteStage {
    void SetUp() override {
        server("open");
        ASSERT_EQ(a.heard(), "open");
    }
    void TearDown() override {
        if (process->running()) {
            EXPECT_EQ(process->stop(), 0) << process->errors();
        }
    }
    bool closes() {
        return test::runUntil([&] { return !a.isopen() && !strings.isopen(); });
    }

    ProbeClient a{delivery()};
};

TEST_F(Remote, AKilledServerIsACloseAndItsSuccessorAnOpen) {
    a.work(1);
    server("value 5");
    process->kill();
    ASSERT_TRUE(closes());
    EXPECT_EQ(a.heard(), "value(5) close");

    startServer();
    server("open");
    EXPECT_EQ(a.heard(), "open");
    EXPECT_EQ(a.getValue(), 0);
    EXPECT_EQ(a.work(2), 0);
    EXPECT_EQ(server("answer 0"), "work(2)");
    EXPECT_EQ(a.heard(), "respond(0)");
}

TEST_F(Remote, AKilledClientIsADetach) {
    for (int life = 0; life < 2; ++life) {
        test::Process client("puppet", {"client"});
        std::string log;
        ASSERT_TRUE(test::waitFor([&] { return !(log = server()).empty(); }));
        EXPECT_EQ(log, "work(8)");
        client.kill();
        ASSERT_TRUE(test::waitFor([&] { return !(log = server()).empty(); }));
        EXPECT_EQ(log, "detach(0)");
    }
    EXPECT_EQ(a.heard(), "");
}

TEST_F(Remote, AKilledBrokerEndsEveryConnectionAndItsSuccessorRestoresThem) {
    a.work(1);
    server();
    broker.kill();
    ASSERT_TRUE(closes());
    broker.restart();
    EXPECT_EQ(server("answer 0"), "detach(0)");
    EXPECT_EQ(a.heard(), "close open");

    // This time the new broker is there before the client has noticed, and sees nothing of the old session.
    broker.restart();
    EXPECT_EQ(a.work(2), 0);
    ASSERT_TRUE(closes());
    EXPECT_EQ(server(), "detach(0)");
    EXPECT_EQ(a.heard(), "close open");
    EXPECT_TRUE(a.isready());
    EXPECT_EQ(broker.process().stop(), 0) << broker.process().errors();
}

TEST_F(Remote, WhatAServerSaysAsItShutsDownArrivesBeforeItsClose) {
    EXPECT_EQ(process->stop(), 0);
    ASSERT_TRUE(closes());
    EXPECT_EQ(a.heard(), "note(farewell) close");
}

TEST_F(Remote, ABusyProcessIsNotTakenForDeadAndMissesNothing) {
    std::string script, expected;
    for (int value = 0; value < 5000; ++value) {
        script += fmt::format("value {};", value);
        expected += fmt::format("value({}) ", value);
    }
    strings.perform(script + "ping");
    std::this_thread::sleep_for(4s); // the work that keeps this thread from its loop, past every timeout
    server();
    EXPECT_TRUE(a.heard() == expected + "ping");
}

TEST_F(Remote, TheOrderHoldsAcrossConnections) {
    ProbeClient b(delivery());
    server();
    vorn::Mrcrd large(iprobe::rdfItem());
    large.append().set(iprobe::Item::Picture, vorn::image(vorn::ImageKind::Grey, 3000, 3000));
    bool firstWasAnswered = false;
    b.next = [&] { firstWasAnswered = a.isready(); };
    a.echo(large);
    b.echo({});
    server();
    EXPECT_TRUE(firstWasAnswered);
}

TEST_F(Remote, TwoHundredMegabytesPassAndAnOversizedRequestFails) {
    vorn::image picture(vorn::ImageKind::Grey, 20'000, 10'000);
    for (std::int32_t y = 0; y < picture.height(); ++y)
        picture.writableRow(y)[y] = static_cast<std::uint8_t>(y);
    vorn::Mrcrd items(iprobe::rdfItem());
    items.append().set(iprobe::Item::Picture, picture);
    a.echo(items);
    ASSERT_TRUE(test::runUntil([&] { return a.isready(); }, 240s));
    EXPECT_TRUE(a.echo_readres().items == items);

    items.append().set(iprobe::Item::Picture, picture);
    items.append().set(iprobe::Item::Picture, picture);
    EXPECT_EQ(a.echo(items), -1) << "a request that cannot be sent is refused at once";
    EXPECT_TRUE(a.isready());
    server();
    EXPECT_EQ(a.heard(), "respond(0)");
}

TEST_F(Remote, AValueCallbackRenewsItsGetterBeforeItsHandlerRuns) {
    std::optional<std::int32_t> inside;
    a.next = [&] { inside = a.getValue(); };
    server("value 1; value 2");
    EXPECT_EQ(a.heard(), "value(1) value(2)");
    EXPECT_EQ(inside, 1);
}

TEST_F(Remote, AnyCallbackRenewsTheGettersOfARefreshingInterface) {
    const auto before = strings.getPerformances();
    server("ping");
    EXPECT_EQ(strings.getPerformances(), before.value() + 1);
}

TEST_F(Remote, AServerOfTheOwnProcessComesFirst) {
    {
        ProbeServer near(address);
        near.perform("value 3; open");
        EXPECT_EQ(server(), "detach(0)");
        EXPECT_EQ(a.getValue(), 3);
        EXPECT_TRUE(broker.process().waitForLine("second provider of 'probe'"));
    }
    server();
    EXPECT_EQ(a.heard(), "close open close open");
    EXPECT_EQ(a.getValue(), 0);
}

TEST_F(Remote, OnlyAClientOfTheSameRemoteInterfaceConnects) {
    bool refused = false;
    ipuppet::Client other({.cbAbort = [&] { refused = true; }});
    ilender::Client local;
    other.attach(address);
    local.attach(address);
    server();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(other.isconnected() || local.isconnected());
    EXPECT_TRUE(process->printed("serves iprobe, but a client of another interface"));
}

TEST_F(Remote, ANamespaceKeepsItsAddressesApart) {
    test::Process neighbour("puppet", {"server", "line2"});
    ipuppet::Client there;
    there.attach("/line2/puppet");
    ASSERT_TRUE(test::runUntil([&] { return there.isopen(); }));
    EXPECT_EQ(there.getPerformances(), 0);
    EXPECT_FALSE(broker.process().printed("second provider"));
}

} // namespace
