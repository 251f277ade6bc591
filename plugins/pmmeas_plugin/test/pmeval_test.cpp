/*
 * Tests the evaluation service of the plugin through client ports: a client defines a pattern of
 * roles, marks and types, sends a picture, and receives an immediate answer followed later by a
 * Done or Fault callback. Results arrive in the table that the client registered, and the tests
 * read them per print unit. A pattern must be defined before a picture can be measured against it.
 * Several tests connect a second client to check who is told about new patterns, cancelled
 * evaluations and refused requests.
 */
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "ifaces/pmmeas_ifc/ipmeval.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/common/testing/mark_evaluation.hpp"
#include "plugins/common/testing/working_folder.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"
#include "plugins/pmmeas_plugin/testing/sample_job.hpp"

#include <gmock/gmock.h>

#include <regex>

extern "C" const vorn::Module* pmmeas_plugin_getmodule();

namespace pmmeas {
namespace {

using ::testing::ElementsAre;
using vorn::Dpnt;
using vorn::Mrcrd;

constexpr Dpnt view{75.2, 57.2}; // mm: 10 pixels per mm on 752 x 572

// The condition is never true, so the loop runs for the whole time and the false result is dropped
// on purpose. It gives surplus or late callbacks the chance to arrive before a test checks that
// there are none.
void idle(std::chrono::milliseconds time) {
    (void)test::runUntil([] { return false; }, time);
}

/// A client of the evaluation that notes its callbacks.
struct EvalClient {
    // The service is handed the address of this member, and the port's callbacks write to the two
    // vectors. All three are declared before the port so that they are destroyed after it.
    ipmeval::Result result;
    std::vector<std::string> calls;
    std::vector<int16_t> answers;
    ipmeval::Client port{{.cbRespond = [this](int16_t status) { answers.push_back(status); },
                          .cbPattern = [this] { calls.push_back("Pattern"); },
                          .cbDone = [this] { calls.push_back("Done"); },
                          .cbFault = [this] { calls.push_back("Fault"); }},
                         vorn::Delivery::MainLoop};

    EvalClient() {
        test::connect(port, "eval");
        // An EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not permit.
        EXPECT_EQ(test::answer(port, port.register_(&result)), 0);
    }

    int define(const sample::Job& job) { return test::answer(port, port.ptdefine(job.roles, job.marks, job.types)); }
    int evaluate(const vorn::image& picture) { return test::answer(port, port.evaluate(picture, view, false, {}, 0)); }
    /// Sends a request and runs the loop only until its answer.
    std::optional<int16_t> ask(int sent) {
        // The request has already been sent, since its call is evaluated as the argument. Clearing
        // here drops answers to earlier requests, so front() belongs to this one. A negative value
        // means that sending failed and yields nullopt, as does a timeout.
        answers.clear();
        if (sent < 0 || !test::runUntil([this] { return !answers.empty(); }))
            return std::nullopt;
        return answers.front();
    }
    // Looks at the last callback only. A Done left from an earlier evaluation would end the wait
    // at once, so calls must be cleared before a second evaluation is awaited.
    bool waitForEnd() {
        return test::runUntil([this] { return !calls.empty() && (calls.back() == "Done" || calls.back() == "Fault"); });
    }

    struct Unit {
        int16_t regState;
        Dpnt position;
        int16_t impState;
        double ht1, ht2;
    };
    std::map<std::string, Unit> units() const {
        std::map<std::string, Unit> out;
        // Rows are keyed by the unit's id, and a repeated id would overwrite the earlier row. The
        // size of the map is therefore the number of different units.
        for (auto row : result.Values)
            out[row[MeasValue::PuId]] = {row[MeasValue::RegState], row[MeasValue::Position], row[MeasValue::ImpState],
                                         row[MeasValue::CovrgHt1], row[MeasValue::CovrgHt2]};
        return out;
    }
};

// The members are built in this order: the client connects to a host that already runs, and on
// destruction it goes first, while the folder outlives the host that may write into it.
struct Evaluation : ::testing::Test {
    test::WorkingFolder folder;
    test::Host host{*pmmeas_plugin_getmodule(), test::evalConfig};
    EvalClient sensor;
};

TEST_F(Evaluation, MeasuresTheRegisterOfEveryPrintUnit) {
    EvalClient other;
    ASSERT_EQ(sensor.define(sample::Job(false)), 0);
    EXPECT_EQ(sensor.port.getState(), ipmeval::State::Defined);
    ASSERT_EQ(sensor.define(sample::Job(true)), 0);
    test::settle();
    // Two patterns were defined but one callback arrived: the first definition replaced nothing
    // and stays silent.
    EXPECT_THAT(other.calls, ElementsAre("Pattern")) << "a new pattern replaced a defined one";

    ASSERT_EQ(sensor.evaluate(sample::printed(false).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    EXPECT_THAT(sensor.calls, ElementsAre("Pattern", "Done"));
    EXPECT_EQ(sensor.result.State, 0);
    const auto units = sensor.units();
    ASSERT_EQ(units.size(), 3u);
    for (const auto& [name, unit] : units)
        EXPECT_EQ(unit.regState, 1) << name;
    // Only distances between units are compared, not absolute positions. PU2 must lie 150 to the
    // right of PU1 and 80 lower in y, each within 30, so an x distance from 120 to 180 passes.
    const Dpnt pu1 = units.at("PU1").position, pu2 = units.at("PU2").position, pu3 = units.at("PU3").position;
    EXPECT_NEAR(pu3.x, pu1.x, 30);
    EXPECT_NEAR(pu3.y, pu1.y, 30);
    EXPECT_NEAR(pu2.x - pu1.x, 150, 30);
    EXPECT_NEAR(pu2.y - pu1.y, -80, 30);
    EXPECT_EQ(units.at("PU1").impState, 0) << "a unit without impression marks";
    EXPECT_EQ(sensor.port.getState(), ipmeval::State::Defined);
}

// Finding no marks is a normal end: the client gets Done rather than Fault, and the failure shows
// in State -1 and in regState 2 of the units.
TEST_F(Evaluation, FindsNothingOnABlankPictureAndKeepsThePatternThatATieCannotReplace) {
    const sample::Job job(false);
    ASSERT_EQ(sensor.define(job), 0);
    ASSERT_EQ(sensor.evaluate(sample::MarkPicture(752, 572, sample::paper, 6).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    EXPECT_THAT(sensor.calls, ElementsAre("Done"));
    EXPECT_EQ(sensor.result.State, -1);
    for (const auto& [name, unit] : sensor.units())
        EXPECT_EQ(unit.regState, 2) << name;

    // PU2 and PU3 have the same shape; without the alignment marks they tie for the largest spread.
    sample::Job tie(false);
    // Removes the roles of the alignment marks, whose ids start with A, and so creates the tie.
    // The definition must be refused as a whole, which the query afterwards confirms by returning
    // the earlier roles.
    tie.roles.eraseIf([](auto row) { return row[columns::PmId].starts_with("A"); });
    EXPECT_EQ(sensor.define(tie), -1);
    Mrcrd roles, marks, types;
    ASSERT_EQ(test::answer(sensor.port, sensor.port.ptquery(&roles, &marks, &types)), 0);
    EXPECT_EQ(roles, job.roles) << "the old pattern stays";
    EXPECT_EQ(sensor.port.getState(), ipmeval::State::Defined);
}

TEST_F(Evaluation, ServesWhileEvaluatingAndTellsTheRequesterOnceOfAnotherClientsCancel) {
    EvalClient other;
    ASSERT_EQ(sensor.define(sample::Job(false)), 0);
    const auto picture = sample::printed(false).picture;
    // ask() returns as soon as the request is accepted, which leaves the evaluation running while
    // the second client sends its own requests.
    ASSERT_EQ(sensor.ask(sensor.port.evaluate(picture, view, false, {}, 0)), 0);
    EXPECT_EQ(other.port.getState(), ipmeval::State::Evaluating);
    Mrcrd roles, marks, types;
    ASSERT_EQ(other.ask(other.port.ptquery(&roles, &marks, &types)), 0);
    EXPECT_EQ(roles.size(), sample::registerMarks.size());
    EXPECT_EQ(other.ask(other.port.evaluate(picture, view, false, {}, 0)), -1) << "one evaluation at a time";
    EXPECT_TRUE(sensor.calls.empty()) << "the evaluation still runs";

    ASSERT_EQ(other.ask(other.port.cancel()), 0);
    // Waits beyond the cancel so that a second Fault, or a Done from the abandoned evaluation,
    // would still be recorded and fail the check.
    idle(std::chrono::milliseconds(300));
    EXPECT_THAT(sensor.calls, ElementsAre("Fault"));
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(sensor.port.getState(), ipmeval::State::Defined);
}

TEST_F(Evaluation, ANewPatternEndsTheRunningEvaluationBeforeItTakesItsPlace) {
    EvalClient other;
    ASSERT_EQ(sensor.define(sample::Job(false)), 0);
    const auto picture = sample::printed(false).picture;
    ASSERT_EQ(sensor.ask(sensor.port.evaluate(picture, view, false, {}, 0)), 0);
    const sample::Job tints(true);
    ASSERT_EQ(other.ask(other.port.ptdefine(tints.roles, tints.marks, tints.types)), 0);
    idle(std::chrono::milliseconds(300));
    // The order matters: the requester first learns that its evaluation ended, then that the
    // pattern changed, so it cannot relate a later result to the wrong pattern.
    EXPECT_THAT(sensor.calls, ElementsAre("Fault", "Pattern"));

    // The new pattern is in force, with its mark size: the next evaluation finds the tints.
    sensor.calls.clear();
    ASSERT_EQ(sensor.evaluate(sample::printed(true).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    EXPECT_THAT(sensor.calls, ElementsAre("Done"));
    EXPECT_EQ(sensor.units().at("PU2").impState, 1);
}

TEST_F(Evaluation, ARequestThatEndsAtOnceSendsOneCallback) {
    ASSERT_EQ(sensor.define(sample::Job(false)), 0);
    ASSERT_EQ(sensor.evaluate(vorn::image(vorn::ImageKind::Bgr, 0, 0)), -1) << "a picture without pixels and a view";
    // Unlike the sized picture of 0 x 0 with a view, which is refused with -1 and causes no
    // callback, an empty image without a view is accepted. It ends with Done and State -1, so the
    // two requests together produce one callback.
    ASSERT_EQ(test::answer(sensor.port, sensor.port.evaluate(vorn::image{}, {}, false, {}, 0)), 0);
    idle(std::chrono::milliseconds(100));
    EXPECT_THAT(sensor.calls, ElementsAre("Done"));
    EXPECT_EQ(sensor.result.State, -1);
}

TEST_F(Evaluation, RatesTheTintsOfAPrintUnitByItsFullTone) {
    ASSERT_EQ(sensor.define(sample::Job(true)), 0);
    ASSERT_EQ(sensor.evaluate(sample::printed(true).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    auto units = sensor.units();
    EXPECT_EQ(units.at("PU2").impState, 1);
    // The coverages are fractions of the full tone: 0.50 accepts 0.48 to 0.52, and 0.25 accepts
    // 0.23 to 0.27.
    EXPECT_NEAR(units.at("PU2").ht1, 0.50, 0.02);
    EXPECT_NEAR(units.at("PU2").ht2, 0.25, 0.02);
    EXPECT_EQ(units.at("PU3").impState, 0);

    // A full tone of another hue than the register marks is not the unit's ink.
    sensor.calls.clear();
    ASSERT_EQ(sensor.evaluate(sample::printed(true, vorn::rgb(20, 160, 40)).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    units = sensor.units();
    // State 2 differs from the 0 of a unit without impression marks: the marks are in the pattern
    // but could not be rated, and the coverage stays 0.
    EXPECT_EQ(units.at("PU2").impState, 2);
    EXPECT_EQ(units.at("PU2").ht1, 0);
}

TEST_F(Evaluation, LogsEveryMeasuredMarkInTheProtocolAndKeepsThePicturesOfATracedEvaluation) {
    ASSERT_TRUE(host.update("eval", {{"Protfile", (folder / "marks.prot").string()}}));
    ASSERT_EQ(sensor.define(sample::Job(true)), 0);
    EXPECT_EQ(test::answer(sensor.port, sensor.port.evaluate(vorn::image{}, {}, false, {}, 0)), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "marks.prot")) << "an evaluation without result logs nothing";

    ASSERT_EQ(sensor.evaluate(sample::printed(true).picture), 0);
    ASSERT_TRUE(sensor.waitForEnd());
    const std::string protocol = test::readFile(folder / "marks.prot");
    size_t registerLines = 0, impressionLines = 0;
    // Each search resumes one character after the previous hit, so every entry is counted once.
    // The totals must equal the sizes of the mark tables, one entry per mark.
    for (size_t at = protocol.find("REGMEAS "); at != std::string::npos; at = protocol.find("REGMEAS ", at + 1))
        ++registerLines;
    for (size_t at = protocol.find("IMPMEAS "); at != std::string::npos; at = protocol.find("IMPMEAS ", at + 1))
        ++impressionLines;
    EXPECT_EQ(registerLines, sample::registerMarks.size());
    EXPECT_EQ(impressionLines, sample::impressionMarks.size());
    EXPECT_NE(protocol.find(" B1 PU2 "), std::string::npos);
    EXPECT_NE(protocol.find(" S subs "), std::string::npos);

    // The traced evaluation stored the picture and the ring filter's response over the area that it searched.
    for (const char* kind : {"EVALIMG", "DIAGIMG"}) {
        std::smatch line;
        // The match refers into the protocol string, which must stay alive and unchanged while
        // line is used. Its first number reappears in the name of the stored file, the second is
        // the current measurement count.
        ASSERT_TRUE(std::regex_search(protocol, line, std::regex(std::string(kind) + " (\\d+) (\\d+)\n"))) << kind;
        EXPECT_EQ(line[2], std::to_string(adsprot::getMeascnt()));
        const bool picture = std::string(kind) == "EVALIMG";
        // The four numbers at the end of the name are the edges of the stored area, left, top,
        // right and bottom. A name ending in _0_0_752_572 must hold a picture of 752 x 572 pixels.
        const std::regex name(std::string(picture ? "evalimg_" : "diagimg_") + line[1].str() +
                              "_(\\d+)_(\\d+)_(\\d+)_(\\d+)\\.bmp");
        size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            // The name is kept in a variable because area refers into it after the match.
            const std::string file = entry.path().filename().string();
            std::smatch area;
            if (!std::regex_match(file, area, name))
                continue;
            ++found;
            const std::optional<vorn::image> stored = vorn::readBmp(entry.path());
            ASSERT_TRUE(stored) << file;
            EXPECT_EQ(stored->kind(), picture ? vorn::ImageKind::Bgr : vorn::ImageKind::Grey) << file;
            EXPECT_EQ(stored->width(), std::stoi(area[3]) - std::stoi(area[1])) << file;
            EXPECT_EQ(stored->height(), std::stoi(area[4]) - std::stoi(area[2])) << file;
            if (picture) {
                EXPECT_EQ(stored->width(), 752) << "the first search covers the whole picture";
            }
        }
        EXPECT_EQ(found, 1u) << kind;
    }
}

TEST_F(Evaluation, RefusesRoleNamesGivenTwice) {
    // A refused update returns false and does not block the next one, which is accepted.
    EXPECT_FALSE(host.update("eval", {{"RoleSubstrat", vorn::Str("Register")}}));
    EXPECT_TRUE(host.update("eval", {{"RoleSubstrat", vorn::Str("")}}));
}

} // namespace
} // namespace pmmeas
