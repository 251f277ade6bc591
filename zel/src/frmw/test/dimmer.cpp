/*
 * Passes a switch request on to the lamp and the lamp's answer back to the caller. setState stores
 * the caller and value and moves stIdle to stSwitching, whose entry sends the level; cbRespond
 * answers and returns to stIdle. The server port is open only within stRscReady, and the queue
 * runs only in stIdle.
 */
#include "zel/src/frmw/test/dimmer.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::example {

using namespace frmw::fsm;

struct evSwitch : sc::event<evSwitch> {};
struct evRespond : sc::event<evRespond> {};

struct Dimmer::stRscReady : State<stRscReady, Dimmer, stIdle> {
    using reactions = ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c) { comp().openServerPorts(); }
    ~stRscReady() override { comp().closeServerPorts(); }
};

struct Dimmer::stIdle : State<stIdle, stRscReady> {
    using reactions = sc::transition<evSwitch, stSwitching>;
    explicit stIdle(my_context c) : State(c) { comp().queue().run(); }
    ~stIdle() override { comp().queue().halt(); }
};

struct Dimmer::stSwitching : State<stSwitching, stRscReady> {
    using reactions = sc::transition<evRespond, stIdle>;
    explicit stSwitching(my_context c) : State(c) { comp().scpLamp.setValue(comp().mOn ? *comp().mLevel : 0); }
    // Leaving with no answer yet, for instance because the component restarts, abandons the
    // command.
    ~stSwitching() override {
        if (!comp().scpLamp.isready())
            comp().scpLamp.abort();
    }
};

Dimmer::Dimmer(const std::string& name) : ZelComp(name) {
    initiate<stRscReady>();
}

void Dimmer::setState(const vorn::cltpctxt& client, bool on) {
    mCaller = client;
    mOn = on;
    process_event(evSwitch());
}

void Dimmer::cbRespond(int16_t status) {
    // Must precede evRespond: stIdle runs the queue again, and a next request could overwrite
    // mCaller.
    mCaller.respond(status);
    spSwitch.cbState();
    process_event(evRespond());
}

} // namespace zel::example
