/*
 * Runs the component between two scripted processes and a recording client, and checks what the
 * client hears. A test changes or delivers something on the side of the processes, lets the
 * messages settle, and then compares the client's news, which is emptied by each look. Results are
 * formed only when both processes have delivered a format. The processes have to serve their
 * addresses before the component is created, and the component before the client connects.
 */
#include "zel/src/ccm/multiclassification/multi_classification.hpp"

#include "zel/src/ccm/common/testing/peers.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiclassification {
namespace {

using namespace izelresult;
using testing::answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Drect;

vorn::Mrcrd strategies(std::initializer_list<std::pair<const char*, int16_t>> states) {
    vorn::Mrcrd rows(rdfStrategy());
    for (const auto& [name, state] : states)
        rows.append().set(Strategy::Strategy, name).set(Strategy::State, state);
    return rows;
}

// Two rows for the same mask are deliberate: 10 and 5 have to be added up to 15 for each defect.
vorn::Mrcrd spotAt(Drect rect) {
    namespace Ipm = iipmresult;
    vorn::Mrcrd levels(Ipm::rdfFuzzyValues()), masks(Ipm::rdfMembership()), rows(Ipm::rdfDefect());
    levels.append().set(Ipm::FuzzyValues::Class, Ipm::DefectClass::Spot).set(Ipm::FuzzyValues::Level, 0.9);
    masks.append().set(Ipm::Membership::MaskId, 3).set(Ipm::Membership::Area, 10);
    masks.append().set(Ipm::Membership::MaskId, 3).set(Ipm::Membership::Area, 5);
    rows.append()
        .set(Ipm::Defect::Magnitude, 40)
        .set(Ipm::Defect::Rect, rect)
        .set(Ipm::Defect::Center, rect.center())
        .set(Ipm::Defect::Area, 100)
        .set(Ipm::Defect::Strategy, "pixcomp")
        .set(Ipm::Defect::Membership, masks)
        .set(Ipm::Defect::FuzzyValues, levels);
    return rows;
}

struct Process : testing::ScriptedServer<iipmresult::Server> {
    Process(const char* address, int32_t initialVersion) : version(initialVersion) {
        // The handlers read the members when they are called, so a test can change a member first
        // and announce it afterwards.
        serve(address, {.getFormatRect = [this] { return seen; },
                        .getStrategy = [this] { return states; },
                        .getSensVersion = [this] { return version; }});
    }

    void deliver(int32_t format, const vorn::Mrcrd& defects = {}, double quality = 1) {
        cbResult({format, quality, defects});
        // Lets the result reach the component, and an answer the client, before the test goes on.
        test::settle();
    }

    Drect seen{0, 0, 10, 10};
    vorn::Mrcrd states = strategies({{"pixcomp", StrategyState::Inspecting}});
    int32_t version;
};

class MultiClassificationTest : public ::testing::Test {
protected:
    MultiClassificationTest() {
        client.connect("combined",
                       {.cbStrategy = [this] { client.heard.push_back("strategy"); },
                        .cbSensVersion = [this](int32_t v) { client.heard.push_back(fmt::format("version {}", v)); },
                        .cbResult = vorn::method(this, &MultiClassificationTest::cbResult)});
        // Takes the opening out of the news, so that each test starts with an empty record.
        EXPECT_THAT(client.news(), ElementsAre("open"));
    }

    void cbResult(const Result& result) {
        client.heard.push_back(fmt::format("{}{}", result.Format, result.Aligned ? "" : " unaligned"));
        last = result;
    }

    // Delivers one format from both processes, of which only the second completes it. The
    // reference is to `last`, so it shows the next result as soon as one arrives; copy what has to
    // outlive that.
    const Result& format(int32_t number, const vorn::Mrcrd& ofA = {}, const vorn::Mrcrd& ofB = {}) {
        a.deliver(number, ofA);
        b.deliver(number, ofB);
        EXPECT_THAT(client.news(), ElementsAre(std::to_string(number)));
        return last;
    }

    // Declared before the rig and the component, and so constructed before them and destroyed
    // after them.
    Process a{"a", 7}, b{"b", 5};
    testing::Rig rig;
    MultiClassification& component =
        rig.create<MultiClassification>("mcl", {{"spZelResult", "combined"},
                                                {"mcpIpmResult", vorn::Mstrpair{{"ipm1", "a"}, {"ipm2", "b"}}},
                                                {"MinAlgQuality", 0.5},
                                                {"FormatWidth", 500.0},
                                                {"FormatLength", 600.0}});
    testing::RecordingClient<Client> client;
    Result last;
};

TEST_F(MultiClassificationTest, SendsOnlyFormatsThatEveryProcessHasDelivered) {
    a.deliver(10, spotAt({0, 0, 10, 10}));
    // A quality equal to MinAlgQuality still counts as aligned. The second delivery of format 11
    // by the same process does not stand in for the missing one.
    a.deliver(11, {}, 0.5);
    a.deliver(11);
    a.deliver(12, {}, 0.4);
    EXPECT_THAT(client.news(), IsEmpty());

    // Completing format 11 drops the older format 10, so the late delivery of 10 finds no partner
    // and nothing is sent for it.
    b.deliver(11);
    b.deliver(10);
    b.deliver(12);
    // Format 12 is unaligned because one process reported 0.4, below the required 0.5, although
    // the other reported 1.
    EXPECT_THAT(client.news(), ElementsAre("11", "12 unaligned"));
    EXPECT_FALSE(rig.log.contains("MclCluster::MclCluster()")) << "the defect of format 10 is dropped with it";
}

TEST_F(MultiClassificationTest, FollowsASpotFromSporadicToFlawToItsEnd) {
    const vorn::Mrcrd spot = spotAt({0, 0, 10, 10});
    const vorn::Mrcrd begun = format(10, spot).DefectBeg;
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0][Defect::Class], DefectClass::Sporadic);
    // NumFormatsSporadic is 2 by default, so the second format is still sporadic and the third
    // gets a real class.
    EXPECT_EQ(format(11, spot).DefectUpd[0][Defect::Class], DefectClass::Sporadic);

    const auto flaw = format(12, spot).DefectUpd[0];
    EXPECT_EQ(flaw[Defect::Id], begun[0][Defect::Id]);
    EXPECT_EQ(flaw[Defect::Class], DefectClass::Flaw);
    EXPECT_EQ(flaw[Defect::Value].get(0, Flaw::Size), 100);
    EXPECT_EQ(flaw[Defect::Magnitude], 40);

    // The spot was last seen in format 12. A gap of 7 equals MaxDistance and keeps the cluster;
    // the gap of 8 in format 20 ends it.
    EXPECT_THAT(format(19).DefectEnd, IsEmpty());
    EXPECT_THAT(format(20).DefectEnd, ElementsAre(begun[0][Defect::Id]));
}

TEST_F(MultiClassificationTest, JoinsTheDefectsOfAllProcessesInWebOrder) {
    // The first rect has its corners swapped and comes out normalized. The rects are ordered by
    // their place along the web, so the one of the second process comes first.
    const auto cluster = format(1, spotAt({-5, 60, -15, 50}), spotAt({5, 0, 15, 10})).DefectBeg[0];
    EXPECT_EQ(cluster[Defect::Rect], (Drect{-15, 0, 15, 60}));
    EXPECT_THAT(cluster[Defect::Rects].column(Rect::Rect), ElementsAre(Drect{5, 0, 15, 10}, Drect{-15, 50, -5, 60}));
    EXPECT_THAT(cluster[Defect::Strategy], ElementsAre("pixcomp"));
    EXPECT_THAT(cluster[Defect::Membership].column(Membership::Label), ElementsAre(3));
    // Two defects with 10 + 5 each; equal masks and equal strategies are merged into one row.
    EXPECT_THAT(cluster[Defect::Membership].column(Membership::Area), ElementsAre(30));
}

// Neither the first half of format 2 nor the cluster of format 1 survives the gap. Formats 2 and 3
// therefore stay incomplete, and the same spot in format 4 begins a cluster instead of updating
// one.
TEST_F(MultiClassificationTest, StartsAfreshWhenAProcessReturns) {
    format(1, spotAt({0, 0, 10, 10}));
    a.deliver(2);
    b.setUp(false);
    a.deliver(3);
    b.setUp(true);
    b.deliver(2);
    b.deliver(3);
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(format(4, spotAt({0, 0, 10, 10})).DefectBeg.size(), 1u);
    // Each report of a process is logged as its own, and then as what the component makes of it.
    for (const char* line : {"MclSvrRep::cbClose(ipm2)", "mcl.cbClose(ipm2)", "MclSvrRep::cbOpen(ipm2) formatrect=(",
                             "mcl.cbOpen(ipm2, formatrect=("})
        EXPECT_TRUE(rig.log.contains(line)) << line;
}

TEST_F(MultiClassificationTest, AnnouncesTheLowestVersionWhenItChanges) {
    EXPECT_EQ(client.getSensVersion(), 5);
    // The versions are now 8 and 5, so the lowest stays 5 and nothing is announced. Only when the
    // 5 becomes 9 does the lowest move, to 8.
    a.version = 8;
    a.cbSensVersion();
    EXPECT_THAT(client.news(), IsEmpty());
    b.version = 9;
    b.cbSensVersion();
    EXPECT_THAT(client.news(), ElementsAre("version 8"));
}

TEST_F(MultiClassificationTest, AnnouncesTheLowestStateOfTheFirstProcessesStrategies) {
    // The rows follow the first process: pixcomp gets min(4, 2) = 2, onlyA keeps 3 with a warning
    // because the other process lacks it, and onlyB is left out. Both sets are in place before
    // either is announced, so the client hears of one change.
    a.states = strategies({{"pixcomp", 4}, {"onlyA", 3}});
    b.states = strategies({{"onlyB", 1}, {"pixcomp", 2}});
    a.cbStrategy();
    b.cbStrategy();
    EXPECT_THAT(client.news(), ElementsAre("strategy"));
    EXPECT_EQ(client.getStrategy(), strategies({{"pixcomp", 2}, {"onlyA", 3}}));
    EXPECT_TRUE(rig.log.contains("WARNING:\tmcl.updateStrategy() ipm ipm2 has no strategy onlyA"));

    // With an empty rect the first process drops out, and the list of the second one, onlyB
    // included, becomes the result.
    a.seen = {};
    a.cbStrategy();
    EXPECT_THAT(client.news(), ElementsAre("strategy"));
    EXPECT_EQ(client.getStrategy(), b.states) << "a process that sees nothing takes no part";
}

TEST_F(MultiClassificationTest, AppliesNewAttributesWithoutLosingItsClusters) {
    // A refused commit returns -1; both attributes have to be positive.
    EXPECT_EQ(rig.commit(component, {{"FormatLength", 0.0}}), -1);
    EXPECT_EQ(rig.commit(component, {{"NumFormatsSporadic", int16_t{0}}}), -1);

    format(1, spotAt({0, 0, 10, 10}));
    // The new process list is accepted but has no effect: a and b go on delivering.
    EXPECT_EQ(rig.commit(component, {{"NumFormatsSporadic", int16_t{1}},
                                     {"MaxDistance", 1.0},
                                     {"mcpIpmResult", vorn::Mstrpair{{"ipm3", "ignored"}}}}),
              0);
    // The cluster is updated, not begun, so it has outlived the commit, and with a limit of 1 its
    // second format already gets a class. The gap from 2 to 4 then exceeds the new MaxDistance of
    // 1.
    EXPECT_EQ(format(2, spotAt({0, 0, 10, 10})).DefectUpd[0][Defect::Class], DefectClass::Flaw);
    EXPECT_EQ(format(4).DefectEnd.size(), 1u);
}

TEST_F(MultiClassificationTest, RefusesQueriesAndIgnoresEnabling) {
    EXPECT_EQ(answer(client, client.query({})), -1);
    EXPECT_EQ(answer(client, client.enable(false, {})), 0);
    // Clears what the two calls may have left, since the next step expects the result of format 1
    // and nothing else. That it comes shows that disabling had no effect.
    client.news();
    format(1);
}

} // namespace
} // namespace zel::ccm::multiclassification
