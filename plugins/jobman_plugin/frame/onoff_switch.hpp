// An on/off flag of an edit session: a key that toggles it and a display that shows "ACTIVE" or "INACTIVE".
#pragma once

#include "plugins/jobman_plugin/frame/edittool.hpp"

namespace edit {

inline constexpr const char* stateOn = "ACTIVE";
inline constexpr const char* stateOff = "INACTIVE";

inline vorn::Str onOffText(bool on) {
    return on ? stateOn : stateOff;
}

template <class Proc>
class OnOffSwitch {
public:
    using Flag = std::function<bool&(Proc&)>;

    /// `toggled` runs after each toggle, before the display is refreshed.
    OnOffSwitch(edittool<Proc>* tool, vorn::Str keyName, vorn::Str displayName, Flag flag,
                std::function<void(Proc&)> toggled = {})
        : key(tool, keyName,
              {.onActivate =
                   [this, tool, keyName, flag, toggled](vorn::PanelKey panel) {
                       tool->diagn(".%s_onActivate\n", keyName);
                       Proc* proc = tool->procOf(panel);
                       if (!proc)
                           return;
                       flag(*proc) = !flag(*proc);
                       if (toggled)
                           toggled(*proc);
                       display.update(panel);
                       tool->user_change(panel);
                   },
               .onAbort = [tool, keyName] { tool->diagn(".%s_onAbort\n", keyName); }},
              vorn::startsDisabled),
          display(tool, displayName, {.onGetValue = [tool, displayName, flag](vorn::PanelKey panel) {
                      Proc* proc = tool->procOf(panel);
                      if (!proc)
                          return std::optional<vorn::Str>();
                      tool->diagn(".%s_onGetValue\n", displayName);
                      return std::optional<vorn::Str>(onOffText(flag(*proc)));
                  }}) {}

    vorn::Activator key;      ///< editable
    vorn::StrDisplay display; ///< leaves its text as it was for a panel without a session
};

} // namespace edit
