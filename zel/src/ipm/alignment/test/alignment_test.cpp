/*
 * Runs the whole alignment component against a simulated camera and web, with real clients sending
 * commands and receiving formats, references and debug records. A Station bundles one channel:
 * frames of 100 lines are fed in, and the tests compare the reported ends and images with the
 * known pattern of the web. OneChannel covers a channel on its own, TwoChannels a pair that has to
 * agree over its sync connection. Cameras are started before the configuration, because the ports
 * stay closed without one. Lengths in commands are in millimetres, at 4 lines or pixels each.
 */
#include "zel/src/ipm/alignment/alg_records.hpp"
#include "zel/src/ipm/alignment/test/station.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

#include <gmock/gmock.h>

namespace zel::alignment::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zel::testing::answer;
namespace Info = izelformat::FormatInfo;

constexpr vorn::Drect anchorRect{-25, -50, -1, 50};

class OneChannel : public ::testing::Test {
protected:
    /// Trained at format 6 and run to format 8, which starts at line 6998.
    void runTrained(const frmw::ZelAttributes& changes = {}) {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        station.run(changes);
        station.runUntil(5);
        ASSERT_EQ(answer(control, control.reference_cmd(Alignment::Refresh)), 0);
        station.runUntil(8);
    }

    void restart() {
        ASSERT_EQ(answer(control, control.stop()), 0);
        // Line and format numbers begin anew with a start. The lists are cleared as well because
        // the tests use a format's number minus one as its index.
        station.linesFed = 0;
        station.formats.clear();
        station.reported.clear();
        ASSERT_EQ(answer(control, control.start(0.0)), 0);
    }

    /// Whether a format's image shows the web from that line on.
    bool shows(size_t format, int firstLine, bool upsideDown = false) const {
        const vorn::image& image = station.formats.at(format - 1).image;
        for (int y = 0; y < 1000; ++y)
            for (int x = y % 7; x < 432; x += 7)
                if (image.pixel(x, upsideDown ? 999 - y : y).green != SyntheticWeb{}.value(40 + x, firstLine + y))
                    return false;
        return image.size() == vorn::Lpnt{432, 1000};
    }

    zel::testing::Rig rig;
    // Built from the rig, so it has to be declared after it; it is then also destroyed first.
    Station station{rig, "ipm0"};
    ialgctrl::Client& control = station.control;
};

TEST_F(OneChannel, LocksTrainsAndPublishesAlignedImages) {
    runTrained();
    station.runUntil(10);

    EXPECT_THAT(station.ends(), ElementsAre(1000, 1999, 2998, 3998, 4998, 5998, 6998, 7997, 8997, 9997));
    EXPECT_THAT(station.algStates, ElementsAre(3, 4, 5));
    EXPECT_THAT(station.refStates, ElementsAre(1, 2));
    for (const auto& [info, image] : station.formats) {
        EXPECT_EQ(info.hasImage(), info.formatId != 2);
        EXPECT_EQ(station.reported.get(info.formatId - 1, Info::Skip), info.formatId == 2);
        EXPECT_EQ(info.lrnEnable && info.ispEnable, info.formatId >= 8);
        EXPECT_NEAR(info.algQuality, info.formatId > 3 ? 1 : 0, 0.05) << "both of its ends must have been found";
    }
    EXPECT_TRUE(shows(9, 7997));
    // Formats 9 and 10 start at 7997 and 8997. Equal images mean that the print stays in place
    // from one format to the next.
    EXPECT_EQ(station.formats[8].image, station.formats[9].image);

    EXPECT_EQ(answer(control, control.stop()), 0);
    EXPECT_THAT(station.ctrlStates, ElementsAre(1, 0));
    EXPECT_EQ(std::pair(control.getAlgState(), control.getRefState()),
              std::pair(std::optional<int16_t>(0), std::optional<int16_t>(0)));
    EXPECT_FALSE(station.camera->state().started);
}

TEST_F(OneChannel, UndoesSideWanderAndAppliesAShift) {
    runTrained();
    ASSERT_EQ(answer(station.debugClient, station.debugClient.enable(true)), 0);
    station.web.sideShift = 3;
    station.runUntil(10);
    EXPECT_EQ(station.debugOfType(0).back().get<double>(0, "OffsSide"), 3.0);
    // The web has moved by 3, yet the image must match the unmoved pattern, because the measured
    // offset is taken out again.
    EXPECT_TRUE(shows(10, 8997));

    EXPECT_EQ(answer(control, control.format_shift({0, 5.0})), 0);
    station.runUntil(11);
    // 5 mm are 20 lines: 9997 + 1000 + 20 = 11'017. The image keeps its 1000 lines up to the new
    // end and therefore starts at 10'017.
    EXPECT_EQ(station.ends().back(), 11'017u);
    EXPECT_TRUE(shows(11, 10'017));
}

TEST_F(OneChannel, FillsTheImageBottomUpForReversePrint) {
    station.run({{"ReversePrint", true}});
    station.runUntil(4);
    EXPECT_TRUE(shows(4, 2998, true));
}

TEST_F(OneChannel, PublishesAFormatWithALostFrameWithoutImageAndGoesOn) {
    runTrained();
    station.camera->loseFrame();
    // The lost frame's 100 lines still passed the camera. Counting them here keeps the station's
    // line number in step with the web.
    station.linesFed += 100;
    station.runUntil(20); // more than the ring holds, so lines are still being released
    EXPECT_FALSE(station.formats[8].info.hasImage());
    EXPECT_TRUE(shows(20, 18'997));
    EXPECT_EQ(control.getAlgState(), 5);
}

TEST_F(OneChannel, AnAnchorIsReportedConfirmsFormatsAndFollowsShifts) {
    runTrained();
    // The corners are given in reverse order; the anchor is reported back as anchorRect, with the
    // smaller coordinates first.
    EXPECT_EQ(answer(control, control.setAnchor({-1, 50, -25, -50})), 0);
    station.runUntil(12);
    EXPECT_EQ(station.reported.column(Info::AnchorState).back(), izelformat::AnchorState::AnchorStable);
    EXPECT_FALSE(std::filesystem::is_empty(station.images.path()));

    ASSERT_EQ(station.references.size(), 1u);
    const vorn::image image = station.references[0].get(0, ialgctrl::Refdata::AnchorImg);
    EXPECT_EQ(image.size(), vorn::Lpnt(96, 400));
    // The anchor's left edge lies 25 mm, or 100 pixels, left of the image's middle at 216, which
    // is column 116 and, with the margin of 40, web column 156. Its lower edge lies 200 lines
    // below the middle at 500, so the last row is 699.
    EXPECT_EQ(image.pixel(0, 399).red, station.web.value(156, 7997 + 699));
    EXPECT_TRUE(rig.log.contains("convertRefToMrcrd w=96 h=400"));
    EXPECT_TRUE(rig.log.contains("SyncUnit::insertOrigCmd(5) pnt=0.400,0.700 text=ACTIVE"));
    EXPECT_EQ(answer(control, control.reference_query()), 0);
    EXPECT_EQ(control.reference_query_readres(), station.references[0]);

    // Refused anchors change nothing: over the channel's edge, longer than a format, not a number.
    EXPECT_EQ(answer(control, control.format_shift({2, 0})), 0);
    for (const vorn::Drect& refused : {vorn::Drect{40, 0, 70, 10}, {0, 0, 10, 300}, {NAN, 0, 10, 10}})
        EXPECT_EQ(answer(control, control.setAnchor(refused)), -1);
    EXPECT_EQ(answer(control, control.format_shift({1, 10})), 0);
    // A shift moves the anchor the opposite way, and shifts add up: 2 + 1 = 3 to the side. The
    // second one would put its centre at -10, before the middle of the format, so one format
    // length is added: -10 + 250 = 240, hence 190 to 290.
    EXPECT_THAT(station.anchors,
                ElementsAre(anchorRect, vorn::Drect{-27, -50, -3, 50}, vorn::Drect{-28, 190, -4, 290}));
    EXPECT_TRUE(rig.log.contains(".calcAnchorShifted() offsx=3 sy=10 center.x=-16 center.y=-10 cy new=240 len=250"));
}

TEST_F(OneChannel, AnswersCommandsByItsState) {
    station.startCamera();
    station.configure();
    EXPECT_EQ(answer(control, control.setAnchor(anchorRect)), -1);
    EXPECT_EQ(answer(control, control.format_shift({1, 1})), -1);
    EXPECT_EQ(answer(control, control.reference_cmd(2)), -1);
    // Stopping an idle channel succeeds but changes no state, as the single entry in ctrlStates at
    // the end shows.
    EXPECT_EQ(answer(control, control.stop()), 0);
    EXPECT_EQ(answer(control, control.start(NAN)), -1);

    EXPECT_EQ(answer(control, control.start(0.0)), 0);
    EXPECT_EQ(answer(control, control.start(0.0)), -1);
    EXPECT_EQ(answer(control, control.reference_cmd(1)), -1);
    EXPECT_EQ(answer(control, control.reference_cmd(2)), 0);
    EXPECT_EQ(answer(control, control.format_shift({0, INFINITY})), -1);

    vorn::Mrcrd projection(vorn::Rcrddscr("GlobProj:image"), 1);
    projection.set(0, "GlobProj", writeToImage(GpDataArray(10)));
    EXPECT_EQ(answer(control, control.reference_set(projection)), 0);
    EXPECT_EQ(answer(control, control.reference_set(vorn::Mrcrd(ialgctrl::rdfRefdata(), 1))), -1);
    EXPECT_THAT(station.ctrlStates, ElementsAre(1));
}

TEST_F(OneChannel, StopsWhenItsStarterLeavesButNotWhenAnotherClientDoes) {
    station.startCamera();
    station.configure();
    for (const bool byAbort : {true, false}) {
        ialgctrl::Client starter;
        starter.attach("ipm0.ctrl");
        test::settle();
        ASSERT_EQ(answer(starter, starter.start(0.0)), 0);
        // Control did not send the start, so losing its connection must leave the processing
        // alone. Only the client that started it ends it by leaving, whether it aborts or
        // detaches.
        control.abort();
        test::settle();
        EXPECT_EQ(control.getCtrlState(), 1);

        // Both branches of the conditional need the same type, hence the cast to void.
        byAbort ? starter.abort() : static_cast<void>(starter.detach());
        test::settle();
        EXPECT_EQ(control.getCtrlState(), 0);
        EXPECT_FALSE(station.camera->state().started);
    }
}

TEST_F(OneChannel, AFailedStartIsRefusedAndUndone) {
    station.startCamera();
    station.configure();
    station.camera->refuseStart(true);
    EXPECT_EQ(answer(control, control.start(0.0)), -1);
    EXPECT_THAT(station.ctrlStates, IsEmpty());

    station.camera->refuseStart(false);
    EXPECT_EQ(answer(control, control.start(0.0)), 0);
    station.runUntil(3);
    // The same ends as after a first start, so the refused one has left no lines or formats
    // behind.
    EXPECT_THAT(station.ends(), ElementsAre(1000, 1999, 2998));
}

TEST_F(OneChannel, KeepsItsPortsClosedWithoutACameraUntilTheNextUpdate) {
    station.configure();
    EXPECT_FALSE(control.isopen());
    EXPECT_TRUE(rig.log.contains("alignment.enter_stFailure()"));

    station.startCamera();
    // The attribute has nothing to do with the camera; it is the commit that makes the component
    // try to open again.
    EXPECT_EQ(rig.commit(station.alignment, {{"MinGlobCorr", 0.8}}), 0);
    EXPECT_TRUE(control.isopen());
}

TEST_F(OneChannel, RefusesUnusableAttributesAndKeepsRunning) {
    station.run();
    // The values are written with their exact types, since NAN and INFINITY are floats and the
    // attributes expect doubles. They are committed one at a time so that a refusal can be tied to
    // the attribute named in the log.
    const frmw::ZelAttributes::Entries::value_type refused[] = {
        {"MatchRange", uint16_t{0}},  {"LengthRange", uint16_t{101}},
        {"Rotate", int16_t{90}},      {"ResV", double{NAN}},
        {"FormatLength", 0.1},        {"FormatWidth", double{INFINITY}},
        {"MinGlobCorr", double{NAN}}, {"PeakTopThres", 1.000001},
        {"CamAdjustY", double{NAN}},  {"AcqLinesBuffered", 2000u},
        {"AcqChannel", ""},           {"IpmMapping", mapping_to_mrcrd({{"ipm0", 0, 0.0}})},
    };
    for (const auto& attribute : refused) {
        EXPECT_EQ(rig.commit(station.alignment, {attribute}), -1);
        EXPECT_TRUE(rig.log.contains("failed for Attribute->" + attribute.first + "<-")) << attribute.first;
    }
    EXPECT_EQ(control.getCtrlState(), 1);
}

TEST_F(OneChannel, TakesMatchingAttributesWhileRunning) {
    station.run();
    station.runUntil(5);
    EXPECT_EQ(rig.commit(station.alignment, {{"MinGlobCorr", 0.8}, {"CamAdjustY", 7.0}}), 0);
    station.runUntil(6);
    // The format would end at 5998; the adjustment of 7 moves it to 6005. The pipeline is still
    // the one opened at the beginning.
    EXPECT_EQ(station.ends().back(), 6005u);
    EXPECT_EQ(station.opens, 1);
}

TEST_F(OneChannel, StopsAndReopensForChangesOfThePipeline) {
    station.startCamera();
    station.configure();
    for (const frmw::ZelAttributes& change :
         {frmw::ZelAttributes{{"WrpNofThreads", uint16_t{3}}}, frmw::ZelAttributes{{"FormatLength", 300.0}},
          frmw::ZelAttributes{{"Rotate", int16_t{180}}}}) {
        // A change of the pipeline stops the processing and does not resume it, so each round
        // needs its own start.
        ASSERT_EQ(answer(control, control.start(0.0)), 0);
        const int opens = station.opens;
        EXPECT_EQ(rig.commit(station.alignment, change), 0);
        EXPECT_EQ(station.opens, opens + 1) << change;
        EXPECT_EQ(control.getCtrlState(), 0);
    }
    EXPECT_TRUE(station.camera->state().flipH);
}

TEST_F(OneChannel, ClosesWithoutAJobAChannelOrAFormatBuffer) {
    station.run();
    const std::tuple<frmw::ZelComp*, std::string, frmw::ZelAttributes::Value> cases[] = {
        {&station.alignment, "Enable", ""},
        {&station.alignment, "IpmId", "unmapped"},
        {&station.alignment, "IpmMapping", vorn::Mrcrd{}},
        {&station.buffer, "IpmMapping", vorn::Mrcrd{}},
    };
    for (const auto& [component, name, value] : cases) {
        const frmw::ZelAttributes before = component->attributes();
        // Unlike an unusable value, these settings are accepted with 0; the component just closes
        // until the earlier attributes are restored.
        EXPECT_EQ(rig.commit(*component, {{name, value}}), 0);
        EXPECT_FALSE(control.isopen()) << name;
        EXPECT_FALSE(station.camera->state().started);
        EXPECT_EQ(rig.commit(*component, before), 0);
        EXPECT_EQ(answer(control, control.start(0.0)), 0);
    }
}

TEST_F(OneChannel, SendsDebugRecordsOnlyToEnabledClientsAlsoAfterARestart) {
    station.run();
    int unasked = 0;
    inotify::Client bystander({.cbInfo = [&] { ++unasked; }});
    bystander.attach("ipm0.debug");
    ASSERT_EQ(answer(station.debugClient, station.debugClient.enable(true)), 0);
    restart();
    station.runUntil(3);

    EXPECT_EQ(unasked, 0);
    EXPECT_EQ(station.debugOfType(0).size(), 3u);
    const vorn::Mrcrd published = station.debugOfType(4).at(2);
    EXPECT_EQ(published.get<double>(0, "FormatEnd"), 2998.0);
    EXPECT_EQ(published.get<uint32_t>(0, "NomFormatLen"), 1000u);
    EXPECT_EQ(published.get<uint32_t>(0, "RefFmtId"), 2u);
    // One entry per line of format 3, which runs from 1999 to 2998 and is thus 999 lines long.
    EXPECT_EQ(station.debugOfType(1).at(2).get<vorn::image>(0, "Data").size(), vorn::Lpnt(999, 1));

    const vorn::Mrcrd curves = station.debugOfType(2).at(1);
    const auto peak = static_cast<int>(2998 - curves.get<uint64_t>(0, "First"));
    EXPECT_EQ(curves.get<std::string>(0, "Text"), "Length");
    // The value is spread over the three colour bytes, red highest: 15 * 65536 + 66 * 256 + 64 =
    // 1'000'000.
    EXPECT_EQ(curves.get<vorn::image>(0, "Data").pixel(peak, 0), vorn::rgb24(15, 66, 64)) << "1.0 in millionths";

    station.debugClient.abort();
    test::settle();
    // Cleared only after things have settled, so that records still under way at the abort are not
    // counted against the disabled client.
    station.debug.clear();
    station.runUntil(4);
    EXPECT_THAT(station.debug, IsEmpty());
}

TEST_F(OneChannel, TheProjectionStaysDisabledOverARestart) {
    station.run();
    ASSERT_EQ(answer(station.disableProj, station.disableProj.setState(true)), 0);
    restart();
    station.runUntil(3);
    EXPECT_EQ(station.disableProj.getState(), true);
    // Without projections there is nothing to match, and the ends fall on the nominal grid instead
    // of the measured 1999 and 2998.
    EXPECT_THAT(station.ends(), ElementsAre(1000, 2000, 3000));

    ASSERT_EQ(answer(station.disableProj, station.disableProj.setState(false)), 0);
    station.runUntil(9);
    EXPECT_EQ(control.getAlgState(), 5);
}

class TwoChannels : public ::testing::Test {
protected:
    /// The channels overlap by 30 mm around 0.
    static void configure(Station& station, const std::string& peer) {
        station.startCamera();
        station.configure(
            {{"IpmMapping",
              mapping_to_mrcrd({{"ipm0", 0, -113.0}, {"ipm0", 512, 15.0}, {"ipm1", 0, -15.0}, {"ipm1", 512, 113.0}})},
             {"FormatWidth", 180.0},
             {"mcpAlgSync", vorn::Mstrpair{{peer, peer + ".sync"}}}});
    }

    void run() {
        configure(a, "ipm1");
        configure(b, "ipm0");
        ASSERT_EQ(both([](auto& control) { return control.start(0.0); }), std::pair(0, 0));
    }

    // Both commands are sent before either answer is awaited. A channel may hold its answer until
    // the peer has the command too, so sending and waiting in turn would block.
    std::pair<int, int> both(const std::function<int(ialgctrl::Client&)>& send) {
        const int sentA = send(a.control);
        const int sentB = send(b.control);
        return {answer(a.control, sentA), answer(b.control, sentB)};
    }

    // Feeds without waiting for results, which is needed while a channel is holding its formats
    // back. Ten frames make one format of 1000 lines.
    void feedFormats(int count) {
        for (int frame = 0; frame < 10 * count; ++frame) {
            a.feedFrame();
            b.feedFrame();
        }
    }

    /// One format at a time, as on a press whose computers keep up.
    void runUntil(size_t last) {
        for (size_t format = a.formats.size() + 1; format <= last; ++format) {
            // One frame more than the nominal format is fed, since its end is only found once the
            // lines around it have arrived.
            while (a.linesFed < 1000 * format + 100) {
                a.feedFrame();
                b.feedFrame();
            }
            a.awaitFormat(format);
            b.awaitFormat(format);
        }
    }

    zel::testing::Rig rig;
    Station a{rig, "ipm0"};
    Station b{rig, "ipm1"};
};

TEST_F(TwoChannels, AStartWaitsForThePeerAndHoldsOtherRequests) {
    configure(a, "ipm1");
    ASSERT_EQ(a.control.start(0.0), 0);
    ASSERT_EQ(a.disableProj.setState(false), 0);
    test::settle();
    EXPECT_FALSE(a.control.isready());
    EXPECT_FALSE(a.disableProj.isready());

    configure(b, "ipm0");
    // The request was sent above; this only waits for its answer. The peer has to be reachable for
    // that, but need not be started itself.
    EXPECT_EQ(answer(a.control, 0), 0);
    EXPECT_EQ(answer(a.disableProj, 0), 0);
    EXPECT_EQ(a.control.getCtrlState(), 1);
}

TEST_F(TwoChannels, ReportTheSameEndsWhileOneSeesPlainPaper) {
    a.web.blank = true;
    run();
    runUntil(7);
    EXPECT_EQ(a.ends(), b.ends());
    // 5998 is a measured end, where the grid would give 6000. The channel with blank paper has
    // therefore taken it over from its peer.
    EXPECT_THAT(a.ends(), ::testing::Contains(5998));
    EXPECT_EQ(a.control.getAlgState(), 5);
}

TEST_F(TwoChannels, ACommandToOneParksItsFormatsUntilTheOtherHasItToo) {
    run();
    runUntil(5);
    ASSERT_EQ(a.control.reference_cmd(2), 0);
    test::settle();
    feedFormats(2);
    b.awaitFormat(7);
    EXPECT_FALSE(a.control.isready());
    // Formats 6 and 7 have been fed and the peer has delivered them, but this channel withholds
    // its own until the command is settled.
    EXPECT_EQ(a.reported.size(), 5u);

    EXPECT_EQ(answer(b.control, b.control.reference_cmd(2)), 0);
    EXPECT_EQ(answer(a.control, 0), 0);
    runUntil(11);
    EXPECT_EQ(a.ends(), b.ends());
    EXPECT_TRUE(a.formats.back().info.lrnEnable) << "both have trained on the same format";

    EXPECT_TRUE(rig.log.contains("AlgSvr_ipm1.cbFormatData(1)[ipm1] end=1000.000 msgid="));
    EXPECT_EQ(rig.log.count("AlgSvr_ipm1.cbSyncCommand(ipm1) "), 1);
    EXPECT_EQ(rig.log.count("AlgSvr_ipm0.cbSyncCommand(ipm0) "), 1);
}

TEST_F(TwoChannels, AStarterThatLeavesDuringACommandStopsTheProcessingAfterIt) {
    run();
    ASSERT_EQ(a.control.reference_cmd(2), 0);
    test::settle();
    a.control.detach();
    test::settle();
    // The pending command keeps the processing alive although its starter has gone. The stop
    // follows once the peer has received the same command.
    EXPECT_TRUE(a.camera->state().started);

    EXPECT_EQ(answer(b.control, b.control.reference_cmd(2)), 0);
    EXPECT_TRUE(test::runUntil([&] { return !a.camera->state().started; }));
}

TEST_F(TwoChannels, AnAnchorMustLieWithinOneOfThem) {
    run();
    runUntil(5);
    // Both channels see this area, which lies within their overlap from -15 to 15, but it crosses
    // the middle and belongs to neither alone.
    EXPECT_EQ(both([](auto& control) { return control.setAnchor({-10, -50, 10, 50}); }), std::pair(-1, -1));
    EXPECT_EQ(both([](auto& control) { return control.setAnchor(anchorRect); }), std::pair(0, 0));
    runUntil(10);
    EXPECT_FALSE(a.references.at(0).get(0, ialgctrl::Refdata::AnchorImg).empty());
    // The anchor lies left of the middle, so only the first channel has an image of it. The second
    // still reports it as stable, from what its peer sends.
    EXPECT_TRUE(b.references.at(0).get(0, ialgctrl::Refdata::AnchorImg).empty());
    EXPECT_EQ(b.reported.column(Info::AnchorState).back(), izelformat::AnchorState::AnchorStable);
}

TEST(PeerRecords, CarryTheCommandsUnderThePeersCodes) {
    // The numbers are what a peer receives in the record, so they have to stay as they are even if
    // FmCmd is reordered.
    for (const auto& [own, peer] : {std::pair{FmCmd::Shift, 0}, {FmCmd::RefRefresh, 1}, {FmCmd::Anchor, 3}}) {
        const vorn::Mrcrd record = toMrcrd(SyncCmd{7, own, true});
        EXPECT_EQ(record.get(0, ialgsync::Command::Command), peer);
        EXPECT_EQ(fromMrcrd<SyncCmd>(record[0], "ipm1").m_Cmd, own);
    }
}

} // namespace
} // namespace zel::alignment::testing
