// The machine edit as service staff make it: panels, the edit-session manager with the machine page, the real data
// manager, configuration manager and process coordination, a scripted converter and a scripted second edit tool.
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/scripted_converter.hpp"
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;

const std::string configuration =
    test::managerSection({{"machine", "svc.machine.ctrl"}, {"other", "tool2"}}, {{"conv", "conv1"}}) + R"(
    [servicemachine.machine]
    SysArch = "System"
    DataPort = "database"
    spCtrl = "svc.machine.ctrl"
    OprSpeedIf = "svc.machine.speed"
    AccLimitIf = "svc.machine.acc"
    MachWebLenIf = "svc.machine.len"
)";

using Converter = test::ScriptedConverter;

/// An edit tool whose answers the test gives.
struct Tool {
    explicit Tool(const Str& address) { test::serveAt(port, address); }
    test::Script script;
    ieditctrl::Server port{
        {.start = [this](const vorn::cltpctxt& client, std::uint32_t, std::int32_t tan, std::int16_t mode,
                         const Str&) { script.serve(client, "start", {}, tan != 0, mode); },
         .ctrl = [this](const vorn::cltpctxt& client, std::uint32_t,
                        std::int16_t command) { script.serve(client, "ctrl", {}, command); }}};
};

/// The object whose attribute the configuration sets from the machine's operating speed.
struct speedometer : vorn::applobjct {
    enum State { stIdle };

    Attr<double> Speed{this, "Speed"};
    double refused = -1; ///< a speed that the object refuses at the configuration's prepare

    bool attr_check() override { return Speed.next() != refused; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<speedometer, State> states[] = {{stIdle}};
        static constexpr Transition<speedometer, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

class ServiceEdit : public testing::Test {
protected:
    ServiceEdit() {
        host.add({"speedometer_plugin", {vorn::applclass<speedometer>("speedometer")}});
        host.create("speedometer", "speedometer");
        host.addTransferManagers();
    }

    /// `managerLines` go to the manager's section.
    void start(const std::string& managerLines = "") {
        std::string text = configuration;
        const std::string section = "[serviceman.manager]\n";
        text.insert(text.find(section) + section.size(), managerLines);
        host.configure(text);
        test::settle();
    }

    speedometer& meter() { return static_cast<speedometer&>(host.object("speedometer")); }
    double speed() { return *meter().Speed; }
    Str machine() { return db.text({"System", "MachDscr"}, "OprSpeed:double,MachWebWidth:int16,Rotation:int16"); }
    Str editProcess() { return test::processState({"ServiceEditMach", ""}); }
    int press(test::Operator& at, const char* element) {
        const int answer = at.activator(element).press();
        test::settle();
        return answer;
    }
    int count(const Str& text) {
        int found = 0;
        for (const Str& line : host.takeTraces())
            found += line.find(text) != Str::npos;
        return found;
    }

    test::PressHost host{R"(
        [System.CfgQuery]
        rows = [{QryId = 3001, Archiv = "System", Table = "MachDscr", Select = "[]\n*\n*", AttrSet = [["OprSpeed", "double"]]}]
        [System.CfgAssign]
        rows = [{ObjClass = "speedometer", ObjName = "speedometer", AttrType = "double", AttrName = "Speed", Node = "test", QryId = 3001}]
    )"};
    test::Database db;
    Converter converter{"conv1"};
    std::optional<Tool> tool{"tool2"};
    test::Operator panel{1};
};

TEST_F(ServiceEdit, WritesTheMachineTableOnlyAtOk) {
    start();
    EXPECT_EQ(host.state("manager"), "stIdle");
    host.takeTraces();
    EXPECT_TRUE(panel.text("svc.state").isopen());
    for (const char* element : {"svc.editmach", "svc.ok", "svc.apply", "svc.cancel"})
        EXPECT_TRUE(panel.activator(element).isopen()) << element;
    EXPECT_EQ(count("+++serviceman_init_iacts+++"), 1); // one session for the panel's five elements
    EXPECT_EQ(machine(), "{0.25,850,1}");
    const Str before = host.store().file("System/MachDscr");
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_FALSE(panel.fillin("svc.machine.speed").enabled());
    ASSERT_TRUE(panel.activator("svc.editmach").enabled());

    EXPECT_EQ(press(panel, "svc.editmach"), 0);
    EXPECT_TRUE(host.traced(".servicesession_edit_mach() readonly=0 locked=0"));
    EXPECT_THAT(editProcess(), testing::StartsWith("Ready 2"));
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
    EXPECT_FALSE(panel.activator("svc.editmach").enabled());
    EXPECT_THAT(tool->script.take(), ElementsAre("start 1 2"));
    auto& speedField = panel.fillin("svc.machine.speed");
    EXPECT_TRUE(speedField.enabled());
    EXPECT_EQ(speedField.value(), "0.2");
    EXPECT_EQ(speedField.type("0.5"), 0);
    EXPECT_EQ(speedField.type("1.5"), -1);
    EXPECT_EQ(speedField.type("12abc"), -1);
    EXPECT_EQ(speedField.value(), "0.5");
    test::settle();
    EXPECT_EQ(host.store().file("System/MachDscr"), before); // only within the transaction

    EXPECT_EQ(press(panel, "svc.ok"), 0);
    EXPECT_THAT(converter.script.take(), ElementsAre("exec 1 System"));
    EXPECT_THAT(tool->script.take(), ElementsAre("ctrl 0", "ctrl 1"));
    EXPECT_EQ(machine(), "{0.5,850,1}");
    EXPECT_EQ(speed(), 0.5);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_TRUE(panel.activator("svc.editmach").enabled());
    EXPECT_FALSE(speedField.enabled());
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    test::Operator other{2};
    EXPECT_TRUE(other.activator("svc.editmach").enabled());

    // The page is free for the next edit.
    EXPECT_EQ(press(panel, "svc.editmach"), 0);
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
    EXPECT_TRUE(speedField.enabled());
}

TEST_F(ServiceEdit, AppliesToTheMachineAndRestoresAtCancel) {
    start();
    press(panel, "svc.editmach");
    auto& speedField = panel.fillin("svc.machine.speed");
    EXPECT_EQ(speedField.type("0.75"), 0);
    const Str file = host.store().file("System/MachDscr");
    host.takeTraces();
    EXPECT_EQ(press(panel, "svc.apply"), 0);
    EXPECT_EQ(speed(), 0.75);
    EXPECT_EQ(host.store().file("System/MachDscr"), file);
    EXPECT_THAT(tool->script.take(), ElementsAre("start 1 2", "ctrl 3"));
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
    EXPECT_EQ(speedField.value(), "0.8"); // reloaded within the transaction
    EXPECT_TRUE(speedField.enabled());

    EXPECT_EQ(press(panel, "svc.cancel"), 0);
    EXPECT_EQ(speed(), 0.25);
    EXPECT_EQ(host.store().file("System/MachDscr"), file);
    EXPECT_EQ(speedField.value(), "0.2");
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_THAT(tool->script.take(), ElementsAre("ctrl 0", "ctrl 2"));
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
}

TEST_F(ServiceEdit, CountsOneConfigurationTransactionPerApplyAndOk) {
    start();
    const Str file = host.store().file("System/MachDscr");
    host.takeTraces();
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    press(panel, "svc.apply");
    press(panel, "svc.apply");
    EXPECT_EQ(host.store().file("System/MachDscr"), file); // both on the open transaction
    press(panel, "svc.ok");
    int begins = 0, configurations = 0, commits = 0;
    for (const Str& line : host.takeTraces()) {
        begins += line.find(".DataBase_tact_begin()") != Str::npos;
        configurations += line.find(".serviceman_start_cfg") != Str::npos;
        commits += line.find(".DataBase_tact_control(): ") != Str::npos && line.ends_with(" 1");
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(configurations, 3);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(machine(), "{0.5,850,1}");
    EXPECT_THAT(converter.script.take(), ElementsAre("exec 1 System", "exec 1 System", "exec 1 System"));

    press(panel, "svc.editmach");
    host.takeTraces();
    press(panel, "svc.cancel");
    EXPECT_EQ(count(".serviceman_start_cfg"), 0);
    EXPECT_TRUE(converter.script.take().empty());
}

TEST_F(ServiceEdit, AFailedTransferChangesNothingAndEndsTheEdit) {
    start();
    for (const bool applied : {false, true}) {
        SCOPED_TRACE(applied ? "after an apply" : "without apply");
        press(panel, "svc.editmach");
        EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
        if (applied)
            press(panel, "svc.apply");
        EXPECT_EQ(speed(), applied ? 0.5 : 0.25);
        const Str file = host.store().file("System/MachDscr");
        converter.script.refuse("exec");
        host.takeTraces();
        press(panel, "svc.ok");
        converter.script.refuse("exec", false);
        EXPECT_EQ(count(".serviceman_ssn_rsp -1"), 1);
        EXPECT_EQ(host.store().file("System/MachDscr"), file);
        EXPECT_EQ(speed(), 0.25);
        EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
        EXPECT_TRUE(panel.activator("svc.editmach").enabled());
        EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
        EXPECT_EQ(panel.fillin("svc.machine.speed").value(), "0.2");
    }
    // A failed apply ends the edit in the same way.
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    converter.script.refuse("exec");
    press(panel, "svc.apply");
    converter.script.refuse("exec", false);
    EXPECT_EQ(speed(), 0.25);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    EXPECT_EQ(press(panel, "svc.editmach"), 0);
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
}

TEST_F(ServiceEdit, ARefusedStartFreesThePagesThatStarted) {
    start();
    tool->script.refuse("start");
    host.takeTraces();
    press(panel, "svc.editmach");
    EXPECT_EQ(count(".serviceman_ssn_rsp -1"), 1);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_FALSE(panel.fillin("svc.machine.speed").enabled());
    EXPECT_TRUE(panel.activator("svc.editmach").enabled());
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));

    tool->script.refuse("start", false);
    tool->script.take();
    host.takeTraces();
    press(panel, "svc.editmach");
    EXPECT_EQ(count(".serviceman_ssn_rsp 0"), 1);
    EXPECT_TRUE(panel.fillin("svc.machine.speed").enabled());
}

TEST_F(ServiceEdit, AClosedToolOrALeavingPanelCancelsTheEdit) {
    start();
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    press(panel, "svc.apply");
    EXPECT_EQ(speed(), 0.5);
    tool.reset();
    test::settle();
    EXPECT_EQ(speed(), 0.25);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    EXPECT_FALSE(panel.fillin("svc.machine.speed").enabled());

    // Without the tool no edit can start; with it back, a panel that leaves during its edit cancels it.
    tool.emplace("tool2");
    test::settle();
    {
        test::Operator leaving{3};
        press(leaving, "svc.editmach");
        EXPECT_EQ(leaving.fillin("svc.machine.speed").type("0.75"), 0);
        press(leaving, "svc.apply");
        EXPECT_EQ(speed(), 0.75);
        EXPECT_FALSE(panel.activator("svc.editmach").enabled());
    }
    test::settle();
    EXPECT_EQ(speed(), 0.25);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_TRUE(panel.activator("svc.editmach").enabled());
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    EXPECT_EQ(press(panel, "svc.editmach"), 0);
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
}

TEST_F(ServiceEdit, AToolThatClosesDuringAnApplyCancelsTheEditAfterIt) {
    start();
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    converter.script.hold("exec");
    press(panel, "svc.apply");
    tool.reset();
    test::settle();
    converter.script.release("exec");
    test::settle();
    EXPECT_EQ(speed(), 0.25); // applied, then restored by the cancel
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_TRUE(panel.activator("svc.editmach").enabled());
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
}

TEST_F(ServiceEdit, KeepsAPanelsSessionUntilItsLastElementIsReleased) {
    start();
    host.takeTraces();
    // The panel with key 4 attaches to each element through a control of its own.
    const char* elements[] = {"svc.editmach", "svc.ok", "svc.apply", "svc.cancel", "svc.state"};
    std::map<Str, std::unique_ptr<test::Operator>> parts;
    for (const char* element : elements) {
        auto& part = *(parts[element] = std::make_unique<test::Operator>(4));
        Str(element) == "svc.state" ? part.text(element).isopen() : part.activator(element).isopen();
    }
    test::settle();
    EXPECT_EQ(count("+++serviceman_init_iacts+++"), 1);
    EXPECT_EQ(press(*parts["svc.editmach"], "svc.editmach"), 0);
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    EXPECT_EQ(press(*parts["svc.apply"], "svc.apply"), 0);
    EXPECT_EQ(speed(), 0.5);

    for (const char* element : {"svc.editmach", "svc.ok", "svc.apply", "svc.cancel"}) {
        parts.erase(element);
        test::settle();
        EXPECT_EQ(speed(), 0.5) << element; // the edit goes on
    }
    EXPECT_EQ(parts["svc.state"]->text("svc.state").value(), "MODIFIED");
    EXPECT_THAT(editProcess(), testing::StartsWith("Ready 2"));

    parts.clear();
    test::settle();
    EXPECT_EQ(speed(), 0.25);
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_TRUE(panel.activator("svc.editmach").enabled());
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    host.takeTraces();
    test::Operator back{4};
    EXPECT_TRUE(back.activator("svc.editmach").enabled());
    EXPECT_EQ(count("+++serviceman_init_iacts+++"), 1); // a new session
}

TEST_F(ServiceEdit, AppliesEveryAcceptedEntryWithAutoApply) {
    start("AutoApply = true\n");
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    test::settle();
    EXPECT_EQ(speed(), 0.5);
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.75"), 0);
    test::settle();
    EXPECT_EQ(speed(), 0.75);
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
}

TEST_F(ServiceEdit, ASecondPanelsStartLeavesTheRunningEditAlone) {
    start();
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    tool->script.take();
    test::Operator other{2};
    ASSERT_TRUE(other.activator("svc.editmach").enabled());
    host.takeTraces();
    press(other, "svc.editmach");
    EXPECT_EQ(count(".serviceman_ssn_rsp -1"), 1); // the machine page is held
    EXPECT_THAT(tool->script.take(), ElementsAre("start 1 2", "ctrl 0", "ctrl 2"));
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
    EXPECT_THAT(editProcess(), testing::StartsWith("Ready 2"));

    EXPECT_EQ(press(panel, "svc.ok"), 0);
    EXPECT_EQ(machine(), "{0.5,850,1}");
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
}

TEST_F(ServiceEdit, AnObjectThatRefusesTheChangeLeavesDataAndMachineAsTheyWere) {
    start();
    press(panel, "svc.editmach");
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.5"), 0);
    press(panel, "svc.apply");
    EXPECT_EQ(speed(), 0.5);
    EXPECT_EQ(panel.fillin("svc.machine.speed").type("0.75"), 0);
    meter().refused = 0.75;
    const Str file = host.store().file("System/MachDscr");
    host.takeTraces();
    press(panel, "svc.ok");
    EXPECT_EQ(count(".serviceman_ssn_rsp -1"), 1);
    EXPECT_EQ(host.store().file("System/MachDscr"), file);
    EXPECT_EQ(speed(), 0.25); // the earlier apply is undone
    EXPECT_EQ(panel.text("svc.state").value(), "UNMODIFIED");
    EXPECT_THAT(editProcess(), testing::StartsWith("Idle"));
    EXPECT_EQ(press(panel, "svc.editmach"), 0);
    EXPECT_EQ(panel.text("svc.state").value(), "MODIFIED");
}

} // namespace
