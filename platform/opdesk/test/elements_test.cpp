// The panel below its widgets: the operations that they call, against real elements.
#include "platform/opdesk/test/fixture.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>

namespace opdesk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// Runs an operation and the loop until it is answered.
int answerOf(const std::function<void(Answered)>& operation) {
    std::optional<int> status;
    operation([&](int answer) { status = answer; });
    if (!test::runUntil([&] { return status.has_value(); }))
        throw std::runtime_error("no answer");
    test::settle();
    return *status;
}

struct Running : ::testing::Test {
    Desk& started(test::Host::Settings settings = {}) {
        testing::testdesk& object = panel.start(std::move(settings));
        if (!test::runUntil([&] { return object.desk().status() == Desk::Status::shown; }))
            throw std::runtime_error("the panel is not shown");
        test::settle();
        return object.desk();
    }

    PanelHost panel;
};

TEST_F(Running, AttachesWithTheKeyAfterItsNumberAndWorksUndrawnWhereNoToolkitRuns) {
    ::testing::internal::CaptureStdout();
    Desk& desk = started({{"Number", std::int32_t(2)}, {"OpdeskName", "front"}});
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("front: the panel is not drawn"));
    EXPECT_TRUE(panel.host.traced("g.request 3"));
    EXPECT_EQ(desk.settings().name, "front");
    EXPECT_EQ(desk.pageCount(), 2u);
    EXPECT_EQ(desk.screen().placeOf(*desk.element("g.Key")), std::nullopt);
}

TEST_F(Running, APressReachesTheOwnerAndADisabledKeyRefuses) {
    Desk& desk = started();
    auto& key = desk.element<ActivatorElement>("g.Key");
    auto& off = desk.element<ActivatorElement>("g.Off");
    EXPECT_TRUE(key.usable());
    EXPECT_FALSE(off.usable());
    panel.host.takeTraces();
    EXPECT_EQ(answerOf([&](Answered answered) { key.press(answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { off.press(answered); }), -1);
    EXPECT_EQ(panel.host.takeTraces(), Mstr{"g.press 1"});
    panel.object.Off.enable(true);
    test::settle();
    EXPECT_TRUE(off.usable());
}

TEST_F(Running, ValuesAreReadAndTypedInTheirUnit) {
    Desk& desk = started({{"UnitSpec", noUnits()}});
    auto& length = desk.element<FillinElement>("g.Length");
    EXPECT_EQ(length.shown(), "0.0125"); // no unit defined yet

    panel.object.length = "0.0125";
    ASSERT_TRUE(panel.host.update("desk", {{"UnitSpec", millimetres()}}));
    EXPECT_EQ(length.shown(), "12.5");
    EXPECT_EQ(length.unitText(), "mm");

    panel.host.takeTraces();
    EXPECT_EQ(answerOf([&](Answered answered) { length.type("12.5", answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { length.type(" 20 ", answered); }), 0);
    EXPECT_EQ(length.shown(), "20.0");
    EXPECT_EQ(answerOf([&](Answered answered) { length.type("twelve", answered); }), -1);
    EXPECT_EQ(answerOf([&](Answered answered) { length.type("-3", answered); }), -1);
    EXPECT_EQ(length.shown(), "20.0") << "a refusal leaves the old value";
    EXPECT_EQ(panel.host.takeTraces(), (Mstr{"g.length 0.0125", "g.length 0.02", "g.length -0.003"}));
}

TEST_F(Running, APictureIsShownThroughTheGammaAndTurnedAtDirectionMinusOne) {
    panel.object.picture.setPixel(0, 0, vorn::rgb(0, 0, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            panel.object.picture.setPixel(x, y, x == 0 && y == 0 ? vorn::rgb(0, 0, 0) : vorn::rgb(128, 128, 128));
    Desk& desk = started({{"GammaValue", 1.8}});
    auto& display = desk.element<DisplayElement>("g.Picture");
    const auto at = [&](int x, int y) { return display.picture().rgb(x, y)[0]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(5, 5), 174);

    ASSERT_TRUE(panel.host.update("desk", {{"GammaValue", 1.0}, {"DsplDir", std::int16_t(-1)}}));
    EXPECT_EQ(at(5, 5), 128);
    EXPECT_EQ(at(59, 39), 0);
    EXPECT_EQ(at(0, 0), 128);
}

TEST_F(Running, MarksAndDragsOnAPictureReachItsPointerInPicturePixels) {
    Desk& desk = started();
    auto& display = desk.element<DisplayElement>("g.Picture");
    ASSERT_TRUE(display.pointerUsable());
    panel.host.takeTraces();
    EXPECT_EQ(answerOf([&](Answered answered) { display.drag({10, 10}, {49, 39}, answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { display.drag({49, 39}, {10, 10}, answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { display.mark({3, 4}, answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { display.mark({60, 4}, answered); }), -1);
    desk.setDirection(-1);
    EXPECT_EQ(answerOf([&](Answered answered) { display.drag({0, 0}, {9, 4}, answered); }), 0);
    EXPECT_EQ(answerOf([&](Answered answered) { display.mark({0, 0}, answered); }), 0);
    EXPECT_EQ(panel.host.takeTraces(),
              (Mstr{"g.at 10:10:50:40", "g.at 10:10:50:40", "g.at 3:4", "g.at 50:35:60:40", "g.at 59:39"}));
}

TEST_F(Running, TextsFollowTheLanguageAndTheDefaultsAreOfferedFirst) {
    Desk& desk = started();
    const Element& key = *desk.element("g.Key");
    EXPECT_EQ(key.caption(), "Test");
    ASSERT_TRUE(panel.host.update("desk", {{"LanguageSet", Mstr{"en", "de"}}, {"DefLanguage", "de"}}));
    EXPECT_EQ(key.caption(), "Pruefen");
    EXPECT_EQ(desk.text("page.main"), "Haupt");
    EXPECT_EQ(desk.text("machine.1"), "Running") << "a text that the language lacks is the English one";
    EXPECT_EQ(desk.text("unknown"), "unknown");
    EXPECT_THAT(desk.look().vocabulary.languages.offered(), ElementsAre("de", "en"));
    EXPECT_TRUE(desk.chooseLanguage("en"));
    EXPECT_FALSE(desk.chooseLanguage("fr"));
    EXPECT_EQ(key.caption(), "Test");

    ASSERT_TRUE(panel.host.update("desk", {{"KeyboardSet", Mstr{"EN", "DE", "FR"}}, {"DefKeyboard", "DE"}}));
    EXPECT_THAT(desk.look().vocabulary.keyboards.offered(), ElementsAre("DE", "EN", "FR"));
    EXPECT_EQ(desk.look().vocabulary.keyboards.chosen(), "DE");
}

TEST_F(Running, AListShowsItsColumnsAndFollowsSelectionsAndDifferences) {
    Desk& desk = started();
    auto& list = desk.element<ListElement>("g.Sets");
    EXPECT_THAT(list.rows().items, ElementsAre("a", "b"));
    ASSERT_TRUE(list.rows().values.contains("b"));
    EXPECT_EQ(list.rows().values.at("b").get<Str>(0, "Text"), "b of SetTable");
    EXPECT_EQ(list.rows().values.at("b").get<vorn::image>(0, "Thumb").width(), 4);

    const auto selectedOnes = [&] {
        Mstr on;
        for (const auto& [item, state] : list.rows().states)
            if (state)
                on.push_back(item);
        return on;
    };
    EXPECT_EQ(answerOf([&](Answered answered) { list.select("b", answered); }), 0);
    EXPECT_THAT(selectedOnes(), ElementsAre("b"));
    EXPECT_EQ(answerOf([&](Answered answered) { list.select("b", answered); }), 0);
    EXPECT_THAT(selectedOnes(), ElementsAre());
    EXPECT_EQ(answerOf([&](Answered answered) { list.selectAll(answered); }), 0);
    EXPECT_THAT(selectedOnes(), ElementsAre("a", "b"));
    EXPECT_EQ(answerOf([&](Answered answered) { list.clear(answered); }), 0);
    EXPECT_THAT(selectedOnes(), ElementsAre());

    panel.object.items = {"b", "c"};
    panel.object.Sets.list();
    test::settle();
    EXPECT_THAT(list.rows().items, ElementsAre("b", "c"));
    EXPECT_FALSE(list.rows().values.contains("a"));
    ASSERT_TRUE(list.rows().values.contains("c"));
    EXPECT_EQ(list.rows().values.at("c").get<Str>(0, "Text"), "c of SetTable");
}

TEST_F(Running, ASheetsItemsAreSelectedAndDragged) {
    Desk& desk = started();
    auto& sheet = desk.element<SheetElement>("g.Masks");
    EXPECT_EQ(sheet.dim(), (vorn::Dpnt{100, 80}));
    EXPECT_EQ(sheet.corner(), (vorn::Dpnt{-50, -40}));
    EXPECT_EQ(sheet.itemAt({10, 0}), Str("b"));
    EXPECT_EQ(sheet.itemAt({-5, 0}), std::nullopt);
    panel.host.takeTraces();
    EXPECT_EQ(answerOf([&](Answered answered) { sheet.drag("a", {-30, -20, 0, 0}, answered); }), 0);
    test::settle();
    EXPECT_EQ(sheet.rectOf("a"), (vorn::Drect{-30, -20, 0, 0}));
    EXPECT_EQ(answerOf([&](Answered answered) { sheet.select("a", answered); }), 0);
    EXPECT_EQ(sheet.rows().states.at("a"), 1);
    EXPECT_EQ(panel.host.takeTraces(), Mstr{"g.moved a to -30:-20:0:0"});
}

TEST_F(Running, ASequenceViewerPagesThroughTheValuesAndFollowsTheNewest) {
    Desk& desk = started();
    auto& trend = desk.element<SeqElement>("g.Trend");
    EXPECT_EQ(trend.page(), (vorn::Lpair{35, 45}));
    EXPECT_EQ(trend.values().get<double>(0, "Speed"), 70);
    EXPECT_EQ(answerOf([&](Answered answered) { trend.turn(-1, answered); }), 0);
    EXPECT_EQ(trend.page(), (vorn::Lpair{25, 35}));
    EXPECT_EQ(answerOf([&](Answered answered) { trend.turn(-9, answered); }), 0);
    EXPECT_EQ(trend.page(), (vorn::Lpair{0, 10}));
    EXPECT_EQ(trend.values().size(), 10u);

    panel.object.last = 50;
    panel.object.Trend.sequence();
    test::settle();
    EXPECT_EQ(trend.page(), (vorn::Lpair{0, 10})) << "an older page stays";
    EXPECT_EQ(answerOf([&](Answered answered) { trend.newest(answered); }), 0);
    EXPECT_EQ(trend.page(), (vorn::Lpair{40, 50}));
    panel.object.last = 52;
    panel.object.Trend.sequence();
    test::settle();
    EXPECT_EQ(trend.page(), (vorn::Lpair{42, 52}));
    EXPECT_EQ(trend.values().get<double>(9, "Speed"), 102);
}

TEST_F(Running, AnElementOfAHiddenPageIsUnregisteredAndReadAnewWhenItsPageIsShown) {
    Desk& desk = started();
    auto& list = desk.element<ListElement>("g.Sets");
    panel.host.takeTraces();
    desk.showPage(1);
    test::settle();
    EXPECT_THAT(panel.host.takeTraces(), ::testing::UnorderedElementsAre("g.last", "g.clear"));
    panel.object.items = {"c"};
    panel.object.Sets.list();
    test::settle();
    EXPECT_THAT(list.rows().items, ElementsAre("a", "b")) << "a hidden list hears nothing";
    desk.showPage(0);
    test::settle();
    EXPECT_EQ(panel.host.takeTraces(), Mstr{"g.first"});
    EXPECT_THAT(list.rows().items, ElementsAre("c"));
    EXPECT_EQ(list.rows().values.at("c").get<Str>(0, "Text"), "c of SetTable");
    EXPECT_TRUE(list.usable());
}

TEST_F(Running, AnElementWhoseServerGoesTurnsUnusableAndComesBackWithIt) {
    Desk& desk = started();
    const Element& key = *desk.element("g.Key");
    panel.object.svrp_close();
    test::settle();
    EXPECT_FALSE(key.usable());
    panel.object.svrp_open();
    ASSERT_TRUE(test::runUntil([&] { return key.usable(); }));
    EXPECT_EQ(desk.status(), Desk::Status::shown);
}

TEST_F(Running, TheMachineStateComesFromTheDigitalInputAndIsOneWithoutIt) {
    bool state = false;
    idigin::Server input{{.getState = [&](const vorn::cltpctxt&) { return state; }}};
    input.provide("machine");
    input.open();
    Desk& desk = started({{"scpSysState", "machine"}});
    EXPECT_EQ(desk.machineState(), 0);
    EXPECT_EQ(desk.machineText(), "Stopped");
    state = true;
    input.cbState();
    test::settle();
    EXPECT_EQ(desk.machineState(), 1);
    state = false;
    input.cbState();
    test::settle();
    input.close();
    test::settle();
    EXPECT_EQ(desk.machineState(), 1);
    EXPECT_EQ(desk.machineText(), "Running");
}

} // namespace
} // namespace opdesk
