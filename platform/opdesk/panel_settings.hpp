// The attributes by which a framework object configures its operator panel, and the calls that pass a change of
// them on to the panel in the order the panel expects them. The object holds one as its first member, so that these
// attributes come first among its own.
#pragma once

#include "platform/opdesk/dmu.hpp"

namespace opdesk {

struct PanelSettings {
    explicit PanelSettings(vorn::applobjct* owner) : owner_(owner) {}

    /// Passes what changed in the last update on to `panel`. A new text file starts it as panel `number` of the
    /// host, with the gamma and display direction that stand then; a later change of either is passed alone.
    void apply(dmu& panel, int number, const vorn::Attr<double>& gamma,
               const vorn::Attr<std::int16_t>& direction) const;

private:
    vorn::applobjct* owner_;

public:
    vorn::Attr<vorn::Mrcrd> UnitSpec{
        owner_,
        "UnitSpec",
        {.columns = vorn::Rcrddscr(
             "OpdeskFormat:string,OpdeskType:string,OpdeskText:string,BaseValue:double,UnitValue:double")}};
    vorn::Attr<vorn::Str> TextFile{owner_, "TextFile"};
    vorn::Attr<vorn::Mstr> KeyboardSet{owner_, "KeyboardSet"};
    vorn::Attr<vorn::Mstr> LanguageSet{owner_, "LanguageSet"};
    vorn::Attr<vorn::Str> DefKeyboard{owner_, "DefKeyboard", {.init = "EN"}};
    vorn::Attr<vorn::Str> DefLanguage{owner_, "DefLanguage", {.init = "en"}};
    vorn::Attr<vorn::Str> MainPath{owner_, "MainPath", {.init = "./"}};
    vorn::Attr<vorn::Str> OpdeskName{owner_, "OpdeskName", {.init = "opdesk_0"}};
    vorn::Attr<vorn::Lpnt> Origin{owner_, "Origin"};
};

} // namespace opdesk
