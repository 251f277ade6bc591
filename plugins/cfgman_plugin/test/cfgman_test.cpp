/*
 * Tests the manager in a test host, first with `iconfig` servers that log what they are asked and
 * then with objects whose attributes really change. The fixture `Cfgman` starts it on a store
 * described as text, and its tests compare answers, node logs and busy notices; a node can refuse
 * or withhold one kind of answer to stop the manager in a chosen step. The tests of
 * `CfgmanInHosts` look at the values that arrive, in the same host and in another process.
 */
#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using test::answer, test::rows;
using testing::ElementsAre, testing::IsEmpty;
using vorn::cltpctxt, vorn::Mrcrd, vorn::Mstr, vorn::Str;

// Four assignment rows give two updates: the first and the last join into one for node A with both
// Width attributes, and the second goes to node B. The row for Unknown names query 99, which
// CfgQuery lacks, and must be skipped without a failure. Query 1 selects both rows of Web, of
// which the first gives 2.5.
constexpr auto catalogue = R"(
    [archives]
    T = ["T"]
    [T.Web]
    columns = ["Name:string", "Width:double"]
    rows = [{Name = "a", Width = 2.5}, {Name = "b", Width = 4}]
    [T.CfgQuery]
    columns = ["QryId:int32", "Archiv:string", "Table:string", "Select:string", "AttrSet:mstrpair"]
    rows = [
        {QryId = 1, Archiv = "T", Table = "Web", Select = "[]\n*\n*", AttrSet = [["Width", "double"]]},
        {QryId = 2, Archiv = "T", Table = "Web", Select = "[]\nName\nb", AttrSet = [["Name", "string"], ["Width", "double"]]},
    ]
    [T.CfgAssign]
    columns = ["ObjClass:string", "ObjName:string", "AttrType:string", "AttrName:string", "Node:string", "QryId:int32"]
    rows = [
        {ObjClass = "web", ObjName = "one", AttrType = "double", AttrName = "Width", Node = "A", QryId = 1},
        {ObjClass = "web", ObjName = "one", AttrType = "mrcrd", AttrName = "Lanes", Node = "B", QryId = 2},
        {ObjClass = "web", ObjName = "far", AttrType = "double", AttrName = "Width", Node = "Unknown", QryId = 99},
        {ObjClass = "web", ObjName = "two", AttrType = "double", AttrName = "Width", Node = "A", QryId = 1},
    ]
)";

const vorn::Strpair Web{"T", "Web"};

/// A server of `iconfig` that keeps a log, and can refuse one kind of request or hold its answer back.
struct Node {
    explicit Node(const Str& address) {
        const auto handle = [this](const char* name) {
            return [=, this](const cltpctxt& client) { take(client, name); };
        };
        // Collects destinations and value in one text, such as `one.Width,two.Width,=2.5`, so that
        // a test sees grouping, order and content in a single comparison.
        const auto update = [this](const cltpctxt& client, const Mrcrd& destinations, const Mrcrd& value) {
            for (const auto row : destinations)
                values += fmt::format("{}.{},", row[iconfig::AttrSel::Objct].second, row[iconfig::AttrSel::Attr]);
            values += "=" + vorn::toText(*value.value(0, "Value"));
            take(client, "update");
        };
        port.setHandlers({.abort = [this] { log.push_back("abort"); },
                          .begin = handle("begin"),
                          .prepare = handle("prepare"),
                          .commit = handle("commit"),
                          .cancel = handle("cancel"),
                          .update = update});
        port.provide(address);
        port.open();
    }

    // The request is logged before it is answered, so a withheld or refused one is in the log as
    // well. `holds` is tested first and wins if both name the same request; the client then waits
    // in `held` until `release`.
    void take(const cltpctxt& client, const Str& request) {
        log.push_back(request);
        if (request == holds)
            held = client;
        else
            client.respond(request == refuses ? -1 : 0);
    }

    void release() {
        held.respond(0);
        test::settle();
    }

    Mstr takeLog() {
        test::settle();
        return std::exchange(log, {});
    }

    Str refuses, holds, values;
    Mstr log;
    cltpctxt held;
    iconfig::Server port;
};

struct Cfgman : testing::Test {
    test::PressHost host{catalogue};
    test::Database db;
    // `start` gives them the node names A, B and C. C has no assignment in the catalogue, so
    // `idle` must stay untouched.
    Node a{"a"}, b{"b"}, idle{"idle"};
    std::vector<bool> busy;
    icfgctrl::Client client, other{{.cbBusy = [this](bool now) { busy.push_back(now); }}};

    void start(const vorn::Mstrpair& nodes = {{"A", "a"}, {"B", "b"}, {"C", "idle"}}) {
        host.configure("modules = ['cfgman_plugin']");
        host.create("cfgman", "cfgman",
                    {{"CfgArchiv", "T"}, {"DataBase", "database"}, {"Config", nodes}, {"CfgCtrl", "cfg"}});
    }

    // Drops what the start-up has left in both logs and in `a.values`, so that a test sees its own
    // transactions alone.
    void startAndConnect() {
        start();
        test::connect(client, "cfg");
        test::connect(other, "cfg");
        a.takeLog();
        b.takeLog();
        a.values.clear();
    }
};

TEST_F(Cfgman, WritesAllAssignmentsAtItsStart) {
    start();
    EXPECT_EQ(host.state("cfgman"), "stIdle");
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "prepare", "commit"));
    EXPECT_EQ(a.values, "one.Width,two.Width,=2.5");
    EXPECT_EQ(b.values, "one.Lanes,={Name:string,Width:double}{b,4}");
    EXPECT_THAT(idle.takeLog(), IsEmpty());
}

TEST_F(Cfgman, AFaultyTableStopsTheStartAndIsTraced) {
    // Each change sets one column throughout a table. With every QryId at 1 the second row is a
    // duplicate; with 3 in CfgAssign no query matches. An unknown table makes the store itself
    // answer -1, so that failure is traced without a QryId.
    const struct {
        Str table, change, trace;
    } cases[] = {
        {"CfgQuery", "{QryId:int32}{1}", ".cfgquery_build(): error in Table 'CfgQuery' - QryId 1"},
        {"CfgQuery", "{AttrSet:mstrpair}{}", "'CfgQuery' - QryId 1"},
        {"CfgQuery", "{AttrSet:mstrpair}{Width:uint32}", "'CfgQuery' - QryId 1"},
        {"CfgQuery", "{AttrSet:mstrpair}{Width:Double}", "'CfgQuery' - QryId 1"},
        {"CfgAssign", "{QryId:int32}{3}", ".cfgassign_build(): error in Table 'CfgAssign' - QryId 3"},
        {"CfgQuery", "{Select:string}{[]}", ".dbreadcheck_fail(): QryId 1"},
        {"CfgQuery", "{Table:string}{Unknown}", "cfgman.DataBase_cbRespond -1"},
    };
    start();
    for (const auto& [table, change, trace] : cases) {
        // Each case gets a fresh store, as its change would otherwise stay for the cases after it.
        const test::SampleStore store(catalogue);
        host.update("dataman", {{"DataStore", store.path().string()}});
        host.update("cfgman", {{"CfgArchiv", ""}});
        ASSERT_EQ(db.update({"T", table}, rows(change)), 0);
        host.takeTraces();
        host.update("cfgman", {{"CfgArchiv", "T"}});
        EXPECT_EQ(host.state("cfgman"), "stFailure") << change;
        EXPECT_TRUE(host.traced(trace)) << change;
    }
}

TEST_F(Cfgman, TheFirstRefusalAtTheStartAbortsAllNodes) {
    // Node a does not answer its prepare, so the joint answer cannot come; the manager can reach
    // stFailure only through b's refusal.
    a.holds = b.refuses = "prepare";
    start();
    EXPECT_EQ(host.state("cfgman"), "stFailure");
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "prepare", "abort"));
}

TEST_F(Cfgman, ATransactionSeesUncommittedValuesAndBelongsToOneClient) {
    startAndConnect();
    db.begin();
    db.update(Web, rows("{Width:double}{7}"));
    // Number 0 reads outside the open data transaction and meets its lock. The read fails before a
    // node is asked, which is why a's log at the end shows one round. Nothing is left open:
    // `prepare` is refused, while `cancel` without a transaction succeeds.
    EXPECT_EQ(answer(client, client.begin(0)), -1) << "the table is locked";
    EXPECT_EQ(answer(client, client.prepare()), -1);
    EXPECT_EQ(answer(client, client.cancel()), 0);

    EXPECT_EQ(answer(client, client.begin(db.tan)), 0);
    EXPECT_EQ(a.values, "one.Width,two.Width,=7");
    // Commit needs a prepare first. The refusal leaves the transaction as it was, so the later
    // prepare and commit still succeed.
    EXPECT_EQ(answer(client, client.commit()), -1);
    EXPECT_EQ(answer(other, other.begin(db.tan)), -1);
    EXPECT_EQ(answer(other, other.prepare()), -1);
    EXPECT_EQ(answer(client, client.prepare()), 0);
    EXPECT_EQ(answer(other, other.commit()), -1);
    EXPECT_EQ(answer(other, other.cancel()), -1);
    other.abort();
    EXPECT_EQ(answer(client, client.commit()), 0);
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "prepare", "commit"));
    EXPECT_THAT(busy, ElementsAre(true, false));
}

TEST_F(Cfgman, AfterARefusedPrepareOnlyCancelWorks) {
    startAndConnect();
    a.refuses = "prepare";
    answer(client, client.begin(0));
    EXPECT_EQ(answer(client, client.prepare()), -1);
    // Refused because of the phase alone: b's log below shows a single prepare and no commit.
    EXPECT_EQ(answer(client, client.prepare()), -1);
    EXPECT_EQ(answer(client, client.commit()), -1);
    EXPECT_EQ(answer(client, client.cancel()), 0);
    EXPECT_THAT(b.takeLog(), ElementsAre("begin", "update", "prepare", "cancel"));
}

TEST_F(Cfgman, ACommitThatANodeRefusesEndsTheTransactionWithMinusOneAndNamesTheNode) {
    startAndConnect();
    b.refuses = "commit";
    answer(client, client.begin(0));
    answer(client, client.prepare());
    host.takeTraces();
    EXPECT_EQ(answer(client, client.commit()), -1);
    EXPECT_TRUE(host.traced(".Config_cbRespond(): node B refused"));
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "prepare", "commit"));
    // No cancel follows: a has committed already, so the transaction counts as ended although the
    // client hears -1.
    EXPECT_THAT(b.takeLog(), ElementsAre("begin", "update", "prepare", "commit"));
    EXPECT_THAT(busy, ElementsAre(true, false));

    b.refuses.clear();
    EXPECT_EQ(answer(other, other.begin(0)), 0);
}

TEST_F(Cfgman, AFailedBeginAwaitsEveryAnswerBeforeAndAfterItsCancel) {
    startAndConnect();
    // Node a refuses at once, but the cancel may go out only after b has answered its begin too.
    a.refuses = b.holds = "begin";
    client.begin(0);
    EXPECT_THAT(a.takeLog(), ElementsAre("begin"));
    other.cancel(); // is held meanwhile
    // Set before the release, so that b withholds the cancel that its answer to begin sets off.
    b.holds = "cancel";
    b.release();
    EXPECT_THAT(a.takeLog(), ElementsAre("cancel"));
    EXPECT_FALSE(client.isready() || other.isready());
    b.release();
    EXPECT_EQ(answer(client), -1);
    // The held cancel is served once the failed begin has ended; it finds no transaction and
    // therefore gets 0.
    EXPECT_EQ(answer(other), 0);

    a.refuses = "update";
    b.holds.clear();
    EXPECT_EQ(answer(client, client.begin(0)), -1);
    // The assignment of A is written first and refused, so b sees no update in the second round.
    // This log covers both rounds, as it has not been taken in between. Neither begin succeeded,
    // so no busy notice went out.
    EXPECT_THAT(b.takeLog(), ElementsAre("begin", "cancel", "begin", "cancel"));
    EXPECT_THAT(busy, IsEmpty());
}

TEST_F(Cfgman, AClientThatGoesAtAnyPointLeavesNoTransactionBehind) {
    // The first text is the request that b withholds when the client leaves. No request is called
    // "between", so in that case the client leaves with the transaction begun and no step running.
    // A commit under way is not followed by a cancel.
    const std::pair<Str, Mstr> cases[] = {
        {"begin", {"begin", "cancel"}},
        {"update", {"begin", "update", "cancel"}},
        {"between", {"begin", "update", "cancel"}},
        {"prepare", {"begin", "update", "prepare", "cancel"}},
        {"commit", {"begin", "update", "prepare", "commit"}},
    };
    startAndConnect();
    for (const auto leave : {&vorn::Cltp::abort, &vorn::Cltp::detach}) {
        for (const auto& [step, log] : cases) {
            test::connect(client, "cfg");
            b.holds = step;
            client.begin(0);
            test::settle();
            if (step == "prepare" || step == "commit")
                client.prepare();
            test::settle();
            if (step == "commit")
                client.commit();
            test::settle();
            (client.*leave)();
            test::settle();
            b.release();
            EXPECT_EQ(b.takeLog(), log) << step;
            EXPECT_EQ(other.getBusy(), false) << step;
        }
    }
}

// With C alone configured, the catalogue's nodes are all unknown and no assignment is left, so the
// manager goes from reading the tables straight to stOperational. The order of begin, prepare and
// commit still holds. The four busy notices come from two transactions, the first of them ended by
// an abort.
TEST_F(Cfgman, WithoutAssignmentsATransactionStillHasItsPhases) {
    start({{"C", "idle"}});
    test::connect(client, "cfg");
    test::connect(other, "cfg");
    EXPECT_EQ(answer(client, client.begin(0)), 0);
    client.abort();
    EXPECT_EQ(answer(other, other.begin(0)), 0);
    EXPECT_EQ(answer(other, other.commit()), -1);
    EXPECT_EQ(answer(other, other.prepare()), 0);
    EXPECT_EQ(answer(other, other.commit()), 0);
    EXPECT_THAT(busy, ElementsAre(true, false, true, false));
    EXPECT_THAT(idle.takeLog(), IsEmpty());
}

TEST_F(Cfgman, ANodeThatReturnsIsConfiguredAgain) {
    startAndConnect();
    b.holds = "update";
    client.begin(0);
    test::settle();
    // Takes away a node in the middle of a write. The transaction is dropped without an answer,
    // and a must discard the update it has collected.
    b.port.close();
    EXPECT_EQ(answer(client), test::unanswered);
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "abort"));
    // Otherwise the new start would stop at b's update.
    b.holds.clear();
    b.port.open();
    EXPECT_THAT(a.takeLog(), ElementsAre("begin", "update", "prepare", "commit"));
    EXPECT_EQ(answer(other, other.begin(0)), 0);
}

/// An object of the manager's own host, which the host's `iconfig` server configures.
struct web : vorn::applobjct {
    enum State { stIdle };

    Attr<double> Width{this, "Width"};
    Attr<Str> Name{this, "Name"};
    Attr<Mrcrd> Lanes{this, "Lanes", {.columns = vorn::Rcrddscr("Name:string,Width:double")}};

    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<web, State> states[] = {{stIdle}};
        static constexpr Transition<web, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

/// The table that the web's queries read.
const std::string testLanes = R"(
        [System.TestLanes]
        columns = ["Name:string", "Width:double"]
        rows = [{Name = "a", Width = 2.5}, {Name = "b", Width = 4}]
)";

/// Adds the web's class, creates it and starts the transfer managers, which configure it.
const web& startWeb(test::PressHost& host) {
    // The object is created before the managers so that it is there when their start-up writes.
    // The returned reference points into `host` and must not outlive it.
    host.add({"web_plugin", {vorn::applclass<web>("web")}});
    host.create("web", "web");
    host.addTransferManagers();
    return static_cast<web&>(host.object("web"));
}

TEST(CfgmanInHosts, AtItsStartAOneColumnQueryGivesItsFirstRowAndSeveralColumnsGiveTheList) {
    test::PressHost host(testLanes + R"(
        [System.CfgQuery]
        rows = [
            {QryId = -1, Archiv = "System", Table = "TestLanes", Select = "[]\n*\n*", AttrSet = [["Width", "double"]]},
            {QryId = -2, Archiv = "System", Table = "TestLanes", Select = "[]\n*\n*", AttrSet = [["Name", "string"], ["Width", "double"]]},
        ]
        [System.CfgAssign]
        rows = [
            {ObjClass = "web", ObjName = "web", AttrType = "double", AttrName = "Width", Node = "test", QryId = -1},
            {ObjClass = "web", ObjName = "web", AttrType = "mrcrd", AttrName = "Lanes", Node = "test", QryId = -2},
            {ObjClass = "web", ObjName = "web", AttrType = "double", AttrName = "Width", Node = "elsewhere", QryId = 99},
        ]
    )");
    const web& object = startWeb(host);
    EXPECT_EQ(host.state("cfgman"), "stIdle");
    // Query -1 selects 2.5 and 4 and gives the first; query -2 selects the same rows and hands
    // over both.
    EXPECT_EQ(*object.Width, 2.5);
    EXPECT_EQ(*object.Lanes, rows("{Name:string,Width:double}{a,2.5}{b,4}"));
}

TEST(CfgmanInHosts, AnOptionalQueryWithoutARowGivesTheEmptyValueWhereAnotherFailsTheTransaction) {
    test::PressHost host(testLanes + R"(
        [System.CfgQuery]
        rows = [
            {QryId = -1, Archiv = "System", Table = "TestLanes", Select = "[]\nWidth\n4", AttrSet = [["Name", "string"]], Optional = true},
            {QryId = -2, Archiv = "System", Table = "TestLanes", Select = "[]\nName\na", AttrSet = [["Width", "double"]]},
        ]
        [System.CfgAssign]
        rows = [
            {ObjClass = "web", ObjName = "web", AttrType = "string", AttrName = "Name", Node = "test", QryId = -1},
            {ObjClass = "web", ObjName = "web", AttrType = "double", AttrName = "Width", Node = "test", QryId = -2},
        ]
    )");
    const web& object = startWeb(host);
    ASSERT_EQ(host.state("cfgman"), "stIdle");
    EXPECT_EQ(*object.Name, "b");
    EXPECT_EQ(*object.Width, 2.5);

    test::Database db;
    icfgctrl::Client cfg;
    test::connect(cfg, "cfgctrl");
    // Erases rows in a data transaction, has the manager read inside it, and cancels it at the
    // end, so that the next call finds the table whole again. After a failed begin the cancel
    // finds nothing open and does no harm.
    const auto transaction = [&](const Str& selection) {
        db.begin();
        db.erase({"System", "TestLanes"}, selection);
        const int begun = answer(cfg, cfg.begin(db.tan));
        if (begun == 0 && answer(cfg, cfg.prepare()) == 0)
            answer(cfg, cfg.commit());
        else
            answer(cfg, cfg.cancel());
        db.cancel();
        return begun;
    };
    EXPECT_EQ(transaction("[]\nName\nb"), 0);
    // The erased row is back in the table by now, but the attribute keeps what the commit wrote.
    // Query -1 found no row and is optional, hence the empty text.
    EXPECT_EQ(*object.Name, "");
    EXPECT_EQ(*object.Width, 2.5);

    host.takeTraces();
    // Without the row of a, query -2 has no first value and is not optional, so the whole begin
    // fails.
    EXPECT_EQ(transaction("[]\nName\na"), -1);
    EXPECT_TRUE(host.traced(".dbreadcheck_fail(): QryId -2"));
}

TEST(CfgmanInHosts, TheSampleStoreConfiguresAnObjectInAnotherProcess) {
    const test::SampleStore store(R"(
        [System.CfgAssign]
        rows = [{ObjClass = "lamptest", ObjName = "test", AttrType = "string", AttrName = "Label", Node = "lamps", QryId = 1}]
    )");
    store.write("managers.toml", R"(
        modules = ["dataman_plugin", "cfgman_plugin"]
        dataman.db = {DataStore = ".", DataBase = "database"}
        cfgman.cfg = {CfgArchiv = "System", DataBase = "database", Config = [["lamps", "config"]], CfgCtrl = "cfgctrl"}
    )");
    store.write("lamps.toml", R"(
        modules = ["lamp_plugin"]
        iconfig = "config"
        lampsim.lamp = {spLamp = "lamp"}
        lamptest.test = {scpLamp = "lamp", LabelIf = "label"}
    )");
    // Locals are destroyed in reverse order, so the processes started below end while the broker
    // is still there.
    const test::Broker broker;
    const vorn::RemotePorts remote;
    test::Process managers("vornhost", {"-a", "managers", "-m", test::libDir()}, {.folder = store.path()});
    test::Process lamps("vornhost", {"-a", "lamps", "-m", test::libDir()}, {.folder = store.path()});
    test::Operator panel;
    EXPECT_EQ(panel.text("label").value(), "DefJob");

    test::Database db;
    icfgctrl::Client cfg;
    test::connect(cfg, "cfgctrl");
    db.begin();
    db.update({"System", "SysGlobal"}, rows("{JobArchiv:string}{job2}"));
    EXPECT_EQ(answer(cfg, cfg.begin(db.tan)), 0);
    EXPECT_EQ(answer(cfg, cfg.prepare()), 0);
    // The node has the new value since the begin, but must not show it before the commit.
    EXPECT_EQ(panel.text("label").refresh().value(), "DefJob");
    EXPECT_EQ(answer(cfg, cfg.commit()), 0);
    // The commit's answer and the new text on the panel need not arrive together, so the label is
    // awaited.
    EXPECT_TRUE(test::runUntil([&] { return panel.text("label").value() == "job2"; }));
}

} // namespace
