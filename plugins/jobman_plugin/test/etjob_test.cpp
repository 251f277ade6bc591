/*
 * Tests the job-data tool, which edits format, print side, register mark, unit lengths, sensor
 * gate and camera choice of job1, and the geometry functions beneath it. Tests type and press on
 * the panel, then compare the displays with the rows written to several tables. Reopening the job
 * in the same transaction shows whether stored values convert back into what was entered. Derived
 * fixtures add a default sensor or run the impression tool beside this one, which learns the
 * format through the database.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"
#include "plugins/jobman_plugin/tools/etjob/job_geometry.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

const char* const elements[] = {
    "StateIf",          "FormatLengthIf", "FormatWidthIf", "ReverseIf",    "FrontSideIf", "ReverseDsp", "FrontSideDsp",
    "PosMedIf",         "PosMedOSIf",     "PosMedGSIf",    "PosMedOSDsp",  "PosMedGSDsp", "Cam1SideIf", "Cam2SideIf",
    "CamSelectIf",      "XPosSideDsp",    "YPosSideDsp",   "MatTypIf",     "MarkPosXIf",  "MarkPosYIf", "AMESwitchIf",
    "AMESwitchDsp",     "AMRStateDsp",    "AMEbeIf",       "AMEafIf",      "AMEbeDsp",    "AMEafDsp",   "AMRDirDsp",
    "AMRFeatIf",        "AMRU1If",        "AMRU2If",       "AMRU3If",      "AMRU4If",     "AMRU5If",    "AMRTypeDsp",
    "TrigMarkMaxDspIf", "SICKSwitchIf",   "SICKSwitchDsp", "SickStateDsp", "SensGateIf",  "SickDsp",
};

/// Each element at its own name.
Str jobConfiguration(std::string_view more = {}) {
    Str text = R"(
        modules = ["jobman_plugin"]
        [etjob.job]
        scpData = "database"
        spCtrl = "job"
        SelArch = "Selection"
        SysArch = "System"
        MarkId = "mark1"
        CurSens = "pps"
        PPSSensAttr = "pps"
        SensList = [{SensId = "S0"}, {SensId = "S1"}, {SensId = "S2"}, {SensId = "S3"}]
        PrintSideList = [{PrintSide = "none"}, {PrintSide = "front"}, {PrintSide = "reverse"}]
        SensCombList = [{SensTyp = "any"}, {SensTyp = "pps"}, {SensTyp = "comb"}, {SensTyp = "sick"}]
        MarkTypList = [{MarkType = "none"}, {MarkType = "amr"}, {MarkType = "sick"}]
        MatTypList = [{MatTyp = "paper"}, {MatTyp = "foil"}]
        CamSideList = [{CamSide = "top"}, {CamSide = "bottom"}]
        CamLst = [{CamId = "camTop"}, {CamId = "camBot"}]
    )";
    // The extra text must precede the element lines and hold plain keys only: a new table header
    // here would draw the element keys out of [etjob.job].
    text += more;
    text += "\n";
    // Makes lines such as StateIf = "StateIf", so a test can address a control by its
    // configuration key.
    for (const char* element : elements)
        text += fmt::format("{0} = \"{0}\"\n", element);
    return text;
}

// The control names here do not occur in elements, so both tools can share one panel without a
// clash.
constexpr const char* impress = R"(
    [etimpress.impress]
    scpData = "database"
    spCtrl = "impress"
    DefaultAuto = "auto1"
    OffsetXIf = "OffsetXIf"
    ChaWidthIf = "ChaWidthIf"
)";

class Job : public testing::Test {
protected:
    // The comma expression configures the host and yields true, which turns the call into a member
    // initialiser. It thereby runs before the holder is built, which a call in the constructor
    // body would not.
    explicit Job(std::string_view more = {}) : configured((host.configure(jobConfiguration(more)), true)) {}

    int type(const char* fillin, const char* text) { return panel.fillin(fillin).type(text); }
    int press(const char* activator) { return panel.activator(activator).press(); }
    // Refreshes the control before reading, so the text is the tool's current one.
    Str shown(const char* element) { return panel.text(element).refresh().value(); }
    Str value(const char* fillin) { return panel.fillin(fillin).refresh().value(); }
    Str rows(const char* table, std::string_view columns) { return db.text({"job1", table}, columns); }
    /// Enters a format of 1000 x 500 and the mark position, on the front or the reverse.
    void place(bool reverse, const char* x = "300", const char* y = "700") {
        // Format and side come before the position, because the tool converts a typed mark
        // position with the format and side it holds at that moment.
        ASSERT_EQ(type("FormatWidthIf", "500"), 0);
        ASSERT_EQ(type("FormatLengthIf", "1000"), 0);
        ASSERT_EQ(press(reverse ? "ReverseIf" : "FrontSideIf"), 0);
        ASSERT_EQ(type("MarkPosXIf", x), 0);
        ASSERT_EQ(type("MarkPosYIf", y), 0);
    }
    std::vector<double> offsets() {
        // A failed query leaves the optional empty, and value() then throws and fails the test.
        // The rows come in the order camTop, camBot.
        const std::optional<vorn::Mrcrd> found = db.query({"job1", "TriggerCtrl"}, "CamId:string,ProdOffsY:double");
        std::vector<double> values;
        for (const auto row : found.value())
            values.push_back(row.get<double>("ProdOffsY"));
        return values;
    }
    // Stops and restarts the tool in the same transaction, so that values shown afterwards come
    // from the stored rows and not from the earlier session.
    void reopen() {
        ASSERT_EQ(holder.stop(), 0);
        ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    }

    // Members are initialised in the order of declaration, and this order matters: the host exists
    // before it is configured, the rows are erased before the transaction begins, and the holder
    // comes after both. Destruction runs the other way, so the holder goes before the database and
    // the host.
    test::PressHost host;
    bool configured;
    test::Database db;
    /// job1 starts without trigger rows of its own, and the machine has those of the inspection's cameras only: the
    /// sample store also gives every archive the rows of the web video's cameras.
    bool newJob =
        db.erase({"job1", "TriggerCtrl"}) == 0 && db.erase({"System", "TriggerCtrl"}, "[]\nCamId\ncam1\ncam2") == 0;
    std::int32_t tan = db.begin();
    test::Holder holder{"job"};
    test::Operator panel;
};

TEST_F(Job, NewJobShowsTheDefaultsAndIsInsufficient) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    // State 1 is the insufficient state: neither the format nor the print side has been entered.
    EXPECT_THAT(holder.take(), ElementsAre("State 1", "answer 0"));
    EXPECT_EQ(value("FormatLengthIf"), "0");
    EXPECT_EQ(value("FormatWidthIf"), "0");
    EXPECT_EQ(shown("FrontSideDsp"), "INACTIVE");
    EXPECT_EQ(shown("ReverseDsp"), "INACTIVE");
    EXPECT_EQ(shown("PosMedOSDsp"), "ACTIVE");
    EXPECT_EQ(shown("AMEbeDsp"), "ACTIVE");
    EXPECT_EQ(shown("SickDsp"), "100");
    EXPECT_EQ(value("AMRU1If"), "4");
    EXPECT_EQ(value("AMRU3If"), "8");
    EXPECT_EQ(shown("StateIf"), "stateInsufficient");
    // The defaults are only shown so far. The first accepted entry below writes them to all the
    // tables checked after it.
    EXPECT_EQ(rows("ProductDscr", "FormatLength:double"), "");

    EXPECT_EQ(type("FormatLengthIf", "1000"), 0);
    EXPECT_EQ(rows("ProductDscr", "FormatLength:double,FormatWidth:double"), "{1000,0}");
    EXPECT_EQ(rows("PrintProcess", "Konter:string,ProdOffsX:double"), "{none,0}");
    EXPECT_EQ(rows("PrintRef", "SensId:string"), "{camTop}");
    EXPECT_EQ(rows("SensMarkAttr", "SId:string,MarkTyp:string,MatTyp:string,GateWidthMM:double"),
              "{mark1,none,paper,100}");
    // Lengths are stored as thousandths of the shown value: 4 becomes 4000 and 8 becomes 8000.
    EXPECT_EQ(rows("SensMarkDscr", "Id:string,UnitId:string,Length:int32"),
              "{mark1,u1,4000}{mark1,u2,4000}{mark1,u3,8000}{mark1,u4,4000}{mark1,u5,4000}");
    EXPECT_EQ(rows("TriggerCtrl", "CamId:string"), "{camTop}{camBot}");
    EXPECT_EQ(type("FormatWidthIf", "500"), 0);
    EXPECT_EQ(press("FrontSideIf"), 0);
    // The three entries give one Modified each. State 3 arrives just before the last, since
    // choosing the side completes the job.
    EXPECT_THAT(holder.take(), ElementsAre("Modified", "Modified", "State 3", "Modified"));
    EXPECT_EQ(rows("ProductDscr", "FormatLength:double,FormatWidth:double"), "{1000,500}");
    EXPECT_EQ(rows("PrintProcess", "Konter:string"), "{front}");
}

TEST_F(Job, UnitLengthsAndGateAreChecked) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    // The unit lengths can be entered only while the amr mark is switched on.
    EXPECT_FALSE(panel.fillin("AMRU1If").enabled());
    ASSERT_EQ(press("AMESwitchIf"), 0);
    EXPECT_TRUE(panel.fillin("AMRU1If").enabled());
    // The limit of 2 applies to the text as typed: rounded to three decimals, 1.9999 would be
    // 2.000 and pass. Accepted values are rounded, so 2.0006 becomes 2.001 and is stored as 2001,
    // while 2.0004 becomes 2000.
    EXPECT_EQ(type("AMRU1If", "1.9999"), -1);
    EXPECT_EQ(type("AMRU1If", "2.0006"), 0);
    EXPECT_EQ(value("AMRU1If"), "2.001");
    EXPECT_EQ(type("AMRU2If", "2.0004"), 0);
    // In thousandths this would be 3000000000, more than the int32 column can hold (2147483647).
    EXPECT_EQ(type("AMRU3If", "3000000"), -1);
    EXPECT_EQ(rows("SensMarkDscr", "Length:int32"), "{2001}{2000}{8000}{4000}{4000}");
    EXPECT_EQ(shown("AMRTypeDsp"), "INACTIVE");
    // AMRTypeDsp is active only when the five units are 8 long; a single one at 7.999 switches it
    // off again.
    for (const char* unit : {"AMRU1If", "AMRU2If", "AMRU3If", "AMRU4If", "AMRU5If"})
        EXPECT_EQ(type(unit, "8.0"), 0);
    EXPECT_EQ(shown("AMRTypeDsp"), "ACTIVE");
    EXPECT_EQ(type("AMRU5If", "7.999"), 0);
    EXPECT_EQ(shown("AMRTypeDsp"), "INACTIVE");

    EXPECT_EQ(type("FormatLengthIf", "300"), 0);
    EXPECT_FALSE(panel.fillin("SensGateIf").enabled());
    ASSERT_EQ(press("SICKSwitchIf"), 0);
    EXPECT_EQ(shown("AMESwitchDsp"), "INACTIVE");
    // The gate has to stay below the format length: 300 gives an upper limit of 299, and both ends
    // of 10 to 299 are accepted.
    EXPECT_EQ(panel.fillin("SensGateIf").info(), "10:299");
    for (const char* gate : {"10.0", "299.0"})
        EXPECT_EQ(type("SensGateIf", gate), 0) << gate;
    for (const char* gate : {"9.99", "299.01"})
        EXPECT_EQ(type("SensGateIf", gate), -1) << gate;
    // The refused 9.99 and 299.01 leave the gate at 299, the last accepted entry.
    EXPECT_EQ(rows("SensMarkAttr", "MarkTyp:string,GateWidthMM:double"), "{sick,299}");
}

TEST_F(Job, SwitchingToTheSickMarkKeepsTheAmrDirection) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    ASSERT_EQ(press("AMESwitchIf"), 0);
    ASSERT_EQ(press("AMEafIf"), 0);
    EXPECT_EQ(shown("AMRDirDsp"), "amraf");
    ASSERT_EQ(press("SICKSwitchIf"), 0);
    EXPECT_EQ(shown("AMESwitchDsp"), "INACTIVE");
    EXPECT_EQ(shown("SICKSwitchDsp"), "ACTIVE");
    // Pressed while the sick mark is active, this changes nothing, although it returns 0: the
    // direction is still amraf after switching back.
    ASSERT_EQ(press("AMEbeIf"), 0);
    ASSERT_EQ(press("AMESwitchIf"), 0);
    EXPECT_EQ(shown("SICKSwitchDsp"), "INACTIVE");
    EXPECT_EQ(shown("AMEafDsp"), "ACTIVE");
    EXPECT_EQ(rows("SensMarkAttr", "MarkTyp:string,AMRDir:bool"), "{amr,1}");
    // Pressing the switch of the active mark turns it off, leaving no mark at all.
    ASSERT_EQ(press("AMESwitchIf"), 0);
    EXPECT_EQ(rows("SensMarkAttr", "MarkTyp:string"), "{none}");
}

TEST_F(Job, MarkPositionIsKeptFromTheFormatsCentreInTheCamerasOrientation) {
    // The second camera sits 1234.4 behind the first. This distance enters the trigger offset of
    // camBot but not that of camTop.
    ASSERT_EQ(db.insert({"System", "AMRCamDist"},
                        test::rows("{AMRId:string,CamId:string,SensCamDist:double}{camTop,camBot,1234.4}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    place(false);
    // The reference is measured from the centre of the 500 x 1000 format: 300 - 250 = 50 across
    // and 500 - 700 = -200 along.
    EXPECT_EQ(rows("PrintRef", "RefPosX:double,RefPosY:double,SensId:string"), "{50,-200,camTop}");
    // camTop gets the negated RefPosY, 200. For camBot, 1234.4 leaves 234.4 beyond one format
    // length of 1000, and 200 + 234.4 = 434.4.
    EXPECT_THAT(offsets(), ElementsAre(200, testing::DoubleNear(434.4, 1e-9)));
    reopen();
    EXPECT_EQ(value("MarkPosXIf"), "300");
    EXPECT_EQ(value("MarkPosYIf"), "700");

    // The reverse side turns both signs of the reference and of the offsets. The position is typed
    // again so that it is converted with the new side.
    ASSERT_EQ(press("ReverseIf"), 0);
    ASSERT_EQ(type("MarkPosYIf", "700"), 0);
    EXPECT_EQ(rows("PrintRef", "RefPosX:double,RefPosY:double"), "{-50,200}");
    EXPECT_THAT(offsets(), ElementsAre(-200, testing::DoubleNear(-434.4, 1e-9)));
    reopen();
    EXPECT_EQ(value("MarkPosXIf"), "300");
    EXPECT_EQ(value("MarkPosYIf"), "700");

    ASSERT_EQ(db.update({"System", "Camera"}, test::rows("{xDir:int16,yDir:int16}{-1,-1}"), "[]\nId\ncamTop"), 0);
    reopen();
    // The stored -50 is now read with xDir -1 on the reverse: -50 * -1 * -1 = -50, and 250 - 50 =
    // 200. A typed position therefore holds only for the orientation it was entered with, and has
    // to be entered again.
    EXPECT_EQ(value("MarkPosXIf"), "200");
    ASSERT_EQ(type("MarkPosXIf", "300"), 0);
    ASSERT_EQ(type("MarkPosYIf", "700"), 0);
    reopen();
    EXPECT_EQ(value("MarkPosXIf"), "300");
    EXPECT_EQ(value("MarkPosYIf"), "700");

    // A length of 0 leaves nothing to divide the camera distance by; the offsets must still be
    // finite numbers.
    ASSERT_EQ(type("FormatLengthIf", "0"), 0);
    for (const double offset : offsets())
        EXPECT_TRUE(std::isfinite(offset));
}

TEST_F(Job, StateQueryNeedsFormatAndSide) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    // Nothing has been entered, so the stored job answers 0 here, which differs from the 1 of an
    // insufficient format.
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 0);
    place(true);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    // A width of 1 is accepted as an entry but does not count as a usable format, so the state
    // falls back to 1.
    ASSERT_EQ(type("FormatWidthIf", "1"), 0);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 1);
}

TEST_F(Job, ListsOfferTheConfiguredChoices) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    test::ListBrowserControl& materials = panel.listBrowser("MatTypIf");
    EXPECT_EQ(materials.items(), (Mstr{"paper", "foil"}));
    // The unknown item more is answered under the empty name with state 0.
    EXPECT_EQ(materials.states(Mstr{"paper", "foil", "more"}),
              (std::map<Str, int>{{"", 0}, {"foil", 0}, {"paper", 1}}));
    EXPECT_EQ(materials.select("foil"), 0);
    EXPECT_EQ(rows("SensMarkAttr", "MatTyp:string"), "{foil}");
    EXPECT_EQ(panel.listBrowser("Cam2SideIf").states(), (std::map<Str, int>{{"bottom", 1}, {"top", 0}}));

    test::ListBrowserControl& cameras = panel.listBrowser("CamSelectIf");
    EXPECT_EQ(cameras.select("camBot"), 0);
    EXPECT_EQ(shown("XPosSideDsp"), "camBot");
    ASSERT_EQ(press("AMESwitchIf"), 0);
    EXPECT_EQ(shown("YPosSideDsp"), "camTop");
    // The states tell the two roles apart: 2 marks the camera shown in XPosSideDsp, 1 the one
    // shown in YPosSideDsp.
    EXPECT_EQ(cameras.states(), (std::map<Str, int>{{"camBot", 2}, {"camTop", 1}}));
}

TEST_F(Job, ReadOnlyStartLetsNothingChange) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    for (const char* editable : {"FormatLengthIf", "MarkPosXIf", "SensGateIf", "AMRU1If"})
        EXPECT_FALSE(panel.fillin(editable).enabled()) << editable;
    for (const char* editable : {"FrontSideIf", "AMESwitchIf", "SICKSwitchIf", "PosMedOSIf"})
        EXPECT_FALSE(panel.activator(editable).enabled()) << editable;
    EXPECT_EQ(shown("AMRStateDsp"), "ACTIVE");
    EXPECT_EQ(shown("SickStateDsp"), "INACTIVE");
    // The traces have not been emptied since the host was set up, so this covers the whole start.
    EXPECT_FALSE(host.traced("write_edata"));
}

class JobWithDefaultSensor : public Job {
protected:
    // The key lands in the [etjob.job] table, as the extra text is placed among its keys.
    JobWithDefaultSensor() : Job(R"(DefaultSens = "S9")") {}
};

TEST_F(JobWithDefaultSensor, ReferenceKeepsItsValueOverSessionsThatChangeOtherThings) {
    ASSERT_EQ(db.update({"System", "Camera"}, test::rows("{xDir:int16}{-1}"), "[]\nId\ncamTop"), 0);
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    // Without a mark there is no position to enter; switching on the sick mark opens the field for
    // place().
    EXPECT_FALSE(panel.fillin("MarkPosXIf").enabled());
    ASSERT_EQ(press("SICKSwitchIf"), 0);
    place(false);
    ASSERT_EQ(press("SICKSwitchIf"), 0);
    EXPECT_FALSE(panel.fillin("MarkPosXIf").enabled());
    const Str reference = rows("PrintRef", "RefPosX:double,RefPosY:double,SensId:string");
    // With xDir -1 the 50 from the centre is stored as -50. With the mark switched off again,
    // RefPosY is half the format length, 500, and the sensor is the configured S9.
    EXPECT_EQ(reference, "{-50,500,S9}");
    // Each round selects a material other than the stored one, so the tool writes again. If the
    // sign of xDir were applied on loading but not on writing, the reference would flip between
    // -50 and 50.
    for (const char* material : {"foil", "paper", "foil"}) {
        reopen();
        ASSERT_EQ(panel.listBrowser("MatTypIf").select(material), 0);
        EXPECT_EQ(rows("PrintRef", "RefPosX:double,RefPosY:double,SensId:string"), reference) << material;
    }
}

/// The job-data tool and the impression tool edit one new job in one transaction.
class JobAndImpress : public Job {
protected:
    JobAndImpress() {
        host.configure(impress);
        // The base members are already built here, so this section is configured late. The
        // optional lets the holder wait until its tool exists in the configuration.
        impressHolder.emplace("impress");
    }

    std::optional<test::Holder> impressHolder;
};

TEST_F(JobAndImpress, FormatReachesTheImpressionToolByTheUpdate) {
    ASSERT_EQ(impressHolder->start(tan, Mode::NewJob, "job1"), 0);
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_EQ(rows("PrintImpress", "AutoTyp:string,NumX:int32"), "{auto1,1}");
    // No format is stored yet, and the upper limit is then 1, so an offset of 2 is refused.
    EXPECT_EQ(panel.fillin("OffsetXIf").info(), "0:1");
    EXPECT_EQ(type("OffsetXIf", "2"), -1);
    // Empties events and traces of the start, so the checks below see only what the format entries
    // cause in the impression tool.
    impressHolder->take();
    host.takeTraces();

    ASSERT_EQ(type("FormatLengthIf", "1000"), 0);
    ASSERT_EQ(type("FormatWidthIf", "500"), 0);
    EXPECT_FALSE(host.traced("impress.etimpress_write"));
    EXPECT_THAT(impressHolder->take(), testing::IsEmpty());
    // Accepted only if the width typed in the other tool has arrived; the limit was 1 before.
    EXPECT_EQ(type("OffsetXIf", "500"), 0);
    EXPECT_EQ(type("OffsetXIf", "500.01"), -1);
    EXPECT_EQ(type("ChaWidthIf", "500"), 0);

    // Both tools are stopped before the shared transaction is committed, and the rows of both are
    // then read back.
    EXPECT_EQ(impressHolder->stop(), 0);
    EXPECT_EQ(holder.stop(), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(rows("ProductDscr", "FormatLength:double,FormatWidth:double"), "{1000,500}");
    EXPECT_EQ(rows("PrintImpress", "OffsetX:double,ChaWidth:double"), "{500,500}");
}

TEST(JobGeometry, ReferenceAndMarkPositionAreInverse) {
    using namespace jobgeometry;
    const Format format{1000, 500};
    // Covers the four camera orientations on both sides, eight cases in all. The values 50 and 200
    // are exact as doubles, so the way there and back can be compared for equality.
    for (const Orientation camera : {Orientation{1, 1}, Orientation{-1, 1}, Orientation{1, -1}, Orientation{-1, -1}})
        for (const int side : {1, -1}) {
            const vorn::Dpnt reference = referencePosition({300, 700}, format, camera, side);
            EXPECT_EQ(markPosition(reference, format, camera, side), (vorn::Dpnt{300, 700}));
        }
    // With a format length of 0 the camera distance is left out and the offset of 200 is returned
    // alone. With 1000 and the flag set, the remaining 234.4 is subtracted: -200 - 234.4 = -434.4.
    EXPECT_EQ(triggerOffset(1234.4, 0, false, 200), 200);
    EXPECT_NEAR(triggerOffset(1234.4, 1000, true, -200), -434.4, 1e-9);
}

} // namespace
