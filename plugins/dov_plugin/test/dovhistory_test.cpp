/*
 * Works the history browser from the operator's panel: album pictures are selected, shown on a
 * monitor, learnt into the reference of their position or checked against it, and used to send the
 * camera there. The setup first serves the played ports, then configures the host, stores a learnt
 * reference in the database and sends three warnings through the result server, which fill the
 * album. Tests press buttons and compare monitor calls, texts, button states and database rows.
 * Much of the work ends later in the loop, so they settle or wait for a condition first. A
 * separate test checks which configuration updates are refused.
 */
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "ifaces/machine_ifc/iacknowledge.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/dov_plugin/tables.hpp"
#include "plugins/dov_plugin/test/config_sections.hpp"
#include "plugins/dov_plugin/test/monitor.hpp"

#include <gmock/gmock.h>

#include <random>
#include <set>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::image;
using vorn::Mrcrd;
using vorn::Str;

// Pairs of database and table name. They must match `JobDataBase` and the table keys in the
// configuration below, since the tests fill and read these tables directly.
const vorn::Strpair references{"job1", "DovReference"}, segments{"job1", "DovSegments"},
    features{"job1", "DovFeatures"};

image noise() {
    image picture(vorn::ImageKind::Bgr, 320, 240);
    std::mt19937 random(5);
    for (uint8_t& byte : picture.writableBytes())
        byte = uint8_t(random() % 250);
    return picture;
}

/// The picture with a square of w pixels wiped out, and the label of that square.
std::pair<image, image> damaged(const image& picture, int32_t w) {
    // The square starts at (150, 100); with w = 20 it covers x 150 to 169 and y 100 to 119. In a
    // picture of 320 by 240, w may be at most 140, or the rows run past the lower edge.
    image copy = picture, label(vorn::ImageKind::Grey, picture.width(), picture.height());
    for (int32_t y = 100; y < 100 + w; ++y)
        for (int32_t x = 150; x < 150 + w; ++x) {
            copy.setPixel(x, y, {0, 0, 0});
            label.setPixel(x, y, {255, 255, 255});
        }
    return {copy, label};
}

/// A position-data server: every position has the camera rectangle (0, 0, 4, 2) of cam1.
struct Positions {
    // `log` is captured by reference and must outlive the server, while `name` is copied into the
    // handler. An entry such as `2000 1500` gives the channel that was asked and the position.
    Positions(const Str& address, vorn::Mstr& log, const Str& name) {
        server = std::make_unique<iposdata::Server>(iposdata::Server::Handlers{
            .query_data = [&log, name](const vorn::cltpctxt& client, int32_t posId, const vorn::Out<Mrcrd>& cameras,
                                       const auto&, const auto&, const auto&, const auto&, const auto&) {
                cameras->append()
                    .set(iposdata::VlCamera::SrcKey, Str("cam1"))
                    .set(iposdata::VlCamera::CamRect, Drect{0, 0, 4, 2});
                log.push_back(name + " " + std::to_string(posId));
                client.respond(0);
            }});
        test::serveAt(*server, address);
    }
    std::unique_ptr<iposdata::Server> server;
};

/// The history browser over the real result server and its album store, the real inspection, data manager and
/// process coordination. The reference of position 1500 is learnt from five live images of cam1; the album holds
/// warnings of positions 2500, 1500 and 1500, pictures 0, 1 and 2. The monitor, the position data and the preset
/// server are played.
struct Dovhistory : testing::Test {
    Dovhistory() {
        // The order of the steps counts: the played ports are served before the configuration that
        // names them, the reference needs the running inspection and database, and the warnings
        // need the connected `sender`. The calls this causes are taken from the scripts at the
        // end, so a test sees its own.
        test::serveAt(grabber, "grab");
        test::serveAt(preset, "preset1");
        test::serveAt(otherPreset, "preset0");
        test::serveAt(acknowledge, "ack");
        host.configure(R"(modules = ["dov_plugin", "vistral_plugin"]
            [datamap.album]
            DataMap = "albumdata"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "DovAlbum")" +
                       resultSection + R"(
            [dovinspection.inspection]
            InspectionPort = "inspection"
            GrabPort = [["cam1", "grab"]]
            filterRegFlucs = true
            [dovhistory.history]
            CamMonAss = [["cam1", "mon1"]]
            CamPrstAss = [["cam1", "prst1"]]
            ViewName = "winFull"
            ShowProc = "DovHistoryShow"
            GotoProc = "DovHistoryGoto"
            JobDataBase = "job1"
            ItemTbl = "ItemTbl"
            RectTbl = "RectTbl"
            ImageTbl = "ImageTbl"
            AlbumTable = "DovAlbum"
            ReferenceTable = "DovReference"
            SegmentsTable = "DovSegments"
            FeaturesTable = "DovFeatures"
            SheetOffsX = 10
            KX = [{Id = "cam1", Direction = -1}]
            KY = [{Id = "cam1", Direction = 1}]
            XDir = [{Id = "cam1", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}]
            PrintSideCfg = [{Id = "cam1", PrintSide = "sideFront"}]
            WrnTol = 0.9
            ErrTol = 0.5
            scpCopCtrl = "copctrl"
            mcpMix = [["mon1", "mixer1"]]
            mcpPos = [["1000", "pos1000"], ["2000", "pos2000"]]
            mcpPreset = [["prst0", "preset0"], ["prst1", "preset1"]]
            scpAlbum = "result.album"
            scpDatabase = "database"
            scpInspection = "inspection"
            scpErrorAck = "ack"
            BrowseIf = "history.browser"
            GotoPosIf = "history.goto"
            ShowRefActIf = "history.showref"
            ShowRefDspIf = "history.showref.state"
            DeleteRefActIf = "history.deleteref"
            LearnActIf = "history.learn"
            ReplayActIf = "history.replay"
            ReplayDspIf = "history.replay.state"
            NewItemDspIf = "history.new"
            DisplayIf = "history.display"
            )");
        learnReference();
        test::connect(sender, "result");
        for (int32_t posId : {2500, 1500, 1500})
            warn(posId, damaged(picture, 20));
        test::settle();
        mon1.script.take();
        lamp.take();
    }

    void learnReference() {
        idovinspection::Work work;
        // `work` is registered by its address, and the inspection puts its outcome there. The
        // learner is declared after it and is therefore destroyed first, so the client is gone
        // before its record.
        idovinspection::Client learner{{.cbReady = [&] { ++ready; }}, vorn::Delivery::MainLoop};
        test::connect(learner, "inspection");
        ASSERT_EQ(test::answer(learner, learner.register_(&work)), 0);
        for (int i = 0; i < 5; ++i) {
            // Each request passes on the reference as the previous one left it, so the loop waits
            // for `cbReady` before it continues. Five rounds bring the count from 0 to 5 images.
            ASSERT_EQ(test::answer(learner, learner.live_inspect("cam1", work.Reference, dovresultmeasure{})), 0);
            ASSERT_TRUE(test::runUntil([&] { return ready == i + 1; }));
        }
        Mrcrd reference(tables::rdfDovReference()), segmentRows(tables::rdfDovSegments()),
            featureRows(tables::rdfDovFeatures());
        ASSERT_TRUE(work.Reference.to_mrcrd(reference, segmentRows, featureRows));
        // Gives the rows of all three tables the key 1500, through the column of the reference
        // table, so that the browser finds them for the position of pictures 1 and 2.
        for (Mrcrd* rows : {&reference, &segmentRows, &featureRows})
            for (size_t row = 0; row < rows->size(); ++row)
                rows->set(row, tables::DovReference::KeyId, int32_t(1500));
        learntSegments = segmentRows.size();
        ASSERT_EQ(db.insert(references, reference), 0);
        ASSERT_EQ(db.insert(segments, segmentRows), 0);
        ASSERT_EQ(db.insert(features, featureRows), 0);
    }

    void warn(int32_t posId, const std::pair<image, image>& pictures) {
        dovresultmeasure measure;
        measure.Mode = 2;
        // 0.7 lies between `ErrTol` 0.5 and `WrnTol` 0.9, which makes the measure a warning.
        measure.Rating = 0.7;
        measure.PosId = posId;
        measure.SrcKey = "cam1";
        measure.SheetRect = {0, 0, 4, 2};
        measure.ErrorImg = pictures.first;
        measure.LabelImg = pictures.second;
        ASSERT_EQ(test::answer(sender, sender.store(measure)), 0);
    }

    Mrcrd item(const Str& name) {
        return panel.listBrowser("history.browser").values({name}, "ItemTbl", "ItemName:string,Info:mstrpair").value();
    }
    Str unseen(const Str& name) { return item(name).get(0, vorn::Field<vorn::Mstrpair>{"Info"}).at(1).second; }
    Str keyColumn(const vorn::Strpair& table) { return db.text(table, "KeyId:int32"); }

    image picture = noise();
    int ready = 0;
    size_t learntSegments = 0;
    iimgcpt::Server grabber{{.grab = [this](const vorn::cltpctxt& client) {
        client.respond(0);
        grabber.cbDone(client.context(), picture);
    }}};
    vorn::Mstr positionLog, presetLog;
    // Context of the latest move. `set` is answered at once, but the arrival is reported later by
    // `cbDone(mover)`, and until then the process of the move stays at `Ready`.
    vorn::cltpctxt mover;
    iposprst::Server preset{
        {.set = [this](const vorn::cltpctxt& client, const Mrcrd& cameras, const Mrcrd&, const Mrcrd&, const Mrcrd&) {
            presetLog.push_back(vorn::toText(cameras.get(0, iposdata::VlCamera::CamRect)));
            mover = client;
            client.respond(0);
        }}};
    // Belongs to the preset channel that `CamPrstAss` gives to no camera. An entry `prst0` in the
    // log would show that a move went to the wrong server.
    iposprst::Server otherPreset{
        {.set = [this](const vorn::cltpctxt& client, const Mrcrd&, const Mrcrd&, const Mrcrd&, const Mrcrd&) {
            presetLog.push_back("prst0");
            client.respond(0);
        }}};
    test::Script lamp;
    iacknowledge::Server acknowledge{{.state_reset = lamp.handler("state_reset")}};
    test::Monitor mon1{"mixer1"};
    Positions low{"pos1000", positionLog, "1000"}, high{"pos2000", positionLog, "2000"};
    // Declared after the played servers and their logs, so it is destroyed while they still exist.
    // The row sets `DovEdit` against the show process of mon1, which the test of the locked
    // selection needs.
    test::PressHost host{R"(
        [System.CopDepend]
        rows = [{Proc = ["DovEdit", ""], RelProc = ["DovHistoryShow", "mon1"], RelState = 2}]
    )"};
    test::Database db;
    idovresult::Client sender;
    test::Operator panel;
};

TEST_F(Dovhistory, ListsTheAlbumAndShowsASelectedPictureOutlinedOnItsCamerasMonitor) {
    EXPECT_EQ(host.state("history"), "stIdle");
    auto& browser = panel.listBrowser("history.browser");
    EXPECT_EQ(browser.items(), (vorn::Mstr{"2", "1", "0"}));
    EXPECT_EQ(unseen("2"), "yes");
    EXPECT_EQ(panel.text("history.new").value(), "ACTIVE");

    EXPECT_EQ(browser.select("7"), -1);
    ASSERT_EQ(browser.select("2"), 0);
    test::settle();
    EXPECT_EQ(unseen("2"), "no");
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovHistorymon1"));
    EXPECT_THAT(lamp.take(), ElementsAre("state_reset")); // the operator has seen the error
    // The expected picture is drawn by the plugin's own function from the same damaged image. The
    // comparison thus shows that picture and label come back from the album unchanged, and that
    // monitor and panel get the same result.
    const auto [stored, label] = damaged(picture, 20);
    image outlined;
    ASSERT_TRUE(dovimgfunc::draw_error(stored, label, {}, {10, 10}, {1, 1}, outlined));
    EXPECT_EQ(mon1.images.get(0, ipixer::ImgBuf::Pict), outlined);
    EXPECT_EQ(panel.display("history.display").picture(), outlined);
    EXPECT_FALSE(panel.activator("history.learn").enabled());

    // The reference of its position, which learning and deleting need.
    ASSERT_EQ(panel.activator("history.showref").press(), 0);
    test::settle();
    EXPECT_EQ(panel.text("history.showref.state").value(), "ACTIVE");
    // There is no `query` this time: the history already has the monitor and just sends another
    // picture.
    EXPECT_THAT(mon1.script.take(), ElementsAre("set DovHistorymon1"));
    EXPECT_NE(mon1.images.get(0, ipixer::ImgBuf::Pict), outlined);
    EXPECT_TRUE(panel.activator("history.learn").enabled());
    EXPECT_TRUE(panel.activator("history.deleteref").enabled());

    // Deselected, the monitor gets its view back.
    ASSERT_EQ(browser.select("2"), 0);
    test::settle();
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1"));
    EXPECT_EQ(test::processState({"DovHistoryShow", "mon1"}), "Idle 2");
}

TEST_F(Dovhistory, WhileAMonitorMayNotBeShownTheSelectionIsLocked) {
    auto& browser = panel.listBrowser("history.browser");
    ASSERT_EQ(browser.select("2"), 0);
    test::settle();
    mon1.script.take();
    test::ProcessOwner editor; // takes the monitor from the history
    editor.begin({"DovEdit", ""}, true);
    test::settle();
    EXPECT_EQ(editor.status(), 0);
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1"));
    EXPECT_EQ(browser.states({"2"}).at("2"), 0);
    // The selection is answered with 0, but the picture does not become selected and the monitor
    // gets no call while `DovEdit` is running.
    ASSERT_EQ(browser.select("1"), 0);
    test::settle();
    EXPECT_EQ(browser.states({"1"}).at("1"), 0);
    EXPECT_THAT(mon1.script.take(), IsEmpty());

    ASSERT_EQ(editor.halt(), 0);
    ASSERT_EQ(browser.select("1"), 0);
    test::settle();
    EXPECT_EQ(browser.states({"1"}).at("1"), 1);
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovHistorymon1"));
}

TEST_F(Dovhistory, LearnsReplaysAndDeletesTheReferenceOfTheSelectedPosition) {
    auto& browser = panel.listBrowser("history.browser");
    ASSERT_EQ(browser.select("2"), 0);
    ASSERT_EQ(panel.activator("history.showref").press(), 0);
    ASSERT_EQ(panel.activator("history.learn").press(), 0);
    ASSERT_TRUE(test::runUntil([&] { return host.state("history") == "stIdle"; }));
    test::settle();
    // The picture joins the five learnt images, so the count becomes 6. The single row shows that
    // the old reference is replaced and gets no second one beside it.
    EXPECT_EQ(db.text(references, "KeyId:int32,RefActSize:int32"), "{1500,6}");
    // The regions are written anew, every row under the position's key.
    const auto rows = db.query(segments, "KeyId:int32,Key:int32");
    ASSERT_TRUE(rows);
    std::set<int32_t> keys;
    for (size_t row = 0; row < rows->size(); ++row) {
        EXPECT_EQ(rows->get(row, tables::DovSegments::KeyId), 1500);
        keys.insert(rows->get(row, tables::DovSegments::Key));
    }
    EXPECT_GT(keys.size(), 1u);
    EXPECT_NE(db.text(features, "KeyId:int32"), "");

    ASSERT_EQ(panel.activator("history.replay").press(), 0);
    // The text is `NON` until the replay has an outcome, so the loop waits for a change. The
    // picture with the wiped square still rates as a warning, although it has just been learnt as
    // one of six images.
    ASSERT_TRUE(test::runUntil([&] { return panel.text("history.replay.state").value() != "NON"; }));
    test::settle();
    EXPECT_EQ(panel.text("history.replay.state").value(), "WRN");
    EXPECT_EQ(host.state("history"), "stIdle");
    const image shown = mon1.images.get(0, ipixer::ImgBuf::Pict);
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(shown, damaged(picture, 20).first); // the result, outlined

    // A reference that another client changed is read again before the next learn.
    ASSERT_EQ(db.update(references, test::rows("{RefActSize:int32}{3}")), 0);
    ASSERT_EQ(panel.activator("history.showref").press(), 0); // a learn shows the picture again
    ASSERT_EQ(panel.activator("history.learn").press(), 0);
    ASSERT_TRUE(test::runUntil([&] { return db.text(references, "RefActSize:int32") == "{4}"; }));
    test::settle();

    ASSERT_EQ(panel.activator("history.showref").press(), 0);
    test::settle();
    ASSERT_EQ(panel.activator("history.deleteref").press(), 0);
    test::settle();
    // Deleting takes the segments and features away together with the reference, so no rows stay
    // behind under the key 1500.
    EXPECT_EQ(keyColumn(references), "");
    EXPECT_EQ(keyColumn(segments), "");
    EXPECT_EQ(keyColumn(features), "");
}

TEST_F(Dovhistory, SendsTheCameraToTheSelectedPositionWhileThePresetsAndTheProcedureAllowIt) {
    auto& browser = panel.listBrowser("history.browser");
    ASSERT_EQ(browser.select("2"), 0);
    test::settle();
    EXPECT_TRUE(panel.activator("history.goto").enabled());
    {
        test::ProcessOwner rival; // excludes the camera move of the history
        // The button goes off although selection and preset server are unchanged. The end of the
        // block destroys the rival and so gives the procedure free, which the check after the
        // settle relies on.
        ASSERT_EQ(rival.begin({"DovReferenceGoto", ""}, true), 0);
        EXPECT_FALSE(panel.activator("history.goto").enabled());
    }
    test::settle();
    EXPECT_TRUE(panel.activator("history.goto").enabled());
    // `preset1` serves `prst1`, the channel of cam1. With it closed the button goes off, even
    // though `preset0` is still open.
    preset.close();
    test::settle();
    EXPECT_FALSE(panel.activator("history.goto").enabled());
    preset.open();
    test::settle();
    ASSERT_TRUE(panel.activator("history.goto").enabled());

    ASSERT_EQ(panel.activator("history.goto").press(), 0);
    test::settle();
    // The channel number is the upper bound of the positions it serves: 1500 is above 1000 but
    // below 2000, so channel 2000 is asked.
    EXPECT_THAT(positionLog, ElementsAre("2000 1500"));
    // `KX` -1 and `SheetOffsX` 10 turn x into 10 - x, so 0 and 4 become 10 and 6, which in rising
    // order is 6 to 10. With `KY` 1 the y range 0 to 2 stays as it is.
    EXPECT_THAT(presetLog, ElementsAre("6:0:10:2"));
    EXPECT_EQ(test::processState({"DovHistoryGoto", ""}), "Ready 2");
    preset.cbDone(mover);
    test::settle();
    EXPECT_EQ(test::processState({"DovHistoryGoto", ""}), "Idle 2");
    EXPECT_EQ(host.state("history"), "stIdle");

    // Position 2500 is above every channel: the first serves it.
    ASSERT_EQ(browser.select("0"), 0);
    ASSERT_EQ(panel.activator("history.goto").press(), 0);
    test::settle();
    EXPECT_THAT(positionLog, ElementsAre("2000 1500", "1000 2500"));
}

TEST(DovhistoryConfiguration, RefusesAnErrorMonitorOrPresetServerThatIsNotConfigured) {
    test::PressHost host;
    host.configure(R"(modules = ["dov_plugin"]
        [dovhistory.history]
        mcpMix = [["mon1", "mixer1"]]
        mcpPreset = [["prst1", "preset1"]]
        CamPrstAss = [["cam1", "prst1"]]
        )");
    EXPECT_FALSE(host.update("history", {{"ErrMonName", Str("mon2")}}));
    EXPECT_FALSE(host.update("history", {{"CamPrstAss", vorn::Mstrpair{{"cam1", "prst2"}}}}));
    EXPECT_FALSE(host.update("history", {{"CamMonAss", vorn::Mstrpair{{"cam1", "mon2"}}}}));
    // The same key as in the first refusal is accepted with a configured monitor, so that refusal
    // is due to the name `mon2`.
    EXPECT_TRUE(host.update("history", {{"ErrMonName", Str("mon1")}}));
}

} // namespace
