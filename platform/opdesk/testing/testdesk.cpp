#include "platform/opdesk/testing/testdesk.hpp"

namespace opdesk::testing {

testdesk::testdesk() : panel_(dmu_create(this)) {}

Desk& testdesk::desk() const {
    if (!panel_->desk())
        throw std::logic_error(name() + " has no running panel");
    return *panel_->desk();
}

void testdesk::attr_postupd() {
    if (TextFile.changed())
        panel_->start(*OpdeskName, *TextFile, *MainPath, &*Origin, *Number, *GammaValue, *DsplDir);
    if (UnitSpec.changed()) {
        for (auto unit : *UnitSpec)
            panel_->define_unit(unit.get<vorn::Str>("OpdeskType"), unit.get<vorn::Str>("OpdeskText"),
                                unit.get<vorn::Str>("OpdeskFormat"), unit.get<double>("BaseValue"),
                                unit.get<double>("UnitValue"));
        panel_->define_unit_complete();
    }
    if (GammaValue.changed())
        panel_->set_gamma(*GammaValue);
    if (DsplDir.changed())
        panel_->set_dspldir(*DsplDir);
    if (KeyboardSet.changed() || DefKeyboard.changed())
        panel_->set_keyboards(&*KeyboardSet, &*DefKeyboard);
    if (LanguageSet.changed() || DefLanguage.changed())
        panel_->set_languages(&*LanguageSet, &*DefLanguage);
}

void testdesk::takeState() {
    if (const std::optional<bool> state = scpSysState.getState())
        machineState_ = *state;
    panel_->set_machstate(machineState_);
}

void testdesk::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    if (scpSysState.isopen())
        takeState();
    else
        panel_->set_machstate(machineState_);
}

void testdesk::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    machineState_ = 1;
}

vorn::Tables testdesk::tables() {
    using namespace vorn::rows;
    using T = testdesk;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stFault},
        {stReady,       top,     initial(stOperational)},
        {stOperational, stReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
    };
    static constexpr Transition<T, State> transitions[] = {
        {stIni,   evTrans,    stReady, when(&T::rsc_check)},
        {stIni,   evTrans,    stFault},
        {stFault, evRscReady, stReady},
        {stReady, evRscFault, stFault},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::Module& module() {
    static const vorn::Module module{"opdesk_testing", {vorn::applclass<testdesk>("testdesk")}};
    return module;
}

} // namespace opdesk::testing
