/*
 * Checks the scan's geometry and visiting orders as plain functions, then the whole scan object
 * against a position store, list servers and a database. The fixture starts one scan, whose 15
 * positions, two lists and configuration row the tests read back through separate clients. Later
 * tests change keys of the running scan and tell from the position numbers whether anything was
 * stored anew. One test replaces the store by a scripted server that can hold back its answers.
 */
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/auto/scan_grid.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <string>
#include <string_view>

namespace {

using testing::ElementsAre;

// Coordinates are measured from the middle of the sheet. A view 200 wide with the ratio 220 to 176
// is 160 high, so 500 by 800 needs 3 columns, as 2.5 is rounded up, and exactly 5 rows.
TEST(ScanGrid, CoversTheUsableSheetFromMarginToMargin) {
    const auto grid = scan::grid({500, 800}, 200, 0, {220, 176});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->nx, 3);
    EXPECT_EQ(grid->ny, 5); // 800 is a whole number of 160 mm rows
    // The columns are spread evenly instead of running over the edge: the step is (500 - 200) / 2
    // = 150, and the last view ends at 50 + 200 = 250.
    EXPECT_THAT(grid->lefts, ElementsAre(-250, -100, 50));
    EXPECT_THAT(grid->tops, ElementsAre(-400, -240, -80, 80, 240));

    // The sheet is smaller than one view, so the view overhangs equally on both sides: half of 200
    // and half of 160 give -100 and -80.
    const auto narrow = scan::grid({100, 100, 0, 0, 0}, 200, 0, {220, 176}); // one view, centred
    ASSERT_TRUE(narrow);
    EXPECT_THAT(narrow->lefts, ElementsAre(-100));
    EXPECT_THAT(narrow->tops, ElementsAre(-80));
    EXPECT_EQ(scan::grid({500, 800}, 200, 1, {220, 176})->nx, 1); // no step at all
}

// A zero width leaves no finite view height. An overlap of 0.999 shrinks the step to 0.2 mm, and
// views 0.5 wide would need 1000 columns; both are far beyond the limit.
TEST(ScanGrid, AGridWithoutFiniteViewsOrOfMoreThanAHundredLinesIsRefused) {
    EXPECT_FALSE(scan::grid({500, 800}, 200, 0, {0, 176}));
    EXPECT_FALSE(scan::grid({500, 800}, 200, 0.999, {220, 176}));
    EXPECT_FALSE(scan::grid({500, 800}, 0.5, 0, {220, 176}));
}

// An empty mode counts as "autox". Unlike the step-and-repeat border order, "autob" may meet a
// cell twice: in one column it goes down and comes back. "autor" runs along the first row and
// back. Neither repeats the start at the end, so the sequence can be cycled.
TEST(ScanGrid, VisitingOrders) {
    using Order = std::vector<std::size_t>;
    EXPECT_EQ(scan::visitingOrder("autox", 3, 2), (Order{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(scan::visitingOrder("", 3, 2), (Order{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(scan::visitingOrder("autoy", 3, 2), (Order{0, 3, 4, 1, 2, 5}));
    EXPECT_EQ(scan::visitingOrder("autob", 3, 3), (Order{0, 3, 6, 7, 8, 5, 2, 1}));
    EXPECT_EQ(scan::visitingOrder("autob", 1, 3), (Order{0, 1, 2, 1})); // down and up, the last step left out
    EXPECT_EQ(scan::visitingOrder("autob", 1, 1), (Order{0}));
    EXPECT_EQ(scan::visitingOrder("autor", 4, 3), (Order{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(scan::visitingOrder("autor", 1, 3), (Order{0}));
}

/// The scan's lists, in memory: the positions in the order of their visit at "ordered", the grid's at "base".
const std::string scanListsSection = R"(
            [memlistman.ordered]
            ListPort = "ordered"
            JobDataBase = "job1"
            [memlistman.base]
            ListPort = "base"
            JobDataBase = "job1"
)";

/// The scan `name` of cam1 over the positions at `posData` and the lists of `scanListsSection`, with the flashes
/// `flashCfg`, a TOML array, and the further keys `more`.
std::string scanSection(std::string_view name, std::string_view posData, std::string_view flashCfg,
                        std::string_view more = "") {
    // Doubled braces come out as single ones in the TOML. The text in more follows KY directly, so
    // it must begin with a line break if it is not empty.
    return fmt::format(R"(
            [autoscan.{}]
            PosData = "{}"
            ListPort = "ordered"
            BaseListPort = "base"
            DataPort = "database"
            JobDataBase = "job1"
            CfgTable = "VlAutoScan"
            CfgKey = "scan1"
            CamId = "cam1"
            FlashCfg = {}
            KX = [{{Id = "cam1", Direction = 1}}]
            KY = [{{Id = "cam1", Direction = 1}}]{}
)",
                       name, posData, flashCfg, more);
}

/// The scan of the default 500 × 800 sheet with cam1 over the real position store, list servers and database.
struct Autoscan : testing::Test {
    Autoscan() {
        // The lists and the position store are configured before the scan that connects to them.
        // The store keeps a main list of its own, apart from the two lists of the scan.
        host.configure(R"(modules = ["vistral_plugin"]
            [memlistman.main]
            ListPort = "mainlist"
            JobDataBase = "job1")" +
                       scanListsSection + R"(
            [memposman.positions]
            PosData = "positions"
            ListPort = "mainlist"
            JobDataBase = "job1")");
        scan("scan");
        test::connect(store, "positions");
    }

    void scan(const vorn::Str& name) {
        // Two flashes are configured but only flashA is chosen for scanning. The iris is given
        // twice, for the camera alone and for the camera with flashA; the tests expect 0.6, so the
        // more specific entry wins.
        host.configure(scanSection(
            name, "positions",
            R"([{Id = "f1", Type = "flashA", CamId = "cam1"}, {Id = "f2", Type = "flashB", CamId = "cam1"}])",
            R"(
            FlashAutoScan = [{FlashId = "flashA", FlashIntensity = 0.8, CamId = "cam1"}]
            DovCamera = [{CamId = "cam1", Iris = 0.3}, {CamId = "cam1!flashA", Iris = 0.6}]
            XDir = [{Id = "cam1", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}])"));
    }

    vorn::Str position(std::int32_t posId) {
        test::PositionLists read;
        // A negative answer means that the position does not exist; the tests use this to see
        // which numbers have been given out.
        if (test::answer(store, read.query(store, posId)) < 0)
            return "none";
        // Only the first camera row is read. The iris is cut to three characters, because
        // to_string writes six decimals: 0.600000 becomes 0.6.
        return vorn::toText(read.cameras.get(0, iposdata::VlCamera::CamRect)) + " " +
               std::to_string(read.cameras.get(0, iposdata::VlCamera::Iris)).substr(0, 3) + " " +
               vorn::toText(read.flashes);
    }

    vorn::Str config() {
        return db.text({"job1", "VlAutoScan"}, "Key:string,Resolution:double,DimX:int32,DimY:int32,AutoMode:string,"
                                               "SelFlash:string,Iris:double");
    }

    test::PressHost host;
    test::Database db;
    iposdata::Client store;
};

// The rectangles read left, top, right, bottom. The chosen flash is stored with intensity 1 and
// the other with 0.
TEST_F(Autoscan, StoresTheGridAsPositionsTwoListsAndItsConfiguration) {
    EXPECT_EQ(host.state("scan"), "stIdle");
    EXPECT_EQ(position(1), "-250:-400:-50:-240 0.6 {SrcKey:string,Name:string,Intensity:double}"
                           "{cam1,flashA,1}{cam1,flashB,0}");
    EXPECT_EQ(position(3), "50:-400:250:-240 0.6 {SrcKey:string,Name:string,Intensity:double}"
                           "{cam1,flashA,1}{cam1,flashB,0}");
    EXPECT_EQ(position(15).substr(0, 17), "50:240:250:400 0.");
    EXPECT_EQ(position(16), "none");
    test::ListClient ordered{"ordered"}, base{"base"};
    ASSERT_EQ(ordered.register_(), 0);
    ASSERT_EQ(base.register_(), 0);
    EXPECT_EQ(base.shown(), "1:1 2:2 3:3 4:4 5:5 6:6 7:7 8:8 9:9 10:10 11:11 12:12 13:13 14:14 15:15");
    // Each pair is the place in the list and the position there. The second row runs backwards, so
    // place 4 holds position 6, while the base list keeps the order of the grid.
    EXPECT_EQ(ordered.shown(), "1:1 2:2 3:3 4:6 5:5 6:4 7:7 8:8 9:9 10:12 11:11 12:10 13:13 14:14 15:15");
    EXPECT_EQ(config(), "{scan1,200,3,5,autox,flashA,0.6}");
}

// New positions would get numbers from 16 on, so a missing position 16 proves that the existing
// ones were kept.
TEST_F(Autoscan, AnUnchangedConfigurationStoresNothingAndANewOrderOnlyTheOrderedList) {
    scan("again"); // a second start over the same lists
    EXPECT_EQ(host.state("again"), "stIdle");
    EXPECT_EQ(position(16), "none");

    ASSERT_TRUE(host.update("again", {{"AutoMode", vorn::Str("autob")}}));
    EXPECT_EQ(host.state("again"), "stIdle");
    EXPECT_EQ(position(16), "none");
    test::ListClient ordered{"ordered"};
    ASSERT_EQ(ordered.register_(), 0);
    // The border of 3 by 5 has 2 * (3 + 5) - 4 = 12 cells; the inner positions 5, 8 and 11 are
    // left out.
    EXPECT_EQ(ordered.shown(), "1:1 2:4 3:7 4:10 5:13 6:14 7:15 8:12 9:9 10:6 11:3 12:2");
    EXPECT_EQ(config(), "{scan1,200,3,5,autob,flashA,0.6}");
}

// Numbers are not used again: the new grid begins at 16 although 1 to 15 are erased. With PosOrder
// -1 that first number goes to the last view, whose left edge is 250 - 220 = 30.
TEST_F(Autoscan, ANewGridErasesTheOldPositionsFirst) {
    ASSERT_TRUE(host.update("scan", {{"Resolution", 220.0}, {"PosOrder", std::int16_t(-1)}}));
    EXPECT_EQ(host.state("scan"), "stIdle");
    EXPECT_EQ(position(1), "none");
    EXPECT_EQ(position(16).substr(0, 18), "30:240:250:416 0.6"); // numbered backwards: the last view first
    EXPECT_EQ(config(), "{scan1,220,3,5,autox,flashA,0.6}");
}

// The new rows name only cam2, so cam1 loses its iris. That alone makes the scan store its grid
// again: position 16 has the rectangle that position 1 had.
TEST_F(Autoscan, ACameraWithoutAnIrisOfItsOwnGetsIrisZero) {
    ASSERT_TRUE(host.update("scan", {{"DovCamera", test::rows("{CamId:string,Iris:double}{cam2,0.4}")}}));
    EXPECT_EQ(host.state("scan"), "stIdle");
    EXPECT_EQ(position(16).substr(0, 22), "-250:-400:-50:-240 0.0");
    EXPECT_EQ(config(), "{scan1,200,3,5,autox,flashA,0}");
}

/// A change while a position is being stored starts the scan again; the answer to the store sent before it counts
/// for nothing.
TEST(AutoscanRestart, AChangeWhileAPositionIsStoredWithdrawsTheStore) {
    test::Script script;
    std::int32_t lastId = 0;
    iposdata::Server positions{
        {.store_data = [&](const vorn::cltpctxt& client, const vorn::Out<std::int32_t>&, const auto&...) {
            // The number is drawn when the request arrives, not when it is answered, so a
            // withdrawn store still uses one up.
            script.serve(client, "store_data",
                         [client, id = ++lastId] { iposdata::Server::store_data_result(client, id); });
        }}};
    test::serveAt(positions, "scripted");
    test::PressHost host;
    // Must come before the scan is configured, or its first store would be answered at once.
    script.hold("store_data");
    host.configure(R"(modules = ["vistral_plugin"])" + scanListsSection +
                   scanSection("scan", "scripted", R"([{Id = "f1", Type = "flashA", CamId = "cam1"}])"));
    // A single request is out, because the scan waits for each answer before it stores the next
    // position.
    EXPECT_EQ(script.take().size(), 1u);

    ASSERT_TRUE(host.update("scan", {{"AutoMode", vorn::Str("autob")}}));
    EXPECT_EQ(script.take().size(), 1u); // the first position once more
    // Answers both held requests. The first answer, number 1, belongs to the withdrawn store and
    // must not reach a list.
    script.release("store_data");
    EXPECT_EQ(host.state("scan"), "stIdle");
    test::ListClient base{"base"};
    ASSERT_EQ(base.register_(), 0);
    // The restarted scan received the numbers 2 to 16, so place 1 holds position 2. All 15 views
    // are listed even with "autob", which shortens only the ordered list.
    EXPECT_EQ(base.shown(), "1:2 2:3 3:4 4:5 5:6 6:7 7:8 8:9 9:10 10:11 11:12 12:13 13:14 14:15 15:16");
}

TEST_F(Autoscan, AGridOfTooManyViewsFaultsAndACameraWithoutFlashScansNothing) {
    ASSERT_TRUE(host.update("scan", {{"Overlap", 0.999}}));
    EXPECT_EQ(host.state("scan"), "stFault");
    scan("other");
    // Both flashes belong to cam1, so cam2 has none to scan with. The scan then ends idle and not
    // in a fault, unlike the one whose grid is refused.
    ASSERT_TRUE(host.update("other", {{"CamId", vorn::Str("cam2")}}));
    EXPECT_EQ(host.state("other"), "stIdle");
}

} // namespace
