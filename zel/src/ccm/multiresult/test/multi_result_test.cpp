/*
 * Runs a whole MultiResult between scripted peers and checks what each of them hears.
 * MultiResultBase plays the source of results on "combined" and the sender of sets on "sens";
 * Buffer stands in for an image process and Viewer for a client, and both note their traffic as
 * short strings. A test sends a result with deliver, which lets the main thread's events run;
 * images pass through the worker thread, so they are awaited with upTo. Setting holds keeps an
 * image query open until release, which forces an order. RealFormatBuffers uses real format
 * buffers instead and compares pixels.
 */
#include "zel/src/ccm/multiresult/multi_result.hpp"

#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/common/testing/peers.hpp"
#include "zel/src/ccm/multiresult/test/rows.hpp"
#include "zel/src/ipm/formatbuffer/testing/producer.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiresult {
namespace {

using namespace izelresult;
using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Lpnt;

constexpr vorn::rgb24 leftColour = vorn::rgb(200, 0, 0), rightColour = vorn::rgb(0, 200, 0);

/// A format buffer that notes its requests. Only image queries can be held back.
struct Buffer : ScriptedServer<iipmbuffer::Server> {
    explicit Buffer(const char* address) {
        serve(address, {.join = [this](const cltpctxt& client) { note(client, "join"); },
                        .leave = [this](const cltpctxt& client) { note(client, "leave"); },
                        .image_query = vorn::method(this, &Buffer::image_query),
                        .free =
                            [this](const cltpctxt& client, const vorn::Mrcrd& ids) {
                                note(client, fmt::format("free {}", fmt::join(ids.column(iipmbuffer::Free::Id), " ")));
                            }});
    }

    void note(const cltpctxt& client, std::string request) {
        heard.push_back(std::move(request));
        client.respond(0);
    }

    // Answers with images of exactly the size asked for, so the sizes that a viewer hears tell
    // what was fetched. The result is set before receive, because a held query is answered only by
    // a later release.
    void image_query(const cltpctxt& client, uint32_t format, const vorn::Mrcrd& sections) {
        using namespace iipmbuffer;
        vorn::Mrcrd images(rdfImageRes());
        for (const auto section : sections) {
            const Lpnt size = section[ImageQry::Imgsize];
            images.append()
                .set(ImageRes::Id, section[ImageQry::Id])
                .set(ImageRes::Image, vorn::image(vorn::ImageKind::Bgr, size.x, size.y));
        }
        image_query_setres(client, images);
        receive(client, fmt::format("query {}", format));
    }

    void announce(uint32_t format, int16_t quality) {
        vorn::Mrcrd info(iipmbuffer::rdfInfo());
        info.append().set(iipmbuffer::Info::Id, format).set(iipmbuffer::Info::Quality, quality);
        cbBuffer(info);
        test::settle();
    }
};

/// Hears a result as "<format> +<begun> ~<updated> -<ended>", with the size of each image behind its defect's id.
struct Viewer : RecordingClient<Client> {
    // switchOn clears what was heard so far, its own answer included, so a test starts from an
    // empty list.
    explicit Viewer(Lpnt size) {
        connect("final",
                {.cbStrategy = [this] { heard.push_back("strategy"); },
                 .cbSensVersion = [this](int32_t version) { heard.push_back(fmt::format("version {}", version)); },
                 .cbResult = vorn::method(this, &Viewer::cbResult)});
        test::settle();
        switchOn(size);
    }

    void switchOn(Lpnt size) {
        EXPECT_EQ(answer(*this, enable(true, size)), 0);
        heard.clear();
    }

    // An update without a new image reads "~0", one with it "~0:160x160". last is kept for the
    // fields that the text leaves out, and upTo waits for its format.
    void cbResult(const Result& result) {
        std::string text = std::to_string(result.Format);
        for (const auto& [sign, defects] : {std::pair{'+', result.DefectBeg}, {'~', result.DefectUpd}}) {
            for (const auto defect : defects) {
                text += fmt::format(" {}{}", sign, defect[Defect::Id]);
                if (const vorn::image image = defect[Defect::Image]; !image.empty())
                    text += fmt::format(":{}x{}", image.width(), image.height());
            }
        }
        for (const std::string& id : result.DefectEnd)
            text += " -" + id;
        heard.push_back(text);
        last = result;
    }

    /// All news up to the result of that format.
    vorn::Mstr upTo(int32_t format) {
        EXPECT_TRUE(test::runUntil([&] { return last.Format == format; }));
        return news();
    }

    Result last;
};

class MultiResultBase : public ::testing::Test {
protected:
    MultiResultBase() {
        // The handlers read the members when they are asked, so a test changes version or
        // strategies first and signals afterwards.
        classification.serve(
            "combined", {.getStrategy = [this] { return strategies; }, .getSensVersion = [this] { return version; }});
        sensMan.connect("sens", {.cbSenslist = [this] { sensMan.heard.push_back("list"); },
                                 .cbSensVersion = [this] { sensMan.heard.push_back("version"); },
                                 .cbUpdate = [this] { sensMan.heard.push_back("update"); }});
    }

    // mcpIpmBuffer1 names the processes that are asked for images, mcpIpmBuffer2 those that are
    // joined and told what to free. A QueryMinTime of an hour keeps updates from being fetched by
    // the clock unless a test shortens it. The mapping opens the ports, so the sets can be sent
    // only after that commit.
    void start(const vorn::Mstrpair& queried = {{"ipm1", "a"}, {"ipm2", "b"}}) {
        rig.start(component, {{"spZelResult", "final"},
                              {"spCcmSens", "sens"},
                              {"scpZelResult", "combined"},
                              {"mcpIpmBuffer1", queried},
                              {"mcpIpmBuffer2", vorn::Mstrpair{{"ipm1", "a"}, {"ipm2", "b"}}},
                              {"QueryMinTime", 3'600'000},
                              {"DefectImageBorder", 5.0},
                              {"FormatWidth", 500.0},
                              {"FormatLength", 600.0},
                              {"ResV", 0.125}});
        EXPECT_THAT(sensMan.news(), IsEmpty()) << "closed until there is a layout";
        EXPECT_EQ(rig.commit(component, {{"IpmMapping", twoChannels()}}), 0);
        sendSets();
    }

    void sendSets() {
        EXPECT_EQ(answer(sensMan, sensMan.update(version, sets({{}}))), 0);
        sensMan.news();
    }

    void deliver(int32_t format, const std::vector<Cluster>& begun = {}, const std::vector<Cluster>& updated = {},
                 const vorn::Mstr& ended = {}) {
        classification.cbResult({format, true, clusters(begun), clusters(updated), ended});
        test::settle();
    }

    int32_t version = 3;
    vorn::Mrcrd strategies{rdfStrategy()};
    Rig rig;
    MultiResult& component = rig.construct<MultiResult>("mrs");
    ScriptedServer<Server> classification;
    RecordingClient<iccmsens::Client> sensMan;
};

class MultiResultTest : public MultiResultBase {
protected:
    MultiResultTest() {
        start();
        EXPECT_THAT(a.heard.take(), ElementsAre("join"));
        EXPECT_THAT(b.heard.take(), ElementsAre("join"));
    }

    // Changes only the reported version. Its sets have to be sent apart, and without them no
    // cluster is shown.
    void changeVersion(int32_t to) {
        version = to;
        classification.cbSensVersion();
        test::settle();
    }

    Buffer a{"a"}, b{"b"};
};

// Has id 17 and lies across the border between the two processes. With 5 units around it the image
// covers {-10, -5, 10, 15}, 160 x 160 pixels, half from each process. other lies wholly in the
// second.
const Cluster spot;
const Cluster other{.id = "18", .rect{50, 0, 60, 10}};

TEST_F(MultiResultTest, GivesAClusterANewIdEachTimeItPassesItsThreshold) {
    Viewer viewer({0, 0});
    // spot begins as id 0; cluster 20 stays below the threshold at 9.5 and uses up no id.
    deliver(1, {spot, {.id = "20", .value = 9.5}});
    EXPECT_DOUBLE_EQ(viewer.last.DefectBeg[0][Defect::Magnitude], 10.0 / 12);
    EXPECT_THAT(viewer.last.DefectBeg[0][Defect::Strategy], ElementsAre("pixcomp"));
    EXPECT_TRUE(viewer.last.Aligned);
    // As an update, 9.5 counts as 10.45 and stays. In format 4, 8 counts as 8.8 and ends the
    // cluster for the viewer, though the source still has it.
    deliver(2, {}, {{.value = 9.5}});
    deliver(3, {}, {}, {"20", "99"});
    deliver(4, {}, {{.value = 8}});
    // Above the threshold again, it begins under a new id although the source calls it an update.
    deliver(5, {}, {spot});
    deliver(6, {other}, {}, {"17"});
    deliver(7, {}, {{.id = "18", .value = 8}});
    deliver(8, {}, {}, {"18"});
    EXPECT_THAT(viewer.news(), ElementsAre("1 +0", "2 ~0", "3", "4 -0", "5 +1", "6 +2 -1", "7 -2", "8"));

    deliver(9, {spot});
    deliver(10, {spot});
    EXPECT_THAT(viewer.news(), ElementsAre("9 +3", "10 +4 -3")) << "a cluster that begins twice";
}

TEST_F(MultiResultTest, ServesEachClientAtItsSizeFromOneQuery) {
    // One query at the largest size serves all three. The image is 160 x 160, which goes out whole
    // to {640, 480} and is reduced to 48 for {64, 48}, a scale of 48 / 160 = 0.3.
    Viewer none({0, 0}), small({64, 48}), large({640, 480});
    deliver(1, {spot});
    EXPECT_THAT(none.upTo(1), ElementsAre("1 +0"));
    EXPECT_THAT(small.upTo(1), ElementsAre("1 +0:48x48"));
    EXPECT_THAT(large.upTo(1), ElementsAre("1 +0:160x160"));
    EXPECT_DOUBLE_EQ(small.last.DefectBeg[0][Defect::ImgScale], 0.3);
    EXPECT_THAT(a.heard.take(), ElementsAre("query 1", "free 1"));
    EXPECT_THAT(b.heard.take(), ElementsAre("query 1", "free 1"));

    // Without the large client, no more is fetched than the small one needs.
    EXPECT_EQ(answer(large, large.enable(false, {})), 0);
    deliver(2, {other}, {}, {"17"});
    EXPECT_THAT(small.upTo(2), ElementsAre("2 +1:48x48 -0"));
    EXPECT_THAT(a.heard, ElementsAre("free 2"));
    EXPECT_THAT(large.news(), ElementsAre("answer 0"));
    // A client that is switched off may still ask. It gets the 48 x 48 that was fetched, not
    // enlarged.
    EXPECT_EQ(answer(large, large.query({640, 480})), 0);
    EXPECT_EQ(large.query_readres()[0][QueryRes::Defect][0][Defect::Image].size(), (Lpnt{48, 48}));
}

TEST_F(MultiResultTest, FetchesImagesOfUpdatesOnlyEveryQueryMinTimeOrWithAnother) {
    Viewer viewer({640, 480});
    deliver(1, {spot});
    // Only an update, within the hour: no query is made and no image sent. In the next result the
    // new cluster causes a query, and the update's image is fetched along with it.
    deliver(2, {}, {spot});
    deliver(3, {other}, {spot});
    EXPECT_EQ(rig.commit(component, {{"QueryMinTime", 1}}), 0);
    // Two milliseconds from now exceed the new QueryMinTime of one, whenever the last query was
    // made.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    ASSERT_TRUE(test::runUntil([&] { return std::chrono::steady_clock::now() > due; }));
    deliver(4, {}, {{.rect{-5, 0, 5, 20}}});
    EXPECT_THAT(viewer.upTo(4), ElementsAre("1 +0:160x160", "2 ~0", "3 +1:160x160 ~0:160x160", "4 ~0:160x240"));
    EXPECT_THAT(a.heard, ElementsAre("query 1", "free 1", "free 2", "query 3", "free 3", "query 4", "free 4"));

    // The store keeps the image of the square cluster: the 160 x 240 of format 4 would fit into
    // {80, 80} as about 53 x 80.
    EXPECT_EQ(answer(viewer, viewer.query({80, 80})), 0);
    const vorn::Mrcrd current = viewer.query_readres();
    EXPECT_EQ(current[0][QueryRes::Format], 4);
    const vorn::Mrcrd defects = current[0][QueryRes::Defect];
    EXPECT_THAT(defects.column(Defect::Id), ElementsAre("0", "1"));
    EXPECT_EQ(defects[0][Defect::Rect], spot.rect) << "as it began";
    EXPECT_EQ(defects[0][Defect::Image].size(), (Lpnt{80, 80}));
}

TEST_F(MultiResultTest, KeepsResultsInOrderBehindAnOpenQuery) {
    Viewer none({0, 0}), viewer({640, 480});
    // The open answer holds back format 1 and all that follow for the viewer with images, while
    // the other gets each at once. b is not asked about format 3 until format 1 is complete.
    a.holds = true;
    deliver(1, {spot});
    deliver(2);
    deliver(3, {other});
    EXPECT_THAT(none.news(), ElementsAre("1 +0", "2", "3 +1"));
    EXPECT_THAT(viewer.news(), IsEmpty());
    EXPECT_THAT(b.heard.take(), ElementsAre("query 1", "free 1", "free 2"));
    EXPECT_TRUE(rig.log.contains("mrs::diagnose()  InQ.size=3 (1..3) PQ.size=0 (0..0) O.size=0"));

    // A failed answer does not block the result: b's half, 80 x 160, is shown alone.
    a.release(-1);
    EXPECT_THAT(viewer.upTo(3), ElementsAre("1 +0:80x160", "2", "3 +1:160x160"));
    EXPECT_THAT(b.heard, ElementsAre("query 3", "free 3"));
}

TEST_F(MultiResultTest, DropsWhatWasMeantForAClientBeforeItsAbort) {
    Viewer aborts({64, 48}), pauses({64, 48});
    a.holds = true;
    // Its copies are meant for both clients as they are now. The abort gives the first a new
    // token, so it misses its copy. The second only pauses, keeps its token and gets 48 x 48, not
    // the 32 x 32 that it wants by then.
    deliver(1, {spot});
    aborts.abort();
    aborts.switchOn({64, 48});
    EXPECT_EQ(answer(pauses, pauses.enable(false, {})), 0);
    pauses.switchOn({32, 32});
    a.release();
    deliver(2);
    EXPECT_THAT(aborts.upTo(2), ElementsAre("2"));
    EXPECT_THAT(pauses.upTo(2), ElementsAre("1 +0:48x48", "2"));
}

TEST_F(MultiResultTest, FreesTheFormatsBeforeTheFirstResultInOneRequest) {
    // 97 and 98, which b announces with quality 2, are freed at a in one request. 96 with quality
    // 0 and 99 with quality 1 are not freed, and 100 and 101 go with their own results.
    a.announce(96, 0);
    for (const uint32_t format : {97, 98, 100, 101})
        b.announce(format, 2);
    deliver(100);
    a.announce(99, 1);
    deliver(101);
    EXPECT_THAT(a.heard, ElementsAre("free 100", "free 97 98", "free 101"));
}

TEST_F(MultiResultTest, StartsAfreshAfterLosingAProcessDuringAQuery) {
    Viewer viewer({640, 480});
    deliver(1, {spot});
    viewer.upTo(1);
    a.holds = b.holds = true;
    // Its query stays open at b while a goes down, which closes the ports.
    deliver(2, {other});
    a.setUp(false);
    deliver(3, {spot});
    EXPECT_THAT(sensMan.news(), ElementsAre("close"));
    a.heard.clear();
    a.holds = b.holds = false;
    a.setUp(true);
    // Answers the query from before the restart. The viewer hears only the closing and opening, no
    // late result.
    b.release();
    EXPECT_THAT(a.heard.take(), ElementsAre("join"));
    EXPECT_THAT(viewer.news(), ElementsAre("close", "open"));
    EXPECT_THAT(*sensMan.getSenslist(), IsEmpty());

    deliver(4, {}, {other});
    EXPECT_THAT(a.heard, ElementsAre("free 4")) << "without sets nothing is shown";
    sendSets();
    // The restart has dropped the viewer's wish as well as the sets. Ids start over, so other
    // becomes 0, and spot is no longer in the store.
    viewer.switchOn({640, 480});
    deliver(5, {}, {other});
    EXPECT_THAT(viewer.upTo(5), ElementsAre("5 +0:160x160"));
    EXPECT_EQ(answer(viewer, viewer.query({})), 0);
    EXPECT_EQ(viewer.query_readres()[0][QueryRes::Defect].size(), 1u);
}

TEST_F(MultiResultTest, LeavesNoGhostWhenStoppedWhileTheWorkerIsBusy) {
    Viewer viewer({64, 48});
    // Each round restarts while the worker may be at a different stage of the result, so many
    // rounds are run. Sets and the viewer's wish must be renewed after each restart.
    for (int32_t format = 1; format <= 50; ++format) {
        deliver(format, {spot});
        classification.setUp(false);
        classification.setUp(true);
        sendSets();
        viewer.switchOn({64, 48});
    }
    deliver(51);
    EXPECT_THAT(viewer.upTo(51), ElementsAre("51"));
    EXPECT_EQ(answer(viewer, viewer.query({})), 0);
    EXPECT_THAT(viewer.query_readres()[0][QueryRes::Defect], IsEmpty());

    deliver(52, {spot});
    rig.destroy(component);
}

TEST_F(MultiResultTest, AnnouncesVersionAndStrategyJustBeforeTheFirstResultUnderThem) {
    Viewer viewer({64, 48});
    EXPECT_EQ(viewer.getSensVersion(), 3);
    a.holds = true;
    deliver(1, {spot});
    // Both changes arrive while result 1, made under version 3, is still open. The viewer must not
    // hear of them before result 2.
    changeVersion(4);
    strategies.append().set(Strategy::Strategy, "pixcomp");
    classification.cbStrategy();
    deliver(2, {other});
    EXPECT_EQ(viewer.getSensVersion(), 3);
    a.release();
    EXPECT_THAT(viewer.upTo(2), ElementsAre("1 +0:48x48", "version 4", "strategy", "2")) << "4 has no sets";
    EXPECT_EQ(viewer.getStrategy(), strategies);
}

TEST_F(MultiResultTest, AnnouncesAtOnceWhileNobodyWantsImagesAndNeverGoesBack) {
    Viewer viewer({64, 48});
    a.holds = true;
    deliver(1, {spot});
    // Now nobody wants images, so result 2 announces version 4 directly. The copy of format 1,
    // made under version 3, comes only after the release: it is older than what was announced, and
    // its token is out of date, so nothing of it is heard.
    viewer.abort();
    viewer.switchOn({0, 0});
    changeVersion(4);
    deliver(2);
    EXPECT_THAT(viewer.news(), ElementsAre("version 4", "2"));

    viewer.switchOn({64, 48});
    a.release();
    deliver(3);
    EXPECT_THAT(viewer.upTo(3), ElementsAre("3"));
}

TEST_F(MultiResultTest, ServesTheLatestSetsAndTestsWithTheReportedOnes) {
    const Set any{"any", 2, DefectClass::Sporadic, -1}, coarse{"coarse", 1, DefectClass::Flaw, 500};
    // The new sets can be read at once, while clusters are still judged by version 3, which the
    // source reports.
    sensMan.update(4, sets({any, coarse}));
    EXPECT_THAT(sensMan.news(), ElementsAre("list", "update", "version", "answer 0"));
    EXPECT_EQ(sensMan.getSensVersion(), 4);
    EXPECT_THAT(*sensMan.getSenslist(), ElementsAre("any", "coarse"));
    // "set" belongs to version 3 and is left out. The others come in the order asked for, with -1
    // turned into the largest double.
    EXPECT_EQ(answer(sensMan, sensMan.query({"coarse", "set", "any"})), 0);
    EXPECT_EQ(sensMan.query_readres(),
              sets({coarse, {"any", 2, DefectClass::Sporadic, std::numeric_limits<double>::max()}}));

    Viewer viewer({0, 0});
    deliver(1, {spot});
    changeVersion(4);
    deliver(2, {}, {spot});
    EXPECT_THAT(viewer.news(), ElementsAre("1 +0", "version 4", "2 -0"));
}

TEST_F(MultiResultTest, RefusesAResultWithABadClusterIdAsAWholeAndFreesItsFormat) {
    Viewer viewer({0, 0});
    // The blank after 18 keeps the id from being read as a number. spot must not be stored on the
    // way, so its update in format 2 is its first appearance, with id 0.
    deliver(1, {spot}, {}, {"18 "});
    EXPECT_TRUE(rig.log.contains("ERROR:\tmrs.cbResult(scpZelResult): An exception occurred (bad lexical cast: source "
                                 "type value could not be interpreted as target)."));
    EXPECT_THAT(a.heard, ElementsAre("free 1"));
    deliver(2, {}, {spot});
    EXPECT_THAT(viewer.news(), ElementsAre("2 +0"));
}

TEST_F(MultiResultTest, RestartsOnlyForAttributesThatChangeTheFormat) {
    // The log line names the refused value before it lists them all.
    const std::pair<frmw::ZelAttributes, const char*> refused[] = {
        {{{"QueryMinTime", 0}}, "QueryMinTime=0 spCcmSens=sens mcpIpmBuffer1=ipm1:a,ipm2:b"},
        {{{"FormatWidth", 0.0}}, "FormatWidth=0 spCcmSens=sens"},
        {{{"FormatLength", double(NAN)}}, "FormatLength=nan spCcmSens=sens"},
        {{{"Rotate", int16_t{90}}}, "Rotate=90 spCcmSens=sens"},
        {{{"spCcmSens", ""}}, "spCcmSens= spCcmSens= mcpIpmBuffer1="},
        {{{"mcpIpmBuffer1", vorn::Mstrpair{}}}, "mcpIpmBuffer1= spCcmSens=sens mcpIpmBuffer1= mcpIpmBuffer2=ipm1:a"},
        {{{"mcpIpmBuffer2", vorn::Mstrpair{}}}, "mcpIpmBuffer2= spCcmSens=sens mcpIpmBuffer1=ipm1:a"}};
    for (const auto& [change, logged] : refused) {
        EXPECT_EQ(rig.commit(component, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(std::string("ERROR:\tmrs.checkAttributes() ") + logged)) << logged;
    }
    EXPECT_EQ(sensMan.getFormatRect(), (Drect{-235, -300, 235, 300}));

    // Neither needs a restart, but the offset shows in the rectangle below: -235 to 235 moves by
    // 35 to -270 to 200 and is cut at -250, half the FormatWidth.
    EXPECT_EQ(rig.commit(component, {{"SheetOffsX", 35.0}, {"DrawDefectFrame", true}}), 0);
    EXPECT_THAT(sensMan.news(), IsEmpty());
    EXPECT_EQ(rig.commit(component, {{"FormatLength", 400.0}}), 0);
    EXPECT_THAT(sensMan.news(), ElementsAre("close", "open"));
    EXPECT_THAT(a.heard, ElementsAre("join"));
    EXPECT_EQ(sensMan.getFormatRect(), (Drect{-250, -200, 200, 200}));
    EXPECT_EQ(rig.commit(component, {{"IpmMapping", vorn::Mrcrd{}}}), 0);
    EXPECT_THAT(sensMan.news(), ElementsAre("close"));
}

TEST_F(MultiResultBase, GoesOnWithoutAProcessThatCannotBeAsked) {
    Buffer a("a"), b("b");
    // ipm2 is not asked for images but is still joined and told what to free. other lies wholly
    // there and goes out without an image; spot shows only a's half.
    start({{"ipm1", "a"}});
    Viewer viewer({640, 480});
    deliver(1, {other});
    deliver(2, {spot});
    EXPECT_THAT(viewer.upTo(2), ElementsAre("1 +0", "2 +1:80x160"));
    EXPECT_THAT(b.heard, ElementsAre("join", "free 1", "free 2"));
}

TEST(MrsSvrRep2, SendsFreesThatWaitTogetherInOneRequestAndKeepsTheOrder) {
    Rig rig;
    Buffer buffer("a");
    iipmbuffer::Client port;
    MrsSvrRep2 holder(port, "ipm1");
    port.setHandlers({.cbRespond = [&](int16_t status) { holder.cbRespond(status); }});
    holder.free(9); // not open yet
    port.attach("a");
    test::settle();
    holder.join();
    // Both wait for the answer to join and are merged. 3 stands behind leave and must not move in
    // front of it, and 9 was dropped because the port was not open.
    holder.free(1);
    holder.free(2);
    holder.leave();
    holder.free(3);
    test::settle();
    EXPECT_THAT(buffer.heard, ElementsAre("join", "free 1 2", "leave", "free 3"));
}

class RealFormatBuffers : public MultiResultBase {
protected:
    RealFormatBuffers() {
        // 600 / 0.125 = 4800 lines make a format, so each buffer holds five formats.
        for (const auto& [producer, ipm, address] : {std::tuple{&left, "ipm1", "a"}, {&right, "ipm2", "b"}})
            rig.start(producer->buffer, {{"spIpmBuffer", address},
                                         {"BufferedLines", 5 * 4800u},
                                         {"FormatLength", 600.0},
                                         {"ResV", 0.125},
                                         {"IpmId", ipm},
                                         {"IpmMapping", twoChannels()}});
        start();
        EXPECT_EQ(rig.commit(component, {{"DrawDefectFrame", true}}), 0);
    }

    FormatProducer left{rig}, right{rig};
};

TEST_F(RealFormatBuffers, FramesLieRoundTheDefectsPixelsHoweverTheAxesAreTurned) {
    Viewer viewer({640, 480});
    const Drect part{-5, 0, 5, 10}; // across the border, at one end of its cluster
    vorn::Mrcrd rows = clusters({{.rect = part}});
    // The whole cluster is 30 units wide, 40 with its border, which makes 320 pixels. The frame is
    // expected only round the part.
    rows[0].set(Defect::Rect, {-5, 0, 25, 30});
    int32_t format = 0;
    for (const auto& [kx, ky, xDir, rotate] : std::vector<std::array<int16_t, 4>>{
             {1, 1, 1, 0}, {-1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {1, 1, 1, 180}, {1, 1, -1, 180}}) {
        SCOPED_TRACE(fmt::format("KX={} KY={} XDir={} Rotate={}", kx, ky, xDir, rotate));
        EXPECT_EQ(rig.commit(component, {{"KX", kx}, {"KY", ky}, {"XDir", xDir}, {"Rotate", rotate}}), 0);
        // Tells where each camera sees the part under the same settings, so that it can be painted
        // there.
        TransformCoordinates cameras(kx, ky, 0, 0.125, 600, xDir, 1, rotate);
        cameras.addMapping(mapping_from_mrcrd(twoChannels()));
        for (const auto& [producer, ipm] : {std::pair{&left, "ipm1"}, {&right, "ipm2"}}) {
            const auto seen = cameras.product2camera(ipm, toRectangle(part), false, true, false);
            producer->publish([&](const boost::gil::bgr8_view_t& view) {
                // Clears the lines around the image first, so that no part painted in an earlier
                // round can show.
                fill_pixels(subimage_view(view, 0, 2000, view.width(), 800), boost::gil::bgr8_pixel_t(0, 0, 0));
                fill_pixels(subimage_view(view, seen.x1, seen.y1, seen.width(), seen.height()),
                            boost::gil::bgr8_pixel_t(0, 200, 0));
            });
        }
        test::settle();
        classification.cbResult({++format, true, rows, {}, {}});
        viewer.upTo(format);

        // The part lies 5 units, 40 pixels, from one end of the image. Where the axis is turned,
        // it starts at 320 - 40 - 80 = 200.
        const vorn::Lrect pixels = translate(vorn::Lrect{0, 0, 80, 80}, {kx == xDir ? 40 : 200, ky > 0 ? 40 : 200});
        // Ten pixels of clearance, and one more at the far end, which is exclusive. The fills
        // below go from the outside in, so each leaves a rim of the one before.
        const vorn::Lrect inside{pixels.x0 - 10, pixels.y0 - 10, pixels.x1 + 11, pixels.y1 + 11};
        vorn::image expected(vorn::ImageKind::Bgr, 320, 320);
        fillPixels(expected, inflate(inside, {2, 2}), vorn::rgb(224, 4, 130));
        fillPixels(expected, inside, {});
        fillPixels(expected, pixels, vorn::rgb(0, 200, 0));
        EXPECT_EQ(viewer.last.DefectBeg[0][Defect::Image], expected);
    }
}

TEST_F(RealFormatBuffers, ShowAFramedDefectAcrossBothAndStayFree) {
    Viewer viewer({640, 480});

    // Only the 80 x 160 pixels on either side of the border that the image is to show.
    const auto patch = [](bool atRightEdge, vorn::rgb24 colour) {
        return [=](const boost::gil::bgr8_view_t& view) {
            fill_pixels(subimage_view(view, atRightEdge ? view.width() - 80 : 0, 2360, 80, 160),
                        boost::gil::bgr8_pixel_t(colour.blue, colour.green, colour.red));
        };
    };
    vorn::image expected(vorn::ImageKind::Bgr, 160, 160);
    fillPixels(expected, {0, 0, 80, 160}, leftColour);
    fillPixels(expected, {80, 0, 160, 160}, rightColour);
    const vorn::image plain = expected;
    // The spot takes pixels 40 to 120. Clearance of ten, the exclusive end and a line of two give
    // 28 and 133; copying the plain image back leaves just the line.
    fillPixels(expected, {28, 28, 133, 133}, vorn::rgb(224, 4, 130));
    copyPixels(plain, {30, 30, 131, 131}, expected, {30, 30, 131, 131});

    // More formats than the five that a buffer holds, so the later ones depend on the earlier ones
    // being freed.
    for (int32_t format = 1; format <= 12; ++format) {
        left.publish(patch(true, leftColour));
        right.publish(patch(false, rightColour));
        test::settle();
        deliver(format, {{.id = std::to_string(format)}});
        viewer.upTo(format);
        EXPECT_EQ(viewer.last.DefectBeg[0][Defect::ImgRect], (Drect{-10, -5, 10, 15}));
        EXPECT_EQ(viewer.last.DefectBeg[0][Defect::Image], expected) << format;
    }
    // A warning that contains ".cpp:" is let through; any error fails the test.
    for (const std::string& line : rig.log.lines())
        EXPECT_FALSE(line.starts_with("ERROR") || (line.starts_with("WARNING") && line.find(".cpp:") == line.npos))
            << line;
}

} // namespace
} // namespace zel::ccm::multiresult
