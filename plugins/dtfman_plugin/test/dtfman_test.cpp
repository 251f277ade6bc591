#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using test::answer, test::rows;
using testing::ElementsAre;
using vorn::cltpctxt, vorn::Str;

constexpr auto catalogue = R"(
    [System.TestWeb]
    columns = ["Width:double"]
    rows = [{Width = 1}]
    [System.CfgQuery]
    rows = [{QryId = -1, Archiv = "System", Table = "TestWeb", Select = "[]\n*\n*", AttrSet = [["Width", "double"]]}]
    [System.CfgAssign]
    rows = [{ObjClass = "web", ObjName = "web", AttrType = "double", AttrName = "Width", Node = "test", QryId = -1}]
)";

const vorn::Strpair Web{"System", "TestWeb"};

/// The object whose attribute the transfers change.
struct web : vorn::applobjct {
    enum State { stIdle };

    Attr<double> Width{this, "Width", {.max = 100}};

    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<web, State> states[] = {{stIdle}};
        static constexpr Transition<web, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

/// Leaves the work, and the answer, to the test.
struct Converter {
    explicit Converter(const Str& address) {
        port.provide(address);
        port.open();
    }

    cltpctxt request;
    int32_t tan = 0;
    Str archive;
    iarchacc::Server port{{.exec = [this](const cltpctxt& client, int32_t number, const Str& job) {
        request = client;
        tan = number;
        archive = job;
    }}};
};

struct Dtfman : testing::Test {
    test::PressHost host{catalogue};
    test::Database db;
    Converter first{"first"}, second{"second"};
    std::vector<bool> busy;
    idtfctrl::Client client, other{{.cbBusy = [this](bool now) { busy.push_back(now); }}};

    Dtfman() {
        host.add({"web_plugin", {vorn::applclass<web>("web")}});
        host.create("web", "web");
        host.addTransferManagers({{"one", "first"}, {"two", "second"}});
        test::connect(client, "dtfctrl");
        test::connect(other, "dtfctrl");
    }

    int32_t begin(idtfctrl::Client& port) {
        EXPECT_EQ(answer(port, port.begin()), 0);
        return port.begin_readres();
    }

    /// Up to the point at which the first converter has written the width and answered.
    int32_t startTransfer(const Str& width) {
        const int32_t tan = begin(client);
        client.transfer(tan, "job1");
        test::settle();
        db.tan = first.tan;
        EXPECT_EQ(db.update(Web, rows("{Width:double}{" + width + "}")), 0);
        db.tan = 0;
        first.request.respond(0);
        test::settle();
        return tan;
    }

    int finishTransfer(int status) {
        EXPECT_FALSE(client.isready());
        second.request.respond(status);
        return answer(client);
    }

    /// As the file and the attribute have it, with the table unlocked.
    void expectWidth(int width) {
        test::settle();
        EXPECT_EQ(host.store().file("System/TestWeb"), "[TestWeb]\nWidth \n" + std::to_string(width) + " \n");
        EXPECT_EQ(*static_cast<web&>(host.object("web")).Width, width);
        EXPECT_NE(db.text(Web, "Width:double"), "refused");
    }
};

TEST_F(Dtfman, ACommitChangesFilesAndAttributes) {
    expectWidth(1);
    const int32_t tan = startTransfer("7");
    EXPECT_EQ(finishTransfer(0), 0);
    EXPECT_EQ(second.archive, "job1");
    EXPECT_EQ(answer(client, client.transfer(tan, "job2")), -1);
    EXPECT_EQ(answer(client, client.commit(tan)), 0);
    expectWidth(7);
    EXPECT_THAT(busy, ElementsAre(true, false));
    EXPECT_EQ(answer(client, client.cancel(tan)), -1);
}

TEST_F(Dtfman, OnlyTheClientThatBeganATransactionMovesIt) {
    const int32_t tan = startTransfer("7");
    EXPECT_EQ(finishTransfer(0), 0);
    const int32_t fresh = begin(client);
    EXPECT_EQ(answer(other, other.transfer(fresh, "job2")), -1);
    EXPECT_EQ(answer(other, other.commit(tan)), -1);
    EXPECT_EQ(answer(other, other.cancel(tan)), -1);
    EXPECT_EQ(answer(client, client.transfer(fresh, "")), 0);
    EXPECT_EQ(answer(client, client.cancel(fresh)), 0);
    EXPECT_EQ(answer(client, client.commit(tan)), 0);
    expectWidth(7);
}

TEST_F(Dtfman, AConfigurationCommitThatFailsEndsTheTransactionWithMinusOne) {
    std::vector<Str> asked;
    const auto step = [&](const char* name, int16_t result) {
        return [&asked, name, result](const cltpctxt& from) {
            asked.emplace_back(name);
            from.respond(result);
        };
    };
    icfgctrl::Server config{{.begin = [&](const cltpctxt& from, int32_t) { step("begin", 0)(from); },
                             .prepare = step("prepare", 0),
                             .commit = step("commit", -1),
                             .cancel = step("cancel", 0)}};
    config.provide("scripted");
    config.open();
    host.update("dtfman", {{"scpCfgctrl", "scripted"}});

    const int32_t tan = startTransfer("7");
    EXPECT_EQ(finishTransfer(0), 0);
    host.takeTraces();
    EXPECT_EQ(answer(client, client.commit(tan)), -1);
    EXPECT_TRUE(host.traced(".scpCfgctrl_cbRespond(): -1"));
    EXPECT_THAT(asked, ElementsAre("begin", "prepare", "commit"));
    EXPECT_EQ(host.store().file("System/TestWeb"), "[TestWeb]\nWidth \n7 \n");
    EXPECT_THAT(busy, ElementsAre(true, false));
    EXPECT_EQ(answer(client, client.cancel(tan)), -1) << "the transaction has ended";
}

TEST_F(Dtfman, AFailedTransferCanOnlyBeCancelledAndChangesNothing) {
    const std::pair<Str, std::function<int(int32_t)>> cases[] = {
        {"7", [&](int32_t) { return finishTransfer(-1); }},
        {"101", [&](int32_t) { return finishTransfer(0); }}, // which the object refuses
        {"7",
         [&](int32_t tan) { // a converter that hides a failed access
             db.tan = tan;
             db.erase({"System", "Unknown"});
             db.tan = 0;
             return finishTransfer(0);
         }},
        {"7",
         [&](int32_t) {
             second.port.close();
             return answer(client);
         }},
        {"7", [&](int32_t) { return answer(client); }}, // with that converter still closed
    };
    for (const auto& [width, fail] : cases) {
        const int32_t tan = startTransfer(width);
        EXPECT_EQ(fail(tan), -1);
        EXPECT_EQ(answer(client, client.commit(tan)), -1);
        EXPECT_EQ(answer(client, client.cancel(tan)), 0);
        expectWidth(1);
    }
}

TEST_F(Dtfman, AConverterThatIsRemovedBeforeItAnswersFailsTheTransfer) {
    startTransfer("7");
    host.update("dtfman", {{"mcpConvert", vorn::Mstrpair{{"one", "first"}}}});
    EXPECT_EQ(answer(client), -1);
}

TEST_F(Dtfman, ACommitThatTheDataManagerRefusesLeavesTheAttributes) {
    const int32_t tan = startTransfer("7");
    finishTransfer(0);
    create_directories(host.store() / "System/.TestWeb.new/in_the_way");
    EXPECT_EQ(answer(client, client.commit(tan)), -1);
    EXPECT_EQ(answer(client, client.cancel(tan)), 0);
    expectWidth(1);
}

TEST_F(Dtfman, WithoutAJobOrWithoutConvertersATransferGoesStraightOn) {
    db.tan = begin(client);
    db.update(Web, rows("{Width:double}{7}"));
    EXPECT_EQ(answer(client, client.transfer(db.tan, "")), 0);
    EXPECT_EQ(answer(client, client.commit(db.tan)), 0);
    EXPECT_EQ(*static_cast<web&>(host.object("web")).Width, 1);
    EXPECT_THAT(busy, ElementsAre(true, false));

    db.tan = 0;
    host.update("dtfman", {{"mcpConvert", vorn::Mstrpair()}});
    const int32_t tan = begin(client);
    EXPECT_EQ(answer(client, client.transfer(tan, "job1")), 0);
    EXPECT_EQ(answer(client, client.commit(tan)), 0);
    expectWidth(7);
}

TEST_F(Dtfman, AClientThatGoesLosesOnlyItsOwnTransactions) {
    const int32_t others = begin(other);
    for (const auto leave : {&vorn::Cltp::abort, &vorn::Cltp::detach}) {
        startTransfer("7");
        (client.*leave)();
        test::settle();
        second.request.respond(0);
        expectWidth(1);
    }
    EXPECT_THAT(busy, ElementsAre(true, false, true, false));

    icfgctrl::Client config;
    test::connect(config, "cfgctrl");
    EXPECT_EQ(config.getBusy(), false);
    EXPECT_EQ(answer(other, other.transfer(others, "")), 0);
    EXPECT_EQ(answer(other, other.commit(others)), 0);
}

TEST_F(Dtfman, CancellingOneTransactionLeavesAnothersConfiguration) {
    const int32_t tan = startTransfer("7");
    finishTransfer(0);

    const int32_t others = begin(other);
    other.transfer(others, "job2");
    test::settle();
    first.request.respond(0);
    second.request.respond(0);
    EXPECT_EQ(answer(other), -1);
    EXPECT_EQ(answer(other, other.cancel(others)), 0);
    EXPECT_EQ(other.getBusy(), true);

    EXPECT_EQ(answer(client, client.commit(tan)), 0);
    expectWidth(7);
}

TEST_F(Dtfman, AFailedBeginDoesNotHideTheTransactionsThatAwaitTheirCancel) {
    cltpctxt beginning;
    std::vector<int32_t> cancelled;
    idatabase::Server database{
        {.tact_begin = [&](const cltpctxt& from, const vorn::Out<int32_t>&) { beginning = from; },
         .tact_control =
             [&](const cltpctxt& from, int32_t tan, int16_t) {
                 cancelled.push_back(tan);
                 from.respond(0);
             }}};
    database.provide("scripted");
    database.open();
    host.update("dtfman", {{"scpDatabase", "scripted"}});

    client.begin();
    test::settle();
    database.tact_begin_result(beginning, 5);
    beginning.respond(0);
    client.begin();
    test::settle();
    client.detach();
    test::settle();
    beginning.respond(-1);
    EXPECT_EQ(host.state("dtfman"), "stIdle");
    EXPECT_THAT(cancelled, ElementsAre(5));
}

} // namespace
