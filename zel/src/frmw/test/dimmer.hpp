// The example of docs/components.md: a switch that sets a lamp to a configured level.
#pragma once

#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "zel/src/frmw/ports.hpp"

namespace zel::example {

class Dimmer : public frmw::ZelComp {
public:
    explicit Dimmer(const std::string& name);
    ~Dimmer() override { terminate(); }

private:
    struct stRscReady; // nested, so that the states reach the private members
    struct stIdle;
    struct stSwitching;

    void cbAttributes(const frmw::ZelAttributes& previous) override { acceptAttributes(mLevel.changed(previous)); }
    void setState(const vorn::cltpctxt& client, bool on);
    void cbRespond(int16_t status);

    frmw::Attr<double> mLevel{this, "Level", 0.5, frmw::between(0, 1)};
    bool mOn = false;
    vorn::cltpctxt mCaller;

    frmw::ServerPort<idigout::Server> spSwitch{
        this, "spSwitch", {.getState = [this] { return mOn; }, .setState = vorn::method(this, &Dimmer::setState)}};
    frmw::ClientPort<ianaout::Client> scpLamp{
        this, "scpLamp", frmw::required, {.cbRespond = vorn::method(this, &Dimmer::cbRespond)}};
};

} // namespace zel::example
