/*
 * Connects a list browser element to the lists that UnitBrowser keeps. A change is first stored as
 * a difference and then announced, and the element's handlers return the stored lists when asked.
 */
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"

namespace cicontrol {

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

// The three lists are captured by reference, so they must outlive the element; they are members of
// the same UnitBrowser, declared ahead of element_.
vorn::ListBrowser::Handlers handlers(UnitBrowser::OnQryValue onQryValue, UnitBrowser::Options options,
                                     const Mstr& items, const Mstr& valueDiff, const vorn::ListDiff& listDiff) {
    // One result serves selecting and setting the cursor: 0 accepts, -1 refuses.
    const int select = options.acceptsSelect ? 0 : -1;
    return {.onQryState = [](const Mstr& asked,
                             Mrcrd& rows) { vorn::fillItemStates(asked, rows, [](const Str&) { return 0; }); },
            .onQryValue = std::move(onQryValue),
            .onSelect = [select](const Str&) { return select; },
            .onSelectAll = [select](bool) { return select; },
            .onGetItemList = [&items] { return items; },
            .onGetListDiff = [&listDiff] { return listDiff; },
            .onGetStateDiff = [&items, all = options.allStatesChange] { return all ? items : Mstr{}; },
            .onGetValueDiff = [&valueDiff] { return valueDiff; },
            .onSetCursor = [select](const Str&) { return select; },
            .onGetCursor = [] { return Str(); }};
}

} // namespace

UnitBrowser::UnitBrowser(vorn::applobjct* owner, Str name, OnQryValue onQryValue, Options options)
    : element_(owner, std::move(name), handlers(std::move(onQryValue), options, items_, valueDiff_, listDiff_)) {}

void UnitBrowser::changed(const Str& unit) {
    // Replaces the previous difference, so it names just the latest unit, and must be set before
    // value() announces it.
    valueDiff_ = {unit};
    element_.value();
}

void UnitBrowser::added(const Str& unit) {
    listDiff_ = {{unit}, {}};
    element_.list();
}

void UnitBrowser::removed(const Str& unit) {
    listDiff_ = {{}, {unit}};
    element_.list();
}

void UnitBrowser::clear() {
    items_.clear();
    valueDiff_.clear();
    listDiff_ = {};
}

} // namespace cicontrol
