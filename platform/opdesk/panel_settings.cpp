#include "platform/opdesk/panel_settings.hpp"

namespace opdesk {

void PanelSettings::apply(dmu& panel, int number, const vorn::Attr<double>& gamma,
                          const vorn::Attr<std::int16_t>& direction) const {
    if (TextFile.changed())
        panel.start(*OpdeskName, *TextFile, *MainPath, &*Origin, number, *gamma, *direction);
    if (UnitSpec.changed()) {
        for (auto unit : *UnitSpec)
            panel.define_unit(unit.get<vorn::Str>("OpdeskType"), unit.get<vorn::Str>("OpdeskText"),
                              unit.get<vorn::Str>("OpdeskFormat"), unit.get<double>("BaseValue"),
                              unit.get<double>("UnitValue"));
        panel.define_unit_complete();
    }
    if (gamma.changed())
        panel.set_gamma(*gamma);
    if (direction.changed())
        panel.set_dspldir(*direction);
    if (KeyboardSet.changed() || DefKeyboard.changed())
        panel.set_keyboards(&*KeyboardSet, &*DefKeyboard);
    if (LanguageSet.changed() || DefLanguage.changed())
        panel.set_languages(&*LanguageSet, &*DefLanguage);
}

} // namespace opdesk
