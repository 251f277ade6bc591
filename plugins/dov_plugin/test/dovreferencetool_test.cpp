/*
 * Checks the reference tool from the outside. The fixture fills three database tables, plays the
 * servers around the tool and starts it from a configuration text. A test then acts as the
 * operator, selecting list items and pressing activators, and reads the outcome from the panel,
 * the tables and the calls that the played servers noted. Requests run asynchronously, so the
 * tests let the loop settle before they read an effect. The servers have to stand before the host
 * is configured, which the member order and the constructor body see to.
 */
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/dov_plugin/tables.hpp"
#include "plugins/dov_plugin/test/monitor.hpp"
#include "plugins/dov_plugin/test/position_list.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::image;
using vorn::Mrcrd;
using vorn::Str;
namespace Ref = tables::DovReference;

const vorn::Strpair references{"job1", "DovReference"}, segments{"job1", "DovSegments"},
    features{"job1", "DovFeatures"};

/// The reference tool over the real data manager and process coordination, with references of the positions 3, 4 and
/// 8, where 3 has learnt nothing; the automatic list is [4], the job's list [3, 4, 9]. The lists, the position data,
/// the monitor and the preset server are played.
struct Dovreferencetool : testing::Test {
    // The tables are filled and the preset server is served before configure, so the tool finds
    // its data when it starts. gtest's ASSERT macros cannot be used in a constructor, hence EXPECT
    // for the inserts.
    Dovreferencetool() {
        Mrcrd rows(tables::rdfDovReference());
        for (int32_t key : {3, 4, 8}) {
            rows.append();
            const size_t row = rows.size() - 1;
            rows.set(row, Ref::KeyId, key);
            // The size of 0 is what marks 3 as not learnt: its item later shows ERR, while 4 with
            // size 5 shows OK.
            rows.set(row, Ref::RefSize, key == 3 ? 0 : 5);
            rows.set(row, Ref::RefMaster, image(vorn::ImageKind::Bgr, 40, 20));
            // The thumbnail is as wide as its key, so a test can tell from a width of 3 or 4 whose
            // thumbnail came back.
            rows.set(row, Ref::Thumbnail, image(vorn::ImageKind::Grey, key, 2));
        }
        EXPECT_EQ(db.insert(references, rows), 0);
        EXPECT_EQ(db.insert(segments, test::rows("{KeyId:int32,Key:int32}{3,1}{4,1}{8,1}")), 0);
        EXPECT_EQ(db.insert(features, test::rows("{KeyId:int32,Key:int32}{3,1}{4,1}{8,1}")), 0);
        // The rectangle of 4 is where the goto test expects the camera to be sent. Positions 8 and
        // 9 have none.
        data.rectangles = {{3, {0, 0, 4, 2}}, {4, {10, 0, 14, 2}}};
        data.srcKey = "cam1";
        test::serveAt(preset, "preset1");
        // The pairs chain names together: cam1 leads to mon1 and on to mixer1, where the played
        // monitor is served, and also to prst1 and on to preset1, where the preset server stands.
        host.configure(R"(modules = ["dov_plugin"]
            [dovreferencetool.reference]
            CamMonAss = [["cam1", "mon1"]]
            CamPrstAss = [["cam1", "prst1"]]
            ShowProc = "DovReferenceShow"
            GotoProc = "DovReferenceGoto"
            JobDataBase = "job1"
            ItemTbl = "ItemTbl"
            RectTbl = "RectTbl"
            ImageTbl = "ImageTbl"
            DbTable = "DovReference"
            SegmentsTable = "DovSegments"
            FeaturesTable = "DovFeatures"
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            XDir = [{Id = "cam1", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}]
            PrintSideCfg = [{Id = "cam1", PrintSide = "sideFront"}]
            scpCopCtrl = "copctrl"
            mcpMix = [["mon1", "mixer1"]]
            mcpPos = [["0", "posdata"]]
            mcpPreset = [["prst1", "preset1"]]
            scpPosList = "poslist"
            scpAutoList = "autolist"
            scpDatabase = "database"
            BrowseIf = "reference.browser"
            GotoPosIf = "reference.goto"
            ClearIf = "reference.delete"
            DisplayIf = "reference.display"
            )");
        test::settle();
        // Drops the monitor calls of the start, so that a test sees only those it causes itself.
        mon1.script.take();
    }

    // Reads the second half of one of the item's Info pairs: pair 0 says OK or ERR, pair 1 says
    // yes or no for use in the automatic list. The result is "none" when the browser gives no
    // values.
    Str info(const Str& name, size_t pair) {
        const auto rows = browser().values({name}, "ItemTbl", "ItemName:string,Text:string,Info:mstrpair");
        return rows ? rows->get(0, vorn::Field<vorn::Mstrpair>{"Info"}).at(pair).second : Str("none");
    }
    test::ListBrowserControl& browser() { return panel.listBrowser("reference.browser"); }

    test::PositionList positions{"poslist", {3, 4, 9}}, automatic{"autolist", {4}};
    test::PositionData data{"posdata"};
    vorn::Mstr moves;
    // Notes the camera rectangle as text, accepts the move and reports it done at once, so that a
    // goto can run to its end without a further step by the test. The handler refers to preset
    // itself, which is constructed by the time a call comes in.
    iposprst::Server preset{
        {.set = [this](const vorn::cltpctxt& client, const Mrcrd& cameras, const Mrcrd&, const Mrcrd&, const Mrcrd&) {
            moves.push_back(vorn::toText(cameras.get(0, iposdata::VlCamera::CamRect)));
            client.respond(0);
            preset.cbDone(client);
        }}};
    test::Monitor mon1{"mixer1"};
    test::PressHost host;
    test::Database db;
    test::Operator panel;
};

// Position 9 is in the job's list but has no reference, and 8 has a reference but is not in the
// list, so only 4 and 3 are shown.
TEST_F(Dovreferencetool, ListsTheReferencesOfTheJobsPositionsTheAutomaticOnesFirst) {
    EXPECT_EQ(host.state("reference"), "stIdle");
    EXPECT_EQ(browser().items(), (vorn::Mstr{"4", "3"}));
    EXPECT_EQ(info("4", 0), "OK");
    EXPECT_EQ(info("4", 1), "yes");
    EXPECT_EQ(info("3", 0), "ERR");
    EXPECT_EQ(info("3", 1), "no");

    // Thumbnails are read for each request; an unknown item gets an empty one.
    const auto thumbs = browser().values({"3", "4", "8"}, "ImageTbl", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(thumbs);
    ASSERT_EQ(thumbs->size(), 3u);
    EXPECT_EQ(thumbs->get(0, Ref::Thumbnail).width(), 3);
    EXPECT_EQ(thumbs->get(1, Ref::Thumbnail).width(), 4);
    EXPECT_TRUE(thumbs->get(2, Ref::Thumbnail).empty());
    // An unknown table gives no values at all, unlike an unknown item, which still gets its row.
    EXPECT_FALSE(browser().values({"3"}, "Elsewhere", "ItemName:string"));

    // Put in front of 4 in the automatic list, 3 is in use, and 4 goes and comes again behind it.
    browser().takeListDiff();
    automatic.change({3, 4});
    test::settle();
    const vorn::ListDiff diff = browser().takeListDiff();
    EXPECT_THAT(diff.removed, ElementsAre("4"));
    EXPECT_THAT(diff.added, ElementsAre("4"));
    EXPECT_EQ(browser().items(), (vorn::Mstr{"3", "4"}));
    EXPECT_EQ(info("3", 1), "yes");
}

TEST_F(Dovreferencetool, ShowsTheSelectedReferenceAndSendsTheCameraToItsPosition) {
    EXPECT_FALSE(panel.activator("reference.goto").enabled());
    EXPECT_EQ(browser().select("8"), -1); // not listed
    ASSERT_EQ(browser().select("4"), 0);
    test::settle();
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovReferencemon1"));
    EXPECT_EQ(panel.display("reference.display").picture().width(), 40);
    ASSERT_TRUE(panel.activator("reference.goto").enabled());

    ASSERT_EQ(panel.activator("reference.goto").press(), 0);
    test::settle();
    // This is the rectangle {10, 0, 14, 2} that the position data holds for 4.
    EXPECT_THAT(moves, ElementsAre("10:0:14:2"));
    EXPECT_EQ(test::processState({"DovReferenceGoto", ""}), "Idle 2");
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1")); // the goto deselects
    EXPECT_EQ(host.state("reference"), "stIdle");
}

TEST_F(Dovreferencetool, DeletesTheSelectedReferencesWithTheirRegionsAndDropsThemAsOneChange) {
    ASSERT_EQ(browser().select("4"), 0);
    ASSERT_EQ(browser().select("3"), 0);
    test::settle();
    // Empties the collected changes, so that the diff taken below holds only what the delete
    // causes.
    browser().takeListDiff();
    ASSERT_EQ(panel.activator("reference.delete").press(), 0);
    test::settle();
    EXPECT_EQ(db.text(references, "KeyId:int32"), "{8}");
    EXPECT_EQ(db.text(segments, "KeyId:int32"), "{8}");
    EXPECT_EQ(db.text(features, "KeyId:int32"), "{8}");
    const vorn::ListDiff diff = browser().takeListDiff();
    EXPECT_THAT(diff.removed, testing::UnorderedElementsAre("4", "3"));
    EXPECT_THAT(diff.added, IsEmpty());
    EXPECT_THAT(browser().items(), IsEmpty());
}

} // namespace
