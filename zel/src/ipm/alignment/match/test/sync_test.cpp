/*
 * Checks how the results of several channels are brought together so that they agree on one format
 * end. A SyncUnit collects formats, commands, signals and anchors per channel, a leader is
 * selected among the results for a format, and SyncProcAverage takes the end from it.
 * NomLengthMatcher is tested alone as a source of ends on a fixed grid. Message numbers matter
 * throughout: a format only sees what its channel sent before it.
 */
#include "zel/src/ipm/alignment/match/sync_average.hpp"

#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

namespace zel::alignment {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;

SyncFmtCollect formatsTagged(std::initializer_list<MsgTag> tags) {
    SyncFmtCollect formats;
    for (const MsgTag& tag : tags)
        formats.push_back({tag});
    return formats;
}

TEST(SyncUnit, KeepsAnyNumberOfFormatsApartWithTheOwnResultFirst) {
    SyncUnit unit;
    unit.setSvrCnt(2);
    unit.insertFormat({{"peer"}, 1}, false);
    for (uint32_t id = 1; id <= 100; ++id)
        unit.insertFormat({{"own"}, id}, true);
    EXPECT_TRUE(unit.checkFmtComplete(1));
    EXPECT_FALSE(unit.checkFmtComplete(2));
    EXPECT_EQ(unit.formats(1).front().m_Source, "own");

    // Finishing format 1 must leave the others alone. 31 still holds the own result, so the peer's
    // completes it, while 61 goes on waiting for the peer.
    unit.finishFmt(1);
    EXPECT_THAT(unit.formats(1), IsEmpty());
    unit.insertFormat({{"peer"}, 31}, false);
    EXPECT_TRUE(unit.checkFmtComplete(31));
    EXPECT_FALSE(unit.checkFmtComplete(61));
}

TEST(SyncUnit, IgnoresAChannelsSecondCommand) {
    SyncUnit unit;
    unit.insertSyncCmd({5, FmCmd::Anchor, true, "peer"});
    unit.insertSyncCmd({9, FmCmd::Anchor, false, "peer"});
    EXPECT_EQ(unit.commands().MaxFmt, 5u);
    EXPECT_TRUE(unit.commands().AllAccepted);
}

TEST(SyncUnit, GroupsOneSignalPerChannelAndShowsOnlyWhatPrecededAFormat) {
    SyncUnit unit;
    unit.setSvrCnt(3);
    const SyncFmtCollect later = formatsTagged({{"a", 9}, {"b", 9}, {"c", 9}});
    for (const SignalData& signal : {SignalData{{"a", 0}, 10}, {{"b", 0}, 50}, {{"c", 0}, 120}})
        unit.insertSignal(signal, 100);
    EXPECT_THAT(unit.getSigCollMap(later), IsEmpty());
    // 10 and 120 lie more than 100 apart, so the first three signals form no group. With 130 there
    // is one from each channel within 80 lines, shown by its mean: (50 + 120 + 130) / 3 = 100.
    unit.insertSignal({{"a", 4}, 130}, 100);
    EXPECT_THAT(unit.getSigCollMap(later), ElementsAre(100));
    // The signal at 130 carries number 4, as does this format of channel a, so it does not precede
    // it.
    EXPECT_THAT(unit.getSigCollMap(formatsTagged({{"a", 4}, {"b", 9}, {"c", 9}})), IsEmpty());

    for (int i = 1; i <= 90; ++i)
        unit.insertSignal({{"a", 5}, 1000.0 * i}, 100);
    EXPECT_THAT(unit.getSigCollMap(later), IsEmpty()) << "signals without partners have overflowed";
}

TEST(SyncUnit, ShowsOnlyTheAnchorsThatPrecededAFormat) {
    SyncUnit unit;
    unit.storeAnchor({{"a", 0}, 100, 0.9});
    unit.setAnchor({.enabled = true});
    for (const AnchorData& anchor : {AnchorData{{"a", 1}, 200, 0.9}, {{"a", 2}, 300, 0.0}, {{"a", 3}, 400, 0.9}})
        unit.storeAnchor(anchor);
    // 100 was stored before anchors were enabled, 300 has no quality, and 400 carries the same
    // number as the format of channel a. Only 200 remains.
    EXPECT_THAT(unit.getAnchorMap(formatsTagged({{"a", 3}, {"b", 9}})), ElementsAre(Key(200)));
}

TEST(Leader, IsChosenByDistanceQualityCoverageAndPlaceInAnyOrder) {
    const auto result = [](const char* name, int left) {
        SyncFmt format{.m_ExpEnd = 1000, .m_End = 1002, .m_QualL = 0.9, .m_WorkRect = {left, 0, left + 100, 1000}};
        format.m_Source = name;
        return format;
    };
    // The cases rank the criteria. The middle place wins among equals, coverage beats place,
    // quality beats coverage, and a smaller distance between m_End and m_ExpEnd (1 line against 2)
    // beats quality. With equal places too, a wins in both list orders, so the choice does not
    // depend on which result arrived first.
    const std::pair<const char*, void (*)(SyncFmtCollect&)> cases[] = {
        {"b", [](SyncFmtCollect&) {}},
        {"a", [](SyncFmtCollect& f) { f[1].m_QualL = 0; }},
        {"c", [](SyncFmtCollect& f) { f[2].m_Coverage = 0.5; }},
        {"a", [](SyncFmtCollect& f) { f[2].m_Coverage = 0.5, f[0].m_QualL = 0.95; }},
        {"c", [](SyncFmtCollect& f) { f[2].m_End = 999, f[0].m_QualL = 0.95; }},
        {"a", [](SyncFmtCollect& f) { f[0].m_WorkRect = f[2].m_WorkRect = f[1].m_WorkRect; }},
    };
    for (const auto& [leader, change] : cases) {
        SyncFmtCollect formats{result("a", 0), result("b", 100), result("c", 200)};
        change(formats);
        EXPECT_EQ(selectLeader(formats)->m_Source, leader);
        std::ranges::reverse(formats);
        EXPECT_EQ(selectLeader(formats)->m_Source, leader);
    }
}

TEST(Leader, WhoseFormatHasAnImplausibleLengthLeavesTheValidLengthAlone) {
    const zel::testing::LogCapture log{tools::logWARNING};
    SyncUnit unit;
    const FmWorkAttr attributes{.m_NomLines = 1000, .m_LengthRange = 50};
    SyncProcAverage processor(unit, attributes);
    processor.setNomFmtLength(1000);
    // The second format is 2400 - 1300 = 1100 lines long, outside 1000 +/- 50. Its end is still
    // passed on, but the length is not learned.
    for (const auto& [id, end] : {std::pair{1u, 1300.0}, {2u, 2400.0}}) {
        SyncFmt format{.m_FormatId = id, .m_ExpEnd = end, .m_End = end, .m_QualL = 0.9};
        format.m_Source = "ipm0";
        format.m_Skip = false;
        EXPECT_EQ(processor.processFmt({format}).m_End, end) << "the leader decides";
    }
    EXPECT_EQ(processor.status().m_ValidLen, 1000);
    EXPECT_TRUE(log.contains("SyncProcAverage::isValidLength(2) OUT OF RANGE len=1100.000 min=950.000 max=1050.000"))
        << log.text();
}

TEST(NomLengthMatcher, ReportsEveryGridLineThatAFrameHasPassed) {
    const FmWorkAttr attributes{.m_NomLines = 1000};
    NomLengthMatcher matcher(attributes);
    // The matcher hands out one end per call and remembers its place, so it is asked with the same
    // line until it has none left. A line equal to a grid line has not passed it yet.
    const auto endsUpTo = [&](Line line) {
        std::vector<double> ends;
        for (DebugInfo debug; const auto format = matcher.findFormat({.m_EndLine = line}, debug);)
            ends.push_back(format->m_End);
        return ends;
    };
    EXPECT_THAT(endsUpTo(1000), IsEmpty());
    EXPECT_THAT(endsUpTo(3500), ElementsAre(1000, 2000, 3000));
}

} // namespace
} // namespace zel::alignment
