/*
 * Runs the plugin's list servers, the list combiner, the list splitter and the keyed row store
 * against clients that log answers and change callbacks. The parameterised tests hold what the
 * database list and the memory list have in common, and the later fixtures cover one server each.
 * Typically a client registers a mirror, sends a request, waits for the answer and compares the
 * mirror, written as key:value pairs, with the expected list. Keys name elements, while iterators
 * count positions from 0. Taking a log empties it, so tests take it just before the step they
 * examine.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"

#include <gmock/gmock.h>

#include <optional>

namespace {

using testing::ElementsAre;
using vorn::Mrcrd;

struct ListServer {
    const char* name;
    const char* configuration;
    int absentValueErase; ///< the answer to erasing a value that no element holds
};

// Each row becomes one run of every Lists test, named after its first field. The memory list is
// configured without a data port or table name, since it keeps its elements itself.
const ListServer listServers[] = {
    {"listman", R"([listman.list]
                   ListPort = "list"
                   DataPort = "database"
                   JobDataBase = "job1"
                   DbTable = "VlMainList")",
     -1},
    {"memlistman", R"([memlistman.list]
                      ListPort = "list"
                      JobDataBase = "job1")",
     0},
};

struct Lists : testing::TestWithParam<ListServer> {
    Lists() { host.configure(fmt::format("modules = ['vistral_plugin']\n{}", GetParam().configuration)); }

    test::PressHost host;
};

TEST_P(Lists, ElementsGetNewKeysAndEveryMirrorIsCurrentWhenItsChangeArrives) {
    test::ListClient client{"list"}, watcher{"list"};
    ASSERT_EQ(client.register_(), 0);
    ASSERT_EQ(watcher.register_(), 0);
    client.takeLog();
    watcher.takeLog();
    EXPECT_EQ(client.append(10), 1);
    EXPECT_THAT(client.takeLog(), ElementsAre("answer 0", "change 1:10"));
    EXPECT_EQ(client.append(20), 2);
    EXPECT_EQ(client.append(30), 3);
    // Each entry is the mirror's content at the moment of the callback, so a mirror brought up to
    // date only after the callback would show one element too few here.
    EXPECT_THAT(watcher.takeLog(), ElementsAre("change 1:10", "change 1:10 2:20", "change 1:10 2:20 3:30"));

    EXPECT_EQ(client.erase(2), 0);
    EXPECT_EQ(client.shown(), "1:10 3:30");
    // A new key is one above the largest in use. Key 2 is free, but 3 is still there, so the
    // element gets 4.
    EXPECT_EQ(client.append(40), 4);
    // The first argument is the key of the element to insert before, the second the value: 5 lands
    // in front of key 1 and gets the new key 5.
    EXPECT_EQ(client.insert(1, 5), 5);
    EXPECT_EQ(watcher.shown(), "5:5 1:10 3:30 4:40");

    // Erasing the largest key lowers it.
    EXPECT_EQ(client.erase(5), 0);
    EXPECT_EQ(client.append(50), 5);
    EXPECT_EQ(client.clear(), 0);
    // With no element left there is no largest key, and numbering starts at 1 again.
    EXPECT_EQ(client.append(60), 1);
    client.takeLog();
    EXPECT_EQ(client.eraseValue(99), GetParam().absentValueErase);
    // Nothing was erased, so the log must hold the answer alone, without a change, whichever
    // answer the server gives.
    EXPECT_THAT(client.takeLog(), ElementsAre("answer " + std::to_string(GetParam().absentValueErase)));
}

TEST_P(Lists, AStoredListIsNumberedFromOneAndRefusedKeysChangeNothing) {
    test::ListClient client{"list"};
    ASSERT_EQ(client.register_(), 0);
    Mrcrd values({ilistdata::IdxValList::Value});
    for (const int value : {7, 8, 9})
        values.append().set(ilistdata::IdxValList::Value, value);
    EXPECT_EQ(client.store(values), 0);
    EXPECT_EQ(client.shown(), "1:7 2:8 3:9");
    EXPECT_EQ(client.append(10), 4);
    client.takeLog();
    EXPECT_LT(client.insert(9, 1), 0);
    EXPECT_LT(client.erase(9), 0);
    EXPECT_THAT(client.takeLog(), ElementsAre("answer -1", "answer -1"));
    EXPECT_EQ(client.shown(), "1:7 2:8 3:9 4:10");

    // Positions start at 0, so 3 is the fourth element, key 4 with value 10. Position 4 lies
    // behind the end, where reading the current value fails with a negative result.
    client.moveTo(3);
    EXPECT_EQ(client.current(), 10);
    client.moveTo(4);
    EXPECT_LT(client.current(), 0);
}

TEST_P(Lists, ASecondMirrorIsRefused) {
    test::ListClient client{"list"};
    ASSERT_EQ(client.register_(), 0);
    Mrcrd other(ilistdata::rdfIdxValList());
    // A client holds at most one mirror. The refused second one must not disturb the first, which
    // is why one unregister still succeeds and only the next one fails.
    EXPECT_EQ(test::answer(client.port, client.port.register_(&other)), -1);
    EXPECT_EQ(test::answer(client.port, client.port.unregister()), 0);
    EXPECT_EQ(test::answer(client.port, client.port.unregister()), -1);
}

INSTANTIATE_TEST_SUITE_P(Servers, Lists, testing::ValuesIn(listServers),
                         [](const auto& info) { return vorn::Str(info.param.name); });

struct Listman : testing::Test {
    Listman() {
        host.configure(R"(modules = ['vistral_plugin']
            [listman.list]
            ListPort = "list"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlMainList")");
    }

    test::PressHost host;
    test::Database db;
};

TEST_F(Listman, TheListLivesInTheTableAndFollowsOtherWriters) {
    test::ListClient client{"list"};
    ASSERT_EQ(client.register_(), 0);
    client.append(17);
    client.append(42);
    // The order is a chain of keys in the rows. An end points to itself: the first row has its own
    // key as Prev, and the last row its own key as Next.
    EXPECT_EQ(db.text({"job1", "VlMainList"}, "Idx:int32,Prev:int32,Next:int32,Value:int32"), "{1,1,2,17}{2,1,2,42}");

    client.takeLog();
    // The other writer appends in two steps: row 3 names 2 as its predecessor, then row 2 gets 3
    // as its Next. The chain is whole only after the second, so the mirror is compared once both
    // have settled.
    db.insert({"job1", "VlMainList"}, test::rows("{Idx:int32,Prev:int32,Next:int32,Value:int32}{3,2,3,5}"));
    db.update({"job1", "VlMainList"}, test::rows("{Next:int32}{3}"), "[]\nIdx\n2");
    test::settle();
    EXPECT_EQ(client.shown(), "1:17 2:42 3:5");
    EXPECT_EQ(client.append(6), 4);
}

// A data manager whose table the test holds, whose writes wait for the test, and that tells the list of other
// writers' changes when the test says so.
struct ScriptedTable {
    ScriptedTable() { test::serveAt(server, "scripted"); }

    /// Another writer puts `rows` into the table.
    void changeTo(const char* rows) {
        table = test::rows(rows);
        // The callback goes to the context kept by attach, so a list must have attached before
        // this is called.
        server.cbTblModify(watcher, {.Tables = {{"job1", "VlMainList"}}});
    }

    test::Script script;
    vorn::cltpctxt watcher;
    Mrcrd table = test::rows("{Idx:int32,Prev:int32,Next:int32,Value:int32}");
    // Access only goes through the script and never touches `table`. A write that succeeds is
    // therefore not visible to a later query unless the test puts the rows there itself.
    idatabase::Server server{{
        .register_ = [](const vorn::cltpctxt& client) { client.respond(0); },
        .attach =
            [this](const vorn::cltpctxt& client, const auto&...) {
                watcher = client.context();
                client.respond(0);
            },
        .access = [this](const vorn::cltpctxt& client, const auto&...) { script.serve(client, "access", {}); },
        .query =
            [this](const vorn::cltpctxt& client, std::int32_t, const vorn::Strpair&, const vorn::Str&,
                   const vorn::Out<Mrcrd>& rows) { script.serve(client, "query", [this, rows] { *rows = table; }); },
    }};
};

/// A list server on the scripted table, with one registered client.
struct ListmanOnAScriptedTable : testing::Test {
    /// Starts the server on a table of these rows.
    void start(const char* rows) {
        // The rows must be in place before the server is configured and the client registers. The
        // calls and log entries of the start are then dropped, so a test sees only what it caused.
        data.table = test::rows(rows);
        host.configure(R"(modules = ['vistral_plugin']
            [listman.list]
            ListPort = "list"
            DataPort = "scripted"
            JobDataBase = "job1"
            DbTable = "VlMainList")");
        client.emplace("list");
        ASSERT_EQ(client->register_(), 0);
        data.script.take();
        client->takeLog();
    }

    // Declared before the host, so that the scripted table is served when the list is configured
    // and outlives it when the members are destroyed in reverse order.
    ScriptedTable data;
    test::PressHost host;
    std::optional<test::ListClient> client; ///< once the server is there
};

TEST_F(ListmanOnAScriptedTable, AChangeOfTheTableWhileAWriteIsUnderwayIsReadAfterIt) {
    start("{Idx:int32,Prev:int32,Next:int32,Value:int32}");

    data.script.hold("access");
    std::int32_t key = 0;
    // Calls the port directly because the write is held and its answer cannot come yet; the test
    // has to go on and change the table meanwhile.
    ASSERT_GE(client->port.list_insert_last(&key, 17), 0);
    test::settle();
    data.changeTo("{Idx:int32,Prev:int32,Next:int32,Value:int32}{1,1,1,5}");
    data.script.release("access");

    EXPECT_EQ(key, 1);
    // One query after the write: the change reported in between is neither lost nor read while the
    // write is still open.
    EXPECT_THAT(data.script.take(), ElementsAre("access", "query"));
    // The list first shows its own write, 1:17, then the rows it read, 1:5. The 17 vanishes
    // because the scripted table did not take it.
    EXPECT_THAT(client->takeLog(), ElementsAre("answer 0", "change 1:17", "change 1:5"));
    EXPECT_EQ(client->append(6), 2) << "the next key follows the table that was read";
}

TEST_F(ListmanOnAScriptedTable, AWriteThatIsRefusedLeavesNothingForTheNextWrite) {
    start("{Idx:int32,Prev:int32,Next:int32,Value:int32}{1,1,1,5}");

    data.script.refuse("access");
    EXPECT_EQ(client->append(17), -1);
    // After a refusal the list reads the table again, and as that still holds 1:5 no change is
    // reported.
    EXPECT_THAT(data.script.take(), ElementsAre("access", "query"));
    EXPECT_THAT(client->takeLog(), ElementsAre("answer -1"));

    data.script.refuse("access", false);
    // Key 2 is given out here although the refused append had asked for a new key too, so a
    // refusal uses none up.
    EXPECT_EQ(client->append(6), 2);
    EXPECT_EQ(client->shown(), "1:5 2:6");
}

TEST(Memlistman, ErasingAValueMovesEveryIteratorBackOnce) {
    test::PressHost host;
    host.configure(R"(modules = ['vistral_plugin']
        [memlistman.list]
        ListPort = "list"
        JobDataBase = "job1")");
    test::ListClient owner{"list"};
    for (const int value : {0, 7, 2, 7, 4})
        owner.append(value);
    // Every client has its own iterator, so five positions need five clients, all of them alive
    // while the value is erased.
    std::vector<std::unique_ptr<test::ListClient>> walkers;
    for (const int position : {4, 3, 2, 1, 0}) {
        walkers.push_back(std::make_unique<test::ListClient>("list"));
        walkers.back()->moveTo(position);
    }
    // Both 7s go, at positions 1 and 3, which leaves 0, 2, 4. One step back from 4, 3, 2, 1, 0,
    // kept within 0 to 2, gives 2, 2, 1, 0, 0. A step for each erased 7 would take the walker at 3
    // to 1 instead.
    EXPECT_EQ(owner.eraseValue(7), 0);
    std::vector<int> values;
    for (const auto& walker : walkers)
        values.push_back(walker->current());
    // Positions 2, 2, 1, 0, 0 of the list 0, 2, 4.
    EXPECT_THAT(values, ElementsAre(4, 4, 2, 0, 0));
}

struct Combiner : testing::Test {
    Combiner() {
        host.configure(R"(modules = ['vistral_plugin']
            [memlistman.a]
            ListPort = "a"
            JobDataBase = "job1"
            [memlistman.b]
            ListPort = "b"
            JobDataBase = "job1"
            [memlistman.c]
            ListPort = "c"
            JobDataBase = "job1"
            [listcomb.comb]
            ListPort = "comb"
            ListInA = "a"
            ListInB = "b"
            ListInC = "c"
            PortNameA = "A"
            PortNameB = "B"
            PortNameC = "C"
            PortSelect = "A,B,C"
            MergeList = true)");
        // The client of each input lives for one pass only; the values stay in the server's list.
        for (auto [address, values] : {std::pair{"a", std::vector{10, 20}}, {"b", {30}}, {"c", {40, 50, 60}}}) {
            test::ListClient input{address};
            for (const int value : values)
                input.append(value);
        }
    }

    test::PressHost host;
};

TEST_F(Combiner, ServesTheSelectedListsInterleavedOrAppended) {
    test::ListClient client{"comb"};
    ASSERT_EQ(client.register_(), 0);
    // One element of each list in turn, A, B, C: 10, 30, 40, then 20 and 50, then 60. A list that
    // has run out is passed over, and the result has its own keys from 1.
    EXPECT_EQ(client.shown(), "1:10 2:30 3:40 4:20 5:50 6:60");
    EXPECT_TRUE(host.update("comb", {{"MergeList", false}}));
    EXPECT_EQ(client.shown(), "1:10 2:20 3:30 4:40 5:50 6:60");
    // With two of the three lists selected, A's elements precede C's although PortSelect names C
    // first, and they are not interleaved although MergeList is true again.
    EXPECT_TRUE(host.update("comb", {{"PortSelect", "C,A"}, {"MergeList", true}}));
    EXPECT_EQ(client.shown(), "1:10 2:20 3:40 4:50 5:60");

    client.moveTo(4);
    // No input is called "none", so the result is empty. The iterator that stood on the last
    // element finds nothing, and changes are refused for want of a list to take them.
    EXPECT_TRUE(host.update("comb", {{"PortSelect", "none"}}));
    EXPECT_EQ(client.shown(), "");
    EXPECT_LT(client.current(), 0);
    EXPECT_LT(client.append(1), 0);
    EXPECT_LT(client.clear(), 0);
}

/// A splitter of a list in memory: window A holds three elements, B the two after them.
struct Splitter : testing::Test {
    // The host is built from this module, so it has to be declared first. It holds just the two
    // classes the splitter needs.
    const vorn::Module linked{"vistral_test", {class_listsplit, class_memlistman}};
    test::Host host{linked, R"(
        [memlistman.input]
        ListPort = "input"
        JobDataBase = "job1"
        [listsplit.split]
        ListOutA = "a"
        ListOutB = "b"
        ListIn = "input"
        RangeA = [0, 2]
        RangeB = [3, 4])"};
};

TEST_F(Splitter, ServesTwoWindowsAndPassesChangesOn) {
    test::ListClient input{"input"}, a{"a"}, b{"b"};
    ASSERT_EQ(input.register_(), 0);
    ASSERT_EQ(a.register_(), 0);
    ASSERT_EQ(b.register_(), 0);
    for (const int value : {1, 2, 3, 4, 5, 6})
        input.append(value * 10);
    EXPECT_EQ(a.shown(), "1:10 2:20 3:30");
    // Windows are inclusive position ranges and keep the input's keys, so B starts at key 4. The
    // sixth element is in neither window.
    EXPECT_EQ(b.shown(), "4:40 5:50");

    bool valid = false;
    EXPECT_EQ(test::answer(b.port, b.port.iter_first(&valid)), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(b.current(), 40);
    EXPECT_EQ(test::answer(a.port, a.port.iter_last(&valid)), 0);
    EXPECT_EQ(a.current(), 30); // the window's last element, not the input's

    // The new element goes before key 4, the first behind A, and gets key 7 after the largest, 6.
    // A is still full with its three elements, while B now begins with the new one and 50 drops
    // out of it.
    EXPECT_EQ(a.append(25), 7); // before the first element after the window
    EXPECT_EQ(a.shown(), "1:10 2:20 3:30");
    EXPECT_EQ(b.shown(), "7:25 4:40");
    // Afterwards the input ends with B's two places, holding -1; the elements behind the window
    // are gone and the keys run from 1 to 5.
    EXPECT_EQ(b.clear(), 0);
    EXPECT_EQ(input.shown(), "1:10 2:20 3:30 4:-1 5:-1");
}

// Another client changes the input while a request of A is on its way there, and that request is refused.
TEST_F(Splitter, AChangeOfTheInputWhileARequestIsPassedOnReachesTheWindows) {
    test::ListClient input{"input"}, other{"input"}, a{"a"};
    ASSERT_EQ(a.register_(), 0);
    input.append(10);
    input.append(20);

    std::int32_t key = 0;
    // No element has this key, so the refusal is certain. Neither this call nor the next waits for
    // an answer, which puts the other client's insert between request and refusal.
    ASSERT_EQ(a.port.list_erase(12345), 0);
    ASSERT_EQ(other.port.list_insert_last(&key, 99), 0);
    EXPECT_EQ(test::answer(a.port), -1);
    EXPECT_EQ(a.shown(), "1:10 2:20 3:99");
}

TEST(Datamap, StoresRowsByKeyInOneAccessAndTellsEveryClient) {
    test::PressHost host;
    host.configure(R"(modules = ['vistral_plugin']
        [datamap.data]
        trace = true
        DataMap = "data"
        DataPort = "database"
        JobDataBase = "job1"
        DbTable = "VlAutoData")");
    vorn::Mstr heard;
    idatamap::Client requester{{.cbRespond = [&](std::int16_t s) { heard.push_back("answer " + std::to_string(s)); },
                                .cbModify = [&] { heard.push_back("requester modify"); }}};
    idatamap::Client other{{.cbModify = [&] { heard.push_back("other modify"); }}};
    test::connect(requester, "data");
    test::connect(other, "data");
    host.takeTraces();

    // Two rows share key 5. The trace shows the selection naming each key once, 5 and 7, and a
    // query for 5 returns both rows.
    const Mrcrd rows = test::rows("{KeyId:int32,DurTime:int32,Repeat:string}{5,100,a}{5,200,b}{7,300,c}");
    EXPECT_EQ(test::answer(requester, requester.store(rows)), 0);
    EXPECT_THAT(heard, ElementsAre("answer 0", "requester modify", "other modify"));
    EXPECT_TRUE(host.traced("Selstr: []\nKeyId\n5\n7"));

    // The columns of the record passed in decide what comes back, so Repeat is left out.
    Mrcrd found = test::rows("{KeyId:int32,DurTime:int32}");
    EXPECT_EQ(test::answer(requester, requester.query(5, &found)), 0);
    EXPECT_EQ(vorn::toText(found), "{KeyId:int32,DurTime:int32}{5,100}{5,200}");
    EXPECT_EQ(test::answer(requester, requester.erase(5)), 0);
    EXPECT_EQ(test::answer(requester, requester.load(&found)), 0);
    EXPECT_EQ(vorn::toText(found), "{KeyId:int32,DurTime:int32}{7,300}");

    heard.clear();
    // Rows without KeyId cannot be filed under a key; the store is refused and no client hears of
    // a modification.
    EXPECT_EQ(test::answer(requester, requester.store(test::rows("{DurTime:int32}{1}"))), -1);
    EXPECT_THAT(heard, ElementsAre("answer -1"));
}

} // namespace
