// Whole camera channels, from the frames of simacq to classified defects. The tests play the central control.

#include "ifaces/zel_ifc/iipminspect.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "ifaces/zel_ifc/iipmresult.hpp"
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "tests/system/testing/press.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <regex>

namespace zel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace State = izelctrl::State;
namespace RefState = iipminspect::RefState;
namespace Defect = iipmresult::Defect;

// It measures 4 by 4, so its expected area is 16. In the test with two channels it belongs to the
// right one.
constexpr vorn::Drect spot{20, -2, 24, 2};

/// The ports of one channel, and the steps that a central control takes on them.
struct Channel {
    // The program of this index must have been launched before, since its reference is taken
    // first. Waiting for Off makes sure that the control port answers before a test sends its
    // first command.
    Channel(Press& press, int index) : process(press.ipm(index)) {
        const std::string name = Press::channelName(index);
        ctrl.attach(name + ".ctrl");
        mask.attach(name + ".mask");
        inspect.attach(name + ".inspect");
        result.attach(name + ".result");
        process.await("the first stop", [this] { return ctrl.getState() == State::Off; });
    }

    void awaitState(int16_t state) {
        // The state alone is not enough: the port must be ready as well, since runUp reads the
        // command's return value straight afterwards.
        process.await(fmt::format("state {}", state), [&] { return ctrl.isready() && ctrl.getState() == state; });
    }

    void sendMask() {
        // The mask is a record within a record: one rectangle as large as the frame becomes the
        // contour of the single tolerance "all", so that a flaw anywhere in the frame counts.
        vorn::Mrcrd contour(iipmmask::rdfRect());
        contour.append().set(iipmmask::Rect::Rect, mask.getFrameRect().value());
        vorn::Mrcrd tolerance(iipmmask::rdfMask());
        tolerance.append().set(iipmmask::Mask::Id, "all").set(iipmmask::Mask::Contour, contour);
        EXPECT_EQ(answer(mask, mask.update(1, tolerance, {})), 0);
    }

    int16_t referenceState() const { return inspect.getReferenceInfo()->get(0, iipminspect::ReferenceInfo::State); }

    // The reference has to be valid before inspection is enabled. Call this before painting flaws,
    // or they may be learned as part of the print. Clearing the results last makes the later
    // counts start after the enabling has been answered.
    void learnAndInspect() {
        EXPECT_EQ(answer(inspect, inspect.learn_enable({}, {"pixcomp"})), 0);
        process.await("the reference", [this] { return referenceState() == RefState::RefValid; });
        EXPECT_EQ(answer(inspect, inspect.inspect_enable({}, {"pixcomp"})), 0);
        results.clear();
    }

    /// The number of defects in the next formats.
    size_t defectsInNext(size_t formats) {
        // Results that are already there do not count. More than the requested number may arrive
        // during the wait, and the loop includes those too, so a caller that expects 0 also covers
        // the surplus.
        const size_t first = results.size();
        process.await("results", [&] { return results.size() >= first + formats; });
        size_t defects = 0;
        for (size_t i = first; i < results.size(); ++i)
            defects += results[i].Defects.size();
        return defects;
    }

    // Looks at the newest result only, and is satisfied at once if that one already holds a
    // defect. The result is returned as a copy, because the callback goes on appending to the
    // vector.
    iipmresult::Result awaitDefects() {
        process.await("a defect", [this] { return !results.empty() && !results.back().Defects.empty(); });
        return results.back();
    }

    SampleProgram& process;
    // Declared before the result client, whose callback fills it, so that it is constructed
    // earlier and destroyed later than that client.
    std::vector<iipmresult::Result> results;
    izelctrl::Client ctrl;
    iipmmask::Client mask;
    iipminspect::Client inspect;
    // The callback holds this, so a Channel must stay where it was constructed; runUp therefore
    // takes pointers.
    iipmresult::Client result{{.cbResult = [this](const iipmresult::Result& r) { results.push_back(r); }}};
};

/// Takes the channels from off to inspecting, in step, since they answer some commands only together.
void runUp(const std::vector<Channel*>& channels) {
    // Each command is paired with the state that it must lead to, and each step starts from the
    // state that the one before has reached. std::function lets the lambda, which supplies an
    // argument to start, stand beside plain member functions.
    const std::pair<std::function<int(izelctrl::Client&)>, int16_t> steps[] = {
        {[](izelctrl::Client& ctrl) { return ctrl.start(0.0); }, State::Unaligned},
        {&izelctrl::Client::format_stabilize, State::Stabilized},
        {&izelctrl::Client::format_train, State::FormatAligned},
        {&izelctrl::Client::subformat_train, State::SubformatAligned},
        {&izelctrl::Client::inspection_start, State::Inspecting},
    };
    for (const auto& [command, state] : steps) {
        // All channels get the command before any is waited for; waiting within this loop would
        // block on a command that needs the others too. The result port must still be closed
        // before every step, the last one included.
        for (Channel* channel : channels) {
            EXPECT_FALSE(channel->result.isopen());
            EXPECT_EQ(command(channel->ctrl), 0);
        }
        for (Channel* channel : channels) {
            channel->awaitState(state);
            EXPECT_EQ(channel->ctrl.retval(), 0);
        }
    }
}

void expectOnly(const vorn::Drect& flaw, const iipmresult::Result& result) {
    // An ASSERT leaves only this function, not the calling test, but it does keep the access to
    // the first defect from reaching into an empty record.
    ASSERT_EQ(result.Defects.size(), 1) << ::testing::PrintToString(result.Defects);
    const auto defect = result.Defects[0];
    EXPECT_EQ(defect[Defect::Class], iipmresult::DefectClass::Spot);
    EXPECT_EQ(defect[Defect::Strategy], "pixcomp");
    // For the flaw at 20, -2, 24, 2 this allows x0 from 19.7 to 20.3, y0 from -4 to 0 and an area
    // from 13.5 to 18.5. Position is held more tightly across than along.
    EXPECT_NEAR(defect[Defect::Rect].x0, flaw.x0, 0.3);
    EXPECT_NEAR(defect[Defect::Rect].x1, flaw.x1, 0.3);
    EXPECT_NEAR(defect[Defect::Rect].y0, flaw.y0, 2.0);
    EXPECT_NEAR(defect[Defect::Area], flaw.width() * flaw.height(), 2.5);
}

struct OneChannel : ::testing::Test {
    Press press;
    // The comma expression starts the channels first and then yields press, so the ports have a
    // program behind them when Channel attaches. It also relies on press being declared before
    // channel.
    Channel channel{(press.startChannels(), press), 0};
};

TEST_F(OneChannel, PassesCleanFormatsFindsASpotAndEndsWhileFormatsFlow) {
    runUp({&channel});
    channel.sendMask();
    channel.learnAndInspect();
    const size_t logSoFar = press.ipm().output().size(); // locking on to the print skips a format
    EXPECT_EQ(channel.defectsInNext(10), 0);
    EXPECT_EQ(channel.result.getStrategy()->get(0, iipmresult::Strategy::State), iipmresult::StrategyState::Inspecting);

    press.paintFlaws({spot});
    expectOnly(spot, channel.awaitDefects());
    // Holds only if the format numbers run without gaps or repeats: formats 5 to 16 must have
    // given 12 results.
    EXPECT_EQ(channel.results.back().Format - channel.results.front().Format + 1, channel.results.size());
    EXPECT_GT(channel.results.back().AlgQuality, 0.9);
    // Only the output after logSoFar is searched, since a skipped format is allowed before that
    // point.
    EXPECT_THAT(press.ipm().output().substr(logSoFar), Not(HasSubstr("was skipped")));
    EXPECT_THAT(press.ipm().output(), Not(::testing::ContainsRegex("OnStartup.*ERROR")));

    EXPECT_EQ(press.ipm().stop(), 0);
    EXPECT_EQ(press.ipm().errors(), "");
    EXPECT_TRUE(press.ipm().printed("IpmApp::OnShutdown()"));
    EXPECT_TRUE(press.ipm().printed("app.run() returned. Exiting program."));
}

TEST_F(OneChannel, FindsNothingUntilAMaskSaysWhereToLook) {
    runUp({&channel});
    channel.learnAndInspect();
    // Painted after learning, so the flaw is not in the reference. The same flaw goes unreported
    // for 20 formats and is then found once the mask arrives, without learning again.
    press.paintFlaws({spot});
    EXPECT_EQ(channel.defectsInNext(20), 0);
    channel.sendMask();
    expectOnly(spot, channel.awaitDefects());
}

TEST_F(OneChannel, KeepsItsReferenceThroughANewToleranceButNotThroughANewFormat) {
    runUp({&channel});
    channel.sendMask();
    channel.learnAndInspect();
    ConfigClient config("ipm0.config");
    // A changed inspection parameter must leave the reference valid, and the clean formats that
    // follow show that inspection goes on with it.
    ASSERT_EQ(config.transact({{"PixelCompareInspect", "pixcomp", "DeepenRef"}}, int16_t{12}), 0);
    EXPECT_EQ(channel.defectsInNext(3), 0);
    EXPECT_EQ(channel.referenceState(), RefState::RefValid);

    // The new length goes to all components in one transaction. It sends the channel back to Off
    // and drops the reference, the enabling and the masks, which is why the whole sequence is
    // repeated below.
    ASSERT_EQ(config.transact(Press::inAllComponents("FormatLength"), Press::formatLength + 1), 0);
    channel.awaitState(State::Off);
    EXPECT_NE(channel.referenceState(), RefState::RefValid);
    EXPECT_FALSE(channel.inspect.getInspectEnable()->get(0, iipminspect::InspectEnable::Enable));
    EXPECT_EQ(channel.mask.getMasklist(), vorn::Mstr{});

    runUp({&channel});
    channel.sendMask();
    channel.learnAndInspect();
    press.paintFlaws({spot});
    const vorn::Mrcrd defects = channel.awaitDefects().Defects;
    ASSERT_EQ(defects.size(), 1);
    EXPECT_NEAR(defects[0][Defect::Rect].x0, spot.x0, 0.3);
}

TEST(Layout, MayReachTheComponentsInAnyOrder) {
    Press press;
    auto targets = Press::inAllComponents("IpmMapping");
    // The second round sends the same mappings in reverse order to a freshly launched program.
    // Each component gets its own transaction, so the program passes through states in which only
    // some of them have the mapping.
    for (int round = 0; round < 2; ++round) {
        press.launch(0, press.configOf(0));
        ConfigClient config("ipm0.config");
        ASSERT_EQ(config.transact({{"Alignment", "alignment", "Enable"}}, vorn::Str("on")), 0);
        for (const auto& target : targets)
            ASSERT_EQ(config.transact({target}, mapping_to_mrcrd(press.mapping())), 0);
        Channel channel(press, 0);
        runUp({&channel});
        channel.learnAndInspect();
        EXPECT_EQ(press.ipm().stop(), 0);
        std::ranges::reverse(targets);
    }
}

TEST(TwoChannels, EachFindsTheFlawOnItsSideInTheSameFormat) {
    Press press(2);
    press.startChannels();
    Channel left(press, 0), right(press, 1);
    runUp({&left, &right});
    for (Channel* channel : {&left, &right}) {
        channel->sendMask();
        channel->learnAndInspect();
    }
    // One flaw lies on each side, and expectOnly accepts a single defect, so each channel must
    // also leave out the flaw of the other.
    const vorn::Drect leftSpot{-70, 50, -66, 54};
    press.paintFlaws({leftSpot, spot});
    expectOnly(leftSpot, left.awaitDefects());
    expectOnly(spot, right.awaitDefects());
    const auto firstFlawed = [](const Channel& channel) {
        // The iterator is dereferenced without a test for the end, which relies on awaitDefects
        // having seen a defect in both channels.
        return std::ranges::find_if(channel.results, [](const auto& r) { return !r.Defects.empty(); })->Format;
    };
    EXPECT_EQ(firstFlawed(left), firstFlawed(right));
}

/// "ipm0.cfg:<line>: " of the key in the sample, or of the line `below` it.
std::string lineOf(const std::string& key, int below = 0) {
    const std::string text = SampleConfig("ipm0.cfg").text();
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("\n" + key + " *=")))
        throw std::invalid_argument("the sample has no key " + key);
    return fmt::format("ipm0.cfg:{}: ", std::count(text.begin(), found[0].first, '\n') + 2 + below);
}

TEST(Ipmproc, SaysWhyItCannotStart) {
    const test::Broker broker;
    // Gives each case a fresh sample, so that the changes of one do not reach the next.
    const auto sample = [] { return SampleConfig("ipm0.cfg"); };
    const std::string badResV = lineOf("Alg_ResV") + "alignment.checkAttributes() failed for Attribute->ResV<-";
    const std::string tooManyThreads =
        lineOf("Alg_WrpNofThreads") + "ConfigReader::get<...>(Alg_WrpNofThreads) value=100000 is out of the range";
    // Missing or unreadable keys and the help option end with 1, while an unknown option and
    // values that are refused later end with 2.
    const struct {
        SampleConfig config;
        std::vector<std::string> arguments;
        int status;
        std::string text;
    } cases[] = {
        {sample().remove("EdgeV_IpmId"), {}, 1, "ipm0.cfg: ConfigReader::read(): can't find Label <EdgeV_IpmId>"},
        {sample().remove("Alg_spFormat").remove("Ipm_spZelCtrl"), {}, 1, "can't find Label <Ipm_spZelCtrl>"},
        {sample().remove("PixCmp_Enable").remove("PixCmp_spStrategy"), {}, 1, "can't find Label <PixCmp_spStrategy>"},
        {sample().set("PixCmp_Enable", "yes"), {}, 1, "(PixCmp_Enable) value=yes"},
        {sample(), {"-?"}, 1, "--anchorimgdir"},
        {sample(), {"--nonsense"}, 2, "main(): An exception occurred ("},
        {sample().set("PixCmp_FormatsToTrain", "0"), {}, 2, "IpmApp::changeAttributes() mPixComp failed."},
        {sample().set("Alg_ResV", "0"), {}, 2, badResV},
        {sample().set("Alg_WrpNofThreads", "100000"), {}, 2, tooManyThreads},
    };
    for (const auto& c : cases) {
        SampleProgram program("ipmproc", "ipm0", c.config, c.arguments);
        EXPECT_EQ(program.wait(), c.status) << c.text;
        EXPECT_THAT(program.output(), HasSubstr(c.text));
    }
}

TEST(Ipmproc, WarnsOfAKeyThatNoComponentReadsAndStarts) {
    const test::Broker broker;
    // The line break within the value puts Alg_Colour on a line of its own right below Alg_ResV,
    // hence the 1 passed to lineOf.
    SampleProgram program("ipmproc", "ipm0", SampleConfig("ipm0.cfg").set("Alg_ResV", "0.22;\nAlg_Colour = red"));
    ASSERT_TRUE(program.waitForLine("IpmApp::OnStartup() done")) << program.output();
    EXPECT_TRUE(program.printed(lineOf("Alg_ResV", 1) + "ConfigReader::read(): unknown Label <Alg_Colour>, ignored"))
        << program.output();
    EXPECT_FALSE(program.printed("unknown Label", 2)) << "the sample's other keys are all read";
    EXPECT_EQ(program.stop(), 0);
}

TEST(Ipmproc, StartsWithoutTheStrategiesThatAreOffOrUnknown) {
    const test::Broker broker;
    // One strategy is switched off and another is switched on that cannot be created. The first
    // must leave no trace in the output, the second an error, and neither may stop the start.
    SampleProgram program("ipmproc", "ipm0",
                          SampleConfig("ipm0.cfg").set("PixCmp_Enable", "0").set("EdgeH_Enable", "1"));
    ASSERT_TRUE(program.waitForLine("IpmApp::OnStartup() done")) << program.output();
    EXPECT_TRUE(program.printed("ERROR:\tIpmApp::createComponents() mEdgeH"));
    EXPECT_FALSE(program.printed("mPixComp"));
    EXPECT_EQ(program.stop(), 0);
}

} // namespace
} // namespace zel::testing
