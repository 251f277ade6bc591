// The trigger page in a machine edit: values shared by the selected units, and the columns derived at every write.
#include "platform/vorn/values/text.hpp"
#include "plugins/service_plugin/test/edit.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

// Each test gets a fresh edit with its own database, so no test sees another's rows. The expected
// numbers follow from the two units below and from the format that a test writes with format().
class Trigger : public testing::Test {
protected:
    // The three parts are the page's configuration, the control it is bound to and the starting
    // rows. The limits matter to the tests: MaxTeeth is fractional and is compared with an entry
    // already cut to 16 bits. Unit t1 has no Mode column and is shown as mode 0, while t2 starts
    // in mode 3 without gear values.
    test::PageEdit edit{R"(
        [servicetrigger.trigger]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "trig.ctrl"
        MinDgMulti = 1.0
        MaxDgMulti = 10.0
        MinDgDivisor = 1.0
        MaxDgDivisor = 10.0
        MaxDigitizer = 100000.0
        MaxGearNum = 10.0
        MaxGearDenom = 10.0
        MaxTeeth = 5000.9
        MaxStopIdent = 100.0
        SyncModeAct = "trig.mode"
        TextSyncModeDsp = "trig.modedsp"
        DigitizerIf = "trig.res"
        DgMultiIf = "trig.mult"
        DgDivisorIf = "trig.div"
        RevolutionIf = "trig.revol"
        RelationDigitizerIf = "trig.gearenc"
        RelationPressIf = "trig.gearcyl"
        TeethIf = "trig.teeth"
        ServSelectTrig = "trig.units"
    )",
                        {{"trigger", "trig.ctrl"}},
                        R"(
        [System.TriggerUnit]
        rows = [
            {TrigId = "t1", DigitRes = 1024, DigitMult = 1, DigitDiv = 3, MmPerRevol = 250.0, EncDir = 0, EncDirNorm = 1, StdstllSpeed = 30.0},
            {TrigId = "t2", DigitRes = 500, DigitMult = 1, DigitDiv = 1, MmPerRevol = 100.0, Mode = 3},
        ]
    )"};
    test::Operator& panel = edit.panel;

    // Reads the chosen columns of one unit straight from the database, past the page, so a test
    // sees what was really written. The selection text names the column TrigId and then the value
    // it must have.
    vorn::Str unit(const char* id, std::string_view columns) {
        return edit.db.text({"System", "TriggerUnit"}, columns, fmt::format("[]\nTrigId\n{}", id));
    }
    int press(const char* key) { return panel.activator(key).press(); }
    /// The format on the machine, as a converter writes it; the pages take it at their next load.
    void format(double length) {
        // The old rows go first, so exactly one format is left for the pages to find. A failed
        // ASSERT here ends only this helper and not the calling test, although the test is still
        // marked as failed.
        ASSERT_EQ(edit.db.erase({"System", "ProductDscr"}, idatabase::AllRows), 0);
        ASSERT_EQ(edit.db.insert({"System", "ProductDscr"},
                                 test::rows(fmt::format("{{FormatLength:double}}{{{}}}", vorn::toText(length)))),
                  0);
    }
};

// Walks t1 through the modes 0, 1, 3 and 4 and checks the pulses per format in each. Every edit
// builds on the row the previous one left, so the blocks can't be reordered: the gear of 3 entered
// for mode 3 still counts in mode 4.
TEST_F(Trigger, DerivesThePulsesPerFormatAtEveryWrite) {
    auto& units = panel.listBrowser("trig.units");
    format(500.0);
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // takes the format
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(panel.fillin("trig.res").value(), "1024");
    EXPECT_EQ(panel.fillin("trig.mult").type("3"), -1); // never 3
    EXPECT_EQ(panel.fillin("trig.mult").type("2"), -1); // the unit divides
    EXPECT_EQ(panel.fillin("trig.mult").type("1"), 0);
    // The entry wraps to 16 bits before it is checked: 70000 - 65536 = 4464, which is under the
    // limit of 5000.9 and is therefore accepted.
    EXPECT_EQ(panel.fillin("trig.teeth").type("70000"), 0);
    EXPECT_EQ(panel.fillin("trig.teeth").value(), "4464");
    EXPECT_FALSE(panel.fillin("trig.revol").enabled()); // mode 0 has no path per revolution
    EXPECT_EQ(panel.fillin("trig.revol").value(), "");
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // The pulses are 1024 * 1 / 3 = 341 with the fraction cut off. The path per pulse is written
    // although mode 0 shows no revolution field. The row began with EncDir 0 and EncDirNorm 1, and
    // EncDir is expected to be 1 after the write. The standstill frequency is 30 * 1000 / 60 / 500
    // = 1.
    EXPECT_EQ(
        unit("t1", "DigPerFormat:int32,RevolPerDigit:double,StdstllSpeedFrq:double,TeethPerRevol:int16,EncDir:int16"),
        fmt::format("{{341,{},1,4464,1}}", vorn::toText(250.0 / 1024))); // a standstill speed of 30 per format of 500

    format(600.0);
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // takes the new format
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_0");
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_TRUE(panel.fillin("trig.revol").enabled());
    // Zero is refused because the path per revolution is a divisor in this mode.
    EXPECT_EQ(panel.fillin("trig.revol").type("0"), -1);
    EXPECT_EQ(panel.fillin("trig.revol").type("250"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // 341 * 600 / 250 = 818.4, cut to 818. Had the fraction of 1024 / 3 been kept, the result
    // would be 819, so this also pins down that the division is cut first.
    EXPECT_EQ(unit("t1", "Mode:int16,DigPerFormat:int32"), "{1,818}"); // 341 pulses per 250 mm, per format of 600

    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_1");
    // Two presses lead from mode 1 over mode 2 to mode 3.
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_EQ(panel.fillin("trig.gearenc").type("3"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // 341 * 3 = 1023. Multiplying before the division by 3 would give 1024 instead.
    EXPECT_EQ(unit("t1", "Mode:int16,DigPerFormat:int32"), "{3,1023}"); // the repeat clock's 341 times the gear

    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(edit.apply(), 0);
    EXPECT_EQ(units.select("t1"), 0); // an apply keeps the selection: this deselects
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_4");
    EXPECT_EQ(panel.fillin("trig.gearcyl").type("2"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // The encoder gear of 3 from the edit before is divided by the new cylinder gear of 2: 341 * 3
    // / 2 = 511.5, cut to 511.
    EXPECT_EQ(unit("t1", "Mode:int16,DigPerFormat:int32"), "{4,511}");
}

TEST_F(Trigger, TracesTheSelectionTheButtonsAndEveryWrittenColumn) {
    auto& units = panel.listBrowser("trig.units");
    format(500.0);
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // takes the format
    // Drops what the load traced, so that the lines checked below come from the selection and the
    // button alone.
    edit.host.takeTraces();
    EXPECT_EQ(units.select("t1"), 0);
    // The read is part of the sequence: a press before the display was first read gives mode 0, as
    // the next test shows, and the traces below need mode 1.
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_0");
    EXPECT_EQ(press("trig.mode"), 0);
    test::settle();
    const vorn::Mstr lines = edit.host.takeTraces();
    // The lines are taken before ok(), so the press alone must already have caused the write. The
    // path clock gives 341 * 500 / 250 = 682. The repeat clock line with a digitizer of 500
    // matches t2, which isn't selected: its pulses are 0 because its row has no gear.
    for (const char* text :
         {".ServSelectTrig_onSelect", ".servicetrigger_sel_itm(): t1", ".servicetrigger_sel_itm(): Key= t1",
          ".SyncModeAct_onActivate", ".enter_stWriteUserData() m_FormatLength = 500.000000 ",
          ".enter_stWriteUserData() Mode = 1: ", ".enter_stWriteUserData() DigitRes = 1024: ",
          ".enter_stWriteUserData() MmPerRevol = 250.000000: ",
          ".enter_stWriteUserData() Path Clock:\t DigPerFormat = 682:  Digitizer = 1024  "
          "DigitizerMulti = 1  DigitizerDivisor = 3  m_FormatLength = 500.000000  Revolution = 250.000000",
          ".enter_stWriteUserData() Repeat Clock:  DigPerFormat = 0:  Digitizer = 500",
          ".enter_stWriteUserData() StdstllSpeedFrq = 1.000000:  StdstllSpeed = 30.000000  "
          "m_FormatLength = 500.000000 "})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    EXPECT_EQ(edit.ok(), 0);
}

// Selecting t2 in addition to t1 joins mode 1 with mode 3. With no common mode the display shows
// T_NOTHING and the fields that depend on a mode are locked. The next press then puts both units
// into mode 0 instead of stepping each from its own mode.
TEST_F(Trigger, UnitsOfDifferentModesShareNoModeFieldAndStepToModeZero) {
    auto& units = panel.listBrowser("trig.units");
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(units.select("t1"), 0);
    EXPECT_EQ(press("trig.mode"), 0); // before the display was read: mode 0
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_0");
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_EQ(units.select("t2"), 0);
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_NOTHING");
    for (const char* field : {"trig.revol", "trig.gearenc", "trig.gearcyl"})
        EXPECT_FALSE(panel.fillin(field).enabled()) << field;
    EXPECT_EQ(press("trig.mode"), 0);
    EXPECT_EQ(panel.text("trig.modedsp").value(), "T_SER_SYNC_MODE_0");
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(unit("t1", "Mode:int16"), "{0}");
    // Mode 0 needs neither format nor gear: 500 * 1 / 1 = 500.
    EXPECT_EQ(unit("t2", "Mode:int16,DigPerFormat:int32"), "{0,500}");
}

// Guards against writing by a remembered row number. At the first load t1 was the first row;
// afterwards t2 stands there and t1 is last. A write by position would put 2048 into t2's row.
TEST_F(Trigger, WritesEachUnitIntoItsOwnRowAfterTheRowsMoved) {
    // The selection lists two values, so the rows of both tcu1 and t1 are removed.
    ASSERT_EQ(edit.db.erase({"System", "TriggerUnit"}, "[]\nTrigId\ntcu1\nt1"), 0);
    ASSERT_EQ(edit.db.insert({"System", "TriggerUnit"},
                             test::rows("{TrigId:string,DigitRes:int32,DigitDiv:int16}{t0,77,1}{t1,1024,3}")),
              0);
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // reloads t2, t0 and t1; the units were t1, t2 and tcu1
    EXPECT_EQ(panel.listBrowser("trig.units").select("t1"), 0);
    EXPECT_EQ(panel.fillin("trig.res").type("2048"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(edit.db.text({"System", "TriggerUnit"}, "TrigId:string,DigitRes:int32"), "{t2,500}{t0,77}{t1,2048}");
}

} // namespace
