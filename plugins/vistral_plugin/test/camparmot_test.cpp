/*
 * Checks a motor port whose position is really a parameter of a camera. The fixture plays the
 * camera: each update lands in "written" and is reported back, while "log" collects the Done and
 * Fault callbacks of the motor client. A test sends a motor command, waits for its answer and then
 * advances the manual clock, which makes the remaining writes fall due.
 */
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using vorn::Mstr;

/// Camera "cam1" with a float "Gain" and an integer "Steps", both of range 0 to 10 and at 0; every update is
/// reported back as it is written.
struct Camparmot : testing::Test {
    // The camera is served before the host is configured, so it is there when the object starts;
    // the motor port can be connected only once the object exists.
    Camparmot() {
        test::serveAt(camera, "camsvr");
        host.configure(R"(modules = ['vistral_plugin']
            [camparmot.gain]
            spControl = 'gain'
            scpCamsvr = 'camsvr'
            CamName = 'cam1'
            ParName = 'Gain')");
        test::connect(motor, "gain");
    }

    int answer(int sent) { return test::answer(motor, sent); }

    vorn::ManualClock clock;
    test::Script script;
    Mstr written, log;
    icamparam::Server camera{
        {.getCamlist = [] { return Mstr{"cam1"}; },
         .getParamlist =
             [] {
                 return vorn::Mstrpair{{"Gain", "IFloat"}, {"Steps", "IInteger"}};
             },
         .updateParam =
             [this](const vorn::cltpctxt& client, const vorn::Str& name, const vorn::Strpair& parameter) {
                 written.push_back(parameter.second);
                 // The closure copies the name and the parameter, because they are references and
                 // a script can hold a call until after this function has returned.
                 script.serve(client, "updateParam", [=, this] { camera.cbParam({name, parameter}); });
             },
         .querySupport =
             [](const vorn::cltpctxt& client, const vorn::Str&, const vorn::Str&, const vorn::Out<bool>& supported,
                const vorn::Out<vorn::Str>& range, const vorn::Out<vorn::Str>& value) {
                 *supported = true;
                 *range = "0:10";
                 *value = "0";
                 client.respond(0);
             }}};
    test::Host host;
    imotor::Client motor{{.cbDone = [this] { log.push_back("Done"); }, .cbFault = [this] { log.push_back("Fault"); }}};
};

TEST_F(Camparmot, AGotoWritesTheParameterInStepsAndEndsAtTheTarget) {
    ASSERT_EQ(host.state("gain"), "stIdle");
    EXPECT_EQ(motor.getPosRange(), (vorn::Dpair{0, 10}));
    ASSERT_EQ(answer(motor.gotorel(1, 1)), 0);
    EXPECT_EQ(written.size(), 1u); // the first at once
    clock.advance(199ms);
    EXPECT_EQ(written.size(), 1u);
    // The clock now stands at 400 ms. Two writes were added since 199 ms, which fits one step each
    // 200 ms at 0, 200 and 400.
    clock.advance(201ms);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_DOUBLE_EQ(std::stod(written[0]), 1.0 / 3);
    EXPECT_DOUBLE_EQ(std::stod(written[1]), 2.0 / 3);
    EXPECT_DOUBLE_EQ(std::stod(written[2]), 1.0);
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_EQ(motor.getPosition(), 1);
    EXPECT_EQ(motor.getMove(), false);

    ASSERT_EQ(answer(motor.gotoabs(1, 0.2)), 0); // where it stands
    EXPECT_THAT(log, ElementsAre("Done", "Done"));
    EXPECT_EQ(answer(motor.gotoabs(11, 1)), -1);
}

TEST_F(Camparmot, AnIntegerGotoEndsWhenTheRoundedTargetIsWritten) {
    ASSERT_TRUE(host.update("gain", {{"ParName", vorn::Str("Steps")}}));
    ASSERT_EQ(host.state("gain"), "stIdle");
    // The way of 2.5 is cut into seven equal steps of about 0.357, and each point is rounded for
    // the integer parameter: 0.36, 0.71, 1.07, 1.43, 1.79, 2.14 and 2.5 become 0, 1, 1, 1, 2, 2
    // and 3. Rounding the points and not the steps keeps errors from adding up.
    ASSERT_EQ(answer(motor.gotoabs(2.5, 1)), 0);
    clock.advance(2000ms);
    EXPECT_THAT(written, ElementsAre("0", "1", "1", "1", "2", "2", "3"));
    EXPECT_THAT(log, ElementsAre("Done"));
    clock.advance(1000ms);
    EXPECT_EQ(written.size(), 7u); // nothing more is written
}

TEST_F(Camparmot, ARunCannotBeStoppedButEndsAtSpeedZeroOrAtTheRangeEnd) {
    ASSERT_EQ(answer(motor.run(1)), 0);
    EXPECT_EQ(answer(motor.stop()), -1);
    clock.advance(1000ms);
    // Speed zero is accepted where the stop was refused. The writes are counted after its answer,
    // so one further step would show in the comparison.
    ASSERT_EQ(answer(motor.run(0)), 0);
    const auto steps = written.size();
    clock.advance(1000ms);
    EXPECT_EQ(written.size(), steps);
    EXPECT_EQ(host.state("gain"), "stIdle");
    EXPECT_GT(motor.getPosition().value_or(0), 0);
}

TEST_F(Camparmot, AStopIsTakenWhileIdleAndEndsAnotherClientsGotoWithAFault) {
    EXPECT_EQ(answer(motor.stop()), 0); // nothing moves
    imotor::Client other;
    test::connect(other, "gain");
    ASSERT_EQ(answer(motor.gotoabs(5, 1)), 0);
    // The stop comes from a second client, and the log belongs to the one that sent the goto: that
    // one learns of the end through a Fault and gets no Done.
    EXPECT_EQ(test::answer(other, other.stop()), 0);
    EXPECT_THAT(log, ElementsAre("Fault"));
    const auto count = written.size();
    clock.advance(1000ms);
    EXPECT_EQ(written.size(), count);
}

} // namespace
