// The traverse page in a machine edit: the motors' places in mm, taken as zero points.
#include "plugins/service_plugin/test/edit.hpp"
#include "plugins/service_plugin/test/motors.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

class Traverses : public testing::Test {
protected:
    // Declared before `edit`, so the motors exist when the page is built and outlive it. No motor
    // is made for t2.
    test::Motor first{"mot.t1", 200.0};
    test::Motor third{"mot.t3", 50.0};
    test::PageEdit edit{R"(
        [servicetraverse.trav]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "trav.ctrl"
        MinZeroPoint = -1000000.0
        MaxZeroPoint = 1000000.0
        XMotor = [["t1", "mot.t1"], ["t2", "mot.t2"], ["t3", "mot.t3"]]
        ServSelectTrav = "trav.list"
        TravEditIf = "trav.edit"
    )",
                        {{"trav", "trav.ctrl"}},
                        R"(
        [System.Traverse]
        rows = [{TravId = "t1", HomDir = 0, Offset = 30, Scale = -2.0, PosRng = 100},
                {TravId = "t2", HomDir = -1, Offset = 5, Scale = 1.0, PosRng = 100},
                {TravId = "t3", HomDir = 1, Offset = 7, Scale = 0.0, PosRng = 100}]
    )"};
    test::Operator& panel = edit.panel;

    // Reads the row back from the database, in the column order HomDir, Offset, Scale, PosRng.
    vorn::Str traverse(const char* id) {
        return edit.db.text({"System", "Traverse"}, "HomDir:int16,Offset:int16,Scale:double,PosRng:int16",
                            fmt::format("[]\nTravId\n{}", id));
    }
    double place(const char* id) {
        return panel.listBrowser("trav.list").values({id}, "", "MotPos:double")->get<double>(0, "MotPos");
    }
};

TEST_F(Traverses, ConfirmTheMotorsPlaceAsTheZeroPoint) {
    auto& list = panel.listBrowser("trav.list");
    auto& cell = panel.fillin("trav.edit");
    EXPECT_THAT(list.items(), ElementsAre("t1", "t3")); // t2's motor is not connected
    // Offset plus motor place divided by scale: 30 + 200 / -2 = -70.
    EXPECT_EQ(place("t1"), -70.0);
    EXPECT_EQ(place("t3"), 7.0); // no scale: the zero point as loaded
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // a reload in which no motor reports
    EXPECT_TRUE(edit.host.traced(".servicetraverse_get_loadeddata()OK! TravId: 't1', bCalibDir: 1, bDirection: 0, "
                                 "ZeroPoint: 30, TravLength: 100"));
    EXPECT_EQ(list.select("t1.ZeroConfirm"), 0);
    EXPECT_EQ(cell.type(""), 0);
    EXPECT_EQ(list.select("t1.ZeroPoint"), 0);
    EXPECT_EQ(cell.value(), "-70");
    // Within the page's own limit of 1000000, but the Offset column is an int16 and ends at 32767.
    EXPECT_EQ(cell.type("40000"), -1); // beyond what the table stores
    EXPECT_EQ(list.select("t3.ZeroConfirm"), 0);
    // The same empty entry that confirmed t1 is refused for t3, whose loaded scale is 0.
    EXPECT_EQ(cell.type(""), -1);
    EXPECT_EQ(list.select("t3.TravLength"), 0);
    EXPECT_EQ(cell.type("1.5"), -1);
    EXPECT_EQ(cell.type("1"), 0); // and the zero point half of it
    EXPECT_EQ(list.select("t3.MotPos"), 0);
    EXPECT_EQ(cell.value(), "50");
    EXPECT_EQ(cell.type("3"), -1);
    first.at(300.0);
    // The list follows the motor and still counts from the loaded offset: 30 + 300 / -2 = -120.
    EXPECT_EQ(place("t1"), -120.0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // The zero point is the -70 confirmed while the motor stood at 200; the later move to 300 does
    // not change it.
    EXPECT_EQ(traverse("t1"), "{1,-70,-1,100}");
    EXPECT_EQ(traverse("t2"), "{-1,5,1,100}");
    // Half of the length 1 is 0.5, which the integer column holds as 0; the loaded scale of 0 is
    // written as 1.
    EXPECT_EQ(traverse("t3"), "{1,0,1,1}");
    EXPECT_TRUE(first.script.take().empty());
}

} // namespace
