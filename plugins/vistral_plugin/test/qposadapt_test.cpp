/*
 * Checks an adapter that offers positions under text keys on top of a server that knows them by
 * number. A save goes through to the position server, which lists the new position on the main
 * list; the adapter follows that list, reads the descriptor of each entry for its key and
 * publishes the keys. The published list thus lags behind the answer to a save, and the tests
 * settle the host before they read it. A second client speaks to the position server directly, to
 * see which numbers really exist there.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposstore.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/test/key_store_servers.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// One position of "cam1" under `key`, with a flash unless `lit` is false.
Mrcrd position(const Str& key, Drect rect, bool lit = true) {
    // Flashes are a record list nested within the source row, and sources and views are nested
    // within the position row, so the inner lists are filled before the outer ones take them.
    Mrcrd flashes(iposstore::rdfFlash());
    if (lit)
        flashes.append().set(iposstore::Flash::Name, "flash1").set(iposstore::Flash::Intensity, 0.5);
    Mrcrd sources(iposstore::rdfSource());
    sources.append()
        .set(iposstore::Source::SrcKey, "cam1")
        .set(iposstore::Source::PrintSide, "sideFront")
        .set(iposstore::Source::CamRect, rect)
        .set(iposstore::Source::Iris, 0.5)
        .set(iposstore::Source::Flash, flashes);
    Mrcrd views(iposstore::rdfView());
    views.append().set(iposstore::View::SrcKey, "cam1").set(iposstore::View::ViewName, "winFull");
    Mrcrd rows(iposstore::rdfPosdata());
    rows.append()
        .set(iposstore::Posdata::PosKey, key)
        .set(iposstore::Posdata::Usage, Mstr{"live"})
        .set(iposstore::Posdata::Source, sources)
        .set(iposstore::Posdata::View, views);
    return rows;
}

/// The adapter over the positions of the job, on the main list that their server keeps.
struct Qposadapt : testing::Test {
    Qposadapt() {
        host.configure(keyStoreServers);
        test::connect(store, "store");
        test::connect(positions, "posdata");
    }

    int save(const Mrcrd& rows) { return test::answer(store, store.save(rows)); }
    Mstr keys() const { return store.getPoslist().value_or(Mstr{}); }

    /// The loaded position of a key: "PosId SrcKey CamRect-left", or empty.
    Str loaded(const Str& key) {
        // A load has two steps: the request is answered first, and its result is then read by a
        // second call. A refusal gets a word of its own, as an unknown key is answered without
        // error and gives an empty result.
        if (test::answer(store, store.load_posdata({key})) < 0)
            return "refused";
        const Mrcrd result = store.load_posdata_readres();
        if (result.empty())
            return "";
        const Mrcrd sources = result.get(0, iposstore::Posdata::Source);
        return std::to_string(result.get(0, iposstore::Posdata::PosId)) + " " +
               sources.get(0, iposstore::Source::SrcKey) + " " +
               std::to_string(int(sources.get(0, iposstore::Source::CamRect).x0));
    }

    // Asks for the cameras alone; a number that is not stored is answered with an error.
    bool exists(std::int32_t posId) {
        Mrcrd cameras(iposdata::rdfVlCamera());
        return test::answer(positions, positions.query_data(posId, &cameras, {}, {}, {}, {}, {})) == 0;
    }

    test::PressHost host;
    // Counts the published lists and not the keys in them.
    int changes = 0;
    iposstore::Client store{{.cbPoslist = [this](const Mstr&) { ++changes; }}};
    iposdata::Client positions;
};

TEST_F(Qposadapt, ASavedKeyIsListedOnceItsDescriptorIsReadAndLoadsItsPosition) {
    EXPECT_THAT(keys(), IsEmpty());
    EXPECT_EQ(save(position("K1", {-5, 5, 45, 55})), 0);
    test::settle();
    EXPECT_THAT(keys(), ElementsAre("K1"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(loaded("K1"), "1 cam1 -5");

    // A second save of the key replaces its position.
    EXPECT_EQ(save(position("K1", {10, 5, 60, 55})), 0);
    test::settle();
    EXPECT_THAT(keys(), ElementsAre("K1"));
    EXPECT_FALSE(exists(1));
    EXPECT_EQ(loaded("K1"), "2 cam1 10");

    // Unknown keys, or none, change nothing and answer 0.
    EXPECT_EQ(loaded("K9"), "");
    EXPECT_EQ(test::answer(store, store.erase({"K9"})), 0);
    EXPECT_EQ(test::answer(store, store.erase({})), 0);

    EXPECT_EQ(test::answer(store, store.erase({"K1"})), 0);
    test::settle();
    EXPECT_THAT(keys(), IsEmpty());
    EXPECT_FALSE(exists(2));
}

TEST_F(Qposadapt, ASaveThatThePositionServerWouldRefuseKeepsTheOldPosition) {
    ASSERT_EQ(save(position("K1", {-5, 5, 45, 55})), 0);
    test::settle();
    // The position without a flash is refused, and position 1 is still there with its old
    // rectangle: the old position must not be erased before the new one is known to be acceptable.
    EXPECT_EQ(save(position("K1", {10, 5, 60, 55}, false)), -1);
    test::settle();
    EXPECT_TRUE(exists(1));
    EXPECT_EQ(loaded("K1"), "1 cam1 -5");
}

// The rows get the numbers 1 and 2 in their order, and the client waits for a single answer to
// both.
TEST_F(Qposadapt, SeveralRowsAreSavedOneByOneAndAnsweredOnce) {
    Mrcrd rows = position("K1", {0, 0, 10, 10});
    rows.appendAll(position("K2", {20, 0, 30, 10}));
    EXPECT_EQ(save(rows), 0);
    test::settle();
    EXPECT_THAT(keys(), ElementsAre("K1", "K2"));
    EXPECT_EQ(loaded("K2"), "2 cam1 20");
}

TEST_F(Qposadapt, APositionWhoseKeyCannotBeReadIsPassedOverAndTheOthersArePublished) {
    ASSERT_EQ(save(position("K1", {0, 0, 10, 10})), 0);
    ASSERT_EQ(save(position("K2", {20, 0, 30, 10})), 0);
    test::settle();
    ASSERT_THAT(keys(), ElementsAre("K1", "K2"));
    ilistdata::Client mainList;
    test::connect(mainList, "mainlist");
    // Storing a list without rows empties the main list. The keys disappear with it, but positions
    // 1 and 2 stay in their server and can be listed again.
    ASSERT_EQ(test::answer(mainList, mainList.list_store(test::rows("{Value:int32}"))), 0);
    test::settle();
    EXPECT_THAT(keys(), IsEmpty());
    // Counted afresh, so that the 1 expected below means that the new list was published once,
    // when all its entries had been gone through, and not once for each key.
    changes = 0;

    // Position 98 does not exist: its key is not read, but the positions listed after it are.
    ASSERT_EQ(test::answer(mainList, mainList.list_store(test::rows("{Value:int32}{98}{1}{2}"))), 0);
    test::settle();
    EXPECT_THAT(keys(), ElementsAre("K1", "K2"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(loaded("K2"), "2 cam1 20");
}

} // namespace
