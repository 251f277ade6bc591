/*
 * Drives the position preset through its own port, with a scripted camera preset and a scripted
 * mixer below it. A set is turned into axis and flash moves for the camera and a command for the
 * mixer, and it ends with a callback once the camera script reports done or a fault. The tests
 * compare the number answered, the commands noted by the scripts and the order of callbacks in a
 * shared log. Taking a script's notes empties them, so a take covers what came since the last one.
 */
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Mstr;

/// A client of the position preset that logs its answers and callbacks.
struct PresetClient {
    // Connecting here lets a client that sends nothing still hear busy and idle. The handlers
    // capture this, so the object has to stay where it was built.
    explicit PresetClient(Mstr& log, const char* name) : log(log), name(name) { test::connect(port, "preset"); }

    Mstr& log;
    vorn::Str name;
    iposprst::Client port{{.cbRespond = [this](std::int16_t s) { note("answer " + std::to_string(s)); },
                           .cbBusy = [this](bool busy) { note(busy ? "busy" : "idle"); },
                           .cbDone = [this] { note("Done"); },
                           .cbFault = [this] { note("Fault"); }}};

    void note(const vorn::Str& what) { log.push_back(name + " " + what); }
};

struct Vlposprst : testing::Test {
    // The camera and mixer are declared before the host, so they exist when this body configures
    // the preset and outlive the host at teardown.
    Vlposprst() { host.configure(R"(modules = ["vistral_plugin"])" + positionPresetSection("[100, 80]", "camprst")); }

    /// The rectangle (-50, 350, -10, 390) with iris 0.5 and flash1 at 0.7.
    static test::PositionLists target() {
        // Both sides are 40 long. With the configured 100 by 80, the zoom that fits is the smaller
        // of 100/40 = 2.5 and 80/40 = 2, hence the zoom 2 expected of a set.
        test::PositionLists lists;
        lists.camera("cam1", {-50, 350, -10, 390}, 0.5).flash("cam1", "flash1", 0.7).view("winFull", "cam1");
        return lists;
    }

    int set(PresetClient& client, const test::PositionLists& lists) {
        return client.port.set(lists.cameras, lists.flashes, lists.views, lists.pictures);
    }

    test::ScriptedCamera camera{"camprst"};
    test::ScriptedMixer mixer{"mixer"};
    test::Host host;
    Mstr log;
};

TEST_F(Vlposprst, ASetMovesTheCameraSetsTheMixerAndEndsWithDone) {
    ASSERT_EQ(host.state("preset"), "stIdle");
    // Both clients write to one log, so it also shows the order between them: both hear busy
    // before the starter has its answer.
    PresetClient starter{log, "starter"}, other{log, "other"};
    ASSERT_EQ(test::answer(starter.port, set(starter, target())), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,0}{trig,10}{zoom,2}{iris,0.5} "
                                                  "{Dim:string,Pos:double}{flash1,0.7}"));
    EXPECT_THAT(mixer.script.take(), testing::SizeIs(1));
    EXPECT_THAT(log, ElementsAre("starter busy", "other busy", "starter answer 0"));

    log.clear();
    // While the move runs, another client's set is refused. The starter may send the same target
    // again, which is answered 0 without a second start of the camera.
    EXPECT_EQ(test::answer(other.port, set(other, target())), -1);
    EXPECT_EQ(test::answer(starter.port, set(starter, target())), 0);
    EXPECT_THAT(camera.script.take(), IsEmpty());
    camera.done();
    EXPECT_THAT(log, ElementsAre("other answer -1", "starter answer 0", "starter idle", "other idle", "starter Done"));
}

TEST_F(Vlposprst, AQueryTurnsTheAxesBackIntoARectangle) {
    // The rectangle is centred on trav 80 and trig 30 and measures 100/2 by 80/2 at zoom 2: x runs
    // from 80 - 25 = 55 to 105, y from 30 - 20 = 10 to 50.
    camera.positions = {{"trav", 80}, {"trig", 30}, {"zoom", 2}, {"iris", 0.25}, {"focus", 0.5}, {"flash1", 0.7}};
    mixer.views = test::onePosition().views;
    PresetClient client{log, "client"};
    test::PositionLists read;
    read.cameras = Mrcrd(vorn::Rcrddscr("SrcKey:string,CamRect:drect,Iris:double,Focus:double"));
    ASSERT_EQ(test::answer(client.port, client.port.query(&read.cameras, &read.flashes, &read.views, &read.pictures)),
              0);
    EXPECT_EQ(vorn::toText(read.cameras), "{SrcKey:string,CamRect:drect,Iris:double,Focus:double}"
                                          "{cam1,55:10:105:50,0.25,0.5}");
    EXPECT_EQ(vorn::toText(read.flashes), "{SrcKey:string,Name:string,Intensity:double}{cam1,flash1,0.7}");
    EXPECT_EQ(read.views.size(), 1u);
}

TEST_F(Vlposprst, ASetThatCannotBeCarriedOutIsRefusedAndMovesNothing) {
    PresetClient client{log, "client"};
    test::PositionLists noKey = target();
    noKey.cameras = test::rows("{CamRect:drect}{0:0:10:10}");
    test::PositionLists unknownCamera = target();
    unknownCamera.cameras.set(0, iposdata::VlCamera::SrcKey, "cam9");
    test::PositionLists unknownFlash = target();
    unknownFlash.flashes.set(0, iposdata::VlFlash::Name, "flash9");
    // The missing key column, the unknown camera and the unknown flash are found before a command
    // goes out, so both scripts stay empty.
    for (const auto* lists : {&noKey, &unknownCamera, &unknownFlash})
        EXPECT_EQ(test::answer(client.port, set(client, *lists)), -1);
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_THAT(mixer.script.take(), IsEmpty());
}

TEST_F(Vlposprst, ARefusedStartIsAnsweredAfterTheOthersAreCancelled) {
    PresetClient client{log, "client"};
    camera.script.refuse("start");
    EXPECT_EQ(test::answer(client.port, set(client, target())), -1);
    // No command has reached the mixer, so it is set after the camera has accepted its start.
    EXPECT_THAT(mixer.script.take(), IsEmpty());

    // With the refusal lifted the same set is accepted, so the failed one left no move open. The
    // fault then ends the move with idle and Fault, without Done.
    camera.script.refuse("start", false);
    ASSERT_EQ(test::answer(client.port, set(client, target())), 0);
    log.clear();
    camera.fault();
    EXPECT_THAT(log, ElementsAre("client idle", "client Fault"));
}

TEST_F(Vlposprst, ACancelStopsTheCamerasWithoutAFault) {
    PresetClient client{log, "client"};
    ASSERT_EQ(test::answer(client.port, set(client, target())), 0);
    camera.script.take();
    log.clear();
    EXPECT_EQ(test::answer(client.port, client.port.cancel()), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel"));
    EXPECT_THAT(log, ElementsAre("client idle", "client answer 0"));
    EXPECT_EQ(test::answer(client.port, client.port.cancel()), 0); // nothing runs
}

TEST_F(Vlposprst, ACameraPresetRemovedWhileItMovesLeavesNothingBehind) {
    PresetClient client{log, "client"};
    ASSERT_EQ(test::answer(client.port, set(client, target())), 0);
    // The camera leaves the configuration while its move is open, so its done arrives for a camera
    // that the preset no longer has.
    ASSERT_TRUE(host.update("preset", {{"CamPrst", vorn::Mstrpair{}}}));
    camera.done();
    EXPECT_EQ(host.state("preset"), "stIdle");
    EXPECT_EQ(test::answer(client.port, set(client, target())), -1); // no such camera any more
}

TEST_F(Vlposprst, IsReadyWhileEveryDeviceOfItsCamerasIs) {
    ASSERT_EQ(host.state("preset"), "stIdle");
    // A camera that announces its devices again, all still ready, is still ready.
    camera.setReady(camera.ready);
    EXPECT_EQ(host.state("preset"), "stIdle");
    camera.setReady({"trav", "trig", "zoom", "iris", "focus"});
    EXPECT_EQ(host.state("preset"), "stRscFault");
    // Announcing the same devices again changes nothing: flash1 is still missing.
    camera.setReady({"trav", "trig", "zoom", "iris", "focus"});
    EXPECT_EQ(host.state("preset"), "stRscFault");
    camera.setReady({"trav", "trig", "zoom", "iris", "focus", "flash1"});
    EXPECT_EQ(host.state("preset"), "stIdle");
}

TEST_F(Vlposprst, AMoveWithoutFlashesOrAxesSetsOnlyWhatItNames) {
    PresetClient client{log, "client"};
    test::PositionLists irisOnly;
    irisOnly.cameras = test::rows("{SrcKey:string,Iris:double}{cam1,2}");
    ASSERT_EQ(test::answer(client.port, set(client, irisOnly)), 0);
    // The iris of 2 is brought down to 1, and the flash list goes out with its columns but no
    // rows.
    EXPECT_THAT(camera.script.take(), ElementsAre("start {Dim:string,Pos:double}{iris,1} {Dim:string,Pos:double}"));
    camera.done();

    // Nothing to move: the mixer alone, and Done at once.
    log.clear();
    ASSERT_EQ(test::answer(client.port, set(client, test::PositionLists{})), 0);
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_THAT(log, ElementsAre("client busy", "client answer 0", "client idle", "client Done"));
}

} // namespace
