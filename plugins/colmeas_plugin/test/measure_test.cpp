/*
 * Drives the colour measurement from the start command to its results, with the analysis and the
 * data manager running for real and only the camera scripted. A test stores reference rows in the
 * database, calls `start` with a position, then feeds pictures through `deliver` until Done or
 * Fault arrives. Results reach the listener through one registered buffer and are collected in
 * `received`. The tests cover alignment, rejected grabs, reloading of references, failures,
 * cancelling, the log port and the overlay.
 */
#include "ifaces/colmeas_ifc/icmanalyse.hpp"
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/colmeas_plugin/test/stored_references.hpp"
#include "plugins/colmeas_plugin/testing/camera.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mrcrd;
using vorn::Str;
namespace Res = tables::ResultsAnaDef;

/// The measurement with the analysis beside it, the real data manager, a scripted camera and a client that starts
/// measurements as the automatic does and listens to the results and the log.
struct Measurement : testing::Test {
    test::PressHost host;
    test::Database db;
    test::Camera camera{"cam1.grab"};
    // Refers into `camera`, so it must be declared after it.
    test::Script& script = camera.script;
    std::vector<Str> calls;
    icmmeasure::Client client{
        {.cbDone = [this] { calls.push_back("Done"); }, .cbFault = [this] { calls.push_back("Fault"); }}};
    // The server overwrites the same buffer for each result, so a copy is kept at each callback;
    // otherwise the start notice would be lost once the measured rows arrive.
    icmresult::Client listener{{.cbResult = [this] { received.push_back(result); }}};
    icmresult::Result result;
    std::vector<icmresult::Result> received;
    const test::Texture texture;

    Measurement() {
        // Three grabs make up one measurement, and a grab correlating below 0.75 counts as bad.
        // The tests rely on both numbers; those that need a single grab change `MaxRefImg`
        // themselves.
        host.configure(R"(
            modules = ["colmeas_plugin"]
            [cmanalyse.ana]
            spAnalyse = "cm.analyse"
            [cmmeasure.meas]
            spMeasure = "cm.measure"
            spResult = "cm.result"
            spLog = "cm.log"
            spCmOverlay = "cm.overlay"
            scpData = "database"
            scpAnalyse = "cm.analyse"
            mcpCMGrab = [["cam1", "cam1.grab"]]
            JobDataBase = "job1"
            MaxRefImg = 3
            TypAB = "ab"
            TypCMC = "cmc"
            Typ2000 = "2000"
            ColEConstCfg = [{KL = 1.0, KC = 1.0, KH = 1.0, Tolerance = 2.0, Method = "ab"}]
            FilterOptCfg = [{K1 = 0.5, K2 = 0.0, K3 = 0.0, Ord = 1, FiltTyp = "ir"}]
            MinCorr = 0.75
        )");
        test::connect(client, "cm.measure");
        test::connect(listener, "cm.result");
        // Registered before any start, because the start notice is already expected when `start`
        // returns.
        EXPECT_EQ(test::answer(listener, listener.register_(&result)), 0);
        EXPECT_EQ(host.state("meas"), "stIdle");
        // The standard reference: position 5 with two fields, the first on the uniform patch of
        // the texture. Neither has a stored L*, so their nominal values come from the reference
        // picture.
        storeReference("job1", "1", 5, {{"1_1", {205, 155, 265, 200}, ""}, {"1_2", {20, 20, 60, 60}, ""}});
    }

    /// The reference "refId" at position `pos`: its picture is the window of the unshifted grab, its pattern taught
    /// there, its fields with a stored L* each (empty for none).
    void storeReference(const Str& job, const Str& refId, int32_t pos,
                        std::initializer_list<std::tuple<Str, vorn::Lrect, Str>> areas, bool withModel = true) {
        const vorn::image grab = texture.grab(0, 0);
        Mrcrd picture(tables::rdfCMRefPict(), 1);
        // The stored picture and the pattern come from the same unshifted texture, so a grab at
        // offset (0, 0) needs no correction and reproduces the reference colours.
        picture[0]
            .set(tables::CMRefPict::RefId, refId)
            .set(tables::CMRefPict::PosId, pos)
            .set(tables::CMRefPict::RefPict, test::Texture::window(grab))
            .set(tables::CMRefPict::RefQuality, true);
        ASSERT_EQ(db.insert({job, "CMRefPict"}, picture), 0);
        // Left out on request, to get a reference that cannot be aligned.
        if (withModel) {
            ASSERT_EQ(db.insert({job, "CorrMdl"}, test::patternRow(refId, texture)), 0);
        }
        Mrcrd fields(tables::rdfCMField());
        for (const auto& [id, area, L] : areas)
            fields.append()
                .set(tables::CMField::FieldId, id)
                .set(tables::CMField::Area, area)
                .set(tables::CMField::Tolerance, 2.0)
                .set(tables::CMField::L, L)
                .set(tables::CMField::RefId, refId);
        ASSERT_EQ(db.insert({job, "CMField"}, fields), 0);
        // Lets the notices about the changed tables arrive before the test goes on, so that they
        // do not fall into the next measurement.
        test::settle();
    }

    // Clears the records first, so that the assertions see only this measurement. The return value
    // says merely that the command was accepted: a missing reference or camera still gives 0 and
    // is reported later through `cbFault`. The 7 is a mark that comes back as `Value` in the
    // results.
    int start(int32_t pos = 5, const Str& camera = "cam1") {
        calls.clear();
        received.clear();
        return test::answer(client, client.start({std::to_string(pos), std::to_string(pos)}, camera, 7));
    }

    /// Answers every grab of the measurement with the next picture, until it ends.
    void deliver(const std::vector<vorn::image>& pictures) {
        // Fault ends the loop as well as Done, so the caller has to check `calls` afterwards.
        ASSERT_TRUE(camera.deliver(pictures, [&] { return !calls.empty(); }));
    }

    // Needs at least one received result. After a start without grabs this is the start notice,
    // not measured rows. The reference is valid only until the next result or `start`.
    const Mrcrd& lastRows() const { return received.back().Rows; }
};

TEST_F(Measurement, AlignsShiftedGrabsAndMeasuresAUniformFieldAgainstItsReference) {
    EXPECT_EQ(start(), 0);
    // The start notice is sent before the first picture is delivered, and it already names the
    // position.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().Kind, icmresult::Kind::Started);
    EXPECT_EQ(received.front().Value, 7);
    EXPECT_EQ(received.front().Rows.get(0, Res::PosId), "5");
    // The shifts go both ways on both axes. Measured without alignment, the field would take in
    // pixels from outside the patch and dE would rise.
    deliver({texture.grab(0, 0), texture.grab(15, -10), texture.grab(-20, 20)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received.back().Kind, icmresult::Kind::Measured);
    EXPECT_EQ(received.back().Value, 7);
    const Mrcrd& rows = lastRows();
    ASSERT_EQ(rows.size(), 2u);
    // The ids are joined from reference, position and field: "1", "5" and "1_1" give 1_5_1_1, and
    // the reference alone is 1_5.
    EXPECT_EQ(rows.get(0, Res::FieldId), "1_5_1_1");
    EXPECT_EQ(rows.get(0, Res::RefId), "1_5");
    EXPECT_EQ(rows.get(0, Res::Method), "ab");
    EXPECT_EQ(rows.get(0, Res::Tolerance), 2.0);
    EXPECT_TRUE(rows.get(0, Res::MeasState));
    EXPECT_TRUE(rows.get(0, Res::RefState));
    EXPECT_LT(rows.get(0, Res::dE), 0.2);
    // Without a stored nominal the value taken from the reference picture is used unchanged.
    EXPECT_NEAR(rows.get(0, Res::Nom_L), rows.get(0, Res::Nom_L_org), 1e-12);
    const vorn::rgb24 patch = test::Texture::patchColour;
    const vorn::rgb24 actual = rows.get(0, Res::Act_RGB);
    // One step of tolerance per channel, because the colour goes through Lab and back to whole
    // numbers.
    EXPECT_NEAR(actual.red, patch.red, 1);
    EXPECT_NEAR(actual.green, patch.green, 1);
    EXPECT_NEAR(actual.blue, patch.blue, 1);
}

// With three grabs one bad one is dropped and the others are still measured, while two bad ones
// spoil the result. Instead of the two field rows the listener then gets a single row that names
// the reference and has `MeasState` false, so it learns of the failure too.
TEST_F(Measurement, TooManyUnrelatedGrabsMakeTheResultInvalid) {
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(3, 3), test::Texture::noise(1), texture.grab(-3, 2)});
    EXPECT_THAT(calls, ElementsAre("Done")) << "one bad grab of three is tolerated";
    EXPECT_EQ(lastRows().size(), 2u);
    EXPECT_TRUE(lastRows().get(1, Res::MeasState));

    EXPECT_EQ(start(), 0);
    deliver({test::Texture::noise(2), texture.grab(1, 1), test::Texture::noise(3)});
    EXPECT_THAT(calls, ElementsAre("Fault"));
    ASSERT_EQ(lastRows().size(), 1u);
    EXPECT_EQ(lastRows().get(0, Res::RefId), "1_5");
    EXPECT_FALSE(lastRows().get(0, Res::MeasState));

    EXPECT_EQ(start(), 0);
    deliver({test::Texture::noise(4), test::Texture::noise(5), test::Texture::noise(6)});
    EXPECT_THAT(calls, ElementsAre("Fault")) << "no grab to measure at all";
    ASSERT_EQ(lastRows().size(), 1u);
    EXPECT_FALSE(lastRows().get(0, Res::MeasState));
}

// The grab is shifted, so alignment has to work without other grabs to lean on, and the end must
// be noticed after the very first picture.
TEST_F(Measurement, OneGrabPerMeasurementEndsWithDone) {
    ASSERT_TRUE(host.update("meas", {{"MaxRefImg", 1}}));
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(-7, 4)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_LT(lastRows().get(0, Res::dE), 0.2);
}

TEST_F(Measurement, AReferenceWithoutPatternIsMeasuredUnalignedNotWithThePreviousPattern) {
    // This measurement loads the pattern of reference "1", which must not still be in use when
    // reference "2" is measured.
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    storeReference("job1", "2", 6, {{"2_1", {205, 155, 265, 200}, ""}}, false);
    EXPECT_EQ(start(6), 0);
    // The pattern of reference "1" would find nothing in these; without a pattern every grab is taken as it is.
    deliver({test::Texture::noise(1), test::Texture::noise(2), test::Texture::noise(3)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    ASSERT_EQ(lastRows().size(), 1u);
    EXPECT_TRUE(lastRows().get(0, Res::MeasState));
}

// The stored L* replaces the one from the picture, and the actual value moves by the same amount.
// If the picture gave 60 and a grab 61, a stored 52.5 would yield 53.5. Here the grabs equal the
// reference, so the actual value must land exactly on 52.5.
TEST_F(Measurement, AStoredNominalShiftsTheActualValueByItsDistanceFromTheReference) {
    storeReference("job1", "2", 6, {{"2_1", {205, 155, 265, 200}, "52.5"}});
    EXPECT_EQ(start(6), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    ASSERT_EQ(lastRows().size(), 1u);
    const double reference = lastRows().get(0, Res::Nom_L_org);
    // Guards the test itself: if the picture already had an L* near 52.5, the shift could not be
    // seen.
    EXPECT_GT(std::abs(reference - 52.5), 1.0);
    EXPECT_EQ(lastRows().get(0, Res::Nom_L), 52.5);
    EXPECT_NEAR(lastRows().get(0, Res::Act_L), 52.5, 1e-6) << "the grabs are the reference";
    // Only L* was stored, so a* is compared without a shift.
    EXPECT_NEAR(lastRows().get(0, Res::Act_a), lastRows().get(0, Res::Nom_a), 1e-6);
}

TEST_F(Measurement, SameReferenceIsNotLoadedAgainUntilItsTablesChange) {
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    // The second start grabs at once: no query and no analysis of the reference picture between.
    EXPECT_EQ(start(), 0);
    // `take` returns the camera calls since it was last asked, so the list must hold exactly one
    // grab.
    EXPECT_THAT(script.take(), ElementsAre("grab"));
    camera.answer(texture.grab(0, 0));
    test::settle();
    // A change of the fields during the grabs ends the measurement at the next grab, without results.
    Mrcrd more(tables::rdfCMField(), 1);
    more[0].set(tables::CMField::FieldId, "1_3").set(tables::CMField::RefId, "1");
    more[0].set(tables::CMField::Area, vorn::Lrect{100, 100, 120, 120});
    ASSERT_EQ(db.insert({"job1", "CMField"}, more), 0);
    // The second grab was requested after the first answer and is still open, so the measurement
    // can only stop once it is answered.
    EXPECT_THAT(script.take(), ElementsAre("grab"));
    camera.answer(texture.grab(0, 0));
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    // Done and not Fault: a changed table is no error, and missing results are the only sign that
    // the measurement was given up.
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_EQ(received.size(), 1u) << "only the start notice";
    // The next start reloads: three fields now.
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    EXPECT_EQ(lastRows().size(), 3u);
}

TEST_F(Measurement, AfterTheDataManagerReturnsAChangeOfTheTablesStillLoadsTheReferenceAnew) {
    // No data manager answers under the other name, so the measurement loses a port it needs and
    // leaves the idle state until the name is restored.
    ASSERT_TRUE(host.update("dataman", {{"DataBase", "database.away"}}));
    EXPECT_TRUE(host.reaches("meas", "stRscFault"));
    ASSERT_TRUE(host.update("dataman", {{"DataBase", "database"}}));
    EXPECT_TRUE(host.reaches("meas", "stIdle"));
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    // Loads the reference with its two fields. The insert below must then be noticed over the
    // restored connection; if the notices were not taken up again, the last start would still
    // measure two fields.
    EXPECT_EQ(lastRows().size(), 2u);
    Mrcrd more(tables::rdfCMField(), 1);
    more[0].set(tables::CMField::FieldId, "1_3").set(tables::CMField::RefId, "1");
    more[0].set(tables::CMField::Area, vorn::Lrect{100, 100, 120, 120});
    ASSERT_EQ(db.insert({"job1", "CMField"}, more), 0);
    test::settle();
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    EXPECT_EQ(lastRows().size(), 3u);
}

// In each case the start is accepted with 0 and the fault comes later as a callback, so the test
// waits for `calls` to fill. The cases run one after another on one measurement, which also shows
// that a fault leaves it able to start again.
TEST_F(Measurement, FailuresEndTheMeasurementWithFault) {
    EXPECT_EQ(start(99), 0);
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Fault")) << "a position without a reference picture";

    EXPECT_EQ(start(5, "cam2"), 0);
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Fault")) << "a camera without a channel";

    script.refuse("grab");
    EXPECT_EQ(start(5), 0);
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Fault")) << "a grab that the camera refuses";
    // Must be undone, or the next case would end with the refusal instead of the failure during
    // the grab.
    script.refuse("grab", false);

    EXPECT_EQ(start(5), 0);
    // The fault may only be raised once the grab has reached the camera; before that there is
    // nothing to fail.
    ASSERT_TRUE(test::runUntil([&] { return !script.take().empty(); }));
    camera.server.cbFault();
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Fault")) << "a grab that fails";
}

TEST_F(Measurement, AFailedAnalysisEndsWithFault) {
    // Counts the requests, to show that a failed analysis is not tried again.
    int computes = 0;
    icmanalyse::Server failing{
        {.compute = [&](const vorn::cltpctxt& c, const Mrcrd&, const Mrcrd&, const vorn::Out<Mrcrd>&) {
            ++computes;
            c.respond(-1);
        }}};
    test::serveAt(failing, "failing.analyse");
    // Changing the port reconnects the measurement, so it has to be idle again before the start.
    ASSERT_TRUE(host.update("meas", {{"scpAnalyse", Str("failing.analyse")}}));
    ASSERT_TRUE(host.reaches("meas", "stIdle"));
    EXPECT_EQ(start(), 0);
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    EXPECT_THAT(calls, ElementsAre("Fault")) << "the analysis of the reference picture";
    EXPECT_EQ(computes, 1);
    EXPECT_TRUE(script.take().empty()) << "nothing grabbed";
}

TEST_F(Measurement, ACancelDuringTheGrabsStopsTheCamera) {
    // Cancelling while idle succeeds and sends no result.
    EXPECT_EQ(test::answer(client, client.cancel()), 0) << "nothing to cancel";
    EXPECT_TRUE(received.empty());

    EXPECT_EQ(start(), 0);
    ASSERT_TRUE(test::runUntil([&] { return !script.take().empty(); }));
    // Holding back the camera's answer makes the moment between the cancel and its completion
    // visible.
    script.hold("grab_cancel");
    // Sent without waiting, since `answer` would wait here for a reply while the camera is still
    // held.
    const int sent = client.cancel();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab_cancel"));
    // The closing result is out before the camera has answered. It carries `Value` 0 instead of
    // the 7 given at the start, which tells a cancel from a finished measurement.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received.back().Kind, icmresult::Kind::Measured);
    EXPECT_EQ(received.back().Value, 0);
    script.release("grab_cancel");
    EXPECT_EQ(test::answer(client, sent), 0);
    // A cancelled measurement reports neither Done nor Fault; the answer to `cancel` is the only
    // confirmation.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.state("meas"), "stIdle");
}

TEST_F(Measurement, TheLogListenerGetsTheAlignmentOfEveryMeasurement) {
    icmresult::Result logged, second;
    int logs = 0;
    icmresult::Client log{{.cbResult = [&] { ++logs; }}};
    icmresult::Client other;
    test::connect(log, "cm.log");
    test::connect(other, "cm.log");
    EXPECT_EQ(test::answer(log, log.register_(&logged)), 0);
    // The log port keeps a single client. The second is turned away with -1 and is accepted only
    // after the first has unregistered, as the end of this test shows.
    EXPECT_EQ(test::answer(other, other.register_(&second)), -1) << "one log client only";

    EXPECT_EQ(start(), 0);
    deliver({texture.grab(4, -6), test::Texture::noise(7), texture.grab(0, 0)});
    // One log entry per measurement, not per grab.
    EXPECT_EQ(logs, 1);
    namespace L = tables::LogData;
    ASSERT_EQ(logged.Rows.size(), 1u);
    // The log names the plain reference id, without the position that the field results add.
    EXPECT_EQ(logged.Rows.get(0, L::RefId), "1");
    // The count tells how many grabs fell below `MinCorr`. The quality is that of the noise,
    // although a good grab came after it, so the worst value is kept.
    EXPECT_EQ(logged.Rows.get(0, L::QualityCnt), 1);
    EXPECT_LT(logged.Rows.get(0, L::Quality), 0.75) << "the noise";

    // The statistics start again with each measurement; the content of a grab moved by (-2, -3) is found at (2, 3).
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(-2, -3), texture.grab(0, 0), texture.grab(1, 1)});
    EXPECT_EQ(logs, 2);
    EXPECT_EQ(logged.Rows.get(0, L::QualityCnt), 0);
    // The shift of the first grab is reported; the unshifted one and the smaller shift by (1, 1)
    // do not replace it.
    EXPECT_NEAR(logged.Rows.get(0, L::CorRange).x, 2.0, 0.1);
    EXPECT_NEAR(logged.Rows.get(0, L::CorRange).y, 3.0, 0.1);
    EXPECT_GE(logged.Rows.get(0, L::Quality), 0.75);
    EXPECT_EQ(test::answer(log, log.unregister()), 0);
    EXPECT_EQ(test::answer(other, other.register_(&second)), 0);
}

TEST_F(Measurement, AnotherJobIsMeasuredAgainstItsOwnReference) {
    // Same reference id and position as in job1, but one field instead of two and its own L*. If
    // the loaded reference were remembered by position alone, the second measurement would return
    // two rows.
    storeReference("job2", "1", 5, {{"1_1", {205, 155, 265, 200}, "40"}});
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    EXPECT_EQ(lastRows().size(), 2u);
    ASSERT_TRUE(host.update("meas", {{"JobDataBase", "job2"}}));
    EXPECT_TRUE(host.reaches("meas", "stIdle"));
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    ASSERT_EQ(lastRows().size(), 1u);
    EXPECT_EQ(lastRows().get(0, Res::Nom_L), 40.0);
}

TEST_F(Measurement, WaitsWhileAMethodNameIsUnset) {
    // The configured method is "ab", yet an empty name for another method is enough to keep the
    // measurement from becoming ready.
    ASSERT_TRUE(host.update("meas", {{"Typ2000", ""}}));
    EXPECT_TRUE(host.reaches("meas", "stRscFault"));
    ASSERT_TRUE(host.update("meas", {{"Typ2000", "2000"}}));
    EXPECT_TRUE(host.reaches("meas", "stIdle"));
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0), texture.grab(0, 0), texture.grab(0, 0)});
    EXPECT_THAT(calls, ElementsAre("Done"));
}

TEST_F(Measurement, TheOverlayShowsTheLastGrabWithItsMarkAndFields) {
    int images = 0;
    iimagesvr::Client overlay{{.cbImage = [&] { ++images; }}};
    test::connect(overlay, "cm.overlay");
    // One grab per measurement, so exactly one overlay picture is expected.
    ASSERT_TRUE(host.update("meas", {{"OverlayMode", true}, {"MaxRefImg", 1}}));
    EXPECT_EQ(start(), 0);
    deliver({texture.grab(0, 0)});
    EXPECT_EQ(images, 1);
    // If no picture can be fetched, an empty one takes its place and the size check below stops
    // the test.
    const vorn::image shown = overlay.getImage().value_or(vorn::image{});
    ASSERT_EQ(shown.size(), (vorn::Lpnt{752, 572}));
    // The field 1_1 lies at (205, 155) of the reference picture, 72 pixels in from the grab's corner.
    EXPECT_EQ(shown.pixel(72 + 205, 72 + 170), vorn::rgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(72 + 230, 72 + 170), test::Texture::patchColour);
    EXPECT_EQ(overlay.getSrckey().value_or(""), "cam1");
}

} // namespace
