/*
 * Runs the whole format matching on synthetic webs and pins the ends, states, answers and warp
 * jobs it gives. Most tests first lock and train a channel with train(), then disturb the web, the
 * settings or the commands, feed on to a given format count and look at what was recorded. The
 * expected ends build on each other: a trained channel has format 8 end at 7997 and goes on in
 * steps of 1000. Tests with a ChannelPair also control when mail is delivered, and so which
 * channel is ahead.
 */
#include "zel/src/ipm/alignment/match/test/channel.hpp"

#include <gmock/gmock.h>

namespace zel::alignment::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Pair;

// `count` must not exceed the size. As formats are numbered from 1, the first element left belongs
// to format count + 1.
template <class T>
std::vector<T> after(const std::vector<T>& all, size_t count) {
    return {all.begin() + count, all.end()};
}

/// Trained at format 6 and run to format 8; the ends go on 8997, 9997, ...
void train(Channel& channel) {
    // Five formats are needed before the state is 5, as TakesFiveFormats shows; the reference is
    // valid from format 8 on.
    channel.runUntil(5);
    channel.send(trainCommand());
    channel.runUntil(8);
}

// Stops at the end of a frame. With frames of 100 lines and a multiple of 100 as target, the next
// frame starts exactly at `line`.
void feedUntilLine(Channel& channel, Line line) {
    while (channel.position() < line)
        channel.feedFrame();
}

TEST(Locking, TakesFiveFormats) {
    Channel channel;
    feedUntilLine(channel, 1000);
    EXPECT_THAT(channel.published, IsEmpty()) << "the stream has not passed the match range yet";
    channel.runUntil(6);

    EXPECT_THAT(channel.ends(), ElementsAre(1000, 1999, 2998, 3998, 4998, 5998));
    // State 3 is also what the tests expect of a lost match. The format that first shows 4 after
    // it is the only one whose job is skipped, here format 2.
    EXPECT_THAT(channel.algStates, ElementsAre(3, 4, 4, 4, 5, 5));
    EXPECT_EQ(channel.published[0].m_Quality, 0.0);
    EXPECT_EQ(channel.found[0].m_ExpEnd, 1000.0);
    EXPECT_NEAR(channel.published[5].m_Quality, 1.0, 1e-9);
    for (const WrpInput& job : channel.warps)
        EXPECT_EQ(job.skip, job.formatId == 2);
    EXPECT_EQ(channel.refState, MatchRefState::Untrained);

    const WrpInput& last = channel.warps.back();
    // A job starts at the end of the format before and releases the lines up to that start, so its
    // own lines stay readable until a later job releases them.
    EXPECT_EQ(std::tuple(last.start, last.end, last.releaseLine), std::tuple(4998.0, 5998.0, 4998));
    EXPECT_NEAR(last.meanColour[0], 140, 10);
}

TEST(Locking, NeedsAPrintThatRepeatsWithinTheMatchRange) {
    // The nominal length is 1000 and the match range 50. A period of 1030 is 30 off and is
    // followed after the first end, while 1060 is 60 off, so the ends fall back to steps of 1000
    // and the state stays 3, just as on a blank web.
    const std::tuple<SyntheticWeb, std::vector<Line>, int> cases[] = {
        {{.period = 1030}, {1000, 2029, 3058, 4088, 5118}, 5},
        {{.period = 1060}, {1000, 2000, 3000, 4000, 5000}, 3},
        {{.blank = true}, {1000, 2000, 3000, 4000, 5000}, 3},
    };
    for (const auto& [web, ends, state] : cases) {
        Channel channel;
        channel.web = web;
        channel.runUntil(5);
        EXPECT_EQ(channel.ends(), ends);
        EXPECT_EQ(channel.algStates.back(), state);
    }
}

TEST(Locking, WorksWithFramesOfManyFormats) {
    Channel channel;
    // One frame holds twelve nominal formats, so many ends have to be found and published on a
    // single input.
    channel.frameHeight = 12'000;
    channel.runUntil(30);
    EXPECT_EQ(channel.algStates.back(), 5);
    EXPECT_EQ(channel.published.back().m_Length, 1000u);
}

TEST(Locking, WaitsForTheMachinesSignalIfAskedTo) {
    for (const bool signal : {false, true}) {
        Channel channel;
        channel.web.period = 1020;
        channel.sendsSignal = signal;
        channel.attributes.m_EnableSignalAdjust = true;
        channel.runUntil(12);
        // The print is only 20 lines off nominal and would lock by itself, yet without a signal
        // the match stays in state 3 with the nominal length. With one it takes up the 1020 lines
        // of the print.
        EXPECT_EQ(channel.algStates.back(), signal ? 5 : 3);
        EXPECT_EQ(channel.published.back().m_Length, signal ? 1020u : 1000u);
    }
}

TEST(Locking, IsLostWhileTheProjectionIsOffOrOutsideTheFrame) {
    Channel channel;
    train(channel);
    channel.send(FmCmd{.m_Cmd = FmCmd::ProjState, .m_On = false});
    channel.runUntil(10);
    EXPECT_EQ(channel.algStates.back(), 3);
    channel.send(FmCmd{.m_Cmd = FmCmd::ProjState, .m_On = true});
    channel.runUntil(15);
    EXPECT_EQ(channel.algStates.back(), 5);

    // The right edge at column 600 lies beyond the 512 of the frame. New attributes have to be
    // sent by hand here, as only the first frame does it by itself.
    channel.attributes.m_WorkRect = {200, 0, 600, 1000};
    channel.applyAttributes();
    channel.runUntil(17);
    EXPECT_EQ(channel.algStates.back(), 3);
}

TEST(Training, MakesTheFormatAfterNextTheFirstWithAValidReference) {
    Channel channel;
    train(channel);
    channel.runUntil(9);
    EXPECT_THAT(channel.answers, ElementsAre(Pair(FmInfo::RefRefreshDone, 0)));
    EXPECT_EQ(channel.refState, MatchRefState::Trained);
    // Format 8 ends only 999 lines after format 7, at the first use of the reference. Later tests
    // count on from its 7997.
    EXPECT_THAT(after(channel.ends(), 6), ElementsAre(6998, 7997, 8997));
    for (const WrpInput& job : channel.warps)
        EXPECT_EQ(job.validRef, job.formatId >= 8);
}

TEST(Training, AtTheFirstFormatIsNotLost) {
    Channel channel;
    // Sent ahead of the command, which would otherwise reach a match that has no settings yet.
    channel.applyAttributes();
    channel.send(trainCommand());
    channel.runUntil(6);
    EXPECT_EQ(channel.refState, MatchRefState::Trained);
    EXPECT_TRUE(channel.warps.back().validRef);
}

TEST(Training, OnLinesThatAreGoneStartsOverWithoutStalling) {
    ChannelPair pair;
    pair.runUntil(5);
    pair.a.send(trainCommand());
    pair.b.send(trainCommand());
    // The last exchange left b's mail empty, so the first entry here is its announcement of the
    // command. Held back, it keeps a waiting with its own command pending.
    const auto lateAnnouncement = pair.b.takeMail();
    // 13,000 lines pass, about thirteen formats, while b's later mail still reaches a. The command
    // then becomes complete for a format long gone.
    pair.feedFrames(130);
    pair.a.send(lateAnnouncement.front());
    pair.runUntil(24);
    EXPECT_EQ(pair.a.ends(), pair.b.ends());
    EXPECT_NEAR(pair.a.published.back().m_Length, 1000, 1);
    EXPECT_NEAR(pair.a.published.back().m_Quality, 1.0, 0.01);
}

TEST(Recovery, FromBlankFormatsSkipsOneFormat) {
    Channel channel;
    train(channel);
    channel.web.blank = true;
    feedUntilLine(channel, 10'000);
    channel.web.blank = false;
    channel.runUntil(14);
    // Formats 9 and 10 are blank, then the match goes through state 4 again up to format 14. The
    // last end is 7997 plus six times 1000, so the loss has not displaced the ends.
    EXPECT_THAT(after(channel.algStates, 8), ElementsAre(3, 3, 4, 4, 4, 5));
    EXPECT_EQ(std::ranges::count(after(channel.warps, 8), true, &WrpInput::skip), 1);
    EXPECT_EQ(channel.ends().back(), 13'997);
}

TEST(Recovery, FromALostFrameWhereverItFalls) {
    for (const Line lostAt : {0, 900, 1000, 8500, 8900, 9000}) {
        SCOPED_TRACE(lostAt);
        Channel channel;
        if (lostAt > 8000)
            train(channel);
        feedUntilLine(channel, lostAt);
        channel.feedFrame(true);
        channel.runUntil(16);
        EXPECT_EQ(channel.algStates.back(), 5);
        EXPECT_NEAR(channel.published.back().m_Quality, 1.0, 1e-9);
        // A loss may cost quality but not a job: sixteen formats still give sixteen jobs.
        EXPECT_EQ(channel.warps.size(), 16u);
    }
}

TEST(Recovery, FindsThePrintAgainAfterASplice) {
    for (const int jump : {300, 700}) {
        Channel channel;
        train(channel);
        channel.web.phase = jump;
        channel.runUntil(20);
        EXPECT_EQ(channel.algStates.back(), 5);
        // The ends move with the print: a jump of 300 gives 297 and one of 700 gives 1697, so 697
        // within the thousand. The reference stays valid without new training.
        EXPECT_EQ(channel.ends().back() % 1000, (997 + jump) % 1000);
        EXPECT_TRUE(channel.warps.back().validRef);
        const auto skipped = std::ranges::find(channel.found, true, &SyncFmt::m_Skip);
        // An ASSERT, because the iterator is dereferenced next.
        ASSERT_NE(skipped, channel.found.end()) << "the print is found by the pair search";
        EXPECT_THAT(skipped->m_Colour, Each(0.0f)) << "no colour is measured for it";
    }
}

TEST(SideOffset, IsMeasuredOverTheWholeSearchRangeAndKeptBeyondIt) {
    Channel channel;
    train(channel);
    // The search reaches 40 columns. A shift of 200 is beyond it, so the found offset stands at
    // the edge, 40, but the published one is 0.
    for (const auto& [shift, offset] : {std::pair{3, 3}, {-40, -40}, {40, 40}, {200, 40}}) {
        channel.web.sideShift = shift;
        // The shift changes in the middle of a format; the second format after it lies wholly on
        // the shifted web.
        channel.runUntil(channel.published.size() + 2);
        EXPECT_EQ(channel.found.back().m_OffsX, offset);
        EXPECT_EQ(channel.published.back().m_SideOffs, shift == offset ? offset : 0);
    }
}

TEST(SideOffset, IsNotMeasuredIfTheSearchRangeLeavesTheFrame) {
    Channel channel;
    // The right edge at 500 plus the 40 columns of search gives 540, more than the 512 of the
    // frame. Only the side search drops out: the length match still reaches state 5.
    channel.attributes.m_WorkRect = {100, 0, 500, 1000};
    train(channel);
    EXPECT_EQ(channel.found.back().m_QualS, 0.0);
    EXPECT_EQ(channel.algStates.back(), 5);
}

TEST(SharedProjection, FindsWhatOneThreadFindsOverFramesOfAnyHeightALostFrameAndTheProjectionOff) {
    ::pixkit::RowPool pool(3, "test");
    // The pool is declared before the channel that uses it, so it is destroyed later.
    Channel alone, shared("ipm0", &pool);
    const auto run = [&](const auto& step) {
        for (Channel* channel : {&alone, &shared})
            step(*channel);
        // Both channels have taken the same step by now. This leaves only the lambda when it
        // fails, but keeps the loop below from reading past the shorter list.
        ASSERT_EQ(alone.found.size(), shared.found.size());
        for (size_t i = 0; i < alone.found.size(); ++i) {
            const SyncFmt &one = alone.found[i], &other = shared.found[i];
            // Compared exactly, not with a tolerance: sharing the rows among workers must not
            // alter a single bit of a result.
            EXPECT_EQ(std::tuple(one.m_End, one.m_OffsX, one.m_QualL, one.m_QualS, one.m_Colour),
                      std::tuple(other.m_End, other.m_OffsX, other.m_QualL, other.m_QualS, other.m_Colour))
                << "format " << i;
        }
    };
    run([](Channel& channel) { train(channel); });
    for (const int height : {300, 7, 1000, 4000}) // past blocks, within one, and past more than the ring holds
        run([&](Channel& channel) {
            channel.frameHeight = height;
            // Added once for each of the four heights, which makes the 20 expected at the end.
            channel.web.sideShift += 5;
            channel.runUntil(channel.published.size() + 3);
        });
    run([](Channel& channel) {
        // The height is still 4000 here, so the lost frame takes four nominal formats with it.
        channel.feedFrame(true);
        channel.send(FmCmd{.m_Cmd = FmCmd::ProjState, .m_On = false});
        channel.runUntil(channel.published.size() + 2);
        channel.send(FmCmd{.m_Cmd = FmCmd::ProjState, .m_On = true});
        channel.runUntil(channel.published.size() + 8);
    });
    EXPECT_EQ(shared.algStates.back(), 5);
    EXPECT_EQ(shared.found.back().m_OffsX, 20);
}

TEST(Shift, MovesTheEndsButNotTheSearch) {
    // At 0.25 mm a line, 5 mm are 20 lines, and a reverse print turns the sign. A shift back by 20
    // becomes 980 forward, a whole format less 20, so no end falls before one already published.
    const std::tuple<double, bool, Line> cases[] = {{5.0, false, 20}, {-5.0, true, 20}, {-5.0, false, 980}};
    for (const auto& [millimetres, reversePrint, lines] : cases) {
        Channel channel;
        channel.attributes.m_ReversePrint = reversePrint;
        train(channel);
        channel.send(shiftCommand(0, millimetres, channel.attributes.m_WorkRect));
        channel.runUntil(11);
        EXPECT_THAT(after(channel.ends(), 8), ElementsAre(8997 + lines, 9997 + lines, 10'997 + lines));
        // The search still reports the end of the print; only what is published moves.
        EXPECT_EQ(channel.found.back().m_End, 10'997);
        // Index 8 is format 9. Its start moves too, although format 8 was published with its end
        // at 7997.
        EXPECT_EQ(channel.warps[8].start, 7997 + lines);
    }
}

TEST(Shift, NeverLetsAWarpJobOvertakeADelayedOne) {
    FmWorkAttr attributes{.m_NomLines = 1000};
    std::vector<uint32_t> started;
    FormatPublisher publisher(attributes, [&](const WrpInput& job) { started.push_back(job.formatId); });
    const auto publish = [&](uint32_t id, double end) {
        publisher.publishFormat({.m_FormatId = id, .m_End = end, .m_Skip = false});
    };
    publisher.advance(1600);
    publisher.shift(900);
    publish(1, 1000);
    publisher.shift(-900);
    publish(2, 1550);
    publish(3, 1900);
    EXPECT_THAT(started, IsEmpty());
    publisher.advance(1900);
    EXPECT_THAT(started, ElementsAre(1, 2, 3));
}

TEST(Shift, AcrossTheWebRetrainsOnTheNewColumns) {
    Channel channel;
    train(channel);
    // 2 mm are 8 columns, and the work area moves by as many, from 56 to 64. Until the new
    // reference from format 12 is in use, the offset is measured against the old columns, hence
    // -8.
    channel.send(shiftCommand(2.0, 0, {64, 0, 464, 1000}));
    channel.runUntil(11);
    EXPECT_EQ(channel.found.back().m_OffsX, -8);
    channel.runUntil(14);
    EXPECT_EQ(channel.found.back().m_RefFmtId, 12u);
    EXPECT_EQ(channel.found.back().m_OffsX, 0);
}

// The order of the entries is unspecified, so a test that expects several files must not rely on
// it.
std::vector<std::string> filesIn(const test::TempDir& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path());
    return names;
}

TEST(Anchor, IsCutFromTheStreamAndConfirmsEveryFormat) {
    Channel channel;
    train(channel);
    channel.send(anchorCommand());
    channel.runUntil(13);

    EXPECT_THAT(channel.answers.back(), Pair(FmInfo::AnchorDone, 0));
    EXPECT_THAT(filesIn(channel.images), ElementsAre(EndsWith("_ipm0_RefImg.png")));
    const vorn::image& image = channel.references.at(0).m_AnchorImg;
    EXPECT_EQ(image.size(), vorn::Lpnt(100, 400));
    // Format 9 starts at 7997, so the image starts at 7997 + 300. Taking column y / 4 for row y
    // runs diagonally through all 100 columns and 400 rows, which would show a swap or an offset
    // in either direction.
    for (int y = 0; y < 400; ++y)
        ASSERT_EQ(image.pixel(y / 4, y).red, channel.web.value(150 + y / 4, 7997 + 300 + y));
    EXPECT_EQ(channel.anchors.at(0).m_Pos, 9696);
    EXPECT_EQ(channel.published.back().m_AnchorState, AnchorState::Valid);

    channel.send(FmCmd{.m_Cmd = FmCmd::Anchor, .m_On = false});
    channel.runUntil(15);
    EXPECT_EQ(channel.published.back().m_AnchorState, AnchorState::Undefined);
    // Switching off also sends a reference, with an empty image.
    EXPECT_EQ(channel.references.at(1).m_AnchorImg.width(), 0);
}

TEST(Anchor, IsFoundAgainAfterADisturbance) {
    // Each case gets a fresh channel with a working anchor: a lost frame, a step width of zero,
    // and new camera settings together with an image folder that the test never creates.
    const std::function<void(Channel&)> disturbances[] = {
        [](Channel& channel) { channel.feedFrame(true); },
        [](Channel& channel) {
            channel.attributes.m_AnchorStepWidth = 0;
            channel.applyAttributes();
        },
        [](Channel& channel) {
            channel.attributes.m_CamAdjustX = 1.0;
            channel.attributes.m_AnchorImgDir = channel.images / "missing";
            channel.applyAttributes();
        },
    };
    for (const auto& disturb : disturbances) {
        Channel channel;
        train(channel);
        channel.send(anchorCommand());
        channel.runUntil(12);
        disturb(channel);
        channel.runUntil(20);
        EXPECT_EQ(channel.published.back().m_AnchorState, AnchorState::Valid);
        EXPECT_EQ(channel.algStates.back(), 5);
    }
}

TEST(Anchor, LeadsBackToThePrintAfterASplice) {
    Channel channel;
    train(channel);
    channel.send(anchorCommand());
    channel.runUntil(12);
    channel.web.phase = 300;
    channel.runUntil(22);
    EXPECT_EQ(channel.algStates.back(), 5);
    // The same position as in the splice test without an anchor: 997 + 300, so 297 within the
    // thousand.
    EXPECT_EQ(channel.ends().back() % 1000, 297);
}

TEST(Anchor, WhoseSearchRangeLeavesTheFrameIsNeverSeen) {
    Channel channel;
    train(channel);
    FmCmd command = anchorCommand();
    // The search would start at column 10 - 40, left of the frame. The anchor is still set, so the
    // state is NotSeen and not Undefined.
    command.m_Rect = {10, 300, 110, 700};
    channel.send(command);
    channel.runUntil(12);
    EXPECT_THAT(channel.anchors, IsEmpty());
    EXPECT_EQ(channel.published.back().m_AnchorState, AnchorState::NotSeen);
}

TEST(TwoChannels, AgreeOnEveryEndEvenIfOneSeesPlainPaper) {
    ChannelPair pair;
    pair.a.web.blank = true;
    pair.b.web.period = 1030;
    pair.runUntil(8);
    EXPECT_EQ(pair.a.ends(), pair.b.ends());
    // Channel a has nothing to measure, so both the length of 1030 and its state 5 can come only
    // from b's results.
    EXPECT_EQ(pair.a.published.back().m_Length, 1030u);
    EXPECT_EQ(pair.a.algStates.back(), 5);
}

TEST(TwoChannels, ParkFormatsUntilBothHaveTheCommand) {
    ChannelPair pair;
    pair.runUntil(5);
    const FmCmd shift = shiftCommand(0, 5.0, pair.a.attributes.m_WorkRect);
    pair.a.send(shift);
    // Two more formats pass. Channel a parks them, as its own command is pending and b has not
    // announced one.
    pair.feedFrames(20);
    EXPECT_THAT(pair.a.answers, IsEmpty());
    EXPECT_EQ(pair.a.published.size(), 5u);

    pair.b.send(shift);
    pair.runUntil(8);
    EXPECT_THAT(pair.a.answers, ElementsAre(Pair(FmInfo::ShiftDone, 0)));
    // The parked formats 6 and 7 come out unshifted. The command applies from format 8, the first
    // that both can still change: 7998 + 20 = 8018.
    EXPECT_THAT(after(pair.a.ends(), 5), ElementsAre(5998, 6998, 8018));
    EXPECT_EQ(pair.a.ends(), pair.b.ends());
}

TEST(TwoChannels, ALaggingChannelAppliesACommandAtTheAgreedFormat) {
    ChannelPair pair;
    pair.runUntil(5);
    for (int frame = 0; frame < 10; ++frame) {
        pair.a.feedFrame();
        pair.b.feedFrame();
    }
    // Takes b's result for format 6 out of the mail, so the exchange that follows informs b but
    // not a.
    const auto delayed = pair.b.takeMail();
    pair.exchange(); // b agrees on format 6, and a cannot yet
    pair.a.send(anchorCommand());
    pair.b.send(anchorCommand());
    pair.exchange();
    // Channel a now has both announcements, but the command is agreed for format 7 and it has
    // still to finish format 6.
    EXPECT_THAT(pair.a.answers, IsEmpty());

    pair.a.send(delayed.at(0));
    pair.runUntil(7);
    for (const Channel* channel : {&pair.a, &pair.b}) {
        EXPECT_THAT(channel->answers, ElementsAre(Pair(FmInfo::AnchorDone, 0)));
        // Exactly one reference each, for the same format, although b was a format ahead when the
        // command came.
        EXPECT_THAT(channel->references, ElementsAre(Field(&ReferenceData::m_FormatId, 7)));
    }
}

TEST(TwoChannels, OneRefusalRefusesAnAnchorForBoth) {
    ChannelPair pair;
    pair.runUntil(5);
    FmCmd refused = anchorCommand();
    refused.m_Accept = false;
    pair.a.send(anchorCommand());
    pair.b.send(refused);
    pair.runUntil(8);
    // Channel a accepted the anchor itself, so the -1 comes from b's refusal.
    EXPECT_THAT(pair.a.answers, ElementsAre(Pair(FmInfo::AnchorDone, -1)));
    EXPECT_THAT(pair.a.references, IsEmpty());
    EXPECT_THAT(pair.a.published, Each(Field(&BalancedFmt::m_AnchorState, AnchorState::Undefined)));
}

TEST(Debug, ShowsTheCurvesOfEachFormatOnlyWhileSwitchedOn) {
    Channel channel;
    train(channel);
    channel.send(FmCmd{.m_Cmd = FmCmd::SetDebug, .m_On = true});
    channel.runUntil(9);
    ASSERT_EQ(channel.debug.size(), 1u);
    const auto& [length, side] = channel.debug[0].m_CorrDebug;
    EXPECT_NEAR(length.values.at(8997 - length.start), 1.0, 1e-9);
    EXPECT_NEAR(side.values.at(56 - side.start), 1.0, 1e-9);
    EXPECT_EQ(channel.debug[0].m_PrjDebug.at(0).m_Data.size(), 1000u);
}

} // namespace
} // namespace zel::alignment::testing
