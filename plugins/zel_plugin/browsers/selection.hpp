// The one selected item of a list browser.
#pragma once

#include "platform/vorn/panel/elements.hpp"

struct Selection {
    vorn::Str m_selitem; ///< empty for none
    vorn::Str m_oldselitem;

    void select(vorn::Str item) { m_oldselitem = std::exchange(m_selitem, std::move(item)); }

    /// The items whose state the latest `select` changed.
    vorn::Mstr stateDiff() const { return vorn::mstr_diff({m_selitem, m_oldselitem}, {""}); }

    void queryStates(const vorn::Mstr& items, vorn::Mrcrd& rows) const {
        vorn::fillItemStates(items, rows, [&](const vorn::Str& item) { return item == m_selitem; });
    }
};
