// The mask editor's list of sensitivity sets, with the tools that make, edit, sort and delete them.
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/masks/mask_tables.hpp"
#include "plugins/zel_plugin/masks/zelmasksetup.hpp"

namespace masks {
namespace {

constexpr const char* noValue = "-";

Str listedValue(const zelsensidscr& set, Kind kind) {
    if (!set.active[kind] || !set.hasThreshold(kind))
        return noValue;
    return fmt::format("{:.0f}", std::trunc(set.values[kind]) + 0.0); // the sum has no negative zero
}

} // namespace

vorn::ListBrowser::Handlers zelmasksetup::setBrowserHandlers() {
    const auto toggle = [this](const Str& id) {
        if (job.sets().contains(id))
            selectSet(id == currentSet ? "" : id);
    };
    return {.onQryState = on(&T::SensBrwIf_onQryState),
            .onQryValue = on(&T::SensBrwIf_onQryValue),
            .onSelect = toggle,
            .onGetItemList = [this] { return setItems; },
            .onGetStateDiff = [this] { return setReport; },
            .onGetValueDiff = [this] { return setReport; }};
}

vorn::StrFillin::Handlers zelmasksetup::nameHandlers() {
    return {.onGetValue = [this] { return current() ? current()->Name : ""; },
            .onSetValue = on(&T::SensSetNameIf_onSetValue)};
}

vorn::StrFillin::Handlers zelmasksetup::valueHandlers(Kind kind) {
    return {.onGetValue = [this, kind] { return current() ? vorn::toText(current()->values[kind]) : noValue; },
            .onSetValue = [this, kind](const Str& text) { return setThreshold(kind, text); }};
}

void zelmasksetup::SensBrwIf_onQryState(const Mstr& ids, Mrcrd& rows) const {
    vorn::fillItemStates(vorn::mstr_intersect(job.sets().keys(), ids), rows,
                         [&](const Str& id) { return id == currentSet; });
}

void zelmasksetup::SensBrwIf_onQryValue(const Mstr& ids, const Str&, Mrcrd& rows) const {
    for (const Str& id : vorn::mstr_intersect(job.sets().keys(), ids)) {
        const zelsensidscr& set = *job.sets().find(id);
        const auto row = rows.append().set(vorn::ItemName, id).set("ItemDescr", set.Name);
        row.set("ItemInUse", job.inUse(id) ? "ACTIVE" : "INACTIVE");
        for (const Kind kind : kinds)
            row.set(column::Values[kind].name, listedValue(set, kind));
    }
}

int zelmasksetup::SensSetNameIf_onSetValue(const Str& name) {
    if (name.empty() || job.hasSetNamed(name)) {
        diagn(".SensSetNameIf_onSetValue(): Name:%s is existing\n", name);
        return -1;
    }
    if (!current()) {
        const Str id = job.addSet(name, defaultValues(setDefaults, DefId));
        showSetOrder();
        selectSet(id);
        return 0;
    }
    if (!job.rename(currentSet, name))
        return -1;
    SensSetNameIf.update();
    showSetValues({currentSet});
    showMaskValues(job.maskIds([&](const zelmaskdscr& mask) { return mask.visible && mask.SensiId == currentSet; }));
    return 0;
}

int zelmasksetup::setThreshold(Kind kind, const Str& text) {
    const auto value = vorn::fromText<double>(text);
    if (!value || !std::isfinite(*value) || !job.setValue(currentSet, kind, *value))
        return -1;
    valueFillins[kind].update();
    showSetValues({currentSet});
    return 0;
}

int zelmasksetup::SensiSortIf_onActivate() {
    diagn(".SensiSortIf_onActivate() Index:%i Max:%i\n", current() ? current()->Index : 0, std::ssize(setItems) - 1);
    if (!job.moveUp(currentSet))
        return -1;
    showSetOrder();
    return 0;
}

int zelmasksetup::SensSetDelIf_onActivate() {
    if (!job.removeSet(currentSet))
        return -1;
    showAllSets();
    return 0;
}

void zelmasksetup::selectSet(const Str& id) {
    setReport = vorn::mstr_intersect(setItems, {std::exchange(currentSet, id), id});
    SensBrwIf.state();
    SensSetNameIf.update();
    for (vorn::StrFillin& fillin : valueFillins)
        fillin.update();
    // Nothing is drawn into the standard set.
    if (currentSet == *StandId)
        selectKit("");
    enableSetTools();
    enableMaskTools();
}

void zelmasksetup::showSetValues(Mstr ids) {
    setReport = std::move(ids);
    SensBrwIf.value();
}

void zelmasksetup::showSetOrder() {
    // A notice tells only of items that came or went, so the browser is made to drop all and read them again.
    setItems.clear();
    SensBrwIf.list();
    setItems = job.setIds();
    SensBrwIf.list();
}

void zelmasksetup::showAllSets() {
    diagn(".get_sensidata() sensicont-size:%i\n", job.sets().size());
    showSetOrder();
    selectSet("");
}

void zelmasksetup::enableSetTools() {
    const zelsensidscr* set = current();
    const bool free = set && set->workState == WorkState::Free;
    for (vorn::StrFillin& fillin : valueFillins)
        fillin.enable(set && set->workState != WorkState::Locked);
    SensSetNameIf.enable(!set || free);
    SensiSortIf.enable(free);
    SensSetDelIf.enable(free && !job.inUse(currentSet));
    MaskKitIf.enable(currentSet != *StandId);
}

} // namespace masks
