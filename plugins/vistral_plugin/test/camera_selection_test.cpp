/*
 * Checks two plugin objects that meet in the event "CamSel": one announces the camera picked in a
 * list browser, the other the live camera found among a mixer's sources. A fixture configures a
 * host with one of them, and an EventClient on the same event plays the other participants. A test
 * acts on the list, the mixer or the event and then looks at the remaining sides. Taking notices
 * empties them, so a check covers what came since the take before it.
 */
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Another client of the selection event, which sees what is announced and announces itself.
struct EventClient : test::ProcessOwner {
    EventClient() { status(port.event_register("CamSel", "")); }

    vorn::Str value() const { return buffer.Text; }
    int notify(const vorn::Str& camera) { return status(port.notify("CamSel", camera)); }
};

struct Vlcamsel : testing::Test {
    Vlcamsel() {
        host.configure(R"(modules = ["vistral_plugin"]
            [vlcamsel.camsel]
            CamList = ["camA", "camB", "camC"]
            SelectProc = "CamSelect"
            SelectEvt = "CamSel"
            CopCtrl = "copctrl"
            spSelect = "camsel.value"
            SelectIf = "camsel.list")");
        test::connect(value, "camsel.value");
    }

    test::ListBrowserControl& list() { return panel.listBrowser("camsel.list"); }

    test::PressHost host;
    test::Operator panel;
    istrin::Client value;
};

TEST_F(Vlcamsel, TheFirstCameraIsTheSelectionAtStartAndAPickAnnouncesAnother) {
    EventClient other;
    ASSERT_EQ(host.state("camsel"), "stIdle");
    EXPECT_EQ(other.value(), "camA");
    EXPECT_EQ(list().items(), (vorn::Mstr{"camA", "camB", "camC"}));
    EXPECT_EQ(list().states(), (std::map<vorn::Str, int>{{"camA", 1}, {"camB", 0}, {"camC", 0}}));

    EXPECT_EQ(list().select("camB"), 0);
    EXPECT_THAT(other.takeNotices(), ElementsAre("event camB"));
    EXPECT_EQ(value.getValue(), "camB");
    // The difference names the rows whose state changed, the one that lost the selection and the
    // one that gained it; camC stayed at 0 and is absent.
    EXPECT_THAT(list().takeStateDiff(), ElementsAre("camA", "camB"));
    EXPECT_EQ(list().states(), (std::map<vorn::Str, int>{{"camA", 0}, {"camB", 1}, {"camC", 0}}));
    const auto rows = list().values({"camC"}, "", "ItemName:string,Camera:string");
    ASSERT_TRUE(rows);
    EXPECT_EQ(vorn::toText(*rows), "{ItemName:string,Camera:string}{camC,camC}");
    EXPECT_EQ(test::processState({"CamSelect", "camB"}), ""); // ended

    EXPECT_EQ(list().select("camB"), 0); // the same camera is announced again
    EXPECT_THAT(other.takeNotices(), ElementsAre("event camB"));
    // An unlisted name is answered with 0 like a good pick, so its failure shows only in the
    // missing notice and the unchanged value below.
    EXPECT_EQ(list().select("camX"), 0);
    EXPECT_EQ(list().selectAll(), -1);
    EXPECT_THAT(other.takeNotices(), IsEmpty());
    EXPECT_EQ(value.getValue(), "camB");
}

TEST_F(Vlcamsel, FollowsAListedCameraThatAnotherClientAnnounces) {
    EventClient other;
    EXPECT_EQ(other.notify("camC"), 0);
    EXPECT_EQ(value.getValue(), "camC");
    EXPECT_EQ(list().states({"camC"}), (std::map<vorn::Str, int>{{"camC", 1}}));
    EXPECT_EQ(other.notify("camX"), 0);
    EXPECT_EQ(value.getValue(), "camC");
}

TEST_F(Vlcamsel, APickWhoseProcessIsRefusedChangesNothing) {
    EventClient other;
    test::ProcessOwner rival;
    // The rival already holds the process that a pick of camB has to begin, so the pick gets stuck
    // there. The list still answers 0.
    ASSERT_EQ(rival.begin({"CamSelect", "camB"}), 0);
    EXPECT_EQ(list().select("camB"), 0);
    EXPECT_THAT(other.takeNotices(), IsEmpty());
    EXPECT_EQ(value.getValue(), "camA");
    EXPECT_EQ(host.state("camsel"), "stIdle");
}

TEST_F(Vlcamsel, ANewListSelectsItsFirstCamera) {
    EventClient other;
    // camA is the selection and is in the new list too, yet the first entry, camC, takes over and
    // is also written to the event.
    ASSERT_TRUE(host.update("camsel", {{"CamList", vorn::Mstr{"camC", "camA"}}}));
    EXPECT_EQ(value.getValue(), "camC");
    EXPECT_EQ(other.value(), "camC");
    EXPECT_EQ(host.state("camsel"), "stIdle");
    // With an empty list there is no first camera to select: the update itself succeeds, but the
    // object goes to stFault.
    ASSERT_TRUE(host.update("camsel", {{"CamList", vorn::Mstr{}}}));
    EXPECT_EQ(host.state("camsel"), "stFault");
}

/// The tracker over a scripted mixer whose sources the test sets.
struct Camseltrack : testing::Test {
    Camseltrack() {
        test::serveAt(mixer, "mixer");
        host.configure(R"(modules = ["vistral_plugin"]
            [camseltrack.track]
            CopCtrl = "copctrl"
            MixPort = "mixer"
            LiveCamList = ["camA", "camB"]
            CamselEvt = "CamSel")");
    }

    // The callback carries no list, so the sources must be set before it for getSrclist to return
    // the new ones.
    void show(vorn::Mstrpair shown) {
        sources = std::move(shown);
        mixer.cbSrclist();
        test::settle();
    }

    vorn::Mstrpair sources;
    ipixer::Server mixer{{.getSrclist = [this] { return sources; }}};
    test::PressHost host;
};

TEST_F(Camseltrack, AnnouncesTheOneLiveCameraAmongTheMixersSources) {
    EventClient other;
    ASSERT_EQ(host.state("track"), "stIdle");
    // "picture" is not in LiveCamList and does not count, which leaves camA as the one live
    // camera.
    show({{"win1", "camA"}, {"win2", "picture"}});
    EXPECT_THAT(other.takeNotices(), ElementsAre("event camA"));
    show({{"win1", "camA"}}); // already the selection
    // Two live cameras give no single answer, so the selection stays at camA.
    show({{"win1", "camA"}, {"win2", "camB"}});
    EXPECT_THAT(other.takeNotices(), IsEmpty());
    show({{"win2", "camB"}});
    EXPECT_THAT(other.takeNotices(), ElementsAre("event camB"));
}

TEST_F(Camseltrack, ASelectionFromElsewhereIsWhatTheMixerIsComparedWith) {
    EventClient other;
    show({{"win1", "camA"}});
    other.takeNotices();
    EXPECT_EQ(other.notify("camB"), 0);
    // The sources are the same as before, but the event now says camB, so camA is announced anew.
    show({{"win1", "camA"}});
    EXPECT_THAT(other.takeNotices(), ElementsAre("event camA"));
}

} // namespace
