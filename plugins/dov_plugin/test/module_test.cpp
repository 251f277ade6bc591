/*
 * Checks the plugin as a whole rather than what its classes work out: the states they take with
 * nothing configured, a class that may not be configured, a sample configuration that brings its
 * objects to idle, and processes that exclude each other. A test starts a host and then reads
 * states by name or tries to begin processes. Where the configuration refers to servers, these are
 * served before the host is built.
 */
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/host/config_file.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, EveryClassWaitsForItsResourcesWhenNothingIsConfigured) {
    test::Host host{R"(modules = ["dov_plugin"])"};
    // Of the classes in this table only dovadjust ends in stFault; the others wait in stRscFault.
    const std::pair<vorn::Str, vorn::Str> waiting[] = {
        {"dovauto", "stRscFault"},         {"dovresult", "stRscFault"},  {"zurovodisp", "stRscFault"},
        {"dovadjust", "stFault"},          {"dovgarbage", "stRscFault"}, {"dovlane", "stRscFault"},
        {"dovsheet", "stRscFault"},        {"dovoverlay", "stRscFault"}, {"dovhistory", "stRscFault"},
        {"dovreferencetool", "stRscFault"}};
    for (const auto& [name, state] : waiting) {
        // The class name is used as the object name too, so the state can be read under the same
        // word.
        host.create(name, name);
        EXPECT_EQ(host.state(name), state) << name;
    }
    // Without channels the inspection is ready: it takes the images that its clients hand over.
    host.create("dovinspection", "inspection");
    EXPECT_EQ(host.state("inspection"), "stIdle");
}

TEST(Module, TheTestResultSenderCannotBeConfigured) {
    // The host takes its configuration in the constructor, so that is where the error is thrown;
    // the lambda keeps the construction in one call for EXPECT_THROW.
    const auto configure = [] { test::Host host{"modules = ['dov_plugin']\n[dovresulttest.sender]"}; };
    EXPECT_THROW(configure(), vorn::ConfigError);
}

TEST(Module, TheSamplePressSheetInspectionRunsOnTheSampleStore) {
    // The servers are locals declared before the host, so they are destroyed after it. They are
    // served first as well, so the host finds them when it starts.
    iimgcpt::Server grabber;
    test::serveAt(grabber, "press.cam1.grab");
    // The web video's servers that the automatic sequencer needs, and the scheduler.
    icamprst::Server presets{{.getPoslist = [] { return vorn::Mstr{"trav"}; },
                              .getFlashlist = [] { return vorn::Mstr{}; },
                              .getReadylist = [] { return vorn::Mstr{"trav"}; }}};
    test::serveAt(presets, "press.cam1.preset");
    iposdata::Server positions;
    test::serveAt(positions, "press.positions");
    ilistdata::Server list{{.register_ = [](const vorn::cltpctxt& client, const auto&) { client.respond(0); }}};
    ilistdata::Server autoList{{.register_ = [](const vorn::cltpctxt& client, const auto&) { client.respond(0); }}};
    test::serveAt(list, "press.positions.main");
    test::serveAt(autoList, "press.positions.auto");
    iwebdrive::Server web;
    test::serveAt(web, "machine.web");
    ischedule::Server scheduler;
    test::serveAt(scheduler, "press.autoctrl");
    ipixer::Server monitor;
    test::serveAt(monitor, "press.mon1");
    // The store supplies the configuration text and, standing before the host, outlives it.
    const test::SampleStore store;
    test::Host host{store.hostConfiguration("dov_plugin.toml")};
    for (const char* name : {"inspection", "dovalbum", "result", "errors", "dovreference", "dovsegments", "dovfeatures",
                             "auto", "adjust", "lanes", "sheet", "garbage", "overlay", "history", "reference"})
        EXPECT_EQ(host.state(name), "stIdle") << name;
}

TEST(Module, TheAutomaticSequenceAndBothCameraMovesOfTheToolsExcludeEachOther) {
    const std::pair<const char*, const char*> pairs[] = {
        {"DovAuto", "DovHistoryGoto"}, {"DovAuto", "DovReferenceGoto"}, {"DovHistoryGoto", "DovReferenceGoto"}};
    // Each pair is tried both ways round, six runs in all, since an exclusion that held in one
    // direction only would let the reverse start. A fresh host for each run keeps the processes of
    // one out of the next.
    for (const auto& [first, second] : pairs) {
        for (const auto& [running, rival] : {std::pair{first, second}, std::pair{second, first}}) {
            test::PressHost host;
            test::ProcessOwner owner;
            ASSERT_EQ(owner.begin({running, ""}, true), 0) << running;
            test::ProcessOwner other; // refused to run, not kept waiting
            EXPECT_EQ(other.begin({rival, ""}, true), -1) << rival << " beside " << running;
            // The refused rival leaves the running process in its state.
            EXPECT_EQ(test::processState({running, ""}), "Ready 2") << running;
        }
    }
    test::PressHost host;
    test::ProcessOwner owner;
    ASSERT_EQ(owner.begin({"DovAuto", ""}, true), 0);
    // The counterpart to the runs above: DovElse may begin beside DovAuto, so the refusals come
    // from the exclusion and not from a limit of one process at a time.
    test::ProcessOwner unrelated;
    EXPECT_EQ(unrelated.begin({"DovElse", ""}, true), 0);
}

} // namespace
