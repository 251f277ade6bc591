// The calls of the panel's object, in the orders that it may make them.
#include "platform/opdesk/test/fixture.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>

namespace opdesk {
namespace {

using ::testing::HasSubstr;

struct Calls : ::testing::Test {
    int start(int number = 0, const Str& file = "panel.toml") {
        const vorn::Lpnt origin{5, 6};
        return panel.start("front", file, host.folder.path().string(), &origin, number, 1.8, -1);
    }

    PanelHost host;
    dmu panel{host.object};
};

TEST_F(Calls, ANumberOutsideZeroToFifteenOrAnUnreadableFileStartsNothing) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(start(16), -1);
    EXPECT_EQ(start(-1), -1);
    EXPECT_EQ(start(0, "missing.toml"), -1);
    const Str said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("front: the panel number 16 is not one of 0 to 15"));
    EXPECT_THAT(said, HasSubstr("missing.toml:0: no such file"));
    EXPECT_EQ(panel.desk(), nullptr);
    EXPECT_EQ(dmu_create(nullptr), nullptr);
}

TEST_F(Calls, WhatIsSetBeforeAStartHoldsForThePanelThatStarts) {
    panel.define_unit("LENGTH", "mm", "%.1f", 1, 1000);
    panel.define_unit_complete();
    const Mstr languages{"en", "de"};
    const Str german = "de";
    panel.set_languages(&languages, &german);
    panel.set_machstate(0);
    panel.set_gamma(1.0);
    ASSERT_EQ(start(15), 0);
    Desk& desk = *panel.desk();
    EXPECT_EQ(desk.settings().key, 16);
    EXPECT_EQ(desk.settings().origin, (vorn::Lpnt{5, 6}));
    EXPECT_TRUE(desk.look().turned);
    EXPECT_EQ(desk.settings().gamma, 1.8) << "the start's own gamma";
    EXPECT_EQ(desk.text("Test"), "Pruefen");
    EXPECT_EQ(desk.machineState(), 0);
    ASSERT_TRUE(test::runUntil([&] { return desk.status() == Desk::Status::shown; }));
    const auto& length = desk.element<FillinElement>("g.Length");
    ASSERT_TRUE(test::runUntil([&] { return length.registered(); }));
    EXPECT_EQ(length.shown(), "12.5");

    panel.define_unit("AREA", "m2", "%g", 1, 1);
    EXPECT_EQ(desk.look().vocabulary.unit("AREA"), nullptr) << "until the definition is complete";
    panel.define_unit_complete();
    EXPECT_NE(desk.look().vocabulary.unit("AREA"), nullptr);
    EXPECT_EQ(desk.look().vocabulary.unit("LENGTH"), nullptr);
}

TEST_F(Calls, AStartAnewReplacesTheRunningPanel) {
    ASSERT_EQ(start(0), 0);
    const Desk* first = panel.desk();
    ASSERT_TRUE(test::runUntil([&] { return first->status() == Desk::Status::shown; }));
    host.host.takeTraces();
    ASSERT_EQ(start(1), 0);
    ASSERT_TRUE(test::runUntil([&] { return panel.desk()->status() == Desk::Status::shown; }));
    EXPECT_EQ(panel.desk()->settings().key, 2);
    EXPECT_TRUE(host.host.traced("g.request 2"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(start(0, "missing.toml"), -1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(panel.desk(), nullptr) << "a failed start leaves no panel behind";
}

} // namespace
} // namespace opdesk
