/*
 * Runs the dov plugin's `auto` object in a press host and checks the calls it makes, the texts it
 * shows and its status while switch, web, scheduler, reel and job change. The fixture plays the
 * servers named in the configuration; several log their calls in one shared script, which can also
 * hold or refuse a call. They hand out the fixture's fields as their state, so a test sets a
 * field, fires the matching callback and settles the loop before it checks. Presets and
 * inspections finish through events, after the starting call was answered. A second fixture uses
 * the real inspection server over a played image capture.
 */
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/protocol_ifc/istatus.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/dov_plugin/tables.hpp"

#include <gmock/gmock.h>

#include <map>
#include <random>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Out;
using vorn::Str;

// The expected numbers of the tests come from here: `SheetOffsX` 100 with `KX` 1 puts sheet
// position x 20 at traverse 120, `ViewSize` 40 by 20 decides zoom and result rectangle, and
// `WrnTol` 0.9 makes a rating of 0.7 weak. `KeepReference` is left out, so a change of
// `JobDataBase` erases the stores. The line `InspectionPort = "isp"` must stay exactly as written,
// since the fixture's constructor searches for this text to put another port in its place.
constexpr const char* configuration = R"(
    modules = ["dov_plugin"]
    [dovauto.auto]
    StatusPort = "auto.status"
    AutoProc = "DovAuto"
    JobDataBase = "job1"
    CopCtrl = "copctrl"
    AutoCtrl = "sched"
    PresetPort = [["cam1", "cam1.preset"]]
    DimTrav = "trav"
    DimTrig = "trig"
    DimZoom = "zoom"
    DimIris = "iris"
    DimFocus = "focus"
    ViewSize = [{Id = "cam1", ViewSize = [40, 20], CamChipSize = [1280, 1024]}]
    PosPort = [["1000", "pos"]]
    AutoList = "list"
    WebPort = "web"
    InspectionPort = "isp"
    DovResultPort = "result"
    ReferenceData = "refs"
    SegmentsData = "segments"
    FeatureData = "features"
    ReelChgPort = [["reel", "reel"]]
    OnOffActIf = "auto.onoff"
    OnOffDspIf = "auto.mode"
    WorkDspIf = "auto.work"
    SheetOffsX = 100
    KX = [{Id = "cam1", Direction = 1}]
    KY = [{Id = "cam1", Direction = 1}]
    WrnTol = 0.9
)";

/// A data map that keeps its rows by key, as the stores of references, segments and features do.
struct DataMap {
    explicit DataMap(Str name, const Str& address) : name(std::move(name)) { test::serveAt(port, address); }

    Str name;
    test::Script* log = nullptr;
    std::map<int32_t, Mrcrd> rows;
    idatamap::Server port{{.query =
                               [this](const cltpctxt& client, int32_t keyId, const Out<Mrcrd>& out) {
                                   // An unknown key leaves the output table as it came in and is
                                   // still logged as a normal query. In the reference store this
                                   // is how a position looks that has to be learnt first.
                                   if (rows.contains(keyId))
                                       *out = rows[keyId];
                                   log->serve(client, name + ".query", {}, keyId);
                               },
                           .store =
                               [this](const cltpctxt& client, const Mrcrd& stored) {
                                   // The key is read from the first row through the column of the
                                   // reference table, whichever of the three tables is stored. A
                                   // table without rows has no key and goes under -1, which is why
                                   // a test expects `segments.store -1`.
                                   const int32_t key = stored.size() ? stored.get(0, tables::DovReference::KeyId) : -1;
                                   rows[key] = stored;
                                   log->serve(client, name + ".store", {}, key);
                               },
                           .eraseAll =
                               [this](const cltpctxt& client) {
                                   rows.clear();
                                   log->serve(client, name + ".eraseAll", {});
                               }}};
};

struct Dovauto : testing::Test {
    /// `inspectionPort` replaces the scripted inspection server; `extra` adds to the configuration.
    explicit Dovauto(std::string_view inspectionPort = "isp", std::string_view extra = {}) {
        // The logs must be set before `host.configure`, because the first update of the sequencer
        // already erases the three stores, and the handlers use `log` without checking it for
        // null.
        for (DataMap* map : {&refs, &segments, &features})
            map->log = &script;
        test::serveAt(scheduler, "sched");
        test::serveAt(preset, "cam1.preset");
        test::serveAt(positionData, "pos");
        test::serveAt(list, "list");
        test::serveAt(web, "web");
        test::serveAt(inspection, "isp");
        test::serveAt(result, "result");
        test::serveAt(reel, "reel");
        // `extra` lands behind the last key of `[dovauto.auto]`, so it has to open a section of
        // its own unless it is meant as further keys of the sequencer. The search below takes the
        // first match, which is the line of the base text even when `extra` has an
        // `InspectionPort` too.
        Str text = Str(configuration) + Str(extra);
        const Str port = "InspectionPort = \"isp\"";
        text.replace(text.find(port), port.size(), "InspectionPort = \"" + Str(inspectionPort) + "\"");
        host.configure(text);
        status.attach("auto.status");
        test::settle();
    }

    /// The web moves at `speed` mm/s, in sync.
    void runWeb(double speed) {
        // Both values are set before the callbacks, because `cbSpeed` and `cbMove` carry no data:
        // the sequencer has to read them back through `getSpeed` and `getMove`.
        webSpeed = speed;
        moving = true;
        web.cbSpeed();
        web.cbMove();
        test::settle();
    }

    int16_t readStatus() { return status.getStatus().value_or(-1); }
    Str shown(const Str& address) { return panel.text(address).refresh().value(); }

    /// Switches on with the web running and the start assigned.
    void startWorking() {
        // The web runs before the switch is pressed, so the sequencer need not wait for it, and
        // the start is assigned last because the work begins with it. A failing `ASSERT_EQ` leaves
        // this helper but not the calling test, which then goes on without running work.
        runWeb(50);
        ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
        test::settle();
        scheduler.cbStartAssign();
        test::settle();
    }

    test::Script script;
    test::PressHost host;
    test::Operator panel;

    int16_t schedulerState = ischedule::State::Enabled;
    ischedule::Server scheduler{{.getState = [this] { return schedulerState; },
                                 .schedule = script.handler("schedule"),
                                 .terminate = script.handler("terminate")}};

    bool presetDone = true; ///< each preset reaches its place, after its answer
    vorn::kernel_event reached{[this] { preset.cbDone(); }};
    icamprst::Server preset{{.getPoslist =
                                 [] {
                                     return Mstr{"trav", "trig", "zoom", "iris", "focus"};
                                 },
                             .getFlashlist = [] { return Mstr{"top"}; },
                             .getReadylist = [] { return Mstr{"trav", "trig", "zoom", "iris", "focus", "top"}; },
                             .range_query =
                                 [this](const cltpctxt& client, const Out<Mrcrd>& camera, const Out<Mrcrd>& flash) {
                                     for (const Out<Mrcrd>* list : {&camera, &flash})
                                         for (Mrcrd::Row row : **list)
                                             row.set(ipreset::RangeDef::Min, 0.0).set(ipreset::RangeDef::Max, 200.0);
                                     script.serve(client, "range_query", {});
                                 },
                             .query =
                                 [this](const cltpctxt& client, const Out<Mrcrd>& camera, const Out<Mrcrd>&) {
                                     // 7.5 is the one target that does not follow from the
                                     // position data or the configuration. It comes back as the
                                     // last number of the line that `start` records, as in ` 120
                                     // 40 0.5 0.3 7.5`.
                                     camera->set(0, ipreset::PresetDef::Pos, 7.5);
                                     script.serve(client, "query", {});
                                 },
                             .start =
                                 [this](const cltpctxt& client, const Mrcrd& camera, const Mrcrd& flash) {
                                     Str line;
                                     for (size_t row = 0; row < camera.size(); ++row)
                                         line += " " + vorn::toText(camera.get(row, ipreset::PresetDef::Pos));
                                     presets.push_back(line);
                                     script.serve(client, "start", {}, flash.size());
                                     if (presetDone)
                                         reached.trigger();
                                 },
                             .cancel = script.handler("cancel")}};

    /// Each position shows one camera rectangle in sheet coordinates.
    std::map<int32_t, Drect> rectangles{{1, {10, 20, 30, 60}}};
    iposdata::Server positionData{
        {.query_data = [this](const cltpctxt& client, int32_t posId, const Out<Mrcrd>& cameras,
                              const Out<Mrcrd>& flashes, const Out<Mrcrd>& views, const Out<Mrcrd>&, const Out<Mrcrd>&,
                              const Out<Mrcrd>&) {
            // `rectangles[posId]` adds a default rectangle for a position that is not in the map,
            // so position 2 of a longer list is served without an error. The rows are filled
            // before the script is asked, so a held `query_data` has filled them already.
            cameras->append()
                .set(iposdata::VlCamera::SrcKey, "cam1")
                .set(iposdata::VlCamera::CamRect, rectangles[posId])
                .set(iposdata::VlCamera::Iris, 0.3);
            flashes->append()
                .set(iposdata::VlFlash::SrcKey, "cam1")
                .set(iposdata::VlFlash::Name, "top")
                .set(iposdata::VlFlash::Intensity, 0.8);
            views->append().set(iposdata::ViewBuf::SrcKey, "cam1");
            script.serve(client, "query_data", {}, posId);
        }}};

    /// The automatic list, by position numbers, and the list service's iterator for the sequencer.
    std::vector<int32_t> positions{1};
    size_t iterator = 0;
    vorn::Buffer<Mrcrd> mirror;
    void mirrorList() {
        // Writes the list into the buffer that the client handed over in `register_`, so it needs
        // a registered client. A change of `positions` does not reach that buffer by itself: a
        // test calls this first and fires `cbListChange` afterwards.
        Mrcrd& rows = *mirror.get();
        rows.clear();
        for (size_t i = 0; i < positions.size(); ++i)
            rows.append().set(ilistdata::IdxValList::Idx, int32_t(i)).set(ilistdata::IdxValList::Value, positions[i]);
    }
    ilistdata::Server list{{.register_ =
                                [this](const cltpctxt& client, const vorn::Buffer<Mrcrd>& buffer) {
                                    mirror = buffer;
                                    mirrorList();
                                    client.respond(0);
                                },
                            .iter_first =
                                [this](const cltpctxt& client, const Out<bool>& valid) {
                                    // The iterator is an index into `positions` that the three
                                    // calls share. With one entry, `iter_first` reports a valid
                                    // place at 0; `iter_next` moves to 1, which is not below the
                                    // size 1, and so reports the end.
                                    iterator = 0;
                                    *valid = !positions.empty();
                                    client.respond(0);
                                },
                            .iter_next =
                                [this](const cltpctxt& client, const Out<bool>& valid) {
                                    *valid = ++iterator < positions.size();
                                    client.respond(0);
                                },
                            .iter_get =
                                [this](const cltpctxt& client, const Out<int32_t>& idx, const Out<int32_t>& value) {
                                    *idx = int32_t(iterator);
                                    *value = iterator < positions.size() ? positions[iterator] : -1;
                                    client.respond(iterator < positions.size() ? 0 : -1);
                                }}};

    double webSpeed = 0.0; // mm/s
    bool moving = false;
    iwebdrive::Server web{{.getSpeed = [this] { return webSpeed; },
                           .getAccel = [] { return 0.0; },
                           .getMove = [this] { return moving; },
                           .getSyncState = [] { return int16_t(0); }}};

    /// Learns one image per request up to the reference's size, then rates every image `rating`.
    double rating = 1.0;
    vorn::Buffer<idovinspection::Work> workRecord;
    vorn::Mstr inspections;
    std::optional<cltpctxt> inspecting;
    bool answerInspections = true;
    void finishInspection() {
        idovinspection::Work& work = *workRecord.get();
        // For a new position with `RefSize` 5, the requests arrive with `RefActSize` 0 to 4 and
        // leave with 1 to 5 in mode 1. The sixth arrives with 5, so it is rated in mode 2. The
        // rating is not touched while learning.
        if (work.Reference.RefActSize < work.Reference.RefSize) {
            work.Measure.Mode = 1;
            ++work.Reference.RefActSize;
            work.Reference.RefMaster = vorn::image(vorn::ImageKind::Bgr, 40, 30);
        } else {
            work.Measure.Mode = 2;
            work.Measure.Rating = rating;
            work.Measure.Correlation = {1, 2};
        }
        // The client is given just its context and finds the outcome in the shared record, which
        // must be complete by now. `inspecting` is set by `live_inspect`, so a request has to come
        // before this call.
        inspection.cbReady(*inspecting);
    }
    vorn::kernel_event inspected{[this] { finishInspection(); }};
    idovinspection::Server inspection{
        {.register_ =
             [this](const cltpctxt& client, const vorn::Buffer<idovinspection::Work>& buffer) {
                 workRecord = buffer;
                 client.respond(0);
             },
         .live_inspect =
             [this](const cltpctxt& client, const Str& srcKey, const dovreference& reference,
                    const dovresultmeasure& measure) {
                 workRecord.get()->Reference = reference;
                 workRecord.get()->Measure = measure;
                 inspections.push_back(srcKey + " " + std::to_string(reference.RefActSize) + "/" +
                                       std::to_string(reference.RefSize));
                 // Kept because the outcome is reported after this call was answered, through the
                 // `inspected` event. With `answerInspections` false it stays unreported, which
                 // keeps the work busy with one image.
                 inspecting = client.context();
                 client.respond(0);
                 if (answerInspections)
                     inspected.trigger();
             },
         .cancel = script.handler("inspection.cancel")}};

    std::vector<dovresultmeasure> results;
    idovresult::Server result{{.store = [this](const cltpctxt& client, const dovresultmeasure& measure) {
        results.push_back(measure);
        client.respond(0);
    }}};

    DataMap refs{"refs", "refs"};
    DataMap segments{"segments", "segments"};
    DataMap features{"features", "features"};

    bool reelChange = false;
    idigin::Server reel{{.getState = [this] { return reelChange; }}};

    Mstr presets;
    istatus::Client status{{}, vorn::Delivery::MainLoop};
};

TEST_F(Dovauto, ComesUpOffAndCleansTheStoresOfItsFirstUpdate) {
    EXPECT_EQ(host.state("auto"), "stIdle");
    EXPECT_THAT(script.take(), ElementsAre("refs.eraseAll", "segments.eraseAll", "features.eraseAll"));
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_EQ(shown("auto.work"), "INACTIVE");
    EXPECT_EQ(readStatus(), 0);
    EXPECT_TRUE(panel.activator("auto.onoff").enabled());
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
}

TEST_F(Dovauto, WaitsForTheWebThenRunsWhenTheSchedulerAssignsTheStart) {
    answerInspections = false; // the first image keeps the work going
    script.take();
    ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("schedule"));
    EXPECT_EQ(host.state("auto"), "stIdle");
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF");
    EXPECT_EQ(readStatus(), 2);

    runWeb(50); // 3 m/min
    EXPECT_EQ(shown("auto.mode"), "ACTIVE");
    EXPECT_EQ(shown("auto.work"), "INACTIVE");
    scheduler.cbStartAssign();
    test::settle();
    EXPECT_EQ(shown("auto.work"), "ACTIVE");
    EXPECT_EQ(readStatus(), 1);
}

TEST_F(Dovauto, TooSlowAWebKeepsItStandingAndASpeedAtTheLimitIsEnough) {
    runWeb(16); // 0.96 m/min
    ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF");
    // 50/3 mm/s times 60 / 1000 is 1 m/min, so the limit itself counts as fast enough. `cbMove` is
    // not needed, since the web is already moving.
    webSpeed = 50.0 / 3.0; // exactly 1 m/min
    web.cbSpeed();
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "ACTIVE");
}

TEST_F(Dovauto, ANewPositionIsLearntStoredAndInspectedWithItsResultRectangle) {
    startWorking();
    // The rectangle (10, 20, 30, 60) has its centre at (20, 40), which gives traverse 20 + 100 =
    // 120 and trigger 40. The view of 40 by 20 has to cover an area of 20 by 40, and the smaller
    // of 40/20 and 20/40 is the zoom 0.5. The iris 0.3 comes with the position data.
    EXPECT_THAT(presets, ElementsAre(" 120 40 0.5 0.3 7.5"));
    EXPECT_THAT(inspections, ElementsAre("cam1 0/5", "cam1 1/5", "cam1 2/5", "cam1 3/5", "cam1 4/5", "cam1 5/5"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Mode, 1); // the learn notice
    // The visible area is larger than the requested one: 40/0.5 by 20/0.5 is 80 by 40 around (20,
    // 40), so x runs from -20 to 60 and y from 20 to 60.
    EXPECT_EQ(results[0].SheetRect, (Drect{-20, 20, 60, 60}));
    EXPECT_EQ(results[1].Mode, 2);
    EXPECT_EQ(results[1].PosId, 1);
    EXPECT_EQ(results[1].SrcKey, "cam1");
    EXPECT_EQ(results[1].SheetRect, (Drect{-20, 20, 60, 60}));
    const Mrcrd stored = refs.rows.at(1);
    EXPECT_EQ(stored.get(0, tables::DovReference::RefActSize), 5);
    EXPECT_EQ(stored.get(0, tables::DovReference::Thumbnail).size(), (vorn::Lpnt{100, 75}));
    // The script also holds calls to other servers, so these are compared as a subset. The key -1
    // marks empty tables, since the played inspection learns no segments or features.
    EXPECT_THAT(script.take(), testing::IsSupersetOf({"refs.query 1", "segments.query 1", "features.query 1",
                                                      "refs.store 1", "segments.store -1", "features.store -1"}));
}

TEST_F(Dovauto, APositionOutsideTheRangeIsClippedAndItsRectangleFollows) {
    rectangles[1] = {140, 20, 160, 60}; // centred at x 150: traverse 250
    startWorking();
    EXPECT_THAT(presets, ElementsAre(" 200 40 0.5 0.3 7.5"));
    ASSERT_FALSE(results.empty());
    // The preset server allows 0 to 200, so the traverse 250 is cut to 200, which is sheet x 200 -
    // 100 = 100. With a visible width of 80 the rectangle runs from 60 to 140: the result tells
    // where the camera looked, not where it was meant to look.
    EXPECT_EQ(results[0].SheetRect, (Drect{60, 20, 140, 60}));
}

TEST_F(Dovauto, AWeakPositionIsSentFourTimesWithoutANewPreset) {
    // The table needs its column layout before `to_mrcrd` can fill it. The reference already has
    // its 5 images, so position 1 is inspected at once and no learn notice gets among the results
    // counted below.
    refs.rows[1] = Mrcrd(tables::rdfDovReference());
    dovreference learnt;
    learnt.RefActSize = 5;
    ASSERT_TRUE(learnt.to_mrcrd(refs.rows[1]));
    // 0.7 is below `WrnTol` 0.9, so the position is inspected again until it has given four
    // results.
    rating = 0.7;
    positions = {1, 2};
    startWorking();
    ASSERT_GE(results.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(results[i].PosId, 1) << i;
    EXPECT_EQ(presets.size(), 2u); // the second position
}

TEST_F(Dovauto, AReelChangeWhileTheCameraMovesStopsInOrder) {
    // Two things are left open: the camera has not arrived and the reference query has no answer.
    // The stop has to cancel the first and wait for the second.
    presetDone = false;
    script.hold("refs.query");
    startWorking();
    ASSERT_EQ(presets.size(), 1u);
    script.take();
    reelChange = true;
    reel.cbState();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("cancel"));
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Ready 2"); // until the reference query is answered
    EXPECT_EQ(shown("auto.work"), "ACTIVE");
    script.release("refs.query");
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF");
    EXPECT_EQ(shown("auto.work"), "INACTIVE");
    EXPECT_EQ(readStatus(), 2);
    EXPECT_TRUE(inspections.empty());
}

TEST_F(Dovauto, ANewJobTurnsItOffAndErasesTheStoresUnlessReferencesAreKept) {
    startWorking();
    script.take();
    ASSERT_TRUE(host.update("auto", {{"JobDataBase", "job2"}}));
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_THAT(script.take(),
                testing::IsSupersetOf({"terminate", "refs.eraseAll", "segments.eraseAll", "features.eraseAll"}));
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");

    // `KeepReference` comes in the same update as the new job and already counts for it. The
    // sequencer is off by now, so there is nothing to terminate either and the script stays empty.
    ASSERT_TRUE(host.update("auto", {{"KeepReference", true}, {"JobDataBase", "job3"}}));
    test::settle();
    EXPECT_THAT(script.take(), IsEmpty());
}

TEST_F(Dovauto, AFailedPresetHaltsTheProcessAndTurnsTheSequencerOff) {
    presetDone = false;
    startWorking();
    script.take();
    // The move was answered but not finished, so the fault arrives in the middle of it. Where a
    // reel change leaves the sequencer waiting with status 2, this takes it to off with status 0.
    preset.cbFault();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("terminate"));
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_EQ(readStatus(), 0);
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
    EXPECT_TRUE(inspections.empty());
}

TEST_F(Dovauto, ARunThatTheCameraMovesOfTheHistoryBrowserRefuseTurnsTheSequencerOff) {
    test::ProcessOwner history;
    // With the camera process of the history browser running, `DovAuto` may not start. The switch
    // itself still works, so `schedule` is called; the refusal comes when the work should begin
    // and leads to `terminate` before a preset is sent.
    ASSERT_EQ(history.begin({"DovHistoryGoto", ""}, true), 0);
    script.take();
    startWorking();
    EXPECT_THAT(script.take(), ElementsAre("schedule", "terminate"));
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_TRUE(presets.empty());
}

TEST_F(Dovauto, OnlyTheSchedulerStateDecidesWhatTheSwitchTurnsOn) {
    script.take();
    schedulerState = ischedule::State::Disabled;
    scheduler.cbState();
    test::settle();
    // The press is answered with 0 although it changes nothing. The script is not taken before the
    // second press, so the single `schedule` expected there also proves that this one called
    // nothing.
    ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".action_NoChange()"));
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");

    schedulerState = ischedule::State::Suspended;
    scheduler.cbState();
    ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("schedule"));
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF");
    EXPECT_EQ(readStatus(), 2);
}

TEST_F(Dovauto, TheSchedulerSuspendsTheWorkAndResumesItAtItsNextStart) {
    answerInspections = false;
    startWorking();
    script.take();
    schedulerState = ischedule::State::Suspended;
    scheduler.cbState();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("inspection.cancel", "schedule"));
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF");
    EXPECT_EQ(readStatus(), 2);

    schedulerState = ischedule::State::Enabled;
    scheduler.cbState();
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "ACTIVE");
    EXPECT_EQ(shown("auto.work"), "INACTIVE");
    // Counted after the scheduler is enabled again, so the one further request can be put down to
    // `cbStartAssign`. The first image was not finished, so the learning count is still 0 of 5.
    const size_t before = inspections.size();
    scheduler.cbStartAssign();
    test::settle();
    EXPECT_EQ(shown("auto.work"), "ACTIVE");
    ASSERT_EQ(inspections.size(), before + 1);
    EXPECT_EQ(inspections.back(), "cam1 0/5"); // the interrupted position again
}

TEST_F(Dovauto, AWorkErrorWhileAChangeWaitsForTheStopTurnsTheSequencerOff) {
    // Held, so the process is waiting for the position data when the reel change arrives, and the
    // stop cannot finish before the answer.
    script.hold("query_data");
    startWorking();
    reelChange = true;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "WAITING_OFF"); // On to Stand, waiting for the position data
    script.take();
    // Refusing comes before releasing, so the held call fails when it is let go. The error then
    // outweighs the pending change, and the sequencer ends at off instead of waiting.
    script.refuse("query_data");
    script.release("query_data");
    EXPECT_THAT(script.take(), ElementsAre("terminate")); // the position data were refused
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_EQ(readStatus(), 0);
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
}

TEST_F(Dovauto, EmptyingTheListTurnsItOffAndDisablesTheSwitch) {
    answerInspections = false;
    startWorking();
    positions.clear();
    // The buffer has to show the empty list before `cbListChange`, which brings no data of its
    // own.
    mirrorList();
    list.cbListChange();
    test::settle();
    EXPECT_EQ(shown("auto.mode"), "INACTIVE");
    EXPECT_FALSE(panel.activator("auto.onoff").enabled());
    EXPECT_THAT(script.take(), testing::Contains("inspection.cancel"));
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2");
}

TEST_F(Dovauto, AFieldOfViewWithoutSizeTakesItOutOfOperationUntilItIsMended) {
    const auto sizes = [](vorn::Dpnt size) {
        const vorn::Field<Str> id{"Id"};
        const vorn::Field<vorn::Dpnt> view{"ViewSize"};
        Mrcrd rows(vorn::Rcrddscr{id, view});
        rows.append().set(id, "cam1").set(view, size);
        return rows;
    };
    // The update itself is accepted and returns true, but a width of 0 sends the object to its
    // fault state. A later update with a usable size brings it back without configuring the host
    // again.
    ASSERT_TRUE(host.update("auto", {{"ViewSize", sizes({0, 20})}}));
    EXPECT_EQ(host.state("auto"), "stRscFault");
    ASSERT_TRUE(host.update("auto", {{"ViewSize", sizes({40, 20})}}));
    EXPECT_EQ(host.state("auto"), "stIdle");
}

/// A texture in which every shift of the correlation patch is told apart.
vorn::image texture() {
    // The fixed seed makes the same picture in each run, as the C++ standard defines the sequence
    // of `std::mt19937`. The byte values stay between 0 and 249.
    vorn::image picture(vorn::ImageKind::Bgr, 320, 240);
    std::mt19937 random(5);
    for (uint8_t& byte : picture.writableBytes())
        byte = uint8_t(random() % 250);
    return picture;
}

/// With the inspection server itself, which grabs from a scripted capture.
struct DovautoWithEngine : Dovauto {
    // The base constructor configures the host while `grabber` does not exist yet; the initialiser
    // of `served` puts the capture on its port afterwards. That member must stay below `grabber`,
    // because members are built in the order of their declaration.
    DovautoWithEngine()
        : Dovauto("engine", R"(
        [dovinspection.inspection]
        InspectionPort = "engine"
        GrabPort = [["cam1", "grab"]]
        )") {}

    vorn::image picture = texture();
    int grabs = 0;
    iimgcpt::Server grabber{{.grab = [this](const cltpctxt& client) {
        ++grabs;
        client.respond(0);
        grabber.cbDone(client.context(), picture);
    }}};
    /// Serves the capture once it is built; the inspection server attaches to it from then.
    bool served = (test::serveAt(grabber, "grab"), test::settle(), true);
};

TEST_F(DovautoWithEngine, LearnsANewPositionFromFiveImagesAndInspectsTheSixthAgainstTheStoredReference) {
    startWorking();
    EXPECT_EQ(grabs, 6);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Mode, 1);
    EXPECT_EQ(results[1].Mode, 2);
    // The sixth image equals the five learnt ones, so the rating is exactly 1 and no shift is
    // found.
    EXPECT_DOUBLE_EQ(results[1].Rating, 1.0);
    EXPECT_EQ(results[1].Correlation, (vorn::Dpnt{0, 0}));
    EXPECT_EQ(results[1].SheetRect, (Drect{-20, 20, 60, 60}));
    const Mrcrd stored = refs.rows.at(1);
    EXPECT_EQ(stored.get(0, tables::DovReference::RefActSize), 5);
    EXPECT_EQ(stored.get(0, tables::DovReference::CorChn), 3);
    EXPECT_EQ(stored.get(0, tables::DovReference::RefMax).size(), (vorn::Lpnt{248, 168}));
    EXPECT_EQ(stored.get(0, tables::DovReference::Thumbnail).size(), (vorn::Lpnt{100, 75}));
    EXPECT_EQ(test::processState({"DovAuto", ""}), "Idle 2"); // the end of the list
}

} // namespace
