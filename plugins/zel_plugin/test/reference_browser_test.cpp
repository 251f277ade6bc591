/*
 * Drives the browser of the reference and sensitivity images through its list, keys and zoom
 * pointer, and compares the requests that reach the scripted core. The fixture makes the reference
 * valid, configures the browser and takes the two thumbnail queries off the record, so that a test
 * sees only what it causes itself. Deleting goes through the process coordination, where other
 * processes can delay or prevent it.
 */
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace izelinspect::RefState;
using test::ScriptedCore;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Str;

// Sections are centred on the format: 0:0:200:100 is asked for as -100:-50:100:50.
const Str refThumbnail = "refimage_query pixcomp -100:-50:100:50 20:10";
const Str sensThumbnail = "sensimage_query pixcomp -100:-50:100:50 20:10";

Str largeRef(const Str& section = "-100:-50:100:50") {
    return "refimage_query pixcomp " + section + " 800:400";
}

struct ReferenceBrowser : OperatorFixture {
    ReferenceBrowser() : OperatorFixture({0, 0, 200, 100}, "ZelDeleteRef") {
        core.setReferenceState(RefValid);
        host.configure(R"([zelrefbrws.it]
            scpCopCtrl = "copctrl"
            scpInspect = "core.inspect"
            RefselBrwsIf = "list"
            DeleteActIf = "delete"
            RefimgDspIf = "image"
            ZoomdefPtrIf = "zoom"
            ZoomresActIf = "reset"
            DeleteProc = "ZelDeleteRef"
            ImageSize = [800, 400]
            ThumbSize = [20, 10]
            ImageTbl = "images"
            RectTbl = "rects"
            ItemTbl = "items")");
        list().refresh();
        EXPECT_THAT(core.take(), ElementsAre(refThumbnail, sensThumbnail));
    }

    test::ListBrowserControl& list() { return panel.listBrowser("list"); }
    int zoom(const Str& rect) { return panel.pointer("zoom").deliver(rect); }
};

TEST_F(ReferenceBrowser, ShowsBothImagesWhileThereIsAReference) {
    EXPECT_THAT(list().items(), ElementsAre("Ref", "Sens"));
    EXPECT_EQ(list().values({"Sens"}, "images", "Thumbnail:image")->get<vorn::image>(0, "Thumbnail"),
              test::plainImage(ScriptedCore::sensitivityGrey, {20, 10}));
    // A known table without rows gives an empty answer, an unknown one no answer at all.
    EXPECT_THAT(*list().values({"Ref"}, "rects", "ItemName:string"), IsEmpty());
    EXPECT_FALSE(list().values({"Ref"}, "other", "ItemName:string"));
    list().select("Ref");
    EXPECT_EQ(greyOf("image"), ScriptedCore::referenceGrey);
    list().select("Sens");
    EXPECT_EQ(greyOf("image"), ScriptedCore::sensitivityGrey);
    EXPECT_EQ(list().states(), (std::map<Str, int>{{"Ref", 0}, {"Sens", 1}}));

    core.take();
    // While the reference is being built there is nothing to show: list and picture are emptied, a
    // selection asks nothing and the delete key is refused with -1. RefExtend counts as an
    // existing reference again.
    core.setReferenceState(RefBuilding);
    list().select("Ref");
    EXPECT_THAT(core.take(), IsEmpty());
    EXPECT_THAT(list().items(), IsEmpty());
    EXPECT_EQ(greyOf("image"), -1);
    EXPECT_EQ(press("delete"), -1);

    core.setReferenceState(RefExtend);
    EXPECT_THAT(list().items(), ElementsAre("Ref", "Sens"));
}

TEST_F(ReferenceBrowser, ZoomsAddUpUntilTheReset) {
    list().select("Ref");
    // Without a zoom there is nothing to reset.
    EXPECT_EQ(press("reset"), -1);
    zoom("100:50:300:150");
    zoom("0:0:400:200");
    press("reset");
    zoom("100:100:104:130"); // too small: grows by 6 on every side
    press("reset");
    host.update("it", {{"Konter", true}});
    zoom("100:50:300:150");
    // 800 pixels show 200 mm, 4 per mm, so pixels 100 to 300 are 25 to 75 mm from the left edge,
    // or -75 to -25. The second zoom refers to that section, at 16 per mm, and halves it. Konter
    // mirrors the vertical axis: -37.5:-12.5 becomes 12.5:37.5.
    EXPECT_THAT(core.take(),
                ElementsAre(largeRef(), largeRef("-75:-37.5:-25:-12.5"), largeRef("-75:-37.5:-50:-25"), largeRef(),
                            largeRef("-76.5:-26.5:-72.5:-16"), largeRef(), largeRef("-75:12.5:-25:37.5")));
}

TEST_F(ReferenceBrowser, AZoomWithoutAPictureOrARectangleAsksNothing) {
    list().select("Ref");
    core.take();
    EXPECT_EQ(zoom("nonsense"), -1);
    // Reopening the list drops the picture, so even a valid rectangle is refused.
    list().reopen();
    EXPECT_EQ(zoom("100:50:300:150"), -1);
    EXPECT_THAT(core.take(), IsEmpty());
}

TEST_F(ReferenceBrowser, AReferenceThatChangesDuringAQueryIsAskedForAgain) {
    core.hold("refimage_query");
    list().select("Ref");
    core.setReferenceState(RefExtend);
    core.release("refimage_query");
    // The answer to the held query is outdated, so both thumbnails and then the selected picture
    // are fetched anew.
    EXPECT_THAT(core.take(), ElementsAre(largeRef(), refThumbnail, sensThumbnail, largeRef()));
}

TEST_F(ReferenceBrowser, DeletingWaitsForTheAutomaticInspectionToPause) {
    test::ProcessOwner automatic;
    automatic.begin({"ZelAuto", ""}, true);
    press("delete");
    EXPECT_THAT(core.take(), IsEmpty());
    // Only when the automatic process has suspended is the reference cleared; the delete process
    // then returns to idle.
    automatic.susp();
    EXPECT_THAT(core.take(), ElementsAre("reference_clear pixcomp"));
    EXPECT_THAT(list().items(), IsEmpty());
    EXPECT_EQ(test::processState({"ZelDeleteRef", ""}), "Idle 2");
}

TEST_F(ReferenceBrowser, NothingIsDeletedWhileTheProcessMayNotRun) {
    test::ProcessOwner bully;
    // "bully" aborts the delete process, so the key must neither reach the core nor put the
    // browser into a failure.
    bully.begin({"bully", ""}, true);
    press("delete");
    EXPECT_THAT(core.take(), IsEmpty());
    EXPECT_EQ(host.state("it"), "stIdle");
}

TEST_F(ReferenceBrowser, AnotherImageSizeLeavesListAndDeletingInWorkingOrder) {
    host.update("it", {{"ImageSize", vorn::Lpnt{0, 0}}});
    EXPECT_THAT(list().items(), ElementsAre("Ref", "Sens"));
    list().select("Ref");
    // A size of 0 is raised to 1 in both directions.
    EXPECT_EQ(panel.display("image").picture().size(), (vorn::Lpnt{1, 1}));
    press("delete");
    EXPECT_EQ(core.take().back(), "reference_clear pixcomp");
}

TEST_F(ReferenceBrowser, ARefusedQueryFailsUntilAChange) {
    core.refuse("sensimage_query");
    list().select("Sens");
    EXPECT_EQ(host.state("it"), "stFailure");
    core.refuse("sensimage_query", false);
    // Lifting the refusal is followed by a changed setting, which makes the browser query again.
    host.update("it", {{"ThumbSize", vorn::Lpnt{30, 15}}});
    EXPECT_THAT(list().items(), ElementsAre("Ref", "Sens"));
}

} // namespace
