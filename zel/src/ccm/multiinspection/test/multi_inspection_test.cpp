/*
 * Runs a MultiInspection between two scripted processes and a recording client, and checks what
 * passes on either side. A client request goes through the component to processes a and b, which
 * note it in `heard` and reply from their public fields; the merged answer is read back at the
 * client. Tests steer this by changing those fields, or by setting `holds` so that b keeps its
 * reply until released. Reading with take() or news() also empties the record, so the order of the
 * checks matters. The first fixture stops before the layout is committed, the second after the
 * start-up that follows.
 */
#include "zel/src/ccm/multiinspection/multi_inspection.hpp"

#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/common/testing/peers.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiinspection {
namespace {

using namespace izelinspect;
using testing::answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Lpnt;
using vorn::Mrcrd;
using vorn::Mstr;

// Process a paints red and b blue, so a pixel shows who supplied it; black means that nobody did.
constexpr vorn::rgb24 red = vorn::rgb(255, 0, 0), blue = vorn::rgb(0, 0, 255), black{};

// Serves for inspection too, as both lists have the same columns. Rows keep the order given, which
// matters when whole lists are compared.
Mrcrd switches(std::initializer_list<std::pair<const char*, bool>> rows) {
    Mrcrd list(rdfLearnEnable());
    for (const auto& [strategy, on] : rows)
        list.append().set(LearnEnable::Strategy, strategy).set(LearnEnable::Enable, on);
    return list;
}

Mrcrd infoOfPix(int16_t state, int16_t defaultSet, int16_t nominalSet, int32_t startPos) {
    using namespace ReferenceInfo;
    Mrcrd list(rdfReferenceInfo());
    list.append()
        .set(Strategy, "pix")
        .set(State, state)
        .set(DefaultSet, defaultSet)
        .set(NominalSet, nominalSet)
        .set(StartPos, startPos);
    return list;
}

// A record with one text, such as "edge of a", so that a test can tell which process and strategy
// a reference came from.
Mrcrd reference(const std::string& text) {
    Mrcrd list(vorn::Rcrddscr("Text:string"));
    list.append().set("Text", text);
    return list;
}

// Stands in for one inspection process. The handlers read the fields when called, so a test can
// change them at any time, but the component learns of a new list only through the matching cb
// call.
struct Process : testing::ScriptedServer<iipminspect::Server> {
    Process(const std::string& address, vorn::rgb24 paint) : colour(paint) {
        // Makes a handler that records the request name followed by each list in brackets, so
        // off=[edge] and on=[pix] give "learn [edge] [pix]".
        const auto note = [this](std::string request) {
            return [this, request](const cltpctxt& client, const auto&... lists) {
                receive(client, (request + ... + (" [" + frmw::logText(lists) + "]")));
            };
        };
        serve(address, {.getFormatRect = [this] { return formatRect; },
                        .getReferenceInfo = [this] { return info; },
                        .getInspectEnable = [this] { return inspect; },
                        .getLearnEnable = [this] { return learn; },
                        .inspect_enable = note("inspect"),
                        .learn_enable = note("learn"),
                        .refimage_query = std::bind_front(&Process::sendImage, this, "ref", &refimage_query_setres),
                        .sensimage_query = std::bind_front(&Process::sendImage, this, "sens", &sensimage_query_setres),
                        .reference_query = vorn::method(this, &Process::sendReferences),
                        .reference_extend =
                            [this](const cltpctxt& client, const Mrcrd& rows) {
                                receive(client, fmt::format("extend {}", rows.size()));
                            },
                        .reference_clear = note("clear"),
                        .reference_clearext = note("clearext")});
    }

    void sendImage(const char* kind, void (*setres)(const cltpctxt&, const Mrcrd&), const cltpctxt& client, const Mstr&,
                   const Drect& section, const Lpnt& size) {
        // `surplus` makes the picture larger or, if negative, smaller than asked: with -10, a
        // request for 300 by 200 pixels gets 290 by 190.
        vorn::image picture(vorn::ImageKind::Bgr, size.x + surplus, size.y + surplus);
        vorn::fillPixels(picture, picture.rect(), colour);
        Mrcrd result(rdfRefimageRes());
        result.append()
            .set(RefimageRes::Strategy, runs)
            .set(RefimageRes::Image, picture)
            .set(RefimageRes::ImgScale, 0.5);
        // The result is stored before receive is called, because receive is what answers the
        // client or holds the answer back.
        setres(client, result);
        std::ostringstream text;
        text << kind << section << size;
        receive(client, text.str());
    }

    // Answers for the strategies in `runs` whatever was asked, so a test can make a process leave
    // out a strategy or add one.
    void sendReferences(const cltpctxt& client, const Mstr&) {
        Mrcrd result(rdfReferenceRes());
        for (const std::string& strategy : runs)
            result.append()
                .set(ReferenceRes::Strategy, strategy)
                .set(ReferenceRes::Reference, reference(strategy + " of " + getName()));
        reference_query_setres(client, result);
        receive(client, "query");
    }

    // Any area above zero will do: it makes the component count this process when it merges the
    // reference infos.
    Drect formatRect{0, 0, 1, 1};
    Mrcrd info = infoOfPix(2, 0, 4, 100);
    Mrcrd inspect = switches({{"pix", true}, {"edge", true}});
    Mrcrd learn = switches({{"pix", true}});
    Mstr runs{"pix", "edge"};
    vorn::rgb24 colour;
    int surplus = 0; ///< pixels beyond the size asked for
};

// Everything is connected, but IpmMapping is not set yet, so the component has not begun to reset
// the processes.
struct MultiInspectionStartUp : ::testing::Test {
    MultiInspectionStartUp() {
        // The callbacks go into the same record as "open", "close" and the answers, so news()
        // shows them all in sequence.
        client.connect("inspect", {.cbReferenceInfo = [this] { client.heard.push_back("info"); },
                                   .cbInspectEnable = [this] { client.heard.push_back("inspect"); },
                                   .cbLearnEnable = [this] { client.heard.push_back("learn"); }});
    }

    // Members are built in the order declared: both processes serve before `mis` is created, and
    // the rig, built first, is destroyed last.
    testing::Rig rig;
    Process a{"a", red}, b{"b", blue};
    testing::RecordingClient<Client> client;
    // The list is not in the order of the names.
    MultiInspection& mis =
        rig.create<MultiInspection>("mis", {{"spZelInspect", "inspect"},
                                            {"mcpIpmInspect", vorn::Mstrpair{{"ipm2", "b"}, {"ipm1", "a"}}},
                                            {"FormatWidth", 500.0},
                                            {"FormatLength", 600.0},
                                            {"ResV", 0.125}});
};

// Commits the layout, lets the start-up run through, and clears the records so that a test sees
// only its own traffic.
struct MultiInspectionTest : MultiInspectionStartUp {
    MultiInspectionTest() {
        rig.commit(mis, {{"IpmMapping", testing::twoChannels()}});
        for (testing::Heard* heard : {&a.heard, &b.heard, &client.heard})
            heard->clear();
    }

    // Also checks that the query is answered with 0, even where the picture is expected to be
    // empty.
    vorn::image refimage(const Drect& section, const Lpnt& size) {
        EXPECT_EQ(answer(client, client.refimage_query({"pix", "edge"}, section, size)), 0);
        return client.refimage_query_readres().get(0, RefimageRes::Image);
    }
};

TEST_F(MultiInspectionStartUp, ResetsEveryProcessStepByStepOnceItHasTheLayout) {
    // Follows from the default fields: the merged infos name pix, the inspection lists pix and
    // edge, the learning lists pix. All of these are switched off and none on.
    const Mstr sequence{"clear [pix]", "inspect [pix,edge] []", "learn [pix] []"};
    EXPECT_THAT(a.heard, IsEmpty());
    // With b holding its answers, a must hear one step at a time: the next goes out only when both
    // have answered.
    b.holds = true;
    rig.commit(mis, {{"IpmMapping", testing::twoChannels()}});
    for (const std::string& step : sequence) {
        EXPECT_THAT(a.heard.take(), ElementsAre(step));
        EXPECT_THAT(client.news(), IsEmpty());
        b.release();
    }
    EXPECT_THAT(client.news(), ElementsAre("open"));
    EXPECT_EQ(b.heard, sequence);
    // FormatLength 600 gives -300 to 300. Across, the layout leaves less than the -250 to 250 that
    // FormatWidth 500 would allow.
    EXPECT_EQ(client.getFormatRect(), (Drect{-235, -300, 235, 300}));
    // Picks the state entries and fan-outs of `mis` out of the log and cuts off the prefix, which
    // gives the order of steps inside the component.
    Mstr steps;
    for (const std::string& line : rig.log.lines())
        for (const char* step : {" entry", ".getStrategyList()", ".AllSvr_", ".getSvrRepPrefixes()"})
            if (line.starts_with("DEBUG:\tmis.") && line.find(step) != std::string::npos)
                steps.push_back(line.substr(std::strlen("DEBUG:\tmis")));
    EXPECT_THAT(steps, ElementsAre(".stRscReady entry", ".stInitRefInfo entry", ".getStrategyList()",
                                   ".AllSvr_reference_clear()", ".stInitIspEnable entry", ".getStrategyList()",
                                   ".AllSvr_inspect_enable()", ".stInitLrnEnable entry", ".getStrategyList()",
                                   ".AllSvr_learn_enable()", ".stOperational entry", ".stIdle entry"));
    for (const char* line : {"MisSvrRep::cbOpen(ipm1)", "MisSvrRep::cbRespond(ipm2, 0)"})
        EXPECT_TRUE(rig.log.contains("DEBUG:\t" + std::string(line))) << line;

    // A process restarts in the middle of a query.
    client.refimage_query({}, {-60, -20, 40, 20}, {100, 100});
    // Lets the query reach the processes. b still holds its answer, so the query is open when a
    // goes down.
    test::settle();
    a.heard.clear();
    a.setUp(false);
    b.holds = false;
    a.setUp(true);
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(a.heard, sequence);
    // b was never cleared: three steps of the first start-up, the image query, and three steps of
    // the second make 7.
    EXPECT_THAT(b.heard, ::testing::SizeIs(7));
}

TEST_F(MultiInspectionTest, OnlyAnEmptyLayoutInterruptsIt) {
    // The log line names the refused value before it lists them all.
    const std::pair<frmw::ZelAttributes, const char*> refused[] = {
        {{{"FormatWidth", 0.0}}, "FormatWidth=0 mcpIpmInspect=ipm2:b,ipm1:a FormatWidth=0 FormatLength=600"},
        {{{"KX", int16_t{2}}}, "KX=2 mcpIpmInspect=ipm2:b,ipm1:a FormatWidth=500 FormatLength=600 KX=2"},
        {{{"ResV", double(NAN)}}, "ResV=nan mcpIpmInspect="},
        {{{"Rotate", int16_t{-180}}}, "Rotate=-180 mcpIpmInspect="},
    };
    // A refused change leaves nothing behind: the line for KX=2 lists FormatWidth=500 again, not
    // the 0 refused just before.
    for (const auto& [change, logged] : refused) {
        EXPECT_EQ(rig.commit(mis, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(std::string("ERROR:\tmis.checkAttributes() FAIL ") + logged)) << logged;
    }
    // An accepted change takes effect without a close and open. The old edges -235 and 235 moved
    // by 100 would be -135 and 335, and the right one ends at 250, half the format width.
    EXPECT_EQ(rig.commit(mis, {{"KX", int16_t{-1}}, {"SheetOffsX", 100.0}}), 0);
    EXPECT_THAT(client.news(), IsEmpty());
    EXPECT_EQ(client.getFormatRect(), (Drect{-135, -300, 250, 300}));

    rig.commit(mis, {{"IpmMapping", Mrcrd{}}});
    EXPECT_THAT(client.news(), ElementsAre("close"));
    rig.commit(mis, {{"IpmMapping", testing::twoChannels()}});
    EXPECT_THAT(client.news(), ElementsAre("open"));
}

// a has 2, 0, 4, 100 and b now 1, 3, 4, 250, which merge to 1, 0, 4, 250. The second announcement
// changes nothing, so the client hears "info" once.
TEST_F(MultiInspectionTest, AnnouncesTheLeastAdvancedReferenceWhenThatChanges) {
    b.info = infoOfPix(1, 3, 4, 250);
    b.cbReferenceInfo();
    a.cbReferenceInfo();
    EXPECT_THAT(client.news(), ElementsAre("info"));
    EXPECT_EQ(client.getReferenceInfo(), infoOfPix(1, 0, 4, 250));

    // A rectangle of width 0 takes b out of the merge, which leaves the info of a alone.
    b.formatRect = {5, 0, 5, 1};
    b.cbReferenceInfo();
    EXPECT_THAT(client.news(), ElementsAre("info"));
    EXPECT_EQ(client.getReferenceInfo(), a.info);
}

// The first process is b, listed as ipm2. Its edge stays off although a has it on, its own
// strategy stays on with a warning because a lacks it, and a's other is dropped, so the result
// equals b.learn. For inspection, a's pix being off decides.
TEST_F(MultiInspectionTest, AStrategyOfTheFirstProcessIsOnIfItIsOnWhereverItRuns) {
    b.learn = switches({{"pix", true}, {"edge", false}, {"own", true}});
    a.learn = switches({{"other", true}, {"edge", true}, {"pix", true}});
    b.cbLearnEnable();
    a.cbLearnEnable();
    a.inspect = switches({{"pix", false}, {"edge", true}});
    a.cbInspectEnable();
    EXPECT_THAT(client.news(), ElementsAre("learn", "inspect"));
    EXPECT_EQ(client.getLearnEnable(), b.learn);
    EXPECT_EQ(client.getInspectEnable(), a.inspect);
    EXPECT_TRUE(rig.log.contains("WARNING:\tmis.updateLearnEnable() ipm ipm1 has no strategy own"));
}

TEST_F(MultiInspectionTest, CommandsReachEveryProcessOneAtATime) {
    testing::RecordingClient<Client> other;
    other.connect("inspect");
    b.holds = true;
    client.learn_enable({"edge"}, {"pix"});
    // Drops what the second client has heard on connecting, so that later checks see only answers.
    other.news();
    other.reference_clear({"pix"});
    EXPECT_THAT(client.news(), IsEmpty());
    // The clear of the second client is not here yet: it waits until b has answered the learn
    // request.
    EXPECT_THAT(a.heard.take(), ElementsAre("learn [edge] [pix]"));
    b.release();
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));

    // An abort does not cut the wait short.
    other.abort();
    other.reference_clearext({"edge"});
    EXPECT_THAT(other.news(), IsEmpty());
    EXPECT_THAT(a.heard.take(), ElementsAre("clear [pix]"));
    b.holds = false;
    b.release();
    // One answer, for the clearext. The aborted clear ran to its end but is no longer reported to
    // its client.
    EXPECT_THAT(other.news(), ElementsAre("answer 0"));

    EXPECT_EQ(answer(client, client.inspect_enable({}, {"pix"})), 0);
    EXPECT_EQ(answer(client, client.reference_extend(Mrcrd(rdfReferenceExt(), 2))), 0);
    EXPECT_THAT(a.heard, ElementsAre("clearext [edge]", "inspect [] [pix]", "extend 2"));
}

// Unlike a restart in the middle of a query, a negative answer is final: taking b down and up
// again brings no new "open".
TEST_F(MultiInspectionTest, OneRefusalEndsTheServiceForGood) {
    b.status = -1;
    client.reference_clear({});
    EXPECT_THAT(client.news(), ElementsAre("close"));
    b.status = 0;
    b.setUp(false);
    b.setUp(true);
    EXPECT_THAT(client.news(), IsEmpty());
    EXPECT_TRUE(rig.log.contains("ERROR:\treached MultiInspection::stFailure!"));
}

TEST_F(MultiInspectionTest, ARequestThatCannotBeSentLeavesNoWaitBehind) {
    client.reference_clear({"lost"});
    mis.detachPorts(); // closed at once, but the component hears of that only after the request
    EXPECT_THAT(client.news(), ElementsAre("close"));
    mis.attachPorts();
    EXPECT_THAT(client.news(), ElementsAre("open"));
    EXPECT_EQ(answer(client, client.reference_clear({"edge"})), 0);
    // Opening again brings the whole start-up, then the new request. "clear [lost]" never arrives,
    // and the component does not wait for its answer either.
    EXPECT_THAT(a.heard, ElementsAre("clear [pix]", "inspect [pix,edge] []", "learn [pix] []", "clear [edge]"));
}

TEST_F(MultiInspectionTest, ReferencesComePerStrategyAndProcessName) {
    // b answers for a strategy nobody asked for and has nothing for pix.
    b.runs = {"unasked", "edge"};
    EXPECT_EQ(answer(client, client.reference_query({"edge", "pix"})), 0);
    const Mrcrd result = client.reference_query_readres();
    ASSERT_THAT(result.column(ReferenceRes::Strategy), ElementsAre("edge", "pix"));
    const Mrcrd edge = result[0][ReferenceRes::Reference], pix = result[1][ReferenceRes::Reference];
    // The rows come in the order of the names, although the component's list has ipm2 first.
    EXPECT_THAT(edge.column(vorn::Field<std::string>{"Ipm"}), ElementsAre("ipm1", "ipm2"));
    EXPECT_THAT(edge.column(ReferenceRes::Reference), ElementsAre(reference("edge of a"), reference("edge of b")));
    // The strategy not asked for is gone, and the missing pix of b shows as an empty record.
    EXPECT_THAT(pix.column(ReferenceRes::Reference), ElementsAre(reference("pix of a"), Mrcrd{}));
}

TEST_F(MultiInspectionTest, StitchesThePartsOfASectionSideBySide) {
    b.runs = {"edge"};
    // The section is 100 by 40, so 500 by 500 pixels allow a scale of 5 and a picture of 500 by
    // 200. The cut at x=0 gives a 60 units, or 300 pixels, and b 40 units, or 200 pixels.
    const vorn::image picture = refimage({-60, -20, 40, 20}, {500, 500});
    EXPECT_THAT(a.heard.take(), ElementsAre("ref(-60, -20, 0, 20)(300, 200)"));
    EXPECT_THAT(b.heard.take(), ElementsAre("ref(0, -20, 40, 20)(200, 200)"));
    vorn::image expected(vorn::ImageKind::Bgr, 500, 200);
    vorn::fillPixels(expected, {0, 0, 300, 200}, red);
    vorn::fillPixels(expected, {300, 0, 500, 200}, blue);
    EXPECT_EQ(picture, expected);
    // a ran pix and edge, b only edge, so edge is what they share.
    EXPECT_THAT(client.refimage_query_readres().get(0, RefimageRes::Strategy), ElementsAre("edge"));
    EXPECT_EQ(client.refimage_query_readres().get(0, RefimageRes::ImgScale), 0.5);

    // Cut to the format, and never enlarged.
    EXPECT_EQ(answer(client, client.sensimage_query({"edge"}, {225, 290, 400, 400}, {5000, 5000})), 0);
    EXPECT_THAT(a.heard, IsEmpty());
    EXPECT_THAT(b.heard, ElementsAre("sens(225, 290, 235, 300)(80, 80)"));
    EXPECT_EQ(client.sensimage_query_readres().get(0, SensimageRes::Image).pixel(79, 79), blue);
}

TEST_F(MultiInspectionTest, PartsOfTheWrongSizeAreClippedOrLeaveBlack) {
    // a sends 290 by 190 pixels for its 300 by 200, and b sends 250 by 250 for its 200 by 200.
    a.surplus = -10;
    b.surplus = 50;
    const vorn::image picture = refimage({-60, -20, 40, 20}, {500, 500});
    EXPECT_EQ(picture.size(), (Lpnt{500, 200}));
    EXPECT_EQ(picture.pixel(289, 189), red);
    // The gaps of a are the columns 290 to 299 and the rows from 190 on. The extra pixels of b are
    // cut off and do not enlarge the picture.
    EXPECT_EQ(picture.pixel(290, 0), black);
    EXPECT_EQ(picture.pixel(0, 190), black);
    EXPECT_EQ(picture.pixel(499, 199), blue);
}

TEST_F(MultiInspectionTest, NobodyIsAskedForWhatWouldNotBeSeen) {
    // In turn: right of the format, no height, not a number, and too flat. The last is 400 wide
    // for 100 pixels, so its height of 0.5 comes to an eighth of a pixel.
    const std::pair<Drect, Lpnt> cases[] = {{{300, 0, 400, 10}, {100, 100}},
                                            {{0, 5, 10, 5}, {100, 100}},
                                            {{NAN, 0, NAN, 10}, {100, 100}},
                                            {{-200, 0, 200, 0.5}, {100, 100}}};
    for (const auto& [section, size] : cases) {
        EXPECT_TRUE(refimage(section, size).empty()) << section;
        EXPECT_EQ(client.refimage_query_readres().get(0, RefimageRes::ImgScale), 0);
    }
    EXPECT_THAT(b.heard, IsEmpty());
    // One line for each of the four cases, from the call that stands in for the answer when nobody
    // is asked.
    EXPECT_EQ(rig.log.count("ERROR:\tmis.updateQuery() received empty result"), 4);
    // The strip left of x=0 is 0.25 wide, about an eighth of a pixel at this scale, so a is not
    // asked and b alone supplies the picture.
    EXPECT_FALSE(refimage({-0.25, 0, 100, 100}, {50, 50}).empty());
    EXPECT_THAT(a.heard, IsEmpty());
}

TEST_F(MultiInspectionTest, AnImpossibleImageFailsOnlyItsQuery) {
    // The longer format keeps the section from being cut to 600. At a ResV of 0.125, its 400 by
    // 200000 units would be 3200 by 1600000 pixels.
    rig.commit(mis, {{"FormatLength", 1e6}});
    EXPECT_EQ(answer(client, client.refimage_query({}, {-200, -1e5, 200, 1e5}, {0, 0})), -1);
    // The failure came before any process was asked, so the next query finds the component ready
    // and no restart is needed.
    EXPECT_FALSE(refimage({-60, -20, 40, 20}, {500, 500}).empty());
}

} // namespace
} // namespace zel::ccm::multiinspection
