// A framework object that configures and starts a panel from its attributes, with the calls and in the order that
// the panel's plug-in makes them. Tests and the sample press create it in their own process, where they reach its
// panel directly, and its `Number` gives a second panel on one host its own key.
#pragma once

#include "platform/opdesk/dmu.hpp"
#include "platform/opdesk/panel_settings.hpp"
#include "platform/vorn/interfaces/idigin.hpp"

namespace opdesk::testing {

class testdesk : public vorn::applobjct {
public:
    testdesk();

    dmu& panel() const { return *panel_; }
    /// What `panel().desk()` is, once a start has succeeded.
    Desk& desk() const;

private:
    enum State { stIni, stFault, stReady, stOperational };

    void attr_postupd() override;
    void enter_stOperational();
    void leave_stOperational();
    void takeState();
    vorn::Tables tables() override;

    PanelSettings settings_{this};
    Attr<std::int32_t> Number{this, "Number", {.init = 0, .min = 0, .max = 15}};
    Attr<double> GammaValue{this, "GammaValue", {.init = 1.8, .min = 0.1, .max = 10.0}};
    Attr<std::int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}};
    Port<idigin::Client> scpSysState{this,
                                     "scpSysState",
                                     optional,
                                     {.cbOpen = [this] { takeState(); },
                                      .cbClose =
                                          [this] {
                                              machineState_ = 1;
                                              panel_->set_machstate(1);
                                          },
                                      .cbState = [this](bool) { takeState(); }}};

    std::unique_ptr<dmu> panel_;
    std::int32_t machineState_ = 1;
};

/// The module with the class "testdesk".
const vorn::Module& module();

} // namespace opdesk::testing
