/*
 * Tests an axis that turns moves in millimetres into trigger requests in increments. The axis
 * object sits between two scripted servers, an encoder and a trigger, and two clients, one for the
 * axis and one for its balance. Requests to the trigger land in the script, while callbacks to
 * both clients land in one log, which therefore also shows their order. On this cylinder 1 mm is
 * 10 increments.
 */
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgctrl.hpp"
#include "ifaces/vistral_ifc/ibalance.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// The web-direction axis of camera "cam1" on a cylinder of 600 mm and 6000 increments.
struct Yctrl : testing::Test {
    // The encoder and trigger are served before the object is configured. The clients connect
    // last, because the ports they use belong to that object.
    Yctrl() {
        test::serveAt(encoder, "encoder");
        test::serveAt(trigger, "trigger");
        host.configure(R"(modules = ['vistral_plugin']
            [yctrl.axis]
            CtrlPort = 'axis'
            BalPort = 'balance'
            scpTrgEnc = 'encoder'
            scpTrgCtrl = 'trigger'
            CamId = 'cam1')");
        script.take();
        test::connect(axis, "axis");
        test::connect(balance, "balance");
    }

    int answer(int sent) { return test::answer(axis, sent); }

    vorn::ManualClock clock;
    test::Script script;
    // What the trigger reports to a query. The scripted moves do not change it, so it stays 0
    // unless a test sets it.
    std::uint32_t triggerPosition = 0;
    iencoder::Server encoder{{.getResolution = [] { return 6000u; }}};
    itrgctrl::Server trigger{{.pos_abs = script.handler("pos_abs"),
                              .pos_rel = script.handler("pos_rel"),
                              .pos_query = [this](const vorn::cltpctxt& client, const vorn::Str& camera,
                                                  const vorn::Out<std::uint32_t>& position) {
                                  *position = triggerPosition;
                                  // The position is filled in before this call, because serve also
                                  // answers the request.
                                  script.serve(client, "pos_query", {}, camera);
                              }}};
    test::Host host;
    Mstr log;
    imotor::Client axis{{.cbPosition = [this](double p) { log.push_back("position " + vorn::toText(p)); },
                         .cbDone = [this] { log.push_back("Done"); },
                         .cbFault = [this] { log.push_back("Fault"); }}};
    ibalance::Client balance{{.cbRaw = [this](double raw) { log.push_back("raw " + vorn::toText(raw)); }}};
};

TEST_F(Yctrl, AGotoShiftsTheTriggerPositionModuloTheCylinder) {
    // The range is half the cylinder to either side of zero.
    EXPECT_EQ(axis.getPosRange(), (vorn::Dpair{-300, 300}));
    // 610 mm is one turn of 600 and 10 more, so the trigger gets 10 * 10 = 100 increments and the
    // axis stands at 10.
    ASSERT_EQ(answer(axis.gotoabs(610, 1)), 0);
    EXPECT_THAT(script.take(), ElementsAre("pos_abs cam1 100"));
    EXPECT_EQ(axis.getPosition(), 10);
    EXPECT_THAT(log, ElementsAre("position 10", "raw 10", "Done"));

    // The trigger takes no negative position here: -10 mm becomes 590 mm, or 5900 increments,
    // while the axis still reports -10.
    ASSERT_EQ(answer(axis.gotoabs(-10, 0.5)), 0);
    EXPECT_THAT(script.take(), ElementsAre("pos_abs cam1 5900"));
    EXPECT_EQ(axis.getPosition(), -10);

    log.clear();
    // A move of no distance sends nothing to the trigger but still ends with Done, so a waiting
    // client is released.
    ASSERT_EQ(answer(axis.gotorel(0, 1)), 0); // where it stands
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_THAT(log, ElementsAre("Done"));
    // Speeds must lie above 0 and not above 1.
    for (const double speed : {0.0, -0.5, 1.5})
        EXPECT_EQ(answer(axis.gotoabs(50, speed)), -1) << speed;
}

TEST_F(Yctrl, ARunStepsAfterEachAnswerAndAPauseAndRefusesGotos) {
    ASSERT_EQ(answer(axis.run(1)), 0);
    // At full speed a step is 250 increments, which is 25 mm. The next follows 100 ms after the
    // answer, so two steps make 50 mm.
    EXPECT_THAT(script.take(), ElementsAre("pos_rel cam1 250"));
    EXPECT_EQ(axis.getMove(), true);
    clock.advance(99ms);
    EXPECT_THAT(script.take(), IsEmpty());
    clock.advance(1ms);
    EXPECT_THAT(script.take(), ElementsAre("pos_rel cam1 250"));
    EXPECT_EQ(axis.getPosition(), 50);

    EXPECT_EQ(answer(axis.gotoabs(100, 1)), -1);
    EXPECT_EQ(answer(axis.gotorel(10, 1)), -1);

    script.take();
    log.clear();
    // Stopping reads the position back from the trigger, so the 50 mm counted during the run give
    // way to the scripted 0.
    ASSERT_EQ(answer(axis.run(0)), 0);
    EXPECT_THAT(script.take(), ElementsAre("pos_query cam1"));
    EXPECT_THAT(log, ElementsAre("Fault", "position 0", "raw 0")); // the run was taken over; the query reads 0
    EXPECT_EQ(host.state("axis"), "stIdle");
}

TEST_F(Yctrl, AReversedFactorStepsTheTriggerDownwards) {
    ASSERT_TRUE(host.update("axis", {{"Factor", -1.0}}));
    script.take();
    ASSERT_EQ(answer(axis.run(1)), 0);
    EXPECT_THAT(script.take(), ElementsAre("pos_rel cam1 -250"));

    // Ends the first run, and the take below removes its pos_query from the log before the slow
    // run starts.
    ASSERT_EQ(answer(axis.run(0)), 0);
    script.take();
    // 250 * 0.001 is 0.25 of an increment, which would never move the axis. The step is raised to
    // one and keeps the sign of the factor.
    ASSERT_EQ(answer(axis.run(0.001)), 0); // less than an increment a step: one
    EXPECT_THAT(script.take(), ElementsAre("pos_rel cam1 -1"));
}

TEST_F(Yctrl, TheBalanceMovesThePositionWithoutATriggerRequest) {
    // The position is the raw position less the balance: 0 - 20 gives -20, while raw stays at 0.
    ASSERT_TRUE(host.update("axis", {{"SheetOffsY", 20.0}}));
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_THAT(log, ElementsAre("position -20", "raw 0"));
    EXPECT_EQ(axis.getPosition(), -20);
    EXPECT_EQ(balance.getBalance(), 20);
    EXPECT_EQ(balance.getRaw(), 0);
}

TEST_F(Yctrl, AFactorOfZeroKeepsTheAxisOut) {
    ASSERT_TRUE(host.update("axis", {{"Factor", 0.0}}));
    EXPECT_EQ(host.state("axis"), "stFailure");
    EXPECT_FALSE(axis.isopen());
    // A valid factor brings the axis back without configuring the host anew.
    ASSERT_TRUE(host.update("axis", {{"Factor", 0.5}}));
    EXPECT_EQ(host.state("axis"), "stIdle");
}

} // namespace
