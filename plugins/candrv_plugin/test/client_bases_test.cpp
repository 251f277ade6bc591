// The client bases that device classes build on, in small classes of the test's own against the real servers.
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

/// Sets its bits of a shared frame and keeps what it receives.
class muxuser : public vorn::applobjct {
public:
    std::vector<candata> received;
    std::vector<int16_t> answers;

    void set(const candata& mask, const candata& data) { Mux.mwrite(mask, data); }

private:
    enum State { stIni, stRscFault, stRscReady, stEnable, stIdle };
    enum Event { evRsp };

    canbus::MuxClient Mux{this,
                          "Mux",
                          required,
                          {.cbRespond =
                               [this](int16_t status) {
                                   answers.push_back(status);
                                   fsm_event(evRsp);
                               },
                           .data = [this](const candata& data) { received.push_back(data); }}};

    void enable() { Mux.enableReception(); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = muxuser;
        static constexpr auto states =
            join(resourceStates<T, State>({.first = stEnable}),
                 rowsOf<StateRow<T, State>>({{stEnable, stRscReady, leaf, &T::enable}, {stIdle, stRscReady}}));
        static constexpr auto transitions =
            join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({{stEnable, evRsp, stIdle}}));
        return tablesOf<states, transitions>(this);
    }
};

/// Writes one object of its node by a table step.
class sdouser : public vorn::applobjct {
public:
    std::vector<int16_t> answers;

    void write(const canbus::SdoItem& item) { CANopen.perform(item, nullptr); }

private:
    enum State { stIni, stRscFault, stRscReady, stIdle };

    canbus::CanopenClient CANopen{
        this, "CANopen", required, {.cbRespond = [this](int16_t status) { answers.push_back(status); }}};

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = sdouser;
        static constexpr auto states =
            join(resourceStates<T, State>({.first = stIdle}), rowsOf<StateRow<T, State>>({{stIdle, stRscReady}}));
        static constexpr auto transitions = resourceRows<T, State>();
        return tablesOf<states, transitions>(this);
    }
};

const vorn::Module testClasses{"client_bases",
                               {vorn::applclass<muxuser>("muxuser"), vorn::applclass<sdouser>("sdouser")}};

using ClientBases = test::CanopenTest;

TEST_F(ClientBases, AMuxClientWritesItsBitsAndReceivesTheFrame) {
    host = start();
    host->add(testClasses);
    host->configure(R"(
        modules = ["candrv_plugin"]
        [canmux.mux]
        CanMux = "mux"
        CanCtrl = "can"
        Id = 0x310
        Len = 2
        Type = "Remote"
        [muxuser.user]
        Mux = "mux"
    )");
    auto& user = dynamic_cast<muxuser&>(host->object("user"));
    EXPECT_EQ(user.answers, std::vector<int16_t>{0}) << "reception enabled";
    auto node = peer();
    user.set({0x0F}, {0x05});
    test::settle();
    EXPECT_EQ(user.answers, (std::vector<int16_t>{0, 0}));
    node->write({.id = 0x310, .length = 2, .data = {0xAB, 0xCD}});
    clock.advance(10ms);
    EXPECT_EQ(user.received, (std::vector<candata>{{0xAB, 0xCD}}));
}

TEST_F(ClientBases, ACanopenClientWritesAStepOfItsTable) {
    startNode("");
    ASSERT_TRUE(runTo("stIdle", 5s));
    host->add(testClasses);
    host->configure(R"(
        [sdouser.user]
        CANopen = "node5"
    )");
    auto& user = dynamic_cast<sdouser&>(host->object("user"));
    user.write({0x2001, 3, 2, 0x1234});
    run(30ms);
    EXPECT_EQ(user.answers, std::vector<int16_t>{0});
    EXPECT_EQ(*five.server().dictionary().find({0x2001, 3}), (test::Bytes{0x34, 0x12}));
}

} // namespace
