// The camera pages with iris motors in a machine edit: live motor positions beside the stored irises.
#include "plugins/service_plugin/test/edit.hpp"
#include "plugins/service_plugin/test/motors.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

class SheetCameras : public testing::Test {
protected:
    test::Motor top{"mot.top", 0.25};
    std::optional<test::Motor> bottom{std::in_place, "mot.bot", 0.5};
    test::PageEdit edit{R"(
        [servicedov.dov]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "dov.ctrl"
        IMotor = [["camTop", "mot.top"], ["camBot", "mot.bot"]]
        VlIrisTableIf = "dov.motors"
        DovIrisTableIf = "dov.cameras"
        EditDovIrisIf = "dov.iris"
        MinVarIf = "dov.minvar"
        MinCenterCorrIf = "dov.center"
        MaxBorderCorrIf = "dov.border"
        MinCorrIf = "dov.mincorr"
    )",
                        {{"dov", "dov.ctrl"}}};
    test::Operator& panel = edit.panel;

    vorn::Str rows(test::ListBrowserControl& table) {
        vorn::Str text;
        for (const auto row : *table.values(table.items(), "", "ItemName:string,1:string,2:string"))
            text += "{" + row.get<vorn::Str>("1") + "," + row.get<vorn::Str>("2") + "}";
        return text;
    }
};

TEST_F(SheetCameras, ShowTheLiveIrisBesideTheStoredOneAndNeverMoveAMotor) {
    auto& motors = panel.listBrowser("dov.motors");
    EXPECT_EQ(rows(motors), "{camTop,0.2500}{camBot,0.5000}");
    top.at(0.75);
    EXPECT_EQ(rows(motors.refresh()), "{camTop,0.7500}{camBot,0.5000}");
    bottom.reset();
    test::settle();
    EXPECT_THAT(motors.refresh().items(), ElementsAre("1"));
    bottom.emplace("mot.bot", 0.125);
    test::settle();
    EXPECT_EQ(rows(motors.refresh()), "{camTop,0.7500}{camBot,0.1250}");
    EXPECT_EQ(rows(panel.listBrowser("dov.cameras")), "{camTop,0.5000}{camBot,0.6000}");
    EXPECT_TRUE(top.script.take().empty());
}

TEST_F(SheetCameras, EditTheIrisOfTheSelectedCameraWithinItsLimits) {
    auto& cameras = panel.listBrowser("dov.cameras");
    auto& iris = panel.fillin("dov.iris");
    EXPECT_EQ(panel.fillin("dov.minvar").value(), ""); // the limits show only during an edit
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(panel.fillin("dov.minvar").value(), "0.200");
    EXPECT_FALSE(iris.enabled()); // until a cell is selected
    EXPECT_EQ(cameras.select("2.1"), 0); // the head selects the iris cell
    EXPECT_EQ(cameras.states(vorn::Mstr{"2.2"}).at("2.2"), 1);
    EXPECT_TRUE(iris.enabled());
    EXPECT_EQ(iris.value(), "0.6000");
    EXPECT_EQ(iris.type("1.0001"), -1);
    EXPECT_EQ(iris.type("1.0"), 0);
    EXPECT_EQ(cameras.select("2.1"), 0); // a second click on the head deselects
    EXPECT_FALSE(iris.enabled());
    EXPECT_EQ(cameras.select("1.2"), 0);
    EXPECT_EQ(iris.type("0"), 0);
    EXPECT_EQ(cameras.select("1.2"), 0);
    EXPECT_FALSE(iris.enabled());
    EXPECT_EQ(panel.fillin("dov.mincorr").type("1.5"), -1);
    EXPECT_EQ(panel.fillin("dov.mincorr").type("0.55"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(panel.fillin("dov.mincorr").value(), "");
    EXPECT_EQ(edit.db.text({"System", "DovCamera"}, "CamId:string,Iris:double"), "{camTop,0}{camBot,1}");
    EXPECT_EQ(edit.db.text({"System", "DovCorrelation"}, "MinVar:double,MinCorr:double"), "{0.2,0.55}");
}

} // namespace
