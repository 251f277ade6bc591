// The one-row pages as the edit-session manager drives them, played by a test holder at `spCtrl`, on the real data
// manager and a stand-in clock service.
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"
#include "plugins/service_plugin/tables.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;

// Three pages without a manager's section: the tests connect to the `spCtrl` addresses themselves
// and send what the manager would. TimerPort leads the main page to the test's clock.
constexpr auto configuration = R"(
    modules = ["service_plugin"]
    [servicezel.zel]
    SysArch = "System"
    DataPort = "database"
    spCtrl = "zel.ctrl"
    LuminanceRangeLearnIf = "zel.learn"
    LuminanceRangeInspectIf = "zel.inspect"
    MinAlgQualityIf = "zel.quality"
    FormatsToTrainIf = "zel.formats"
    JitterXIf = "zel.jitterx"
    JitterYIf = "zel.jittery"
    DeepenRefIf = "zel.deepen"
    DynamicDeepenIf = "zel.dynamic"
    [servicemain.main]
    SysArch = "System"
    DataPort = "database"
    TimerPort = "clock"
    spCtrl = "main.ctrl"
    ReactivateTime = "main.reactivate"
    SpeedPercentageX = "main.speedx"
    SpeedPercentageY = "main.speedy"
    ServSelectorDay = "main.day"
    ServSelectorMonth = "main.month"
    ServSelectorYear = "main.year"
    ServSelectorHour = "main.hour"
    ServSelectorMin = "main.min"
    ServSelectorSec = "main.sec"
    [servicezelmarker.marker]
    SysArch = "System"
    DataPort = "database"
    spCtrl = "marker.ctrl"
    NofLanesIf = "marker.lanes"
    DistCamMarkerFrontIf = "marker.front"
    DistCamMarkerRevIf = "marker.rev"
    MarkerDefectLenIf = "marker.len"
    PulseDurationIf = "marker.pulse"
    SignalModeActIf = "marker.mode"
    SignalModeDspIf = "marker.modedsp"
    SignalModeAssign = [{Name = "hold", Id = 0}, {Name = "pulse", Id = 1}]
)";

/// The edit-session manager's side of one page.
struct Holder {
    // Connects a client to the page at `address`. Two holders on one address act as two managers
    // that compete for the page.
    explicit Holder(const Str& address) { test::connect(port, address); }

    // Asks for the page in session 7 and returns its answer. `tan` is the number of the
    // transaction the page is to work in, normally one from db.begin().
    int start(std::int32_t tan, std::int16_t mode = ieditctrl::Mode::EditMachine) {
        return test::answer(port, port.start(7, tan, mode, "System"));
    }
    // The session can be given so that a test can send a command under a number other than the 7
    // it started with.
    int ctrl(std::int16_t command, std::uint32_t session = 7) {
        return test::answer(port, port.ctrl(session, command));
    }

    // Counts the page's notices of a change. Each one must carry session 7 and the modified flag,
    // so a notice for another session fails in the handler itself.
    int modified = 0;
    ieditctrl::Client port{{.cbModified = [this](const ieditctrl::Notice& notice) {
        EXPECT_EQ(notice.Session, 7u);
        EXPECT_TRUE(notice.Modified);
        ++modified;
    }}};
};

/// The clock service, which the test sets and whose settings it records.
struct Clock {
    // Serves at the address that the main page's configuration names as its TimerPort.
    Clock() { test::serveAt(port, "clock"); }

    // The time is stored before the notice goes out, so a page that asks for it in answer to the
    // notice gets the new one.
    void tick(const vorn::ymddate& date, const vorn::hmstime& time) {
        now = {date, time};
        port.cbClock();
        test::settle();
    }

    // The time that getDateTime answers with. A setDateTime is only recorded and does not change
    // it; only tick() does.
    itimerdrv::DateTime now{{2026, 1, 2}, {3, 4, 5}};
    // Holds only the setDateTime calls, so an empty script means that nobody set the clock,
    // however often it was read.
    test::Script script;
    itimerdrv::Server port{{.getClock = [] { return std::int32_t{0}; },
                            .getDateTime = [this] { return now; },
                            .setDateTime = script.handler("setDateTime")}};
};

/// A page with a start-up step and work of its own, as a page with more states than the pattern's has them.
class steppage : public service::servicepage {
public:
    // With `startUp` the page stays in its start-up state until start_up_done() reports the
    // outcome, which here the test decides.
    steppage() : servicepage({.startUp = true}) {}

    // These three hand the base's steps to the test, which thereby decides when each one ends. The
    // overrides below do nothing but log, so no step finishes by itself.
    void startUpDone(bool ok) { start_up_done(ok); }
    void beginWork() { begin_work(); }
    void workDone() { work_done(); }

    bool wantsWork = false; ///< asks for work each time it becomes idle
    // The steps in the order in which the page ran them.
    std::vector<Str> log;

private:
    void start_up() override { log.push_back("start-up"); }
    // Logs whether the load also drops the selection, which tells the load of a start or a cancel
    // from that of an apply.
    void take_loaded() override { log.push_back(resetSelection() ? "load, reset" : "load"); }
    void put_values() override {}
    std::vector<vorn::PanelElement*> editables() override { return {}; }
    void work() override { log.push_back("work"); }
    // The wish is cleared before the work begins, so one wish gives one piece of work. If it
    // stayed set, the page would start anew whenever it became idle and would not come to rest.
    void on_idle() override {
        if (std::exchange(wantsWork, false))
            begin_work();
    }

    // Gives the page a table to load; its values are shown nowhere.
    service::PageTable table{this, "MainDscr", tables::rdfMainDscr()};
};

class Pages : public testing::Test {
protected:
    // The members are built before this body runs, so the database and the clock are already there
    // when the pages are configured.
    Pages() {
        host.configure(configuration);
        test::settle();
    }

    test::PressHost host;
    test::Database db;
    Clock clock;
    test::Operator panel{1};
};

// Follows who owns a page: the first successful start takes it, refused calls do not disturb it,
// and a commit, a cancel or a failed start gives it back.
TEST_F(Pages, HoldTheirEditFromStartToCommitOrCancel) {
    Holder holder("zel.ctrl"), other("zel.ctrl");
    EXPECT_EQ(host.state("zel"), "stIdle");
    auto& learn = panel.fillin("zel.learn");
    EXPECT_FALSE(learn.enabled());
    const std::int32_t tan = db.begin();
    EXPECT_EQ(holder.start(tan), 0);
    EXPECT_TRUE(learn.enabled());
    // Refused although the transaction and the session number are the same: the page belongs to
    // the client that started it. A second start by the holder itself is refused as well.
    EXPECT_EQ(other.start(tan), -1);
    EXPECT_EQ(holder.start(tan), -1);
    EXPECT_EQ(other.ctrl(ieditctrl::Command::Stop), -1);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop, 8), -1); // another session's
    // The page refuses a query, and command 9 below as well. Neither ends the edit, as the apply
    // after them succeeds.
    EXPECT_EQ(test::answer(holder.port, holder.port.query(tan, 2, "System", nullptr)), -1);
    EXPECT_EQ(holder.ctrl(9), -1);

    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_FALSE(learn.enabled());
    EXPECT_EQ(other.start(tan), -1); // a stop does not free the page
    // The transaction ends before the page is told. The cancel makes the page load again, and by
    // then it must find the committed data.
    EXPECT_EQ(db.cancel(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Cancel), 0);
    EXPECT_EQ(other.start(db.begin()), 0); // a cancel does
    EXPECT_EQ(other.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.cancel(), 0);
    // A commit ends the holding as a cancel does.
    EXPECT_EQ(other.ctrl(ieditctrl::Command::Commit), 0);

    // A watch that the data manager refuses ends the edit and frees the page.
    EXPECT_EQ(holder.start(12345), -1);
    EXPECT_FALSE(learn.enabled());
    // Succeeds only because the refused start before it left no holder behind.
    EXPECT_EQ(other.start(db.begin()), 0);
}

// Makes loads fail by a second transaction's lock, then checks that the page recovers by itself
// once the lock is gone.
TEST_F(Pages, RefuseEntriesAfterAFailedLoadAndLoadAgainAtTheNextStart) {
    Holder holder("zel.ctrl");
    auto& learn = panel.fillin("zel.learn");
    EXPECT_EQ(holder.start(db.begin()), 0);
    // Another transaction that writes the table keeps every other from reading it.
    test::Database locker;
    locker.begin();
    // The update stays uncommitted until the locker commits below, and for that long the page
    // cannot read this table.
    ASSERT_EQ(locker.update({"System", "ZelInspection"}, test::rows("{LuminanceRangeLearn:double}{0.4}")), 0);
    // An apply loads the tables again, and its answer is the outcome of that load.
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), -1);
    EXPECT_EQ(learn.value(), "10"); // the values of the last load stay
    // Refused though 25 is a valid value and the edit is still on, because the last load failed.
    EXPECT_EQ(learn.type("25"), -1);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.cancel(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Cancel), -1); // the committed data cannot be read either
    // A start that cannot load is refused and leaves the page free.
    EXPECT_EQ(holder.start(db.begin()), -1);
    EXPECT_FALSE(learn.enabled());
    EXPECT_EQ(db.cancel(), 0);
    // Releases the table and makes 0.4 the committed value.
    EXPECT_EQ(locker.commit(), 0);

    // The next start loads within its own transaction before it answers.
    const std::int32_t tan = db.begin();
    // Written but not committed, so only a load within this same transaction finds 0.5. The page
    // showing 50 rather than 40 proves that the start read there.
    ASSERT_EQ(db.update({"System", "ZelInspection"}, test::rows("{LuminanceRangeLearn:double}{0.5}")), 0);
    EXPECT_EQ(holder.start(tan), 0);
    EXPECT_EQ(learn.value(), "50");
    EXPECT_EQ(learn.type("25"), 0);
    test::settle();
    // Only the accepted 25 was reported; the one refused after the failed load was not.
    EXPECT_EQ(holder.modified, 1);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    // The page shows percent and stores a fraction: 25 becomes 0.25.
    EXPECT_EQ(db.text({"System", "ZelInspection"}, "LuminanceRangeLearn:double"), "{0.25}");
}

// Uses a page that lets the test end its steps one at a time, so that the states between them can
// be seen.
TEST_F(Pages, RunStepsOfTheirOwnAtStartUpAndBetweenRequests) {
    // The class must be known to the host before the configuration below can create objects of it.
    host.add({"steppage_plugin", {vorn::applclass<steppage>("steppage")}});
    host.configure(R"(
        [steppage.steps]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "steps.ctrl"
        [steppage.refused]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "refused.ctrl"
    )");
    test::settle();
    auto& page = static_cast<steppage&>(host.object("steps"));
    // Still in start-up after settling, since nobody has reported the end of the step yet.
    EXPECT_EQ(host.state("steps"), "stStartUp");
    EXPECT_THAT(page.log, ElementsAre("start-up"));
    page.startUpDone(true);
    test::settle();
    EXPECT_EQ(host.state("steps"), "stIdle");
    // A start-up that fails leads to the fault state instead of idle.
    static_cast<steppage&>(host.object("refused")).startUpDone(false);
    test::settle();
    EXPECT_EQ(host.state("refused"), "stFault");

    Holder holder("steps.ctrl");
    EXPECT_EQ(holder.start(db.begin()), 0);
    page.beginWork();
    test::settle();
    EXPECT_EQ(host.state("steps"), "stPageWork");
    page.workDone();
    test::settle();
    EXPECT_EQ(host.state("steps"), "stIdle");
    // Work wanted during a load follows it.
    page.wantsWork = true;
    // The apply is answered with success, and the page then goes on to its work without a further
    // request, through on_idle().
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), 0);
    EXPECT_EQ(host.state("steps"), "stPageWork");
    page.workDone();
    test::settle();
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.cancel(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Cancel), 0);
    // The start loads and resets, beginWork() adds the first work, and the apply loads without a
    // reset and is followed by the wanted work. The stop logs nothing, and the cancel loads and
    // resets again.
    EXPECT_THAT(page.log, ElementsAre("start-up", "load, reset", "work", "load", "work", "load, reset"));
}

// A read-only start needs no transaction, hence the 0. The page accepts it but keeps its fields
// disabled, refuses the entry and sends no notice.
TEST_F(Pages, TakeNoEntryInAReadOnlyEdit) {
    Holder holder("zel.ctrl");
    EXPECT_EQ(holder.start(0, ieditctrl::Mode::ReadOnly), 0);
    EXPECT_FALSE(panel.fillin("zel.learn").enabled());
    EXPECT_EQ(panel.fillin("zel.learn").type("25"), -1);
    test::settle();
    EXPECT_EQ(holder.modified, 0);
    EXPECT_EQ(db.text({"System", "ZelInspection"}, "LuminanceRangeLearn:double"), "{0.1}");
}

TEST_F(Pages, InspectionSettingsWriteTheirRowWithinTheTransaction) {
    Holder holder("zel.ctrl");
    auto& learn = panel.fillin("zel.learn");
    // The committed 0.1 is shown as 10 percent before any edit.
    EXPECT_EQ(learn.value(), "10");
    EXPECT_EQ(holder.start(db.begin()), 0);
    EXPECT_EQ(learn.type("25"), 0);
    EXPECT_EQ(learn.value(), "25");
    // 100 is still within the range; 100.5 is the first value tried beyond it. The second 25 puts
    // the value back for the check at the end.
    EXPECT_EQ(learn.type("100"), 0);
    EXPECT_EQ(learn.type("100.5"), -1);
    EXPECT_EQ(learn.type("25"), 0);
    // The entry is taken as a signed number of 16 bits: 40000 - 65536 = -25536, which is out of
    // range.
    EXPECT_EQ(panel.fillin("zel.jitterx").type("40000"), -1); // cut to -25536
    EXPECT_EQ(panel.fillin("zel.jitterx").type("0x10"), 0);
    EXPECT_EQ(panel.fillin("zel.quality").type("1.5"), -1);
    EXPECT_EQ(panel.fillin("zel.quality").type("abc"), 0); // reads as 0
    test::settle();
    // One notice for each accepted entry: 25, 100, 25, 0x10 and abc. The refused 100.5, 40000 and
    // 1.5 gave none.
    EXPECT_EQ(holder.modified, 5);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    // Both jitter fields share one column. Typing 16 for x kept the stored 2 for y.
    EXPECT_EQ(db.text({"System", "ZelInspection"}, "LuminanceRangeLearn:double,MinAlgQuality:double,Jitter:lpnt"),
              "{0.25,0,16:2}");
    EXPECT_EQ(learn.value(), "25");
}

// The date fields follow the clock until one is typed into. A complete entry then goes out once,
// with the next apply, and a cancel drops it.
TEST_F(Pages, MainSettingsSetTheClockOnceWithAValidEntryOfTheEdit) {
    Holder holder("main.ctrl");
    auto& day = panel.fillin("main.day");
    clock.tick({2026, 5, 6}, {7, 8, 9});
    EXPECT_EQ(day.value(), "6");
    EXPECT_EQ(panel.fillin("main.hour").value(), "7");

    EXPECT_EQ(holder.start(db.begin()), 0);
    auto& reactivate = panel.fillin("main.reactivate");
    // 0 and 99 are the ends of the range and both are taken; 0x10 below is shown as the decimal
    // 16.
    EXPECT_EQ(reactivate.type("0"), 0);
    EXPECT_EQ(reactivate.type("99"), 0);
    EXPECT_EQ(reactivate.type("100"), -1);
    EXPECT_EQ(reactivate.type("0x10"), 0);
    EXPECT_EQ(reactivate.value(), "16");
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    EXPECT_TRUE(clock.script.take().empty()); // no date was entered
    EXPECT_EQ(db.text({"System", "MainDscr"}, "ReactivateTime:int16"), "{16}");

    EXPECT_EQ(holder.start(db.begin()), 0);
    // The fields are entered one by one and form a single date and time, 15 March 2024 at
    // 10:20:00.
    for (const auto& [field, text] : std::initializer_list<std::pair<const char*, const char*>>{{"main.day", "15"},
                                                                                                {"main.month", "3"},
                                                                                                {"main.year", "2024"},
                                                                                                {"main.hour", "10"},
                                                                                                {"main.min", "20"},
                                                                                                {"main.sec", "0"}})
        EXPECT_EQ(panel.fillin(field).type(text), 0) << field;
    clock.tick({2026, 5, 6}, {7, 8, 10});
    EXPECT_EQ(day.value(), "15"); // frozen while the entry is pending
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), 0);
    // One call carries all six fields, and it comes with the apply, before anything is committed.
    EXPECT_THAT(clock.script.take(), ElementsAre("setDateTime 2024:03:15 10:20:00"));
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    // The apply has used up the entry, so the commit does not set the clock a second time.
    EXPECT_TRUE(clock.script.take().empty());
    for (int tick = 0; tick < 3; ++tick)
        clock.tick({2026, 5, 6}, {7, 8, 11});
    EXPECT_EQ(day.value(), "6"); // follows the clock again from the third tick

    // An impossible date reaches no clock, and a cancel forgets an entry.
    EXPECT_EQ(holder.start(db.begin()), 0);
    // Each number is valid in its own field, so both are taken. Only together do they make 30
    // February, which the apply answers with 0 but does not send on.
    EXPECT_EQ(panel.fillin("main.day").type("30"), 0);
    EXPECT_EQ(panel.fillin("main.month").type("2"), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), 0);
    // Turns the entry into 30 March, a date that exists, so that only the cancel can keep it from
    // the clock. The check at the end covers both this and the February date.
    EXPECT_EQ(panel.fillin("main.month").type("3"), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.cancel(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Cancel), 0);
    EXPECT_TRUE(clock.script.take().empty());
}

// Covers the mode key, which steps through the configured rows, the pulse field that depends on
// the mode, and whole numbers cut to 16 bits.
TEST_F(Pages, MarkerStepsItsSignalModeAndCutsWholeNumbers) {
    Holder holder("marker.ctrl");
    auto& pulse = panel.fillin("marker.pulse");
    auto& mode = panel.activator("marker.mode");
    EXPECT_EQ(panel.text("marker.modedsp").value(), "T_SER_ZEL_DLY_MODEHOLD");
    EXPECT_EQ(holder.start(db.begin()), 0);
    // In the hold mode the pulse length is blank and disabled even during an edit; the stored 50
    // appears once the mode is pulse.
    EXPECT_FALSE(pulse.enabled());
    EXPECT_EQ(pulse.value(), "");
    EXPECT_EQ(mode.press(), 0);
    EXPECT_EQ(panel.text("marker.modedsp").value(), "T_SER_ZEL_DLY_MODEPULS");
    EXPECT_TRUE(pulse.enabled());
    EXPECT_EQ(pulse.value(), "50");
    // After the last row of SignalModeAssign the key starts over: hold, pulse, hold.
    EXPECT_EQ(mode.press(), 0);
    EXPECT_EQ(panel.text("marker.modedsp").value(), "T_SER_ZEL_DLY_MODEHOLD");
    EXPECT_FALSE(pulse.enabled());
    // 65537 - 65536 = 1, so the entry passes the check as 1 and is shown as such. 13 is not
    // changed by the cut and is refused.
    EXPECT_EQ(panel.fillin("marker.lanes").type("65537"), 0);
    EXPECT_EQ(panel.fillin("marker.lanes").value(), "1");
    EXPECT_EQ(panel.fillin("marker.lanes").type("13"), -1);
    test::settle();
    // Two key presses and the accepted number of lanes; the refused 13 does not count.
    EXPECT_EQ(holder.modified, 3);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    // The mode is back at 0, and the pulse length kept its 50 although the field was blank in the
    // hold mode.
    EXPECT_EQ(db.text({"System", "ZelMarkerGlobal"}, "NofLanes:int16,MarkerSigMode:int16,PulseDuration:int16"),
              "{1,0,50}");

    // Without rows of SignalModeAssign the key does nothing.
    ASSERT_TRUE(host.update("marker", {{"SignalModeAssign", vorn::Mrcrd{}}}));
    test::settle();
    EXPECT_EQ(holder.start(db.begin()), 0);
    // The press still answers 0; only the display shows that the mode did not change.
    EXPECT_EQ(mode.press(), 0);
    EXPECT_EQ(panel.text("marker.modedsp").value(), "T_SER_ZEL_DLY_MODEHOLD");
}

TEST_F(Pages, AnEmptyTableShowsTheDefaultsAndGetsItsRowAtTheFirstEntry) {
    // The page was configured, and had its row loaded, before this erase.
    ASSERT_EQ(db.erase({"System", "ZelMarkerGlobal"}), 0);
    Holder holder("marker.ctrl");
    EXPECT_EQ(holder.start(db.begin()), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.cancel(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Cancel), 0); // loads the empty table
    // With no row to read, the fields show the page's own defaults.
    EXPECT_EQ(panel.fillin("marker.lanes").value(), "1");
    EXPECT_EQ(panel.fillin("marker.front").value(), "5000");
    EXPECT_EQ(panel.fillin("marker.len").value(), "100");

    EXPECT_EQ(holder.start(db.begin()), 0);
    // A single entry is enough to create the row; the other columns are not typed into.
    EXPECT_EQ(panel.fillin("marker.lanes").type("3"), 0);
    test::settle();
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Stop), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    // The new row holds the typed 3 and, for the rest, the defaults shown before: 5000 and 100,
    // with 50 for the pulse length.
    EXPECT_EQ(db.text({"System", "ZelMarkerGlobal"},
                      "NofLanes:int16,DistCamMarkerFront:double,MarkerDefectLen:double,PulseDuration:int16"),
              "{3,5000,100,50}");
}

} // namespace
