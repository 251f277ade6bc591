// The classes that only show results: statistics, alarm, defect view and the sheet of the running web.
#include "plugins/zel_plugin/results/web_window.hpp"
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace izelresult::StrategyState;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::Mstr;
using vorn::Str;

/// Formats are 200 mm wide and half a metre long.
struct Results : OperatorFixture {
    // With 0.5 m per format, ten formats count as 5 m in the figures below.
    Results() : OperatorFixture({-100, -250, 100, 250}) { core.setStrategyStates({Learning, Inspecting}); }

    void create(const Str& className, const Str& settings) {
        host.configure("[" + className + ".it]\nscpResult = 'core.result'\nJobDataBase = 'job1'\n" + settings);
    }

    // Sends results without any changes. Defects that are open stay open, so these formats are
    // clean only if there are none.
    void sendClean(int count) {
        while (count-- > 0)
            core.sendResult(++format);
    }

    int32_t format = 0;
};

TEST_F(Results, ARefusedStartUpIsTriedAgainAfterAChange) {
    core.refuse("enable");
    core.refuse("query");
    create("zeldefectview", "ImageSize = [32, 24]");
    EXPECT_EQ(host.state("it"), "stFailure");
    core.refuse("enable", false);
    host.update("it", {{"JobDataBase", "job2"}});
    // Enabling now succeeds, but the query behind it is still refused. The next change has to go
    // through both steps again, in this order.
    EXPECT_EQ(host.state("it"), "stFailure");
    core.refuse("query", false);
    core.take();
    host.update("it", {{"JobDataBase", "job3"}});
    EXPECT_EQ(host.state("it"), "stOperational");
    EXPECT_THAT(core.take(), ElementsAre("enable 1 32:24", "query 32:24"));

    // The second size is enabled although the answer to the first is still held.
    core.hold("enable");
    host.update("it", {{"ImageSize", vorn::Lpnt{1, 2}}});
    host.update("it", {{"ImageSize", vorn::Lpnt{3, 4}}});
    EXPECT_THAT(core.take(), ElementsAre("enable 1 1:2", "enable 1 3:4"));
}

struct Statistics : Results {
    // Serves both as the settings' prefixes and as the display addresses, and fixes the order of
    // the figures in the expected texts.
    const Mstr names{"InActiveAbs", "LearningAbs", "GoodAbs", "WarnAbs", "ErrAbs", "GoodPerc", "WarnPerc", "ErrPerc"};

    void start() {
        Str settings = "ErrLevel = 5\n";
        for (const Str& name : names)
            settings += name + "DspIf = '" + name + "'\n";
        create("zelinspstat", settings);
        figures();
    }

    /// In the order of `names`.
    Str figures() {
        Str text;
        for (const Str& name : names)
            text += (text.empty() ? "" : " ") + shown(name);
        return text;
    }
};

TEST_F(Statistics, FormatsAreCountedByTheWorstThatAnOpenDefectHasBeen) {
    start();
    sendClean(10);
    // A magnitude equal to ErrLevel is only a warning; an error needs more than 5.
    core.sendResult(++format, {.begun = {{"a", 5}}});
    sendClean(1);
    core.sendResult(++format, {.updated = {{"a", 1}, {"unknown", 9}}});
    core.sendResult(++format, {.updated = {{"a", 6}}});
    // 10 good, 3 warning and 1 error formats are 5, 1.5 and 0.5 m, with halves rounded up. The
    // percentages of warnings and errors are cut, 21.4 to 21 and 7.1 to 7, and good gets the rest,
    // 72, so that the sum is 100.
    EXPECT_EQ(figures(), "0 0 5 2 1 72 21 7");

    // The defect has been at 6, so this format still counts as an error. The next one, in which
    // the defect ends, is already good: 11, 3 and 2 of 16 formats.
    core.sendResult(++format, {.updated = {{"a", 1}}});
    core.sendResult(++format, {.ended = {"a"}});
    EXPECT_EQ(figures(), "0 0 6 2 1 70 18 12");

    host.update("it", {{"JobDataBase", "job2"}});
    EXPECT_EQ(figures(), "0 0 0 0 0 0 0 0");
    core.sendResult(1);
    EXPECT_EQ(figures(), "0 0 1 0 0 100 0 0");
}

TEST_F(Statistics, WhatIsNeitherLearningNorJudgedIsInactive) {
    core.setStrategyStates({Learned});
    start();
    sendClean(4);
    core.setStrategyStates({Learning, Inactive});
    sendClean(6);
    core.setStrategyStates({Inspecting});
    core.sendResult(++format, {.begun = {{"a", 0}}});
    sendClean(3);
    // The first 4 formats have no strategy that learns or inspects, and the last 4 have an open
    // defect of magnitude 0; together they make 4 m of inactive web. The 6 formats in between are
    // 3 m of learning, for which one learning strategy is enough.
    EXPECT_EQ(figures(), "4 3 0 0 0 0 0 0");

    core.sendResult(1); // the core has started again
    EXPECT_EQ(shown("InActiveAbs"), "0");
}

TEST_F(Statistics, DefectsThatAreOpenAtTheStartCountFromTheirFirstFormat) {
    core.addOpenDefects(10, {{"warning", 1}});
    core.addOpenDefects(16, {{"warning", 2}, {"error", 9}});
    start();
    core.sendResult(20);
    // The 10 formats before the first open defect are inactive, 5 m. The 6 from 10 to 16 are
    // warnings, 3 m, and the 4 from 16 to 20 errors, 2 m. Inactive web is left out of the
    // percentages, hence 60 and 40.
    EXPECT_EQ(figures(), "5 0 0 3 2 0 60 40");
}

TEST_F(Results, TheAlarmRisesWithAnOpenDefectAndFallsOnlyWhenItEnds) {
    core.addOpenDefects(0, {{"old", 1}});
    create("zelalarm", "ErrLevel = 5\nStateDspIf = 'alarm'");
    EXPECT_EQ(shown("alarm"), "OFF");
    // The defect "old", open since before the start, counts from the first result on. "a" warns at
    // 5, is an error at 6 and remains one when it falls back to 1; only its end lowers the alarm,
    // to the warning of "b".
    const std::pair<test::Changes, const char*> steps[] = {
        {{}, "WARN"},
        {{.ended = {"old"}}, "OK"},
        {{.begun = {{"a", 5}}}, "WARN"},
        {{.updated = {{"a", 6}}}, "ERROR"},
        {{.begun = {{"b", 1}}, .updated = {{"a", 1}}}, "ERROR"},
        {{.ended = {"a"}}, "WARN"},
    };
    for (const auto& [changes, expected] : steps) {
        core.sendResult(++format, changes);
        EXPECT_EQ(shown("alarm"), expected) << format;
    }
    // The states act at once, without a new result. One learning strategy is enough to bring back
    // the warning of "b", which is still open.
    core.setStrategyStates({Inactive, Inactive});
    EXPECT_EQ(shown("alarm"), "OFF");
    core.setStrategyStates({Inactive, Learning});
    EXPECT_EQ(shown("alarm"), "WARN");

    // Another job forgets the open defects.
    host.update("it", {{"JobDataBase", "job2"}});
    sendClean(1);
    EXPECT_EQ(shown("alarm"), "OK");
}

TEST_F(Results, TheDefectViewShowsTheStrongestNewDefect) {
    // A grey value of 0 stands for a defect without a picture.
    const auto defect = [](double magnitude, int16_t defectClass, int grey) {
        return test::Defect{"id", magnitude, defectClass, {}, grey ? test::plainImage(grey) : vorn::image{}};
    };
    // The time of day, class and position as the operator reads them: no backslash before the time's colons.
    const auto anyTimeThen = [](const std::string& rest) {
        return testing::MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}," + rest);
    };
    core.addOpenDefects(3, {defect(1, 1, 10)});
    create("zeldefectview", "ImageSize = [8, 8]\nDefectimgDspIf = 'image'\nDefectinfoDspIf = 'info'");
    EXPECT_EQ(greyOf("image"), 10);
    // Class 1 in format 3, which lies at 3 * 0.5 = 1.5 m.
    EXPECT_THAT(shown("info"), anyTimeThen("1,1\\.5"));

    core.sendResult(
        4, {.begun = {defect(0.4, 1, 20), defect(0.9, 2, 30), defect(0.5, 3, 40)}, .updated = {defect(7, 4, 50)}});
    sendClean(1);
    EXPECT_EQ(greyOf("image"), 30);
    EXPECT_THAT(shown("info"), anyTimeThen("2,2"));

    // Without a new defect the updated one is shown, although it is weaker. It has no picture, so
    // only the text changes and the old picture stays.
    core.sendResult(6, {.updated = {defect(0.1, 5, 0)}});
    EXPECT_EQ(greyOf("image"), 30);
    EXPECT_THAT(shown("info"), anyTimeThen("5,3"));

    host.update("it", {{"JobDataBase", "job2"}});
    EXPECT_EQ(greyOf("image"), -1);
}

TEST(WebWindow, MovesInStepsAndJumpsBackToALowerFormat) {
    WebWindow window{{400, 100}};
    // Format 101 still fits a window that starts at 0. Format 151 needs one step of 50, and 152,
    // tried from 0 again, already needs two.
    EXPECT_FALSE(window.follow(101));
    EXPECT_TRUE(window.follow(151));
    EXPECT_EQ(window.start, 50);
    window.start = 0;
    window.follow(152);
    EXPECT_EQ(window.start, 100);
    // A lower format sets the start directly, without steps.
    EXPECT_TRUE(window.follow(7));
    EXPECT_EQ(window.start, 7);
}

TEST(WebWindow, PlacesDefectsWithinTheSheet) {
    const WebWindow window{{401, 101}, 10};
    // The window starts at format 10, and later formats lie lower: format 15 takes 46 to 47.
    // Across the web, x is scaled by 401 / formatWidth, so a width of 802 halves it. A width of 0
    // is treated as 1, which turns 0.25 into 100.25. Narrow defects are widened to 2, those that
    // stick out are cut, and those entirely outside give an empty rectangle.
    const struct {
        int32_t format;
        double x0, x1, formatWidth;
        bool mirrored;
        Drect expected;
    } cases[] = {
        {15, 10, 20, 401, false, {10, 46, 20, 47}},
        {15, 10, 20, 802, true, {-10, 46, -5, 47}},
        {15, 10, 10.5, 401, false, {10, 46, 12, 47}},     // widened
        {15, -300, 300, 401, false, {-200, 46, 200, 47}}, // cut
        {15, 201, 300, 401, false, {}},
        {15, -300, -201, 401, false, {}},
        {15, 0, 0.25, 0, false, {0, 46, 100.25, 47}},
        {10, 10, 20, 401, false, {10, 50, 20, 50}},    // at the oldest edge
        {111, 10, 20, 401, false, {10, -49, 20, -49}}, // at the newest
    };
    for (const auto& c : cases)
        EXPECT_EQ(window.defect(c.format, {c.x0, 0, c.x1, 1}, c.formatWidth, c.mirrored), c.expected) << &c - cases;
}

struct WebSheet : Results {
    test::SheetControl& start() {
        create("zelwebdefect", "WebSize = [400, 100]\nZelSheetIf = 'sheet'");
        return panel.sheet("sheet").refresh();
    }

    Str drawn(const Str& item) {
        const vorn::Mrcrd rows = *panel.sheet("sheet").values({item}, "Key:string,Rect:drect");
        return rows.get<Str>(0, "Key") + " " + vorn::toText(rows.get<Drect>(0, "Rect"));
    }
};

TEST_F(WebSheet, DrawsEverySightingAndTheInspectionsStates) {
    core.addOpenDefects(2, {{"old"}});
    test::SheetControl& sheet = start();
    EXPECT_EQ(sheet.dim(), (vorn::Dpnt{400, 100}));
    core.sendResult(3, {.begun = {{"a", 1, 4, {10, 0, 20, 5}}}});
    // "a" is already open and "unknown" was never begun, so neither adds a sighting. The next one,
    // in format 5, is therefore a:1.
    core.sendResult(4, {.begun = {{"a", 1, 1, {0, 0, 1, 1}}}, .updated = {{"unknown"}}});
    core.setStrategyStates({Inspecting, Learned});
    // Drops the changes reported so far, so that the next call returns only those of format 5.
    sheet.takeValueDiff();
    core.sendResult(5, {.updated = {{"a", 1, 2, {30, 0, 40, 5}}}, .ended = {"a"}});
    EXPECT_THAT(sheet.takeValueDiff(), ElementsAre("ST:0", "a:0", "a:1"));
    core.sendResult(8);
    EXPECT_THAT(sheet.takeValueDiff(), ElementsAre("ST:1"));

    EXPECT_THAT(sheet.items(), ElementsAre("ST:0", "ST:1", "old:0", "a:0", "a:1"));
    EXPECT_EQ(drawn("ST:0"), "INSPECTING -200:46:200:48");
    // Format 8 follows directly on format 5, so this strip is three formats high, from 43 to 46.
    EXPECT_EQ(drawn("ST:1"), "LEARNED -200:43:200:46");
    // The sheet is 400 wide for a format of 200, so x from 10 to 20 becomes 20 to 40. The key is
    // the defect's class.
    EXPECT_EQ(drawn("a:0"), "4 20:48:40:49");
    EXPECT_EQ(drawn("a:1"), "2 60:46:80:47");
    // An item that does not exist still gets a row, with an empty rectangle.
    EXPECT_EQ(vorn::toText(*sheet.values({"gone"}, "ItemName:string,ItemType:string,PrintSide:string,Rect:drect")),
              "{ItemName:string,ItemType:string,PrintSide:string,Rect:drect}{gone,ITEM_POSITION,sideFront,0:0:0:0}");

    host.update("it", {{"Reflective", true}});
    EXPECT_EQ(drawn("a:0"), "4 -40:48:-20:49");
    // Reflective and a DsplDir of -1 each mirror the sheet across its width, so together they
    // cancel out.
    host.update("it", {{"DsplDir", -1}});
    EXPECT_EQ(drawn("a:0"), "4 20:48:40:49");

    host.update("it", {{"JobDataBase", "job2"}});
    EXPECT_THAT(sheet.items(), IsEmpty());
}

TEST_F(WebSheet, ForgetsWhatLeavesTheWindow) {
    test::SheetControl& sheet = start();
    core.sendResult(1, {.begun = {{"short"}, {"long"}}});
    core.setStrategyStates({Learned});
    core.sendResult(49, {.updated = {{"short"}, {"long"}}});
    core.sendResult(50, {.updated = {{"long"}}});
    sheet.takeValueDiff();
    // The window now starts at 50. "short", last seen in format 49, is gone entirely. "long" loses
    // its sighting from format 49 but keeps the first one, because it was seen again in format 50.
    core.sendResult(102);
    EXPECT_THAT(sheet.items(), ElementsAre("ST:1", "long:0", "long:2"));
    // Moving the window shifts what is left on the sheet, so all remaining items are reported as
    // changed.
    EXPECT_EQ(sheet.takeValueDiff(), sheet.items());
    core.sendResult(103, {.updated = {{"long"}}});
    // The numbering goes on after the highest sighting; the number of the forgotten long:1 is not
    // used again.
    EXPECT_EQ(sheet.items().back(), "long:3");
}

} // namespace
