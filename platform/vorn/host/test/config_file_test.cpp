#include "platform/vorn/host/config_file.hpp"
#include "platform/vorn/host/test/gadget.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

namespace vorn {
namespace {

TEST(ConfigFile, GivesValuesOfEveryType) {
    test::Host host(gadgets, R"(
        [gadget.a]
        Flag = true
        Small = 10
        Count = 4000000000
        Gain = 2
        Text = "a,b: c"
        Pair = ["x:y", "z"]
        Colour = [255, 128, 0]
        Size = [128, -102]
        Area = [0.5, 1, 2, 3]
        Date = 2024-12-31
        Time = 23:59:01
        Names = ["one", "t,wo"]
        Pairs = [["cam2", "b"], ["cam1", "a"]]
        XDir = [{Direction = -1, Id = "top", At = [1.5, 2]}, {Id = "bottom"}]
    )");
    const auto& a = dynamic_cast<gadget&>(host.object("a"));
    EXPECT_TRUE(*a.Flag);
    EXPECT_EQ(*a.Small, 10);
    EXPECT_EQ(*a.Count, 4000000000u);
    EXPECT_EQ(*a.Gain, 2.0);
    EXPECT_EQ(*a.Text, "a,b: c");
    EXPECT_EQ(*a.Pair, Strpair("x:y", "z"));
    EXPECT_EQ(*a.Colour, rgb(255, 128, 0));
    EXPECT_EQ(*a.Size, (Lpnt{128, -102}));
    EXPECT_EQ(*a.Area, (Drect{0.5, 1, 2, 3}));
    EXPECT_EQ(*a.Date, (ymddate{2024, 12, 31}));
    EXPECT_EQ(*a.Time, (hmstime{23, 59, 1}));
    EXPECT_EQ(*a.Names, (Mstr{"one", "t,wo"}));
    EXPECT_EQ(*a.Pairs, (Mstrpair{{"cam2", "b"}, {"cam1", "a"}}));
    Mrcrd directions(a.XDir->descriptor());
    directions.append().set("Id", "top").set<int16_t>("Direction", -1).set("At", Dpnt{1.5, 2});
    directions.append().set("Id", "bottom");
    EXPECT_EQ(*a.XDir, directions);
}

TEST(ConfigFile, StartsObjectsInTheOrderWrittenAndTracesThoseThatAsk) {
    test::Host host(gadgets, "[widget.z]\n[gadget.y]\n[gadget.quiet]\ntrace = false\n[widget.x]\n");
    EXPECT_EQ(host.takeTraces(), (Mstr{"z.start", "y.start", "x.start"}));
    EXPECT_EQ(host.state("quiet"), "stOn");
}

TEST(ConfigFile, AnErrorNamesItsLineAndWhatWasExpectedAndStartsNothing) {
    const std::pair<Str, Str> cases[] = {
        {"[gadget.a]\nSmall = 11", "3: a.Small: expected int16 from 1 to 10, got 11"},
        {"[gadget.a]\nSmall = 70000", "3: a.Small: expected int16"},
        {"[gadget.a]\nCount = -1", "3: a.Count: expected uint32"},
        {"[gadget.a]\nCount = 1.0", "3: a.Count: expected uint32"},
        {"[gadget.a]\nGain = nan", "3: a.Gain: expected double from"},
        {"[gadget.a]\nFlag = 1", "3: a.Flag: expected bool (true or false)"},
        {"[gadget.a]\nSize = [1, 2, 3]", "3: a.Size: expected lpnt ([x, y])"},
        {"[gadget.a]\nColour = [1, 2, 256]", "3: a.Colour: expected rgb24"},
        {"[gadget.a]\nNames = ['a', 1]", "3: a.Names: expected mstr"},
        {"[gadget.a]\nXDir = [\n{Id = 'a'},\n{Dir = 1}]", "5: a.XDir: unknown column 'Dir': expected one of Id:string"},
        {"[gadget.a]\nXDir = [{Id = 1}]", "3: a.XDir.Id: expected string"},
        {"[gadget.a]\nXDir = [1]", "3: a.XDir: expected mrcrd"},
        {"[gadget.a]\n\nflag = true", "4: a: unknown attribute 'flag': expected one of Flag, Small,"},
        {"[gadget.a]\nText = 'refused'", "2: a: the object refuses these values"},
        {"[gadget.a]\ntrace = 'yes'", "3: a.trace: expected bool"},
        {"[gizmo.a]", "2: a: unknown class 'gizmo': expected a class of the loaded modules (gadget, widget)"},
        {"[gadget]\nFlag = true", "3: 'Flag': expected an object's [gadget.name]"},
        {"[gadget.a]\nFlag = ", "3: "},
    };
    for (const auto& [text, message] : cases) {
        test::Host host(gadgets);
        EXPECT_THAT([&] { host.configure("[widget.first]\n" + text); },
                    testing::ThrowsMessage<ConfigError>(testing::StartsWith("test.toml:" + message)));
        EXPECT_THAT(host.takeTraces(), testing::IsEmpty()) << text;
    }
}

TEST(ConfigFile, RefusesWhatIsNoPlugIn) {
    for (const Str name : {"nothing_plugin", "libvorn_fsm"})
        EXPECT_THAT([&] { test::Host host("modules = [\n'" + name + "']"); },
                    testing::ThrowsMessage<ConfigError>(testing::StartsWith("test.toml:2: module " + name)));
}

} // namespace
} // namespace vorn
