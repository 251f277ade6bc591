#include "ifaces/vistral_ifc/idatamap.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Drect;
using vorn::Mrcrd;
using vorn::Str;

const vorn::Field<std::int32_t> SrcIdx{"SrcIdx"};
const vorn::Field<std::int32_t> SrcValue{"SrcValue"};

/// A client of a served list whose mirror also has the columns of the entry each row came from.
struct ServedListClient : test::ListClient {
    explicit ServedListClient(const Str& address) : ListClient(address) {
        mirror = Mrcrd({ilistdata::IdxValList::Idx, ilistdata::IdxValList::Value, SrcIdx, SrcValue});
        register_();
    }

    /// "Idx:Value<-SrcIdx:SrcValue" per row.
    vorn::Mstr rows() const {
        vorn::Mstr shown;
        for (const auto row : mirror)
            shown.push_back(fmt::format("{}:{}<-{}:{}", row[ilistdata::IdxValList::Idx],
                                        row[ilistdata::IdxValList::Value], row[SrcIdx], row[SrcValue]));
        return shown;
    }
    std::vector<std::int32_t> values() const { return mirror.column(ilistdata::IdxValList::Value); }
};

/// A 2 x 2 grid over a sheet of 500 x 800 in the conventions of "cam1", on positions kept in memory; the user list
/// "users", the repeat texts in the job's `VlAutoData`.
struct Steprepeat : testing::Test {
    Steprepeat() {
        host.configure(R"(modules = ["vistral_plugin"]
            [memlistman.mainlist]
            ListPort = "mainlist"
            JobDataBase = "job1"
            [memlistman.users]
            ListPort = "users"
            JobDataBase = "job1"
            [memposman.positions]
            PosData = "posdata"
            ListPort = "mainlist"
            JobDataBase = "job1"
            MinPosId = 100
            [datamap.repeats]
            DataMap = "repeats"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlAutoData")");
        test::connect(positions, "posdata");
        test::connect(repeats, "repeats");
        users.emplace("users");
        mainList.emplace("mainlist");
    }

    void configure(int cells = 2, std::string_view layout = "OffsetX = 0") {
        host.configure(R"([steprepeat.grid]
            mcpPosData = [["input", "posdata"], ["output", "posdata"]]
            ImpUsrList = "users"
            scpDataMap = "repeats"
            spImpBaseList = "base"
            spImpAutoList = "auto"
            SourceCamId = "cam1"
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            RepeatOffStr = "Off"
            RepeatXStr = "X"
            RepeatBordStr = "Border"
            DefaultRepeat = "X"
)" + fmt::format("NumX = {0}\nNumY = {0}\n{1}\n", cells, layout));
    }

    std::int32_t storeUser(Drect rect) {
        test::PositionLists lists;
        lists.camera("cam1", rect).flash("cam1", "flash1", 0.7).view("winFull", "cam1");
        std::int32_t posId = 0;
        EXPECT_EQ(test::answer(positions, lists.store(positions, &posId)), 0);
        return posId;
    }

    /// Stores the first user position at `rect`, appends it to the user list and lets the grid copy it.
    void addFirstUser(Drect rect) {
        ASSERT_EQ(users->append(storeUser(rect)), 1);
        test::settle();
    }

    /// The camera rectangle of a stored position; nothing for an unknown one.
    std::optional<Drect> rectOf(std::int32_t posId) {
        Mrcrd cameras(iposdata::rdfVlCamera());
        if (test::answer(positions, positions.query_data(posId, &cameras, {}, {}, {}, {}, {})) < 0 || cameras.empty())
            return std::nullopt;
        return cameras.get(0, iposdata::VlCamera::CamRect);
    }

    void setRepeat(std::int32_t key, const Str& repeat) {
        Mrcrd rows(
            {vorn::Field<std::int32_t>{"KeyId"}, vorn::Field<std::int32_t>{"DurTime"}, vorn::Field<Str>{"Repeat"}});
        rows.append()
            .set(vorn::Field<std::int32_t>{"KeyId"}, key)
            .set(vorn::Field<std::int32_t>{"DurTime"}, 5000)
            .set(vorn::Field<Str>{"Repeat"}, repeat);
        ASSERT_EQ(test::answer(repeats, repeats.store(rows)), 0);
        test::settle();
    }

    test::PressHost host;
    iposdata::Client positions;
    idatamap::Client repeats;
    std::optional<test::ListClient> users, mainList;
};

TEST_F(Steprepeat, AUserPositionIsCopiedIntoEveryCellAndServedWithItsEntry) {
    configure();
    ServedListClient base{"base"};
    ServedListClient autoList{"auto"};
    mainList->register_();
    addFirstUser({-200, -350, -150, -300});

    EXPECT_EQ(host.state("grid"), "stIdle");
    EXPECT_THAT(base.rows(), ElementsAre("1:101<-1:101", "2:102<-1:101", "3:103<-1:101", "4:104<-1:101"));
    EXPECT_EQ(rectOf(102), (Drect{50, -350, 100, -300}));
    EXPECT_EQ(rectOf(103), (Drect{-200, 50, -150, 100}));
    EXPECT_EQ(rectOf(104), (Drect{50, 50, 100, 100}));
    // The default repeat "X" walks the rows, the second backwards.
    EXPECT_THAT(autoList.values(), ElementsAre(101, 102, 104, 103));

    // A new repeat text orders the automatic list anew and stores nothing.
    const std::size_t stored = mainList->mirror.size();
    setRepeat(1, "Off");
    EXPECT_THAT(autoList.values(), ElementsAre(101));
    setRepeat(1, "Border");
    EXPECT_THAT(autoList.values(), ElementsAre(101, 103, 104, 102));
    EXPECT_EQ(mainList->mirror.size(), stored);

    // Erasing the entry erases its copies and keeps the user's position.
    ASSERT_EQ(users->erase(1), 0);
    test::settle();
    EXPECT_TRUE(base.rows().empty());
    EXPECT_FALSE(rectOf(102));
    EXPECT_FALSE(rectOf(104));
    EXPECT_EQ(rectOf(101), (Drect{-200, -350, -150, -300}));
}

TEST_F(Steprepeat, TheVisitingOrderStartsFromTheCellOfTheUserPositionAndStaysOnTheSheet) {
    configure();
    ServedListClient base{"base"};
    ServedListClient autoList{"auto"};
    const std::int32_t user = storeUser({50, -350, 100, -300}); // column 1 of row 0
    ASSERT_EQ(users->append(user), 1);
    test::settle();
    // Impression cells 0, 1 (the user's), 3, 2.
    EXPECT_THAT(autoList.rows(), ElementsAre("1:102<-1:101", "2:101<-1:101", "3:104<-1:101", "4:103<-1:101"));

    // Near the right edge of its cell: the copies in the second column stick out of the sheet and are not visited.
    ASSERT_EQ(users->append(storeUser({-30, -350, 10, -300})), 2);
    test::settle();
    EXPECT_EQ(base.values().size(), 8u);
    EXPECT_THAT(autoList.rows(), ElementsAre("1:102<-1:101", "2:101<-1:101", "3:104<-1:101", "4:103<-1:101",
                                             "5:105<-2:105", "6:107<-2:105"));
    EXPECT_EQ(rectOf(107), (Drect{-30, 50, 10, 100}));
    EXPECT_EQ(rectOf(106), (Drect{220, -350, 260, -300}));
}

TEST_F(Steprepeat, AListChangeOfAnotherLengthReplacesEveryEntryThatChanged) {
    configure();
    ServedListClient base{"base"};
    const std::int32_t first = storeUser({-200, -350, -150, -300});
    ASSERT_EQ(users->append(first), 1);
    test::settle();
    ASSERT_EQ(base.values().size(), 4u);

    // Several changes in one: entry 1 now holds another position, and an entry 2 joins.
    const std::int32_t second = storeUser({-200, 50, -150, 100});
    const std::int32_t third = storeUser({0, 0, 10, 10});
    Mrcrd values(vorn::Rcrddscr{ilistdata::IdxValList::Value});
    values.append().set(ilistdata::IdxValList::Value, second);
    values.append().set(ilistdata::IdxValList::Value, third);
    ASSERT_EQ(users->store(values), 0);
    test::settle();

    // The copies of the first position are gone; both new entries have theirs.
    EXPECT_FALSE(rectOf(102));
    EXPECT_EQ(rectOf(first), (Drect{-200, -350, -150, -300}));
    std::vector<std::int32_t> sources;
    for (const auto row : base.mirror)
        sources.push_back(row[SrcValue]);
    EXPECT_THAT(sources, ElementsAre(second, second, second, second, third, third, third, third));
}

TEST_F(Steprepeat, WithoutAnOffsetEveryOddRowIsShiftedOneToTheLeft) {
    configure(2, "");
    addFirstUser({-200, -350, -150, -300});
    EXPECT_EQ(rectOf(102), (Drect{50, -350, 100, -300}));
    EXPECT_EQ(rectOf(103), (Drect{-201, 50, -151, 100}));
}

TEST_F(Steprepeat, AOneCellGridServesTheUserListAndStoresNothing) {
    configure(1);
    ServedListClient base{"base"};
    ServedListClient autoList{"auto"};
    mainList->register_();
    addFirstUser({-200, -350, -150, -300});
    EXPECT_THAT(base.rows(), ElementsAre("1:101<-1:101"));
    EXPECT_THAT(autoList.rows(), ElementsAre("1:101<-1:101"));
    EXPECT_EQ(mainList->mirror.size(), 1u);
}

TEST_F(Steprepeat, ACopyThatTheOutputRefusesEndsItsEntryAndTheOthersGoOn) {
    // An output server that refuses every copy.
    int refused = 0;
    iposdata::Server output{{.store_data = [&](const vorn::cltpctxt& client, auto&&...) {
        ++refused;
        client.respond(-1);
    }}};
    test::serveAt(output, "output");
    host.configure(R"([steprepeat.grid]
        mcpPosData = [["input", "posdata"], ["output", "output"]]
        ImpUsrList = "users"
        scpDataMap = "repeats"
        spImpBaseList = "base"
        SourceCamId = "cam1"
        KX = [{Id = "cam1", Direction = 1}]
        KY = [{Id = "cam1", Direction = 1}]
        NumX = 2
        NumY = 2
        OffsetX = 0)");
    ServedListClient base{"base"};
    ASSERT_EQ(users->append(storeUser({-200, -350, -150, -300})), 1);
    ASSERT_EQ(users->append(storeUser({50, 50, 100, 100})), 2);
    test::settle();
    EXPECT_EQ(host.state("grid"), "stIdle");
    // Each entry keeps what was stored of it: the user's own position, listed with its entry.
    EXPECT_THAT(base.rows(), ElementsAre("1:101<-1:101", "2:102<-2:102"));
    EXPECT_EQ(refused, 2);
}

} // namespace
