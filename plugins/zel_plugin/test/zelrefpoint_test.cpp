/*
 * Plays the editing of the core's anchor rectangle on an operator panel. The fixture joins a
 * scripted core, a configured host and an operator; a test draws, drags or deletes the mask, then
 * compares the sheet with the requests the core has logged. The camera "top" has the direction -1
 * in x and 1 in y, so x changes its sign between sheet and core while y is kept.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;

class RefPoint : public testing::Test {
protected:
    std::optional<Drect> shown() {
        const auto rows = sheet.values({"mask_1"}, "ItemName:string,Rect:drect");
        return rows ? rows->tryGet<Drect>(0, "Rect") : std::nullopt;
    }

    int press(const char* key) { return panel.activator(key).press(); }

    test::ScriptedCore core;
    test::Host host{R"(
        modules = ["zel_plugin"]
        [zelrefpoint.anchor]
        scpZelSensParam = "core.sens"
        scpZelctrl = "core.ctrl"
        StartIf = "reread"
        StoreIf = "store"
        MaskDelIf = "delete"
        MaskBrwIf = "sheet"
        MaskPointIf = "draw"
        CamId = "top"
        XDir = [{Id = "bottom", Direction = 1}, {Id = "top", Direction = -1}, {Id = "bad", Direction = 2}]
        YDir = [{Id = "top", Direction = 1}]
        MaskDimDefault = [10, 10]
        MaskDimMax = [50, 50]
    )"};
    test::Operator panel;
    test::SheetControl& sheet = panel.sheet("sheet");
    test::PointerControl& pointer = panel.pointer("draw");
};

TEST_F(RefPoint, TheAnchorIsDrawnMovedDraggedAndStoredInTheFormatFrame) {
    EXPECT_THAT(sheet.items(), IsEmpty());
    // The extent of the core's default format rectangle: 100 - (-100) = 200 and 50 - (-50) = 100.
    EXPECT_EQ(sheet.dim(), (vorn::Dpnt{200, 100}));
    EXPECT_FALSE(panel.activator("delete").enabled());

    pointer.deliver("10:0:40:20");
    EXPECT_THAT(sheet.items(), ElementsAre("mask_1"));
    EXPECT_EQ(shown(), (Drect{10, 0, 40, 20}));

    sheet.takeValueDiff();
    // A mask that exists keeps its size of 30 by 20 and is centred on the new drawing: the middle
    // of 50 and 60 is 55, hence 40 to 70.
    pointer.deliver("50:20:60:40");
    EXPECT_THAT(sheet.takeValueDiff(), ElementsAre("mask_1"));
    EXPECT_EQ(shown(), (Drect{40, 20, 70, 40}));

    sheet.drag("mask_1", {40, 20, 80.5, 40});
    press("store");
    // Nothing has changed since the first store, so this one sends no request.
    press("store");
    EXPECT_THAT(core.take(), ElementsAre("setAnchor -40:20:-80.5:40"));

    press("delete");
    press("store");
    EXPECT_THAT(core.take(), ElementsAre("setAnchor 0:0:0:0"));
    EXPECT_THAT(sheet.items(), IsEmpty());
}

TEST_F(RefPoint, TheCoresAnchorReplacesAnEditThatIsRefusedOrReread) {
    core.setAnchor({-10, 0, -30, 20});
    const Drect cores{10, 0, 30, 20};
    EXPECT_EQ(shown(), cores);

    press("delete");
    press("reread");
    EXPECT_EQ(shown(), cores);
    EXPECT_TRUE(panel.activator("delete").enabled());

    // The refused edit gives way to the core's anchor, which leaves the second store nothing to
    // send.
    core.refuse("setAnchor");
    sheet.drag("mask_1", {0, 0, 5, 5});
    press("store");
    EXPECT_EQ(shown(), cores);
    press("store");
    EXPECT_THAT(core.take(), ElementsAre("setAnchor 0:0:-5:5"));
}

TEST_F(RefPoint, AnEditDuringAStoreIsKeptForTheNext) {
    pointer.deliver("10:0:40:20");
    core.hold("setAnchor");
    press("store");
    // The delete falls between the request and its answer; the answer must not discard it.
    panel.activator("delete").port().activate();
    test::settle();
    core.release("setAnchor");
    press("store");
    EXPECT_THAT(core.take(), ElementsAre("setAnchor -10:0:-40:20", "setAnchor 0:0:0:0"));
}

TEST_F(RefPoint, NothingIsEditedWithoutBothDirectionsOfTheCamera) {
    // "other" has no XDir entry, "bad" has the direction 2, and "bottom" has an XDir entry but
    // none in YDir.
    const std::pair<vorn::Str, vorn::Str> faults[] = {
        {"other", "XDir missing"}, {"bad", "XDir range"}, {"bottom", "YDir missing"}};
    for (const auto& [camera, fault] : faults) {
        host.update("anchor", {{"CamId", camera}});
        pointer.deliver("10:0:40:20");
        EXPECT_TRUE(host.traced(".check_transform FAULT - parameter " + fault));
        EXPECT_THAT(sheet.items(), IsEmpty());
        EXPECT_EQ(shown(), std::nullopt);
        EXPECT_EQ(sheet.drag("mask_1", {0, 0, 5, 5}), -1);
    }
    press("store");
    EXPECT_THAT(core.take(), IsEmpty());
}

} // namespace
