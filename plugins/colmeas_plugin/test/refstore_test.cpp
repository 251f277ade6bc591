/*
 * Checks how reference pictures are made for positions that were started from a reference
 * position. A start names a target and a source position: the store finds the source's reference,
 * announces the pair, has the reference generation take the grabs and writes the picture to the
 * job's table before it reports Done. The answer to a start only tells whether it was accepted;
 * success or failure comes later through the callbacks, so the tests deliver grabs or let the loop
 * settle before they look. A picture that exists already ends a start without a grab.
 */
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/colmeas_plugin/test/stored_references.hpp"
#include "plugins/colmeas_plugin/testing/camera.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

/// The reference store with the real reference generation, data manager and coordination, a scripted camera and a
/// client that starts as the automatic does.
struct ReferenceStore : testing::Test {
    test::PressHost host;
    test::Database db;
    test::Camera camera{"cam1.grab"};
    // The fixed time lets the date stored with a picture be compared exactly.
    itimerdrv::Server clock{{.getDateTime = [] { return itimerdrv::DateTime{{2026, 12, 29}, {4, 5, 6}}; }}};
    std::vector<Str> calls;
    icmmeasure::Client client{
        {.cbDone = [this] { calls.push_back("Done"); }, .cbFault = [this] { calls.push_back("Fault"); }}};
    test::ProcessOwner mover; ///< hears the notice before each reference is taken
    const test::Texture texture;

    ReferenceStore() {
        test::serveAt(clock, "clock");
        host.configure(R"(
            modules = ["colmeas_plugin"]
            [cmrefgen.gen]
            spControl = "cm.refgen"
            mcpGrab = [["cam1", "cam1.grab"]]
            CmRange = 36
            CmToleranzSchwelle = 0.75
            [cmrefstore.store]
            spMeasure = "cm.refmeas"
            scpData = "database"
            scpRefGen = "cm.refgen"
            scpCopCtrl = "copctrl"
            scpTimer = "clock"
            ImgNum = 3
            CmMedianQuality = 50.0
            JobDataBase = "job1"
            DBTableRefPos = "CMRefPos"
            DBTableRefPict = "CMRefPict"
            DBTableCorrMdl = "CorrMdl"
            CbCopCtrlNotify = "CMRefTaken"
        )");
        // The port comes from the store's configuration above, so the client can connect only
        // after it.
        test::connect(client, "cm.refmeas");
        EXPECT_EQ(mover.status(mover.port.event_register("CMRefTaken", "")), 0);
        // Position 5 belongs to reference 1, which has a pattern; position 6 belongs to reference
        // 2, which is stored without one.
        EXPECT_TRUE(test::storeReferencePosition(db, "1", 5, texture));
        EXPECT_TRUE(test::storeReferencePosition(db, "2", 6, texture, false));
        EXPECT_EQ(host.state("store"), "stIdle");
        // Drops the notices of the set-up, so that each test sees only those of its own starts.
        mover.takeNotices();
    }

    int start(int32_t pos, int32_t source, const Str& cam = "cam1") {
        // The result is just the answer to the request, 0 for accepted and -1 for refused. The
        // outcome is added to calls later, which is why the old entries go first.
        calls.clear();
        return test::answer(client, client.start({std::to_string(pos), std::to_string(source)}, cam, 0));
    }
    Str pictures() {
        return db.text({"job1", "CMRefPict"}, "RefId:string,PosId:int32,RefQuality:bool,MedianQuality:double");
    }
};

TEST_F(ReferenceStore, MakesAPositionsReferencePictureOnceByAnAlignedGeneration) {
    EXPECT_EQ(start(7, 5), 0);
    // The notice carries the reference and the target position, here 1 and 7, and not the source
    // position 5 from which the reference was found.
    EXPECT_THAT(mover.takeNotices(), ElementsAre("event " + vorn::toText(vorn::Strpair{"1", "7"})));
    // Three grabs, as ImgNum asks. The first is shifted, so the picture can match the window at
    // (0, 0) only if the stored pattern aligns it too.
    ASSERT_TRUE(camera.deliver({texture.grab(4, -3), texture.grab(-10, 6), texture.grab(0, 0)},
                               [this] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_EQ(pictures(), "{1,7,1,100}") << "every grab aligned to the reference's pattern";
    const auto stored = db.query({"job1", "CMRefPict"}, "RefPict:image,Date:ymddate,Time:hmstime");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get(0, vorn::Field<vorn::image>{"RefPict"}), test::Texture::window(texture.grab(0, 0)));
    EXPECT_EQ(stored->get(0, vorn::Field<vorn::ymddate>{"Date"}), (vorn::ymddate{2026, 12, 29}));

    // The same start again: it ends with Done, but neither the camera nor the mover hears of it.
    EXPECT_EQ(start(7, 5), 0);
    test::settle();
    EXPECT_THAT(calls, ElementsAre("Done")) << "the picture exists now";
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_THAT(mover.takeNotices(), IsEmpty());
}

TEST_F(ReferenceStore, AReferenceWithoutAPatternIsGeneratedUnaligned) {
    EXPECT_EQ(start(7, 5), 0);
    ASSERT_TRUE(camera.deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)},
                               [this] { return !calls.empty(); }));
    // Reference 2 has no pattern: the pattern of reference 1 must not align its grabs.
    EXPECT_EQ(start(8, 6), 0);
    ASSERT_TRUE(camera.deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)},
                               [this] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Done"));
    // The grabs of both starts are alike, yet the second row has quality 0 because nothing was
    // aligned. With CmMedianQuality at 50, the quality of 100 sets the RefQuality flag and the
    // quality of 0 does not.
    EXPECT_EQ(pictures(), "{1,7,1,100}{2,8,0,0}");
}

TEST_F(ReferenceStore, AStartFromAPositionOfNoReferenceFailsAndMakesNoPicture) {
    // As the automatic starts it from a list that names no source position.
    EXPECT_EQ(start(7, 0), 0);
    // The start was accepted, so the fault shows only after the loop has run.
    test::settle();
    EXPECT_THAT(calls, ElementsAre("Fault"));
    EXPECT_EQ(pictures(), "") << "no picture of no reference";
}

TEST_F(ReferenceStore, ARefusedGenerationFailsTheStartAndFreesTheStore) {
    // The generation knows only "cam1". Its refusal comes after the store has accepted the start,
    // so the client sees 0 first and Fault afterwards.
    EXPECT_EQ(start(7, 5, "cam9"), 0);
    test::settle();
    EXPECT_THAT(calls, ElementsAre("Fault")) << "no such camera";
    EXPECT_EQ(pictures(), "");

    EXPECT_EQ(start(7, 5), 0) << "the failed start is over";
    // The start for position 7 still waits for its grabs, so one for position 9 is refused and not
    // queued.
    const int second = test::answer(client, client.start({"9", "5"}, "cam1", 0));
    EXPECT_EQ(second, -1) << "one start at a time";
    ASSERT_TRUE(camera.deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)},
                               [this] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_EQ(test::answer(client, client.cancel()), 0) << "nothing to cancel";
}

TEST_F(ReferenceStore, AJobChangeDuringAGenerationFailsTheStart) {
    EXPECT_EQ(start(7, 5), 0);
    test::settle();
    // The grab must be under way before the job changes, or the test would not reach a running
    // generation.
    ASSERT_THAT(camera.requests(), ElementsAre("grab"));
    ASSERT_TRUE(host.update("store", {{"JobDataBase", Str("job2")}}));
    test::settle();
    EXPECT_THAT(calls, ElementsAre("Fault")) << "the start does not wait for ever";
    EXPECT_EQ(pictures(), "");
}

TEST_F(ReferenceStore, AfterTheDataManagerReturnsTheStoreStillHearsOfNewPictures) {
    // Pointing the data manager at another place takes the store's data away; the store must reach
    // the fault state before the way back means anything.
    ASSERT_TRUE(host.update("dataman", {{"DataBase", "database.away"}}));
    EXPECT_TRUE(host.reaches("store", "stRscFault"));
    ASSERT_TRUE(host.update("dataman", {{"DataBase", "database"}}));
    EXPECT_TRUE(host.reaches("store", "stIdle"));
    // Another client stores the picture of position 7: the store takes it and generates none.
    Mrcrd picture(tables::rdfCMRefPict(), 1);
    picture[0].set(tables::CMRefPict::RefId, "1").set(tables::CMRefPict::PosId, 7);
    ASSERT_EQ(db.insert({"job1", "CMRefPict"}, picture), 0);
    // Gives the store time to hear of the inserted row; the start below relies on it.
    test::settle();
    EXPECT_EQ(start(7, 5), 0);
    test::settle();
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_THAT(mover.takeNotices(), IsEmpty());
}

} // namespace
