// A text display whose every reading shows in its owner's trace.
#pragma once

#include "platform/vorn/panel/elements.hpp"

inline vorn::StrDisplay tracedDisplay(vorn::applobjct* owner, const vorn::Str& name, std::function<vorn::Str()> text) {
    const auto onGetValue = [owner, name, text = std::move(text)] {
        const vorn::Str value = text();
        owner->diagn(".%s_onGetValue  val:(%s)\n", name, value);
        return value;
    };
    return {owner, name, {.onGetValue = onGetValue}};
}
