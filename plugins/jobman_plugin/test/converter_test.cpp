// The converters, each driven as the job session drives it: `exec` within a transaction of the real data manager,
// with the machine's tables read back within that transaction.
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using test::answer, test::rows;
using vorn::Str;

/// A press whose catalogue has `additions` and whose converters `objects` configures; each converter is named and
/// served at the address of its class.
class Press {
public:
    // The additions have to go in through the initialiser, since the host is built from them; the
    // converters' sections follow the line that names their module. `host` is declared before
    // `db`, so it is constructed first and destroyed last.
    Press(std::string_view additions, std::string_view objects) : host(additions) {
        host.configure(Str("modules = [\"jobman_plugin\"]\n") + Str(objects));
    }

    /// One configured converter: `extra` are lines of more attributes.
    static Str converter(const Str& cls, const Str& extra = "") {
        // `{0}` is both the section's class and its instance name, and again the address in
        // `spCtrl`, so `convert` can reach a converter by its class alone. `extra` is an argument
        // and not part of the format, so braces in it, as in the `SensorCfg` of `convai`, need no
        // doubling.
        return fmt::format(R"(
            [{0}.{0}]
            scpData = "database"
            spCtrl = "{0}"
            SysArch = "System"
            SelArch = "Selection"
            {1}
        )",
                           cls, extra);
    }

    /// Runs one conversion of `job` in the open transaction, which begins with the first.
    int convert(const Str& cls, const Str& job = "job1") {
        // Only a `tan` of 0 begins a transaction. Later conversions of the same test join the open
        // one and see the tables as the conversion before left them, until the test commits or
        // takes `tan` away.
        if (!tan)
            tan = db.begin();
        iarchacc::Client client;
        test::connect(client, cls);
        return answer(client, client.exec(tan, job));
    }

    /// A machine table as the open transaction has it.
    Str machine(const char* table, std::string_view columns, const Str& selection = idatabase::AllRows) {
        // The transaction is lent to `db` for this one read and taken back at once. A direct
        // `db.text` in a test therefore reads from outside the conversion, which is how a test can
        // see that a table is locked.
        db.tan = tan;
        Str text = db.text({"System", table}, columns, selection);
        db.tan = 0;
        return text;
    }

    /// Starts the machine's `table` with `text`'s rows alone, whatever the sample catalogue gives it.
    void machineRows(const char* table, const Str& text) {
        // Both calls run without the press's transaction, so this has to come before the first
        // `convert`: a table a conversion has written is locked to outsiders. A failed assertion
        // leaves this helper only, and the test goes on.
        ASSERT_EQ(db.erase({"System", table}, idatabase::AllRows), 0);
        ASSERT_EQ(db.insert({"System", table}, rows(text)), 0);
    }

    // `tan` is cleared as it is handed over, so the next `convert` begins a new transaction
    // instead of using the ended one.
    int commit() {
        db.tan = std::exchange(tan, 0);
        return db.commit();
    }

    test::PressHost host;
    test::Database db;
    // The transaction the conversions share; 0 means that none is open.
    std::int32_t tan = 0;
};

// A conversion replaces the machine's rows instead of adding to them: the row "old" is gone once
// the grid of `job1` is in. The test ends the transaction itself each time, first by a cancel,
// then by a commit, and last by a cancel after a failed conversion.
TEST(Converter, WritesWithinTheCallersTransactionAndNeverCommits) {
    Press press(R"(
        [job1.PrintImpress]
        rows = [{AutoTyp = "grid", NumX = 3, NumY = 2}]
        [System.PrintImpress]
        rows = [{AutoTyp = "old", NumX = 1}]
    )",
                Press::converter("convimpress"));
    // The stored table as it was before the conversion, to compare after the cancel.
    const Str before = press.host.store().file("System/PrintImpress");
    EXPECT_EQ(press.convert("convimpress"), 0);
    EXPECT_EQ(press.machine("PrintImpress", "AutoTyp:string,NumX:int32,NumY:int32"), "{grid,3,2}");
    EXPECT_EQ(press.db.text({"System", "PrintImpress"}, "AutoTyp:string"), "refused"); // locked by the transaction
    EXPECT_EQ(press.db.cancel(), -1);                                                  // nothing of ours to cancel
    // Now `db` owns the converter's transaction, so the same cancel that has just failed succeeds
    // and takes the conversion back.
    press.db.tan = std::exchange(press.tan, 0);
    EXPECT_EQ(press.db.cancel(), 0);
    EXPECT_EQ(press.host.store().file("System/PrintImpress"), before);

    EXPECT_EQ(press.convert("convimpress", "job2"), 0); // a job without rows empties the machine's table
    EXPECT_EQ(press.machine("PrintImpress", "AutoTyp:string"), "");
    EXPECT_EQ(press.commit(), 0);
    EXPECT_EQ(press.db.text({"System", "PrintImpress"}, "AutoTyp:string"), "");

    // An unknown job is answered with -1, but the transaction stays open and is still the caller's
    // to cancel.
    EXPECT_EQ(press.convert("convimpress", "nojob"), -1);
    press.db.tan = std::exchange(press.tan, 0);
    EXPECT_EQ(press.db.cancel(), 0);
}

// Two clients call one converter before either answer is taken. Both calls must be answered, and
// the second must run after the first: the table ends with the row of `job2` alone.
TEST(Converter, ServesASecondExecAfterTheFirst) {
    Press press(R"(
        [job1.IllumDscr]
        rows = [{Id = "i1", Name = "one", Intensity = 0.5}]
        [job2.IllumDscr]
        rows = [{Id = "i2", Name = "two", Intensity = 1}]
    )",
                Press::converter("convillum"));
    // The transaction is begun here because `convert` takes the answer before it returns and could
    // not have two calls under way. `press.tan` gets it afterwards, so that `machine` reads within
    // it.
    const std::int32_t tan = press.db.begin();
    iarchacc::Client first, second;
    test::connect(first, "convillum");
    test::connect(second, "convillum");
    EXPECT_EQ(first.exec(tan, "job1"), 0);
    EXPECT_EQ(second.exec(tan, "job2"), 0);
    EXPECT_EQ(answer(first), 0);
    EXPECT_EQ(answer(second), 0);
    press.tan = tan;
    EXPECT_EQ(press.machine("IllumDscr", "Id:string,Name:string,Intensity:double"), "{i2,two,1}");
}

// One conversion fills several tables. `job1` has no mask sets, so that table is read as empty,
// while the flag `true` reads back as 1.
TEST(Converter, CopiesTheInspectionsSetsAndMasks) {
    Press press(R"(
        [job1.ZelSensiSets]
        rows = [{Id = "s1", Name = "Set", FlawVal = 2, FlawActive = true, WorkState = 1}]
        [job1.RectCoord]
        rows = [{Id = "r1", Value = [1, 2, 3, 4]}]
    )",
                Press::converter("convzel"));
    EXPECT_EQ(press.convert("convzel"), 0);
    EXPECT_EQ(press.machine("ZelSensiSets", "Id:string,FlawVal:double,FlawActive:bool,WorkState:int16"), "{s1,2,1,1}");
    EXPECT_EQ(press.machine("RectCoord", "Id:string"), "{r1}");
    EXPECT_EQ(press.machine("ZelMaskSets", "Id:string"), "");
}

// The units u1, u4 and u0 stand beside the sample's own tcu1, so four rows are read back. The
// value of the job's format picks the unit by `ValDgtz`: A4 gives u1 and A5 gives u0. `job3` has
// no rows here at all.
constexpr auto triggerUnits = R"(
    [System.TriggerUnit]
    rows = [
        {TrigId = "u1", Mode = 1, DigitRes = 1024, DigitMult = 4, DigitDiv = 1, MmPerRevol = 600, TeethPerRevol = 100, EncDirNorm = 1, EncDirRevers = -1, StdstllSpeed = 27, StdstllHyst = 54},
        {TrigId = "u4", Mode = 4, DigitRes = 1000, DigitMult = 1, DigitDiv = 1, MmPerRevol = 600, GearEnc = 3, GearPrintCyl = 2},
        {TrigId = "u0", Mode = 1, DigitRes = 1000, DigitMult = 1, DigitDiv = 0, MmPerRevol = 600, DigPerFormat = 77, EncDirNorm = 1, EncDirRevers = -1},
    ]
    [job1.ValueTransf]
    rows = [{Unit = "format", Value = "A4"}]
    [job1.ProductDscr]
    rows = [{FormatLength = 450}]
    [job2.ValueTransf]
    rows = [{Unit = "format", Value = "A5"}]
    [job2.ProductDscr]
    rows = [{FormatLength = 450}]
    [job2.PrintProcess]
    rows = [{Konter = "reverse"}]
)";

// The pulses of u1 are those of one revolution, 1024 × 4 / 1 = 4096, times the format's share of
// it, 450 / 600, which makes 3072. Counts are also written for units that are not active, as u4
// shows.
TEST(Convvalchg, ActivatesTheJobsUnitAndCountsItsPulses) {
    Press press(triggerUnits, Press::converter("convvalchg", R"(ValDgtz = [["A4", "u1"], ["A5", "u0"]]
                                                                 Reverse = "reverse")"));
    constexpr auto columns = "TrigId:string,Activ:bool,DigPerFormat:int32,EncDir:int16,StdstllSpeedFrq:double,"
                             "StdstllHystFrq:double";
    EXPECT_EQ(press.convert("convvalchg"), 0);
    EXPECT_EQ(press.machine("TriggerUnit", columns), "{tcu1,0,0,0,0,0}{u1,1,3072,1,1,2}{u4,0,1500,0,0,0}"
                                                     "{u0,0,77,1,0,0}"); // a DigitDiv of 0 keeps the count
    // The base value is the length of one tooth of the active unit, 600 mm / 100 teeth = 6.
    EXPECT_EQ(press.machine("UnitDefine", "UnitKey:string,BaseValue:double"), "{gearwheel,6}");

    // The active unit has no teeth: the base value stays.
    EXPECT_EQ(press.convert("convvalchg", "job2"), 0);
    // `Konter` equals the configured `Reverse`, so the direction comes from `EncDirRevers`, for
    // the inactive u1 as well as for the active u0. The units that give no direction stay at 0.
    EXPECT_EQ(press.machine("TriggerUnit", "TrigId:string,Activ:bool,EncDir:int16"),
              "{tcu1,0,0}{u1,0,-1}{u4,0,0}{u0,1,-1}");
    // The 6 written for `job1` in this same transaction does not carry over to the next job.
    EXPECT_EQ(press.machine("UnitDefine", "BaseValue:double"), "{1}");

    EXPECT_EQ(press.convert("convvalchg", "job3"), 0); // no value, no format
    EXPECT_EQ(press.machine("TriggerUnit", "TrigId:string,Activ:bool"), "{tcu1,0}{u1,0}{u4,0}{u0,0}");
    EXPECT_EQ(press.machine("UnitDefine", "BaseValue:double"), "{1}");
}

// The gain is the distance between the two instances, 30 - 10 = 20. `job1` and `job2` differ only
// in `Konter`, which turns the sign of both values. `job3` has a single instance and so no
// distance: its gain is 0.5 and its compensation 0.
TEST(Convsc, GainAndCompensationFollowTheMarksAndThePrintSide) {
    Press press(R"(
        [System.PrintUnitDscr]
        rows = [{PuId = "pu1", UnitLength = 400, DriveDir = 1}, {PuId = "pu3", UnitLength = 400, DriveDir = 1}]
        [job1.PmArray]
        rows = [{PaId = "a", GpAMRDist = [5, 0]}]
        [job1.PmArrayInst]
        rows = [{PiId = "i0", Position = [10, 0]}, {PiId = "i1", Position = [30, 0]}]
        [job1.PrintProcess]
        rows = [{Konter = "front"}]
        [job2.PmArray]
        rows = [{PaId = "a", GpAMRDist = [5, 0]}]
        [job2.PmArrayInst]
        rows = [{PiId = "i0", Position = [10, 0]}, {PiId = "i1", Position = [30, 0]}]
        [job2.PrintProcess]
        rows = [{Konter = "reverse"}]
        [job3.PmArrayInst]
        rows = [{PiId = "i0", Position = [10, 0]}]
    )",
                Press::converter("convsc", R"(CamSens = "camTop"
                                              Descr = "X")"));
    constexpr auto columns = "PuId:string,DefLGain:double,PosLDefLComp:double";
    // The 7s show that a row without a print unit is left as it is. The other way round, pu3 has a
    // print unit but no row here, and none is added for it.
    press.machineRows("SCParam", Str("{") + columns + "}{pu1,0,0}{pu2,7,7}"); // pu2 has no print unit
    const std::pair<Str, Str> cases[] = {
        {"job1", "{pu1,20,1.25}{pu2,7,7}"}, {"job2", "{pu1,-20,-1.25}{pu2,7,7}"}, {"job3", "{pu1,0.5,0}{pu2,7,7}"}};
    // The jobs run in one transaction, so each has to overwrite the values of the one before;
    // `job3` must not keep the -20 of `job2`.
    for (const auto& [job, expected] : cases) {
        EXPECT_EQ(press.convert("convsc", job), 0);
        EXPECT_EQ(press.machine("SCParam", columns), expected) << job;
    }
}

/// The trigger rows of the inspection's two cameras.
const Str cameras = "[]\nCamId\ncamTop\ncamBot";
/// The mark sensor's distances to the top camera.
const Str sensorToTop =
    "{AMRId:string,CamId:string,SensCamDist:double,SensCamDistRevers:double}{amr1,camTop,100,1234.4}";

// A reverse job takes `SensCamDistRevers`, here 1234.4, and not the 100 of the other direction.
// With the reference at 10 this is 1244.4; less two whole formats of 500 it leaves 244.4, which is
// written as -244.
TEST(Convjob, PlacesTheTriggerOffsetsFromTheSensorsDistances) {
    Press press(R"(
        [System.TriggerUnit]
        set = {Mode = 1, DigitRes = 1000, DigitMult = 1, DigitDiv = 1, MmPerRevol = 250}
        [job1.ProductDscr]
        rows = [{FormatLength = 500, FormatWidth = 300}]
        [job1.PrintProcess]
        rows = [{Konter = "reverse", ProdOffsX = 3, Cam1Side = "front", Cam2Side = "back"}]
        [job1.PrintRef]
        rows = [{RefPosX = 7, RefPosY = 10, SensId = "amr1"}]
        [job1.SensMarkAttr]
        rows = [{SId = "m", AMRDir = false, MarkTyp = "sick", MatTyp = "bright", GateWidthMM = 5}]
        [job1.SensMarkDscr]
        rows = [{Id = "m", UnitId = "u1", Length = 4000}]
        [System.TriggerSync]
        rows = [{Function = "amr", SensId = 0}, {Function = "sick", Input = 2}, {Function = "default", Activ = true},
                {Function = "other", SensId = 7, Activ = true}]
    )",
                Press::converter("convjob", R"(Reverse = "reverse"
                                               AMRFctName = "amr"
                                               SickFctName = "sick"
                                               DefaultFctName = "default"
                                               CurSens = "amr"
                                               PPSSensAttr = "pps"
                                               AMRMarkAttr = "amr"
                                               SickMarkAttr = "sick"
                                               MatBright = "bright"
                                               CamSideFrontAttr = "front"
                                               CamSideBackAttr = "back"
                                               Cam1Des = "camTop"
                                               Cam2Des = "camBot"
                                               Dspdir = "D"
                                               DimX = "X"
                                               DimY = "Y")"));
    // The sensor has a distance to the top camera only, so the bottom camera's offset comes out as
    // 0.
    press.machineRows("AMRCamDist", sensorToTop);
    // amr2 starts at 9 to show that a sensor the job does not refer to is set to 0, while amr1
    // gets the job's position.
    press.machineRows("AMRSens", "{AMRId:string,AMRPosX:double,Inv:bool}{amr1,0,0}{amr2,9,0}");
    EXPECT_EQ(press.convert("convjob"), 0);
    EXPECT_EQ(press.machine("TriggerCtrl", "CamId:string,ProdOffsY:double,Factor:double", cameras),
              "{camTop,-244,1}{camBot,0,1}");
    // The job's words become the machine's values: the material "bright" equals `MatBright` and is
    // written as 1. The 2000 pulses are 1000 per revolution of 250 mm, taken over a format of 500
    // mm.
    EXPECT_EQ(press.machine("SensMarkAttr", "SId:string,AMRDir:bool,MarkTyp:string,MatTyp:int16,GateWidth:double"),
              "{m,1,sick,1,20}"); // 2000 pulses × 5 mm / 500 mm
    // The machine's `Konter` is a flag where the job has a word: "reverse" becomes 1.
    EXPECT_EQ(press.machine("PrintProcess", "Konter:bool,ProdOffsX:double,Cam2Side:string"), "{1,3,back}");
    EXPECT_EQ(press.machine("AMRSens", "AMRId:string,AMRPosX:double"), "{amr1,-4}{amr2,0}"); // -7 + 3
    EXPECT_EQ(press.machine("SensMarkDscr", "Id:string"), "");                               // not an AMR mark
    EXPECT_EQ(press.machine("PrintRef", "RefPosX:double,RefPosY:double,SensId:string"), "{7,10,amr1}");
    EXPECT_EQ(press.machine("ProductDscr", "FormatLength:double,FormatWidth:double"), "{500,300}");
    EXPECT_EQ(press.machine("CoTransf", "TrfId:string,Id:string,Dim:string,Direction:int16"),
              "{DsplDirTop,camTop,D,1}");
    // The mark type "sick" switches on the row of `SickFctName` and switches off the default's,
    // which was active. The amr row gets a sensor number but stays inactive, and a function that
    // is not configured keeps its number and its state.
    EXPECT_EQ(press.machine("TriggerSync", "Function:string,SensId:int16,Activ:bool,Input:int16"),
              "{amr,4,0,0}{sick,1,1,2}{default,0,0,0}{other,7,1,0}");
}

// The job's sensor "passerTop" is no row of `AMRSens`. With `PasserFct` it stands for amr1, named
// by `PPS1Des`, and the top camera gets the same -244 as if the job had named amr1 itself.
TEST(Convjob, APasserNamesTheMarkSensorBySideAndTheBottomCameraMayKeepTheJobsOffset) {
    Press press(R"(
        [System.TriggerUnit]
        set = {Mode = 1, DigitRes = 1000, DigitMult = 1, DigitDiv = 1, MmPerRevol = 250}
        [System.AMRSens]
        rows = [{AMRId = "amr1"}]
        [job1.ProductDscr]
        rows = [{FormatLength = 500}]
        [job1.PrintProcess]
        rows = [{Konter = "reverse", Cam1Side = "front", Cam2Side = "back"}]
        [job1.PrintRef]
        rows = [{RefPosY = 10, SensId = "passerTop"}]
        [job1.TriggerCtrl]
        rows = [{CamId = "camBot", ProdOffsY = 77}]
    )",
                Press::converter("convjob", R"(Reverse = "reverse"
                                               CurSens = "amr"
                                               PPSSensAttr = "pps"
                                               PasserFct = true
                                               SpecialRefCamBot = true
                                               PPS1Des = "amr1"
                                               PPS2Des = "amr2"
                                               CamSideFrontAttr = "front"
                                               Cam1Des = "camTop"
                                               Cam2Des = "camBot"
                                               Dspdir = "D"
                                               DimX = "X"
                                               DimY = "Y")"));
    // The bottom camera has a distance too, from which the top camera's sum would make 600 + 10 -
    // 500 = 110. The expected 77 thus shows that `SpecialRefCamBot` puts the job's own offset
    // before the computed one.
    press.machineRows("AMRCamDist",
                      "{AMRId:string,CamId:string,SensCamDistRevers:double}{amr1,camTop,1234.4}{amr1,camBot,600}");
    EXPECT_EQ(press.convert("convjob"), 0);
    EXPECT_EQ(press.machine("TriggerCtrl", "CamId:string,ProdOffsY:double", cameras), "{camTop,-244}{camBot,77}");
}

// The distances and the reference are those of the first `convjob` test, so the offset would again
// be -244.4. Here `CurSens` equals `PPSSensAttr` and the mark is an AMR mark, and its length of
// 4000, counted as 4, is taken off as well: -248.4, written as -248.
TEST(Convjob, TurnsTheCamerasTransformsAndCorrectsAMarkSensorsOffset) {
    Press press(R"(
        [System.TriggerUnit]
        set = {Mode = 1, DigitRes = 1000, DigitMult = 1, DigitDiv = 1, MmPerRevol = 250}
        [System.CoTransf]
        rows = [{TrfId = "T1", Id = "camTop", Dim = "X"}, {TrfId = "T2", Id = "camBot", Dim = "X"},
                {TrfId = "T3", Id = "camTop", Dim = "Y"}, {TrfId = "T4", Id = "camBot", Dim = "XpX", Direction = 5}]
        [System.AMRSens]
        rows = [{AMRId = "amr1"}]
        [System.TriggerSync]
        rows = [{Function = "amr"}]
        [job1.ProductDscr]
        rows = [{FormatLength = 500}]
        [job1.PrintProcess]
        rows = [{Konter = "reverse", Cam1Side = "front", Cam2Side = "back"}]
        [job1.PrintRef]
        rows = [{RefPosY = 10, SensId = "amr1"}]
        [job1.SensMarkAttr]
        rows = [{SId = "m", AMRDir = false, MarkTyp = "amr"}]
        [job1.SensMarkDscr]
        rows = [{Id = "m", UnitId = "u1", Length = 4000}, {Id = "m", UnitId = "u2", Length = 4000}]
    )",
                Press::converter("convjob", R"(Reverse = "reverse"
                                               CurSens = "pps"
                                               PPSSensAttr = "pps"
                                               AMRMarkAttr = "amr"
                                               AMRFctName = "amr"
                                               PPS2Des = "amr1"
                                               CamSideFrontAttr = "front"
                                               Cam1Des = "camTop"
                                               Cam2Des = "camBot"
                                               Dspdir = "D"
                                               DimX = "X"
                                               DimY = "Y"
                                               DimXpX = "XpX")"));
    press.machineRows("AMRCamDist", sensorToTop);
    EXPECT_EQ(press.convert("convjob"), 0);
    // In X the two cameras get opposite directions, and the top camera's Y is opposite to its X.
    // The 5 of T4 is overwritten, not multiplied, and the sample's DsplDirTop keeps 1.
    EXPECT_EQ(press.machine("CoTransf", "TrfId:string,Direction:int16"), "{DsplDirTop,1}{T1,1}{T2,-1}{T3,-1}{T4,-1}");
    EXPECT_EQ(press.machine("TriggerCtrl", "CamId:string,ProdOffsY:double", cameras),
              "{camTop,-248}{camBot,0}"); // less 4
    EXPECT_EQ(press.machine("SensMarkAttr", "AMRDir:bool"), "{1}");
    // For an AMR mark the job's rows are copied, both of them although they share the Id "m".
    EXPECT_EQ(press.machine("SensMarkDscr", "UnitId:string"), "{u1}{u2}");
    EXPECT_EQ(press.machine("TriggerSync", "Function:string,SensId:int16,Activ:bool"), "{amr,5,1}");
}

// Each instance moves by the register's `GpAMRDist` of 2 and 3: i0 goes from 0:10 to 2:13 and i1
// from 20:10 to 22:13. The second coordinate gets 1 more, which matches the length of 1000 that
// two of the three marks have, and neither the sum nor the mean of the lengths.
TEST(Convai, ShiftsTheInstancesAndSetsTheSensor) {
    Press press(R"(
        [System.WebLengthCam]
        rows = [{CamId = "camTop", Webguide = "front", Length = 1500}, {CamId = "camBot", Webguide = "front", Length = 9}]
        [job1.PmArray]
        rows = [{PaId = "a", GpAMRDist = [2, 3]}]
        [job1.PmArrayInst]
        rows = [{PiId = "i0", PaId = "a", SensId = "s1", IllumId = "glossy", Position = [0, 10], Role = [["Register", "C1"], ["Impression", "C2"]]},
                {PiId = "i1", PaId = "a", SensId = "s1", IllumId = "paper", Position = [20, 10]}]
        [job1.PrintProcess]
        rows = [{Konter = "front"}]
        [job1.SensMarkAttr]
        rows = [{SId = "m", AMRDir = false, MarkTyp = "amr"}]
        [job1.SensMarkDscr]
        rows = [{Id = "m", Length = 1000}, {Id = "m", Length = 1000}, {Id = "m", Length = 3000}]
    )",
                Press::converter("convai", R"(FrontSideId = "front"
                                              ReverseId = "reverse"
                                              CurSens = "pps"
                                              PPSSensAttr = "pps"
                                              AMRMarkAttr = "amr"
                                              SensorCfg = [{SensorId = "s1", Side = "top", CamId = "camTop"}])"));
    // This row is to disappear: with a sensor configured, the table holds that sensor alone after
    // the conversion.
    press.machineRows("PmSensor", "{SensId:string,Side:string}{old,x}");
    EXPECT_EQ(press.convert("convai"), 0);
    EXPECT_EQ(press.machine("PmArrayInst", "PiId:string,Position:dpnt,Direction:int16"), "{i0,2:14,1}{i1,22:14,1}");
    // The comma between the pairs is escaped, since a plain one would begin the next column. i1
    // has no role and reads as an empty row.
    EXPECT_EQ(press.machine("PmArrayInst", "Role:mstrpair"), R"({Register:C1\,Impression:C2}{})")
        << "every pair of the roles";
    EXPECT_EQ(press.machine("IllumSet", "IllumId:string,MatName:string,Iris:double,FlashIntensity:double"),
              "{paper,Paper,400,50}"); // the first instance's, by the default of the list
    // The length is joined from `WebLengthCam` by the sensor's camera: 1500 for camTop, not the 9
    // of camBot.
    EXPECT_EQ(press.machine("PmSensor", "SensId:string,Side:string,Revers:bool,CamId:string,Length:double"),
              "{s1,top,0,camTop,1500}");
    EXPECT_EQ(press.machine("PmArray", "PaId:string"), "{a}");
}

// Without a `SensorCfg` the old sensor row survives, unlike in the test above. The job has no
// `PmArray` either, so the instance keeps its position and only gets its direction.
TEST(Convai, WithoutASensorToSetUpdatesNoSensorRow) {
    Press press(R"(
        [job1.PmArrayInst]
        rows = [{PiId = "i0", SensId = "s1", Position = [0, 10]}]
    )",
                Press::converter("convai"));
    press.machineRows("PmSensor", "{SensId:string,Side:string}{old,x}");
    EXPECT_EQ(press.convert("convai"), 0);
    EXPECT_EQ(press.machine("PmSensor", "SensId:string,Side:string"), "{old,x}");
    EXPECT_EQ(press.machine("PmArrayInst", "PiId:string,Position:dpnt,Direction:int16"), "{i0,0:10,1}");
}

// The default is written for a job with no row of its own. It must not outlive its job: `job2`,
// converted in the same transaction, replaces it instead of adding a second row.
TEST(Convinsp, GivesAJobWithoutResolutionTheDefault) {
    Press press(R"(
        [job2.InspResol]
        rows = [{ResolVal = 0.3, ResolId = "own", CamInspect = "camTop"}]
    )",
                Press::converter("convinsp"));
    constexpr auto columns = "ResolVal:double,ResolId:string,CamInspect:string";
    EXPECT_EQ(press.convert("convinsp"), 0);
    EXPECT_EQ(press.machine("InspResol", columns), "{0.2,normal,}");
    EXPECT_EQ(press.convert("convinsp", "job2"), 0);
    EXPECT_EQ(press.machine("InspResol", columns), "{0.3,own,camTop}");
}

// `MachId` picks the row to change, and the row "other" keeps its name and archive. The machine's
// own row takes the job's descriptive values, but its `JobArchiv` reads DefJob and not `job1`. A
// date that was not given reads as 0000:00:00.
TEST(Convadmin, ChangesOnlyThisMachinesRow) {
    Press press(R"(
        [System.SysGlobal]
        rows = [{MachId = "other", JobName = "theirs", JobArchiv = "job4"}]
        [job1.JobDscr]
        rows = [{JobName = "Labels", Customer = "ACME", Comment = "blue", LastPrint = 2026-12-01}]
    )",
                Press::converter("convadmin", R"(MachId = "press")"));
    EXPECT_EQ(press.convert("convadmin"), 0);
    EXPECT_EQ(press.machine("SysGlobal", "MachId:string,JobArchiv:string,JobName:string,Customer:string,"
                                         "Comment:string,LastPrint:ymddate"),
              "{press,DefJob,Labels,ACME,blue,2026:12:01}{other,job4,theirs,,,0000:00:00}");
}

// Two converters write `PmgrpPform`, and the order in which they run must not cost the instance or
// the mark group. Only `RmGroup` differs: `convaiass` leaves it empty, and `convassign` fills it
// in again.
TEST(Convassign, KeepsTheMarksInstanceAndGroupWhicheverConverterWritesLast) {
    Press press(R"(
        [job1.PmgrpPform]
        rows = [{PfId = "pf1", RmGroup = "g1", PiId = "i1", PgId = "p1"}]
        [job1.PrintForm]
        rows = [{PfId = "pf1", PuId = "pu1"}, {PfId = "pf2", PuId = "pu2"}]
        [job1.RegGlobal]
        rows = [{KeyUnit = "pu1"}]
        [job1.ImpForm]
        rows = [{ImpId = "imp1", PfId = "pf1"}, {ImpId = "imp2", PfId = "pf3"}]
    )",
                Press::converter("convassign") + Press::converter("convaiass"));
    constexpr auto groups = "PfId:string,RmGroup:string,PiId:string,PgId:string";
    constexpr auto units = "RuId:string,RefPu:string,PuId:string,RegContr:string";
    // Both rows have to change in `RefPu`: ru1 is to get the job's key unit pu1, and ru2 is to
    // lose its "x". The other columns are there to show that they stay.
    press.machineRows("RegUnit", Str("{") + units + "}{ru1,,pu1,c}{ru2,x,pu2,}");
    EXPECT_EQ(press.convert("convassign"), 0);
    EXPECT_EQ(press.machine("PmgrpPform", groups), "{pf1,g1,i1,p1}");
    EXPECT_EQ(press.machine("RegUnit", units), "{ru1,pu1,pu1,c}{ru2,,pu2,}");
    EXPECT_EQ(press.machine("RegGlobal", "KeyUnit:string,CycleTime:int32"), "{pu1,100}");
    EXPECT_EQ(press.convert("convaiass"), 0);
    EXPECT_EQ(press.machine("PmgrpPform", groups), "{pf1,,i1,p1}");
    // imp2 belongs to pf3, which is no print form of the job, so it is not copied.
    EXPECT_EQ(press.machine("ImpForm", "ImpId:string"), "{imp1}");
    EXPECT_EQ(press.convert("convassign"), 0);
    EXPECT_EQ(press.machine("PmgrpPform", groups), "{pf1,g1,i1,p1}");
}

/// The levels P → Q → R → S, S linked to itself, with `defaultLevel` marked.
void writeLevels(test::Database& db, const char* table, const Str& defaultLevel) {
    // The levels on offer are in the Selection archive, which `machineRows` does not reach. The
    // sample's levels go first, so that only this chain and its default count.
    ASSERT_EQ(db.erase({"Selection", table}), 0);
    Str text = "{Id:string,Value:double,Prev:string,Next:string,Default:bool}";
    // The letter gives the value, P = 1 up to S = 4, and `Prev` holds the level's own id. With P
    // as the default the first row is `{P,1,P,Q,1}`. An empty `defaultLevel` marks no row.
    for (const auto& [id, next] : {std::pair{"P", "Q"}, {"Q", "R"}, {"R", "S"}, {"S", "S"}})
        text += fmt::format("{{{},{},{},{},{:d}}}", id, id[0] - 'O', id, next, id == defaultLevel);
    ASSERT_EQ(db.insert({"Selection", table}, rows(text)), 0);
}

// The default level is the warning, and the error lies two links further on: P → Q → R, so the
// values are 1 and 3. `convbc` reads its levels the other way round, with the default as the
// error.
TEST(Convdov, TakesTheDefaultsAndTheCurrentParameterSet) {
    Press press(R"(
        [job2.DovParam]
        rows = [{SetId = "std", SetName = "old copy"}]
    )",
                Press::converter("convdov", R"(DovId = "dov")"));
    writeLevels(press.db, "DovLevel", "P");
    EXPECT_EQ(press.convert("convdov"), 0);
    EXPECT_EQ(press.machine("DovGlobal", "SettingId:string,WarnLevId:string,WarnLevVal:double,ErrLevId:string,"
                                         "ErrLevVal:double,AutoDelayVal:int16,ErrRepId:string,LampActive:bool"),
              "{dov,P,1,R,3,10,lamp,1}");
    EXPECT_EQ(press.machine("DovSettings", "SettingId:string,SensId:string,SensVal:int16"), "{dov,low,1}");
    EXPECT_EQ(press.machine("DovParam", "SetId:string,SetName:string"), "{std,Standard}");
    // The job's copy of the set gives only its id: the name is read as "Standard", not "old copy",
    // so the values come from the current set of that id.
    EXPECT_EQ(press.convert("convdov", "job2"), 0);
    EXPECT_EQ(press.machine("DovParam", "SetId:string,SetName:string,RefSize:int16"), "{std,Standard,16}");
    EXPECT_EQ(press.machine("DovFilter", "SetId:string,Filter:string"), "{std,median}");
}

TEST(Convbc, TakesTheErrorLevelAndTheWarningTwoBeyond) {
    Press press("", Press::converter("convbc", R"(BcId = "bc"
                                                  BCdefault = "ean13")"));
    constexpr auto columns = "SettingId:string,ErrLevId:string,WarnLevId:string,WarnLevVal:double,ErrRepId:string,"
                             "BarcodeId:string,Overlay:bool,HornActive:bool";
    EXPECT_EQ(press.convert("convbc"), 0);
    EXPECT_EQ(press.machine("BcGlobal", columns), "{bc,L3,L5,5,lamp,ean13,0,1}"); // the sample's levels
    EXPECT_EQ(press.commit(), 0);

    // From Q two links lead over R to S. From R the second link is the one of S to itself, so the
    // warning stops at S instead of running off the end. Without a default level both ids are
    // empty.
    const std::pair<Str, Str> cases[] = {{"Q", "Q,S"}, {"R", "R,S"}, {"", ","}};
    for (const auto& [level, expected] : cases) {
        writeLevels(press.db, "BcLevel", level);
        EXPECT_EQ(press.convert("convbc"), 0);
        EXPECT_EQ(press.machine("BcGlobal", "ErrLevId:string,WarnLevId:string"), "{" + expected + "}") << level;
        // The commit ends each round, so the levels are rewritten between two transactions and not
        // beneath an open one.
        EXPECT_EQ(press.commit(), 0);
    }
}

TEST(Convcolmeas, TakesTheActiveFormulaOrTheDefault) {
    Press press(R"(
        [job2.CMMethodSet]
        rows = [{Method = "ab", Tolerance = 2}, {Method = "2000", Tolerance = 1}]
        [job3.CMMethodSet]
        rows = [{Method = "ab", Tolerance = 2, Active = true}, {Method = "2000", Tolerance = 1.5, Active = true}]
        [job3.CMGlobal]
        rows = [{SettingId = "own", HornActive = false, LampActive = true}]
    )",
                Press::converter("convcolmeas", R"(CMId = "cm")"));
    constexpr auto method = "Method:string,Tolerance:double,KL:double";
    // The default formula is only for a job without any formulas, as `job1`. `job2` has two but
    // none active and gets an empty row, and of the two active ones of `job3` the last counts. The
    // global settings are chosen apart from this: `job3` brings its own, the others get `CMId`.
    const std::tuple<Str, Str, Str> cases[] = {
        {"job1", "{cmc,1.5,2}", "{cm,1,1}"}, {"job2", "{,0,0}", "{cm,1,1}"}, {"job3", "{2000,1.5,0}", "{own,0,1}"}};
    for (const auto& [job, formula, global] : cases) {
        EXPECT_EQ(press.convert("convcolmeas", job), 0);
        EXPECT_EQ(press.machine("CMMethod", method), formula) << job;
        EXPECT_EQ(press.machine("CMGlobal", "SettingId:string,HornActive:bool,LampActive:bool"), global) << job;
    }
}

} // namespace
