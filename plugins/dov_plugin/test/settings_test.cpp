/*
 * Runs the dovadjust and dovgarbage objects of the plugin in a test host and judges them by what
 * they leave in the database and show at their ports. Each fixture fills the tables before it
 * configures the host, so that the object finds them when it starts. After that a test acts as
 * another client, through the panel, the database or the position list, and lets the messages
 * settle before it looks. The object's own work is asynchronous, so a check without settling could
 * see the state before the change.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/dov_plugin/test/position_list.hpp"

#include <gmock/gmock.h>

namespace {

using testing::IsEmpty;
using vorn::Str;

const vorn::Strpair machine{"System", "DovSettings"}, job{"job1", "DovSettings"};
const char* const settingColumns = "SensVal:int16,SensId:string";
/// The adjustment over the sensitivity steps of "Selection", the machine's setting in "System" and the job's in "job1".
const char* const adjustConfig = R"(modules = ["dov_plugin"]
    [dovadjust.adjust]
    DataPort = "database"
    SysArch = "System"
    SelArch = "Selection"
    JobArch = "job1"
    spSensitivity = "adjust.value"
    SensityIf = "adjust.steps"
    )";

// Starts the adjustment with three known steps and no stored setting, and connects a client that
// counts the announcements of the value.
struct Dovadjust : testing::Test {
    Dovadjust() {
        EXPECT_EQ(db.erase({"Selection", "DovSensitivity"}), 0);
        // The rows are deliberately out of order: only Prev and Next give low, mid, high. An end
        // of the chain names itself, as low does in Prev and high in Next.
        EXPECT_EQ(db.insert({"Selection", "DovSensitivity"},
                            test::rows("{Id:string,Value:int16,Prev:string,Next:string,Default:bool}"
                                       "{high,120,mid,high,0}{low,80,low,mid,0}{mid,100,low,high,1}")),
                  0);
        host.configure(adjustConfig);
        test::connect(value, "adjust.value");
        test::settle();
        EXPECT_EQ(host.state("adjust"), "stIdle");
    }

    // No step is negative, so -1 marks a missing value without being mistaken for one.
    double shown() { return value.getValue().value_or(-1); }

    test::PressHost host;
    test::Database db;
    // Counts from the connection on, so a test that checks it first sets it to 0.
    int announced = 0;
    ianain::Client value{{.cbValue = [this] { ++announced; }}, vorn::Delivery::MainLoop};
    test::Operator panel;
};

TEST_F(Dovadjust, OffersTheStepsInChainOrderAndStartsWithTheDefault) {
    auto& steps = panel.listBrowser("adjust.steps");
    EXPECT_EQ(steps.items(), (vorn::Mstr{"low", "mid", "high"}));
    EXPECT_EQ(steps.states(), (std::map<Str, int>{{"low", 0}, {"mid", 1}, {"high", 0}}));
    // The value is the step's number divided by 100, here 100 of "mid". The default is only shown
    // and not stored, so the machine's table stays empty.
    EXPECT_DOUBLE_EQ(shown(), 1.0);
    EXPECT_EQ(db.text(machine, settingColumns), "");
}

TEST_F(Dovadjust, StoresAChosenStepInBothArchivesAndAnnouncesIt) {
    auto& steps = panel.listBrowser("adjust.steps");
    announced = 0;
    ASSERT_EQ(steps.select("high"), 0);
    (void)steps.states();
    test::settle();
    EXPECT_EQ(db.text(machine, settingColumns), "{120,high}");
    EXPECT_EQ(db.text(job, settingColumns), "{120,high}");
    EXPECT_DOUBLE_EQ(shown(), 1.2);
    // Two archives are written, but the clients hear of one change.
    EXPECT_EQ(announced, 1);

    // The same step again changes nothing, and a later step updates the one row.
    ASSERT_EQ(db.watch({machine, job}), 0);
    // The tables are watched from here on, so even a write of identical values would leave a
    // notice.
    ASSERT_EQ(steps.select("high"), 0);
    test::settle();
    EXPECT_THAT(db.takeNotices(), IsEmpty());
    ASSERT_EQ(steps.select("low"), 0);
    test::settle();
    EXPECT_EQ(db.text(machine, settingColumns), "{80,low}");
    EXPECT_EQ(db.text(job, settingColumns), "{80,low}");

    // A step that the chain does not hold is refused and leaves the selection.
    EXPECT_EQ(steps.select("top"), -1);
    test::settle();
    EXPECT_EQ(steps.states(), (std::map<Str, int>{{"low", 1}, {"mid", 0}, {"high", 0}}));
    EXPECT_DOUBLE_EQ(shown(), 0.8);
}

TEST_F(Dovadjust, ReadsAgainWhenAnotherClientChangesTheMachineSetting) {
    ASSERT_EQ(panel.listBrowser("adjust.steps").select("high"), 0);
    test::settle();
    announced = 0;
    // The write goes past the object, straight into the table, so it can learn of the new step
    // only from the database's notice.
    ASSERT_EQ(db.update(machine, test::rows("{SensVal:int16,SensId:string}{80,low}")), 0);
    test::settle();
    EXPECT_EQ(announced, 1);
    EXPECT_DOUBLE_EQ(shown(), 0.8);
    EXPECT_EQ(panel.listBrowser("adjust.steps").states().at("low"), 1);
}

TEST(DovadjustChain, ALoopingChainIsCutAndAnEmptyTableKeepsTheValue) {
    test::PressHost host;
    test::Database db;
    ASSERT_EQ(db.erase({"Selection", "DovSensitivity"}), 0);
    // c names b as its next step, so following Next alone would go round b and c without end. The
    // list must hold each step once.
    ASSERT_EQ(db.insert({"Selection", "DovSensitivity"},
                        test::rows("{Id:string,Value:int16,Prev:string,Next:string,Default:bool}"
                                   "{a,50,a,b,1}{b,60,a,c,0}{c,70,b,b,0}")),
              0);
    // Stored before the start, so "b" must be selected although "a" is the default.
    ASSERT_EQ(db.insert(machine, test::rows("{SensVal:int16,SensId:string}{60,b}")), 0);
    host.configure(adjustConfig);
    test::settle();
    test::Operator panel;
    EXPECT_EQ(panel.listBrowser("adjust.steps").items(), (vorn::Mstr{"a", "b", "c"}));
    EXPECT_EQ(panel.listBrowser("adjust.steps").states().at("b"), 1);
}

// Starts the garbage collection with one reference held by the position list and one held by the
// history, and two held by neither.
struct Dovgarbage : testing::Test {
    // Builds the text of a one-column table, for example "{KeyId:int32}{5}{7}" for 5 and 7.
    static Str keys(const std::vector<int>& ids) {
        Str text = "{KeyId:int32}";
        for (int id : ids)
            text += "{" + std::to_string(id) + "}";
        return text;
    }

    Dovgarbage() {
        for (const Str table : {"DovReference", "DovSegments", "DovFeatures"})
            EXPECT_EQ(db.insert({"job1", table}, test::rows(keys({5, 7, 9, 11}))), 0);
        // The history holds the reference 11 by its PosId; its own KeyId of 0 plays no part. With
        // 5 in the list, only 7 and 9 are free to go.
        EXPECT_EQ(db.insert(history, test::rows("{KeyId:int32,PosId:int32}{0,11}")), 0);
        host.configure(R"(modules = ["dov_plugin"]
            [dovgarbage.garbage]
            scpDatabase = "database"
            scpPosList = "poslist"
            JobDataBase = "job1"
            ReferenceTable = "DovReference"
            SegmentsTable = "DovSegments"
            FeaturesTable = "DovFeatures"
            HistoryTable = "DovAlbum"
            )");
        test::settle();
    }

    Str left(const Str& table) { return db.text({"job1", table}, "KeyId:int32"); }

    const vorn::Strpair history{"job1", "DovAlbum"};
    test::PressHost host;
    test::Database db;
    test::PositionList list{"poslist", {5}};
};

TEST_F(Dovgarbage, ErasesReferencesThatNeitherTheListNorTheHistoryNames) {
    EXPECT_EQ(host.state("garbage"), "stIdle");
    // Nothing has changed since the start, so 7 and 9 went at the first load, and from all three
    // tables.
    for (const Str table : {"DovReference", "DovSegments", "DovFeatures"})
        EXPECT_EQ(left(table), "{5}{11}") << table;

    // Out of the list, 5 goes; out of the history, 11 goes.
    list.change({});
    test::settle();
    EXPECT_EQ(left("DovReference"), "{11}");
    // The position list stays as it is here, so the change of the history alone must set off the
    // erase.
    ASSERT_EQ(db.erase(history), 0);
    test::settle();
    for (const Str table : {"DovReference", "DovSegments", "DovFeatures"})
        EXPECT_EQ(left(table), "") << table;
}

} // namespace

namespace {

TEST_F(Dovgarbage, AnEraseThatFailsWaitsForTheNextChange) {
    // Another client reads the references in a transaction of its own: the erase fails, and is not repeated at once.
    db.begin();
    EXPECT_EQ(left("DovReference"), "{5}{11}");
    list.change({});
    test::settle();
    // Back in stIdle with 5 still there, the object has given up this attempt instead of trying
    // on.
    EXPECT_EQ(host.state("garbage"), "stIdle");
    EXPECT_EQ(left("DovReference"), "{5}{11}");

    ASSERT_EQ(db.cancel(), 0);
    // The list was already empty. Telling the client again is enough to start a new attempt, which
    // now succeeds.
    list.change({});
    test::settle();
    EXPECT_EQ(left("DovReference"), "{11}");
    EXPECT_EQ(left("DovFeatures"), "{11}");
}

} // namespace

namespace {

TEST_F(Dovgarbage, AHistoryChangeDuringAnEraseLoadsAgainAfterIt) {
    // As soon as the reference 5 is erased, another client empties the history: while the segments and features are
    // still being erased, so the reference 11 must go at the reload that follows.
    bool historyErased = false;
    // It is attached after the fixture has settled, when 7 and 9 are already gone, so the erase of
    // 5 is the first change it hears of.
    idatabase::Client other{{.cbTblModify =
                                 [&](const idatabase::Notice&) {
                                     // Erasing 11 later changes the same table and calls this
                                     // again; the flag keeps the history erase to one.
                                     if (std::exchange(historyErased, true))
                                         return;
                                     EXPECT_EQ(other.erase(0, history, idatabase::AllRows), 0);
                                 }},
                            vorn::Delivery::MainLoop};
    test::connect(other, "database");
    ASSERT_EQ(test::answer(other, other.attach({}, {{"job1", "DovReference"}})), 0);
    list.change({});
    test::settle();
    EXPECT_TRUE(historyErased);
    EXPECT_EQ(db.text(history, "PosId:int32"), "");
    EXPECT_EQ(host.state("garbage"), "stIdle");
    // 11 was still held when this erase began, so empty tables prove that a second load followed
    // without another change of the list.
    for (const Str table : {"DovReference", "DovSegments", "DovFeatures"})
        EXPECT_EQ(left(table), "") << table;
}

} // namespace
