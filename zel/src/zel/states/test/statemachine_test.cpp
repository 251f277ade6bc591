/*
 * Drives the state machine with events and compares the sequence of entered states and called
 * hooks with an expected text. The recorder gathers that text in its overrides, and each feed
 * hands out what has been added since the one before. One run goes without the line camera, the
 * other with it.
 */
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/zel/states/zel_statemachine.hpp"

#include <gtest/gtest.h>

namespace zel::detail {
namespace {

/// Writes down the states' names, less "st_Zel", and the hooks.
struct Recorder : ZelStateMachine {
    // Entering stOff already calls reportState, which is why the first feed begins with " Off".
    // The members are initialised by then, and the overrides of this class are the ones called.
    explicit Recorder(bool withLinecam) : linecam(withLinecam) { initiate(); }
    ~Recorder() override { terminate(); }

    std::string feed(const auto&... events) {
        (process_event(events), ...);
        return std::exchange(story, {});
    }

    void prepareUnaligned() override { story += "(unaligned)"; }
    void startZel() override { story += "(start)"; }
    void prepareStabilized() override { story += "(stabilize)"; }
    void prepareFormatAligned() override { story += "(format)"; }
    void prepareSubformatAligned() override { story += "(subformat)"; }
    void prepareInspecting() override { story += "(inspect)"; }
    void prepareOff() override { story += "(off)"; }
    void reportState(int state) override { story += " " + nameOfZelState(state).substr(6); }
    std::string logName() override { return "press"; }
    bool useLinecam() override { return linecam; }

    bool linecam;
    std::string story;
};

TEST(ZelStateMachine, RunsFromOffToInspectingWithoutShortcuts) {
    Recorder m(false);
    EXPECT_EQ(m.feed(EvStop(), EvStart(), EvStarted()), " Off On PrepareUnaligned(unaligned) Start(start) Unaligned");
    EXPECT_EQ(m.feed(EvFormatStabilize(), EvStabilizing()), " PrepareStabilized(stabilize) Stabilized");
    // The second round starts from FormatAligned, which shows that a format can be trained again.
    // EvInspectionStart has no effect there.
    for (int training = 0; training < 2; ++training)
        EXPECT_EQ(m.feed(EvFormatTrain(), EvIsFormatTrained(), EvInspectionStart()),
                  " PrepareFormatAligned(format) FormatAligned");
    EXPECT_EQ(m.feed(EvSubformatTrain(), EvIsSubformatTrained(), EvInspectionStart(), EvInspecting()),
              " PrepareSubformatAligned(subformat) SubformatAligned PrepareInspecting(inspect) Inspecting");
    EXPECT_EQ(m.feed(EvStop(), EvStart(), EvOff()), " PrepareOff(off) Off");
}

TEST(ZelStateMachine, KeepsTheLineCameraOffUntilTheSystemHasStarted) {
    const testing::LogCapture log;
    Recorder m(true);
    const EvLinecamRespond done;
    // Three responses lead from LinecamTurnOff to Start; the fourth finds no reaction in Start and
    // is dropped.
    EXPECT_EQ(m.feed(EvStart(), done, done, done, done),
              " Off On PrepareUnaligned(unaligned) LinecamTurnOff LinecamResetRev LinecamResetCount Start(start)");
    EXPECT_EQ(m.feed(EvStarted(), done), " LinecamTurnOn Unaligned");
    // The recorder leaves the four line camera hooks as they are, so each default logs once.
    EXPECT_EQ(log.count(" default-Imple"), 4);
    EXPECT_TRUE(log.contains("DEBUG2:\tpress::Zel-State::~stPrepareUnaligned()"));
}

} // namespace
} // namespace zel::detail
