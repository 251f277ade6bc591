// The rules that hold for a port wherever its server is.
#include "platform/vorn/ports/test/stage.hpp"

#include <gtest/gtest.h>

namespace {

class Ports : public testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        server("open");
        ASSERT_EQ(a.heard(), "open");
    }

    std::string server(const std::string& script = {}) { return stage->server(script); }

    std::unique_ptr<ProbeClient> another() {
        auto client = std::make_unique<ProbeClient>(stage->delivery());
        server();
        client->heard();
        return client;
    }

    std::unique_ptr<Stage> stage = GetParam().make();
    ProbeClient a{stage->delivery()};
};

INSTANTIATE_TEST_SUITE_P(In, Ports, testing::ValuesIn(settings()), [](const auto& info) { return info.param.name; });

TEST_P(Ports, EventsArriveAsRaisedAndOpenAndCloseAlternate) {
    const std::pair<const char*, const char*> cases[] = {
        {"open; close; close; open; open", "close open"},
        {"close; open; close; open", "close open close open"},
        {"value 1; ping; value 2; report 3; report 4", "value(1) ping value(2) report(3) report(4)"},
        {"ping; close; value 9; open; value 5", "ping close open value(5)"},
        {"storeReport 6; raiseReport; raiseReport", "report(6) report(0)"},
        {"storeReport 6; close; storeReport 7; open; raiseReport", "close open report(0)"},
        {"pingNobody; answerClient 0", ""},
    };
    for (const auto& [script, expected] : cases) {
        server(script);
        EXPECT_EQ(a.heard(), expected) << script;
    }
}

TEST_P(Ports, OneRequestIsOutstandingAndItsResultsFollowTheStatus) {
    EXPECT_EQ(a.work(21), 0);
    EXPECT_EQ(a.work(22), -1);
    EXPECT_EQ(server("wrongResults 0; answer 0; answer 0; ping"), "work(21)");
    EXPECT_EQ(a.heard(), "respond(0) ping");
    EXPECT_EQ(a.work_readres(), 42);

    a.work(5);
    server("fail 1");
    EXPECT_EQ(a.heard(), "respond(-3)");
    EXPECT_EQ(a.retval(), -3);
    EXPECT_EQ(a.work_readres(), 0);

    a.unhandled();
    server();
    EXPECT_EQ(a.heard(), "respond(-1)");

    // The status is 16 bits wide wherever it is read.
    a.work(6);
    server("answerWith 2 40000");
    EXPECT_EQ(a.heard(), "respond(-25536)");
    EXPECT_EQ(a.retval(), -25536);
    EXPECT_EQ(a.work_readres(), 0);
}

TEST_P(Ports, ArgumentsAreCopiedAtSending) {
    vorn::Mrcrd items(iprobe::rdfItem());
    items.append().set(iprobe::Item::Name, "first");
    const vorn::Mrcrd sent = items;
    a.echo(items);
    items.append();
    server();
    EXPECT_EQ(a.echo_readres().items, sent);
    EXPECT_EQ(a.echo_readres().count, 1);
}

TEST_P(Ports, ACloseEndsRequestsButNotAnswersGivenBeforeIt) {
    a.work(1);
    server("answer 0; close; open");
    EXPECT_EQ(a.heard(), "respond(0) close open");

    a.work(2);
    EXPECT_EQ(server("close; open; answer 1; answerClient 0; halt"), "work(2)");
    EXPECT_EQ(a.heard(), "close open");

    EXPECT_EQ(a.work(3), 0);
    EXPECT_EQ(server("close; run"), "");
    EXPECT_EQ(a.work(4), -1);
    EXPECT_EQ(a.getValue(), std::nullopt);
    a.abort();
    EXPECT_EQ(server("open"), "");
}

TEST_P(Ports, ARequestSentBeforeTheClientHearsOfACloseIsNotServedInTheNextPeriod) {
    a.next = [&] { a.next = [&] { EXPECT_EQ(a.work(1), 0); }; };
    EXPECT_EQ(server("close; open; close; open"), "");
    EXPECT_EQ(a.heard(), "close open close open");
    EXPECT_TRUE(a.isready());
}

TEST_P(Ports, AHaltHoldsOnlyRequestsAndKeepsTheirOrder) {
    auto b = another();
    auto c = another();
    server("halt; halt");
    b->work(2);
    c->work(3);
    a.work(1);
    c.reset();
    EXPECT_EQ(server("value 4"), "detach(0)");
    EXPECT_EQ(a.getValue(), 4);
    EXPECT_EQ(server("run; halt"), "");
    EXPECT_EQ(server("run"), "work(2) work(1)");
}

TEST_P(Ports, AnAbortAlwaysReachesTheServerAheadOfTheNextRequest) {
    a.abort();
    EXPECT_EQ(server("halt"), "abort");

    a.work(1);
    a.abort();
    EXPECT_EQ(a.work(2), 0);
    EXPECT_EQ(server("run"), "abort work(2)");

    a.abort();
    a.work(3);
    EXPECT_EQ(server("answer 0"), "abort work(3)");
    EXPECT_EQ(a.heard(), "") << "the late answer must not end the next request";
    server("answerClient 0");
    EXPECT_EQ(a.heard(), "respond(1)");
    EXPECT_EQ(a.work_readres(), 6);
}

TEST_P(Ports, AQueuedRequestNeitherWaitsForNorStealsAnAnswer) {
    a.work(1);
    EXPECT_EQ(a.setNumber(5), 0);
    EXPECT_EQ(server(), "work(1) setNumber(5)");
    EXPECT_FALSE(a.isready());
    server("answer 0");
    EXPECT_EQ(a.heard(), "respond(0)");

    a.setNumber(6);
    EXPECT_TRUE(a.isready());
    server();
    EXPECT_EQ(a.heard(), "respond(7)");
}

TEST_P(Ports, GettersAndCallbacksKnowTheirClient) {
    auto b = another();
    b->setNumber(100);
    server("value 1; pingClient 1");
    EXPECT_EQ(a.heard(), "value(1)");
    EXPECT_EQ(b->heard(), "respond(7) value(101) ping");
    EXPECT_EQ(a.getLabel(), std::nullopt);

    server("close; label new; open");
    EXPECT_EQ(b->getValue(), 101);
    EXPECT_EQ(b->getLabel(), "new");

    b.reset();
    a.heard();
    EXPECT_EQ(server("pingClient 1"), "detach(100)");
    EXPECT_EQ(a.heard(), "") << "a dead handle never means all clients";
}

TEST_P(Ports, APayloadReachesEveryClientAndIsClearedAfterItsCallbackUnlessKept) {
    auto b = another();
    server("report 3; note kept");
    EXPECT_EQ(a.heard(), "report(3) note(kept)");
    EXPECT_EQ(b->heard(), "report(3) note(kept)");
    EXPECT_EQ(a.getReport().Number, 0);
    EXPECT_EQ(a.takeNote(), "kept");
    EXPECT_EQ(a.getNote(), "");
}

TEST_P(Ports, OutputsReachTheCallerOnlyWithTheirOwnAnswer) {
    vorn::Mrcrd rows(iprobe::rdfItem(), 3);
    std::int32_t counter = 10;
    a.describe(&rows, &counter);
    EXPECT_EQ(server(), "describe(2,0)");
    a.abort();
    server("answer 0");
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(counter, 10);

    a.describe(&rows, &counter);
    server("answer 1");
    EXPECT_EQ(rows.column(iprobe::Item::Name), vorn::Mstr{"new"});
    EXPECT_EQ(counter, 11);

    a.describe(nullptr, &counter);
    server("fail 2");
    EXPECT_EQ(counter, 12);
}

TEST_P(Ports, AClientFollowsItsServerThroughWithdrawalAndRefusal) {
    a.work(1);
    EXPECT_EQ(server("finish"), "work(1) detach(0)");
    EXPECT_EQ(a.heard(), "close");
    EXPECT_FALSE(a.isconnected());

    server("refuse 1; provide");
    EXPECT_EQ(a.heard(), "refused");
    server("finish; refuse 0; provide");
    EXPECT_EQ(a.heard(), "open");
    EXPECT_TRUE(a.isready());

    EXPECT_EQ(server("destroy"), "");
    EXPECT_EQ(a.heard(), "close");
}

TEST_P(Ports, AttachingTwiceIsHarmlessAndADetachStillPairsTheOpen) {
    a.attach();
    a.attach(Stage::address);
    EXPECT_EQ(server(), "");
    a.detach();
    EXPECT_FALSE(a.isopen());
    EXPECT_EQ(a.heard(), "");
    a.attach();
    EXPECT_EQ(server(), "detach(0)");
    EXPECT_EQ(a.heard(), "close open");
}

TEST_P(Ports, ClientsMayComeGoAndSendDuringABroadcast) {
    auto b = another();
    auto c = another();
    std::unique_ptr<ProbeClient> d;
    a.next = [&] {
        b.reset();
        d = std::make_unique<ProbeClient>(stage->delivery());
        a.work(1);
    };
    c->next = [&] { c.reset(); };
    EXPECT_EQ(server("ping; ping"), "detach(0) work(1) detach(0)");
    EXPECT_EQ(a.heard(), "ping ping");
    EXPECT_EQ(d->heard(), "open");
}

} // namespace
