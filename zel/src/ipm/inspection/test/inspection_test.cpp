/*
 * Runs an Inspection between two stub strategies, P and Q, and real clients of its ports. Results
 * take one more step, through a Classification that reads the port "raw" and publishes
 * "classified". A test sends requests through the clients or raises callbacks at the stubs, lets
 * the events settle, and then compares what the stubs were asked, what the clients were told and
 * which ports are open. A stub can hold back its answer, which makes the order of answers and the
 * waiting in between testable.
 */
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/classification/classification.hpp"
#include "zel/src/ipm/inspection/inspection.hpp"

#include <gmock/gmock.h>

namespace zel::ipm::inspection {
namespace {

using testing::answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Mrcrd;
using Lines = std::vector<std::string>;

/// Notes what it is asked, and answers at once unless it is told to hold.
struct StubStrategy {
    // Opens the port at once, so a strategy is already there when the inspection starts.
    explicit StubStrategy(const std::string& address) {
        port.provide(address);
        port.open();
    }

    // Notes the request and its client. The client is kept even if the answer goes out at once,
    // and a second held request replaces the first, so only the latest can be released.
    void take(const cltpctxt& client, std::string request) {
        asked.push_back(std::move(request));
        caller = client;
        if (!holds)
            client.respond(status);
    }

    // Answers the latest request with the present status. It leaves holds as it is, so the next
    // request waits again.
    void release() {
        caller.respond(status);
        test::settle();
    }

    // Hands over the requests and forgets them, so each check sees only what came since the last
    // one.
    Lines heard() { return std::exchange(asked, {}); }

    // One row with the scale, or no row at all for a scale of 0, which stands for a strategy that
    // has no image.
    Mrcrd picture() const {
        Mrcrd rows(iipmstrategy::rdfRefimageRes());
        if (scale > 0)
            rows.append().set(iipmstrategy::RefimageRes::ImgScale, scale);
        return rows;
    }

    Lines asked;
    cltpctxt caller;
    bool holds = false;
    int status = 0;
    bool learns = false;
    bool inspects = false;
    int32_t version = 0;
    int16_t state = 1;
    double scale = 0; ///< of its images; 0 for none
    Mrcrd info{iipmstrategy::rdfReferenceInfo()};

    // Last of the members, and so destroyed first: its handlers use all the others through this.
    iipmstrategy::Server port{{
        .getReferenceInfo = [this] { return info; },
        .getInspectEnable = [this] { return inspects; },
        .getLearnEnable = [this] { return learns; },
        .getSensVersion = [this] { return version; },
        .getState = [this] { return state; },
        .inspect_enable =
            [this](const cltpctxt& client, bool on) {
                // The new value is set and announced before the answer, so it is known by the time
                // the request completes.
                inspects = on;
                port.cbInspectEnable();
                take(client, fmt::format("inspect {}", on));
            },
        .learn_enable =
            [this](const cltpctxt& client, bool on) {
                learns = on;
                port.cbLearnEnable();
                take(client, fmt::format("learn {}", on));
            },
        .refimage_query =
            [this](const cltpctxt& client, const vorn::Drect& r, vorn::Lpnt size) {
                // The result has to be in place before take(), which may answer at once.
                port.refimage_query_setres(client, picture());
                take(client, fmt::format("refimage {:.0f} {:.0f} {:.0f} {:.0f} {}", r.x0, r.y0, r.x1, r.y1, size.x));
            },
        .sensimage_query =
            [this](const cltpctxt& client, const vorn::Drect&, vorn::Lpnt) {
                port.sensimage_query_setres(client, picture());
                take(client, "sensimage");
            },
        .reference_query =
            [this](const cltpctxt& client) {
                port.reference_query_setres(client, picture());
                take(client, "reference");
            },
        .reference_extend = [this](const cltpctxt& client, int32_t n) { take(client, fmt::format("extend {}", n)); },
        .reference_clear = [this](const cltpctxt& client) { take(client, "clear"); },
        .reference_clearext = [this](const cltpctxt& client) { take(client, "clearext"); },
        .mask_update =
            [this](const cltpctxt& client, int32_t number, const Mrcrd& tol, const Mrcrd& mship) {
                take(client, fmt::format("masks {} {} {}", number, tol.size(), mship.size()));
            },
    }};
};

// All masks get the same label, so two tables made from the same ids in the same order compare
// equal.
Mrcrd masksNamed(const Lines& ids) {
    Mrcrd masks(iipmmask::rdfMask());
    for (const std::string& id : ids)
        masks.append().set(iipmmask::Mask::Id, id).set(iipmmask::Mask::Label, 20);
    return masks;
}

struct InspectionTest : ::testing::Test {
    // IpmMapping is not among the attributes, so the inspection has no layout and asks nothing
    // until configure() commits one.
    InspectionTest() {
        rig.start(inspection, {{"spActive", "active"},
                               {"spIpmInspect", "inspect"},
                               {"spIpmMask", "mask"},
                               {"spIpmResult", "raw"},
                               {"mcpIpmStrategy", vorn::Mstrpair{{"P", "p"}, {"Q", "q"}}},
                               {"VarianceThreshold", uint32_t{1}},
                               {"FormatWidth", 300.0},
                               {"FormatLength", 660.0},
                               {"IpmId", "ipm0"}});
        rig.create<classification::Classification>("clf", {{"scpIpmResult", "raw"}, {"spIpmResult", "classified"}});
        active.attach("active");
        inspect.attach("inspect");
        mask.attach("mask");
        result.attach("classified");
    }

    // Spreads columns 0 to 2047 over 256 mm, which is about 0.125 mm per pixel. A failed assertion
    // leaves only this helper, not the test that calls it.
    void configure() {
        const Mrcrd mapping = mapping_to_mrcrd({{"ipm0", 0, -128.0}, {"ipm0", 2047, 128.0}});
        ASSERT_EQ(rig.commit(inspection, {{"IpmMapping", mapping}}), 0);
    }

    void activate() {
        configure();
        ASSERT_EQ(answer(active, active.start()), 0);
        test::settle();
        // Drops the traffic of the start, such as the wiping of the masks, so a test sees only
        // what it causes itself.
        p.asked = q.asked = events = {};
    }

    // Counts the open clients: 3 means that all but the result port are open, 4 that the
    // inspection is active as well.
    int openPorts() const { return active.isopen() + inspect.isopen() + mask.isopen() + result.isopen(); }
    auto note(const char* event) -> std::function<void()> {
        return [=, this] { events.emplace_back(event); };
    }

    // The order of these members matters. The strategies come before the rig and so outlive it,
    // and events and results come before the clients whose callbacks append to them.
    StubStrategy p{"p"}, q{"q"};
    testing::Rig rig;
    Inspection& inspection = rig.construct<Inspection>("isp");
    Lines events;
    std::vector<iipmresult::Result> results;
    iipmenable::Client active;
    iipminspect::Client inspect{{.cbReferenceInfo = note("info"), .cbLearnEnable = note("learn")}};
    iipmmask::Client mask{{.cbRespond = note("answer"), .cbMasklist = note("list"), .cbUpdate = note("update")}};
    iipmresult::Client result{{.cbOpen = note("open"),
                               .cbClose = note("close"),
                               .cbResult = [this](const iipmresult::Result& r) { results.push_back(r); }}};
};

// Q holds its answer to the first wipe, and no port may open until it comes, although P has
// answered long before.
TEST_F(InspectionTest, OpensOnceAllMasksAreWipedAndPublishesOnlyWhileActive) {
    test::settle();
    EXPECT_THAT(p.asked, IsEmpty()) << "there is no layout yet";
    q.holds = true;
    configure();
    // Number 0 with no tolerance masks and no membership masks is the request that wipes.
    EXPECT_THAT(p.asked, ElementsAre("masks 0 0 0"));
    EXPECT_EQ(openPorts(), 0);
    q.release();
    EXPECT_EQ(openPorts(), 3);

    // The first start opens the result port, the second changes nothing, the reset closes and
    // opens it, and the stop closes it. That makes four events. The result sent after each step
    // gets through three times, but not after the stop.
    for (const auto request : {&iipmenable::Client::start, &iipmenable::Client::start, &iipmenable::Client::reset,
                               &iipmenable::Client::stop}) {
        EXPECT_EQ(answer(active, (active.*request)()), 0);
        test::settle();
        EXPECT_EQ(active.getState(), result.isopen());
        p.port.cbResult(iipmresult::Result{});
        test::settle();
    }
    EXPECT_THAT(events, ElementsAre("open", "close", "open", "close"));
    EXPECT_EQ(results.size(), 3);
}

// Sends the same defects twice, with a change of the geometry in between, and expects the second
// result to follow the new attributes.
TEST_F(InspectionTest, ReportsDefectsInMillimetresOnTheProduct) {
    namespace In = iipmstrategy::Defect;
    namespace Out = iipmresult::Defect;
    activate();
    Mrcrd found(iipmstrategy::rdfDefect());
    found.append()
        .set(In::Rect, {916, 1010, 900, 1000})
        .set(In::Center, {908.9, 1005.9})
        .set(In::Area, 160)
        .set(In::ContourHori, 32)
        .set(In::ContourVert, 20)
        .set(In::ContourDiag, 4)
        .set(In::Contrast, 40)
        .set(In::Textured, 0.1)
        .set(In::Membership, Mrcrd(iipmresult::rdfMembership(), 2));
    // Lies beyond the last mapped column, 2047, so its position cannot be converted. The defect
    // must still arrive, with an empty rectangle and a line in the log.
    found.append().set(In::Rect, {9000, 0, 9010, 10});
    q.port.cbResult({17, 0.9, found});
    test::settle();
    ASSERT_EQ(rig.commit(inspection, {{"KX", int16_t{-1}}, {"SheetOffsX", 10.0}}), 0);
    q.port.cbResult({18, 0.9, found});
    test::settle();

    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].Format, 17);
    EXPECT_EQ(results[0].AlgQuality, 0.9);
    ASSERT_EQ(results[0].Defects.size(), 2);
    const auto spot = results[0].Defects[0];
    const vorn::Drect r = spot[Out::Rect];
    const vorn::Dpnt c = spot[Out::Center];
    // Along the sheet a row is 0.22 mm and the format of 660 mm is centred: row 1000 lies at 220 -
    // 330 = -110, row 1010 at -107.8. The centre, 1005.9, is cut to row 1005 and gives -108.9. The
    // area is 160 * 0.125 * 0.22 = 4.4.
    EXPECT_THAT((std::array{r.x0, r.y0, r.x1, r.y1, c.x, c.y, spot[Out::Area], spot[Out::Perimeter]}),
                ::testing::Pointwise(::testing::DoubleNear(0.005),
                                     std::array{-5.440, -110.0, -3.439, -107.8, -4.440, -108.9, 4.4, 9.412}));
    EXPECT_EQ(spot[Out::Magnitude], 40);
    EXPECT_EQ(spot[Out::Textured], 0.1);
    EXPECT_EQ(spot[Out::Strategy], "Q");
    EXPECT_EQ(spot[Out::Membership].size(), 2);
    EXPECT_EQ(spot[Out::Class], iipmresult::DefectClass::Spot);

    EXPECT_EQ(results[0].Defects[1][Out::Rect], vorn::Drect{}) << "outside the layout";
    EXPECT_TRUE(rig.log.contains("isp.camera2product(): An exception occurred. ("));
    // KX of -1 mirrors the product, so what was the right edge of the rectangle now gives x0.
    EXPECT_NEAR(results[1].Defects[0][Out::Rect].x0, 13.439, 0.005);
    EXPECT_THAT(p.asked, IsEmpty()) << "a mirrored product keeps its masks";
}

// P answers the update at once while Q holds it, so the update stays open. The clear that follows
// must wait behind it, but a result from P passes.
TEST_F(InspectionTest, MaskUpdateWaitsForAllStrategiesAndHoldsRequestsButNotResults) {
    activate();
    q.holds = true;
    mask.update(7, masksNamed({"a", "b"}), masksNamed({"m"}));
    inspect.reference_clear({"P"});
    // Only P has reached version 7. Q still reports 0, and the older of the two is published.
    p.version = 7;
    p.port.cbSensVersion();
    p.port.cbResult(iipmresult::Result{});
    test::settle();
    EXPECT_THAT(p.heard(), ElementsAre("masks 7 2 1"));
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(mask.getSensVersion(), 0);

    // The minimum of 7 and 8 is 7, so the version of the masks moves only now.
    q.version = 8;
    q.port.cbSensVersion();
    q.release();
    // The new list and the update are announced before the client gets its answer.
    EXPECT_THAT(events, ElementsAre("list", "update", "answer"));
    // The held request goes out once the update is complete.
    EXPECT_THAT(p.heard(), ElementsAre("clear"));
    EXPECT_EQ(mask.getSensVersion(), 7);
    EXPECT_EQ(result.getSensVersion(), 7);
    EXPECT_EQ(mask.getMasklist(), (Lines{"a", "b"}));

    // The unknown "x" is skipped, while the order and the repeated "b" are kept. Each id is looked
    // up in both tables, so "m" comes back among the membership masks.
    EXPECT_EQ(answer(mask, mask.query({"b", "x", "m", "a", "b"})), 0);
    EXPECT_EQ(mask.query_readres().tol, masksNamed({"b", "a", "b"}));
    EXPECT_EQ(mask.query_readres().mship, masksNamed({"m"}));
}

TEST_F(InspectionTest, AsksOnlyTheStrategiesThatARequestConcerns) {
    activate();
    Mrcrd extensions(iipminspect::rdfReferenceExt());
    // "X" is no strategy here and is passed over. Q is named twice, and only its first number, 2,
    // is sent.
    for (const auto& [strategy, number] : {std::pair{"X", 1}, {"Q", 2}, {"Q", 3}})
        extensions.append().set("Strategy", strategy).set("Number", number);
    // The request is sent while the arguments are evaluated. Both stubs are emptied by each call,
    // so an expectation covers just its own request.
    const auto expect = [&](int sent, const Lines& toP, const Lines& toQ) {
        EXPECT_EQ(answer(inspect, sent), 0);
        EXPECT_EQ(p.heard(), toP);
        EXPECT_EQ(q.heard(), toQ);
    };
    // The first list switches off and the second switches on. Q stands in both and is left alone,
    // so only P is asked.
    expect(inspect.learn_enable({"Q"}, {"P", "Q"}), {"learn true"}, {});
    // Both strategies are already in the wanted state, so neither is asked, and the client still
    // gets its answer.
    expect(inspect.learn_enable({"Q"}, {"P"}), {}, {});
    expect(inspect.inspect_enable({}, {"P", "Q"}), {"inspect true"}, {"inspect true"});
    expect(inspect.inspect_enable({"P"}, {}), {"inspect false"}, {});
    expect(inspect.reference_extend(extensions), {}, {"extend 2"});
    expect(inspect.reference_clear({"X"}), {}, {});
    expect(inspect.reference_clearext({"Q", "Q"}), {}, {"clearext"});
    // The rectangle is cut to what the channel covers: -500 becomes -118, and 900 becomes 330,
    // half the format length of 660.
    expect(inspect.refimage_query({"P"}, {-500, 0, 10, 900}, {64, 64}), {"refimage -118 0 10 330 64"}, {});
    EXPECT_THAT(inspect.getLearnEnable()->column(iipminspect::LearnEnable::Enable), ElementsAre(true, false));
    EXPECT_THAT(inspect.getInspectEnable()->column(iipminspect::InspectEnable::Enable), ElementsAre(false, true));
}

// The first callback brings a new row for Q and is announced. The second finds the same table, and
// the learn flags have not changed either, so one event is left.
TEST_F(InspectionTest, AnnouncesATableOnlyWhenItHasChanged) {
    activate();
    q.info.append().set<int16_t>("State", 3).set<int16_t>("NominalSet", 5);
    q.state = 3;
    q.port.cbReferenceInfo();
    q.port.cbReferenceInfo();
    q.port.cbLearnEnable();
    q.port.cbState();
    test::settle();
    EXPECT_THAT(events, ElementsAre("info"));
    const Mrcrd info = *inspect.getReferenceInfo();
    EXPECT_THAT(info.column(iipminspect::ReferenceInfo::Strategy), ElementsAre("P", "Q"));
    // P has no info, but it keeps its row with a nominal set of 0.
    EXPECT_THAT(info.column(iipminspect::ReferenceInfo::NominalSet), ElementsAre(0, 5));
    EXPECT_THAT(result.getStrategy()->column(iipmresult::Strategy::State), ElementsAre(1, 3));
}

// P holds its answers throughout, so Q's answer is always the first to arrive.
TEST_F(InspectionTest, MergesQueriesInTheOrderOfTheAnswers) {
    namespace ReferenceRes = iipminspect::ReferenceRes;
    namespace SensimageRes = iipminspect::SensimageRes;
    activate();
    p.scale = 1;
    q.scale = 2;
    p.holds = true;
    // The unnamed parameter is there so that the request is sent, as the argument, before the body
    // settles and releases P.
    const auto qAnswersFirst = [&](int) {
        test::settle();
        p.release();
    };
    qAnswersFirst(inspect.reference_query({"P", "Q"}));
    EXPECT_THAT(inspect.reference_query_readres().column(ReferenceRes::Strategy), ElementsAre("Q", "P"));
    EXPECT_THAT(inspect.reference_query_readres().column(ReferenceRes::Reference),
                ElementsAre(q.picture(), p.picture()));
    // Unlike the reference query, this one returns a single image. Here it is P's, although Q
    // answered first.
    qAnswersFirst(inspect.sensimage_query({"P", "Q"}, {}, {}));
    EXPECT_THAT(inspect.sensimage_query_readres().column(SensimageRes::Strategy), ElementsAre(Lines{"P"}));
    // With a scale of 0 P has no image to offer, so Q's is the one that remains.
    p.scale = 0;
    qAnswersFirst(inspect.sensimage_query({"P", "Q"}, {}, {}));
    EXPECT_THAT(inspect.sensimage_query_readres().column(SensimageRes::ImgScale), ElementsAre(2));

    inspect.sensimage_query({"P", "Q"}, {}, {});
    test::settle();
    // The query is given up while P still owes its answer. The next one asks only P, which has no
    // image, so a row in its result could only be left over from the aborted query.
    inspect.abort();
    p.release();
    qAnswersFirst(inspect.sensimage_query({"P"}, {}, {}));
    EXPECT_TRUE(inspect.isready());
    EXPECT_TRUE(inspect.sensimage_query_readres().empty()) << "nothing is left of the aborted query";
}

TEST_F(InspectionTest, StartsAgainWithoutMasksAfterALostStrategyOrANewFormat) {
    activate();
    p.version = q.version = 7;
    p.port.cbSensVersion();
    EXPECT_EQ(answer(mask, mask.update(7, masksNamed({"a"}), {})), 0);
    p.holds = true;
    // P holds this request when Q goes away, so the ports must close with a request still open.
    inspect.reference_clear({"P"});
    test::settle();
    q.port.close();
    test::settle();
    EXPECT_EQ(openPorts(), 0);

    p.holds = false;
    // Q comes back with version 0, so the combined version falls to 0 although P still reports 7.
    q.version = 0;
    q.port.open();
    test::settle();
    EXPECT_EQ(openPorts(), 4);
    // The update and the clear date from before the loss. The last entry is the wipe that comes
    // before the ports open again.
    EXPECT_THAT(p.heard(), ElementsAre("masks 7 1 0", "clear", "masks 0 0 0"));
    EXPECT_EQ(mask.getMasklist(), Lines{});
    EXPECT_EQ(mask.getSensVersion(), 0);

    // A new format length wipes the masks once more, and the centred format now ends at 440 / 2 =
    // 220.
    EXPECT_EQ(rig.commit(inspection, {{"FormatLength", 440.0}}), 0);
    EXPECT_THAT(p.heard(), ElementsAre("masks 0 0 0"));
    EXPECT_EQ(result.getFormatRect()->y1, 220);
    // Without a mapping there is no layout, and all the ports close.
    EXPECT_EQ(rig.commit(inspection, {{"IpmMapping", Mrcrd()}}), 0);
    EXPECT_EQ(openPorts(), 0);
}

// A status other than 0 leads to the failure state. Reopening Q, which is enough after a mere
// loss, does not lead out of it.
TEST_F(InspectionTest, ARefusalByAStrategyClosesItForGood) {
    activate();
    q.status = 1;
    inspect.reference_clear({"P", "Q"});
    test::settle();
    EXPECT_TRUE(rig.log.contains("ERROR:\treached Inspection::stFailure!"));
    q.status = 0;
    q.port.close();
    q.port.open();
    test::settle();
    EXPECT_EQ(openPorts(), 0);
}

TEST_F(InspectionTest, RefusesUnusableAttributes) {
    // The log line names the refused attribute and its value.
    const std::pair<frmw::ZelAttributes, const char*> bad[] = {
        {{{"Rotate", int16_t{90}}}, "Rotate=90"},
        {{{"KX", int16_t{0}}}, "KX=0"},
        {{{"VarianceThreshold", uint32_t{0}}}, "VarianceThreshold=0"},
        {{{"FormatLength", 0.0}}, "FormatLength=0"},
        {{{"IpmId", ""}}, "IpmId="},
        {{{"spIpmMask", ""}}, "spIpmMask="},
    };
    // Each change is refused as a whole with -1, so the next one starts from the same attributes.
    for (const auto& [change, logged] : bad) {
        EXPECT_EQ(rig.commit(inspection, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(std::string("isp.checkAttributes() nok ") + logged)) << logged;
    }
}

} // namespace
} // namespace zel::ipm::inspection
