/*
 * Tests the defect browser from outside, through its panel elements and the servers it talks to.
 * The fixture sets up a scripted core that sends results, a scripted camera behind a preset
 * server, and a clock that is moved by hand, and starts with one open defect, "old". The tests
 * send results or press keys and then compare the text form of tables, the grey value of images or
 * the calls that a script has recorded. take() hands out the recorded calls and empties the
 * record, so it also serves to discard calls that a test does not look at.
 */
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "plugins/zel_plugin/browsers/defect_list.hpp"
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Lpnt;
using vorn::Mrcrd;
using vorn::Str;

TEST(Thumbnail, FitsTheBoxAndKeepsItsProportions) {
    // The tighter side decides and fractions are cut: 400 by 100 is limited by the width and gives
    // 30.5, so 30; 110 by 100 is limited by the height and gives 107.8, so 107. A side stays at
    // least 1, as 5000 by 1 shows.
    const std::pair<Lpnt, Lpnt> cases[] = {{{400, 100}, {122, 30}},
                                           {{110, 100}, {107, 98}},
                                           {{100, 400}, {24, 98}},
                                           {{0, 0}, {98, 98}},
                                           {{5000, 1}, {122, 1}}};
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(thumbnailSize(size, {122, 98}), expected) << size;
    EXPECT_EQ(thumbnailSize({90, 100}, {50, 98}), (Lpnt{50, 55}));
}

/// The rows without their descriptor.
Str cells(const Mrcrd& rows) {
    // The text form begins with the descriptor in braces, so the cells start after the first
    // closing brace.
    const Str text = vorn::toText(rows);
    return text.substr(text.find('}') + 1);
}

/// Its rectangle starts at x = `grey`.
test::Defect defect(const Str& id, double magnitude = 1, uint8_t grey = 10) {
    // The grey value tells later which sighting an image came from. The last rectangle is the one
    // from which the positions on the sheet and for the camera are worked out.
    return {id, magnitude, 4, {double(grey), 0, 99, 5}, test::plainImage(grey, {16, 8}), {100, 200, 140, 260}};
}

// A format is 300 by 400 mm. cam1 is tied to a preset that the fixture serves, cam2 to one that is
// not served, and cam3 to none.
struct DefectBrowser : OperatorFixture {
    DefectBrowser() : OperatorFixture({0, 0, 300, 400}, "ZelGoto") {
        test::serveAt(preset, "preset");
        core.setReferenceState(izelinspect::RefState::RefValid);
        core.addOpenDefects(1, {defect("old")});
        host.configure(R"([zeldefectbrws.it]
            scpCopCtrl = "copctrl"
            scpResult = "core.result"
            scpInspect = "core.inspect"
            mcpPosPrst = [["prst1", "preset"], ["prst2", "nowhere"]]
            DefBrwsIf = "list"
            CamSelectIf = "cameras"
            ShowRefActIf = "ref.key"
            ShowRefDspIf = "ref"
            ImgDspIf = "image"
            NewSelectDspIf = "new"
            BrwsOpenActIf = "freeze"
            GotoActIf = "goto"
            ZelSheetIf = "sheet"
            DefectimgDspIf = "strongest"
            DefectinfoDspIf = "info"
            GotoProc = "ZelGoto"
            JobDataBase = "job1"
            ImageSize = [16, 8]
            MaxErr = 2
            RefShowTime = 500
            CamList = ["cam1", "cam2", "cam3"]
            CamPrstAss = [["cam1", "prst1"], ["cam2", "prst2"]]
            FavorCam = "cam1"
            SheetOffsX = 10
            KX = [{Id = "cam1", Direction = -1}]
            KY = [{Id = "cam1", Direction = 1}]
            ModeCfg = [
                {ModeName = "split", ViewName = "half"},
                {ModeName = "full", ViewName = "whole", SrcKey = "any", NextView = "next", DstRect = [0, 0, 1, 1]}]
            FullMode = "full"
            FlashName = "top")");
        list().refresh();
        core.take();
    }

    test::ListBrowserControl& list() { return panel.listBrowser("list"); }
    Str table(const vorn::Mstr& items, const Str& name, const Str& columns) {
        return cells(*list().values(items, name, columns));
    }
    static Str process() { return test::processState({"ZelGoto", ""}); }

    void set(const vorn::cltpctxt& client, const Mrcrd& cameras, const Mrcrd& flashes, const Mrcrd& views,
             const Mrcrd&) {
        camera.serve(client, "set", {}, cells(cameras), cells(flashes), cells(views));
    }

    vorn::ManualClock clock;
    test::Script camera;
    iposprst::Server preset{{.set = vorn::method(this, &DefectBrowser::set)}};
};

TEST_F(DefectBrowser, ARowHoldsTheFirstTheWorstAndTheLastSighting) {
    // 863 formats of 400 mm are 345.2 m, shown as 345; the last sighting, at 869, is at 347.6 m,
    // hence the 348 below.
    core.sendResult(863, {.begun = {defect("a", 9, 10)}});
    EXPECT_EQ(table({"a", "gone"}, "ItemTable", "ItemName:string,Text:string,SheetDim:dpnt"),
              "{a,345,300:400}{gone,,0:0}");
    core.sendResult(864, {.updated = {defect("a", 2, 20)}});
    core.sendResult(865, {.updated = {defect("a", 3, 30)}});
    core.sendResult(866, {.updated = {defect("a", 1, 40)}});
    core.sendResult(869, {.updated = {{"a", 8, 2}}}); // without an image
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("a"));
    EXPECT_EQ(table({"a"}, "ItemTable", "Text:string"), "{345 - 348}");
    EXPECT_EQ(
        list().values({"a"}, "ItemTable", "Info:mstrpair")->get<vorn::Mstrpair>(0, "Info"),
        (vorn::Mstrpair{{"state", ""}, {"class", "2"}, {"classcolTL", "2"}, {"classcolTC", "2"}, {"classcolTR", "2"}}));
    // Rectangle 2 is the strongest later sighting with an image, grey 30 with magnitude 3: the 9
    // belongs to the first sighting, and the 8 has no image. The class 2 of the latest sighting
    // colours all three.
    EXPECT_EQ(table({"a"}, "RectTable", "RectName:string,Rect:drect,RectColor:string"),
              "{1,10:0:99:5,2}{2,30:0:99:5,2}{3,40:0:99:5,2}");
    EXPECT_FALSE(list().values({"a"}, "OtherTable", "ItemName:string"));

    const auto thumbnail = [&](const Str& name) {
        return list().values({"a"}, "ImageTable", name + ":image")->get<vorn::image>(0, name);
    };
    EXPECT_EQ(thumbnail("Thumbnail"), test::plainImage(10, {122, 61}));
    EXPECT_EQ(thumbnail("ThumbnailCenter"), test::plainImage(30, {122, 61}));
    EXPECT_TRUE(thumbnail("ThumbnailRight").empty());
    // The right thumbnail, of the last sighting, appears only once the defect has ended.
    core.sendResult(870, {.ended = {"a"}});
    EXPECT_EQ(thumbnail("ThumbnailRight"), test::plainImage(40, {122, 61}));

    // A cell without a number selects the strongest later sighting; a number without a sighting
    // shows no image, for which greyOf() gives -1.
    for (const auto& [cell, grey] : {std::pair{"a.1", 10}, {"a.2", 30}, {"a.", 30}, {"a.3", 40}, {"a.4", -1}}) {
        list().select(cell);
        EXPECT_EQ(greyOf("image"), grey) << cell;
    }
}

TEST_F(DefectBrowser, EndedDefectsMakeRoomFirstAndAFrozenListStays) {
    // b has ended, so it goes before the older "old"; with none ended, the oldest goes next.
    core.sendResult(2, {.begun = {defect("a"), defect("b")}, .ended = {"b"}});
    core.sendResult(3, {.begun = {defect("c")}});
    EXPECT_THAT(list().items(), ElementsAre("old", "a", "c"));
    core.sendResult(4, {.begun = {defect("d")}});
    EXPECT_THAT(list().items(), ElementsAre("a", "c", "d"));

    // While frozen, the list shows neither the new defects nor the effect of a's end; reopening
    // brings it up to date.
    press("freeze");
    core.sendResult(5, {.begun = {defect("e"), defect("f"), defect("g")}, .ended = {"a"}});
    EXPECT_THAT(list().items(), ElementsAre("a", "c", "d"));
    EXPECT_THAT(list().reopen().items(), ElementsAre("f", "g"));
}

TEST_F(DefectBrowser, TheStrongestNewDefectIsShownOnTheSheet) {
    test::SheetControl& sheet = panel.sheet("sheet");
    // c is the strongest but has no image, so the image and the class 4 are those of b. Format 5
    // at 400 mm gives the 2 m, and SheetOffsX moves x from 100..140 to 110..150.
    core.sendResult(5, {.begun = {defect("a", 1, 20), defect("b", 2, 30), {"c", 3, 1}}});
    EXPECT_EQ(greyOf("strongest"), 30);
    EXPECT_THAT(shown("info"), testing::EndsWith(",4,2"));
    EXPECT_EQ(cells(*sheet.values(sheet.items(), "ItemName:string,Key2:string,Rect:drect")), "{ER,4,110:200:150:260}");
    host.update("it", {{"Konter", true}});
    EXPECT_EQ(cells(*sheet.values({"ER"}, "Rect:drect")), "{110:-260:150:-200}");

    // The changed attribute restarts the object; afterwards only the queried defect is left, and
    // its image, grey 10, replaces that of b.
    core.hold("query");
    host.update("it", {{"JobDataBase", "job2"}});
    core.release("query");
    EXPECT_THAT(list().items(), ElementsAre("old"));
    EXPECT_EQ(greyOf("strongest"), 10);
}

TEST_F(DefectBrowser, TheSelectionAlternatesWithItsReference) {
    constexpr int reference = test::ScriptedCore::referenceGrey;
    panel.text("new").takeValues();
    list().select("old.1");
    EXPECT_THAT(panel.text("new").takeValues(), testing::Contains("yes"));
    EXPECT_EQ(panel.text("new").refresh().value(), "no");
    EXPECT_EQ(list().states({"old.1", "old.2"}), (std::map<Str, int>{{"old.1", 1}, {"old.2", 0}}));

    // The defect's image stays for 1000 ms and the reference for RefShowTime, 500 ms; the steps
    // look 1 ms before each change and right at it.
    for (const auto& [time, grey] :
         {std::pair{999ms, 10}, {1ms, reference}, {499ms, reference}, {1ms, 10}, {999ms, 10}, {1ms, reference}}) {
        clock.advance(time);
        EXPECT_EQ(greyOf("image"), grey);
        EXPECT_EQ(shown("ref"), grey == reference ? "ACTIVE" : "INACTIVE");
    }
    // The reference has been shown twice by now but was queried only once.
    EXPECT_THAT(core.take(), ElementsAre("refimage_query pixcomp 100:200:140:260 16:8"));

    press("ref.key");
    clock.advance(1500ms);
    EXPECT_EQ(greyOf("image"), 10);
    press("ref.key");
    EXPECT_EQ(greyOf("image"), reference);

    list().selectAll(false);
    EXPECT_EQ(greyOf("image"), -1);
    EXPECT_EQ(press("ref.key"), -1);
}

TEST_F(DefectBrowser, ACameraIsSentToTheSelectionInsideTheProcess) {
    test::ListBrowserControl& cameras = panel.listBrowser("cameras");
    EXPECT_EQ(cameras.states(), (std::map<Str, int>{{"cam1", 0}, {"cam2", 2}, {"cam3", 2}}));
    // cam1 is available, but without a selected defect there is nowhere to send it, so the
    // selection is refused.
    EXPECT_EQ(cameras.select("cam1"), -1);
    list().select("old.1");
    cameras.select("cam2");
    cameras.select("cam3");
    EXPECT_EQ(process(), "Idle 2");

    cameras.select("cam1");
    press("goto");
    // Direction -1 turns x 100..140 into -140..-100 and SheetOffsX adds 10, which gives -130..-90;
    // y keeps its 200..260.
    EXPECT_THAT(camera.take(),
                ElementsAre("set {cam1,-130:200:-90:260} {cam1,top,1} {whole,cam1,,next,0:0:0:0,0:0:1:1}"));
    EXPECT_EQ(process(), "Ready 2");
    preset.cbDone();
    EXPECT_EQ(process(), "Idle 2");

    // Each setting blanks its own part of the command: no KY entry gives a zero position, the
    // flash name None an empty flash table, and the unknown mode a view with nothing but the
    // camera.
    host.update("it", {{"FlashName", "None"}, {"FullMode", "unknown"}, {"KY", Mrcrd{}}});
    press("goto");
    EXPECT_THAT(camera.take(), ElementsAre("set {cam1,0:0:0:0} {} {,cam1,,,0:0:0:0,0:0:0:0}"));
}

// Some endings let an answer overtake the call it belongs to: the done signal can arrive while
// `set` or a reference query is still held.
TEST_F(DefectBrowser, HoweverAMoveEndsTheProcessIsHaltedAndTheNextMoveIsTaken) {
    test::ProcessOwner bully;
    bully.begin({"bully", ""});
    // clang-format off
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"fault",         [&] { press("goto"); preset.cbFault(); }},
        {"refused",       [&] { camera.refuse("set"); press("goto"); camera.refuse("set", false); }},
        {"may not run",   [&] { bully.run(); press("goto"); bully.halt(); }},
        {"done at once",  [&] { camera.hold("set"); press("goto"); preset.cbDone(); camera.release("set"); }},
        {"lost on way",   [&] { press("goto"); preset.close(); test::settle(); preset.open(); }},
        {"lost at start", [&] { camera.hold("set"); press("goto"); preset.close(); camera.release("set");
                                preset.open(); }},
        {"done in query", [&] { press("goto"); list().select("old.1"); core.hold("refimage_query"); press("ref.key");
                                preset.cbDone(); core.release("refimage_query"); }},
    };
    // clang-format on
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        ending();
        EXPECT_EQ(process(), "Idle 2");
        // Discards the commands of the ending itself, so that the 1 below counts only the next
        // move.
        camera.take();
        press("goto");
        EXPECT_EQ(camera.take().size(), 1);
        preset.cbDone();
    }
}

TEST_F(DefectBrowser, OneChangeRecoversFromARefusedQuery) {
    core.refuse("query");
    host.update("it", {{"JobDataBase", "job2"}});
    EXPECT_EQ(host.state("it"), "stFailure");
    core.refuse("query", false);
    // The query is accepted again by now; this second change makes the object restart and ask
    // anew.
    host.update("it", {{"JobDataBase", "job3"}});
    EXPECT_EQ(host.state("it"), "stIdle");
}

} // namespace
