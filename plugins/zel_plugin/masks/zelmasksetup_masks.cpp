// The mask editor's sheet, with the tools that draw, repeat, assign and delete masks.
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/masks/zelmasksetup.hpp"

#include <set>

namespace masks {
namespace {

using vorn::toText;

/// Decimal, hexadecimal with 0x, or octal with a leading 0.
std::optional<long> parseCount(const Str& text) {
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 0);
    return end != text.c_str() && *end == '\0' ? std::optional(count) : std::nullopt;
}

} // namespace

vorn::Sheet::Handlers zelmasksetup::sheetHandlers() {
    return {.onQryState = on(&T::MaskBrwIf_onQryState),
            .onQryValue = on(&T::MaskBrwIf_onQryValue),
            .onUpdValue = on(&T::MaskBrwIf_onUpdValue),
            .onSelect = on(&T::MaskBrwIf_onSelect),
            .onSelectAll = on(&T::MaskBrwIf_onSelectAll),
            .onGetItemList = [this] { return job.maskIds(&zelmaskdscr::visible); },
            .onGetStateDiff = [this] { return maskReport; },
            .onGetValueDiff = [this] { return maskReport; },
            .onGetSheetDim = [this] { return format; },
            .onGetCylWidth = [this] { return format.x; }};
}

vorn::ListBrowser::Handlers zelmasksetup::kitBrowserHandlers() {
    const auto queryStates = [this](const Mstr& items, Mrcrd& rows) {
        vorn::fillItemStates(items, rows, [&](const Str& kit) { return kit == currentKit; });
    };
    return {.onQryState = queryStates,
            .onSelect = on(&T::MaskKitIf_onSelect),
            .onGetItemList = [this] { return kits; },
            .onGetStateDiff = [this] { return kitReport; }};
}

vorn::StrFillin::Handlers zelmasksetup::countHandlers(Axis axis, const Attr<vorn::Lpnt>& range) {
    const auto setCount = [this, axis, &range](const Str& text) {
        const auto count = parseCount(text);
        if (!count || *count < std::max(range->x, 1) || *count > range->y)
            return -1;
        pattern.count.*axis.count = int32_t(*count);
        pattern.pitch.*axis.length = format.*axis.length / double(*count);
        showPattern();
        return 0;
    };
    return {.onGetInfo = [&range] { return toText(*range); },
            .onGetValue = [this, axis] { return toText(pattern.count.*axis.count); },
            .onSetValue = setCount};
}

vorn::StrFillin::Handlers zelmasksetup::pitchHandlers(Axis axis) {
    const auto limits = [this, axis] { return toText(vorn::Dpnt{0, format.*axis.length}); };
    const auto setPitch = [this, axis](const Str& text) {
        const auto pitch = vorn::fromText<double>(text);
        if (!pitch || !(*pitch >= 0 && *pitch <= format.*axis.length))
            return -1;
        pattern.pitch.*axis.length = *pitch;
        showPattern();
        return 0;
    };
    return {.onGetInfo = limits,
            .onGetValue = [this, axis] { return toText(pattern.pitch.*axis.length); },
            .onSetValue = setPitch};
}

std::vector<const zelmaskdscr*> zelmasksetup::visibleMasks(const Mstr& ids) const {
    const std::set<Str> wanted(ids.begin(), ids.end());
    std::vector<const zelmaskdscr*> found;
    for (const auto& [id, mask] : job.masks())
        if (mask.visible && wanted.contains(id))
            found.push_back(&mask);
    return found;
}

void zelmasksetup::MaskBrwIf_onQryState(const Mstr& ids, Mrcrd& rows) const {
    for (const zelmaskdscr* mask : visibleMasks(ids))
        rows.append().set(vorn::ItemName, mask->Id).set(vorn::ItemState, mask->selected);
}

int zelmasksetup::MaskBrwIf_onQryValue(const Mstr& ids, Mrcrd& rows) const {
    const auto direction = camera.lookUp();
    if (!direction)
        return -1;
    for (const zelmaskdscr* mask : visibleMasks(ids)) {
        const zelsensidscr* set = job.sets().find(mask->SensiId);
        const auto row = sheet::appendPosition(rows, mask->Id).set("Key", mask->Id).set("Text", set ? set->Name : "");
        if (mask->isRect())
            row.set(sheet::ItemRect, direction->mirror(mask->rect()));
    }
    return 0;
}

int zelmasksetup::MaskBrwIf_onUpdValue(const Mrcrd& rows) {
    const auto direction = camera.lookUp();
    if (!direction)
        return -1;
    Mstr dragged;
    for (const auto row : rows) {
        const zelmaskdscr* mask = job.masks().find(row[vorn::ItemName]);
        if (!mask)
            continue;
        const auto traceRect = [&](const char* step, const vorn::Drect& rect) {
            diagn("%s.name=%s rect=%s length:%f width:%f\n", step, mask->Id, toText(rect), format.y, format.x);
        };
        traceRect("OLD", mask->rect());
        traceRect("NEW", row[sheet::ItemRect]);
        job.setRect(mask->Id, sheet::dragMask(mask->rect(), row[sheet::ItemRect], *direction, format));
        traceRect("RESULT", mask->rect());
        dragged.push_back(mask->Id);
    }
    if (!dragged.empty())
        showMaskValues(std::move(dragged));
    return 0;
}

void zelmasksetup::MaskBrwIf_onSelect(const Str& id) {
    const zelmaskdscr* mask = job.masks().find(id);
    if (!mask || !currentKit.empty())
        return;
    job.select(id, !mask->selected);
    showMaskStates({id});
    enableMaskTools();
}

void zelmasksetup::MaskBrwIf_onSelectAll(bool selected) {
    Mstr toggled = job.maskIds([&](const zelmaskdscr& mask) { return mask.visible && mask.selected != selected; });
    for (const Str& id : toggled)
        job.select(id, selected);
    showMaskStates(std::move(toggled));
    enableMaskTools();
}

void zelmasksetup::MaskKitIf_onSelect(const Str& kit) {
    selectKit(kit == currentKit ? "" : kit);
    showMaskStates(job.selection());
}

void zelmasksetup::selectKit(const Str& kit) {
    kitReport = {std::exchange(currentKit, kit), kit};
    std::erase(kitReport, "");
    MaskKitIf.state();
}

void zelmasksetup::MaskPointIf_onDeliver(const Str& text) {
    if (currentKit.empty())
        return;
    drawMask(text);
    selectKit("");
}

void zelmasksetup::drawMask(const Str& text) {
    if (MaskKitList->get(MaskKitList->find(MaskKitId, currentKit), MaskKitType) != izelsenspara::MaskType::Rect) {
        diagn(".MaskPointIf_onDeliver() kit %s: only rectangles can be drawn\n", currentKit);
        return;
    }
    const auto direction = camera.lookUp();
    if (!direction)
        return;
    if (currentSet.empty() || currentSet == *StandId)
        selectSet(NoInspId);
    const Str id = job.addRect(sheet::drawMask(sheet::parseRect(text), *direction, format, MaskDimDefault), currentSet);
    const zelmaskdscr& mask = *job.masks().find(id);
    diagn(".find_next_mask_index() indexmax:%i\n", mask.Index - 1);
    diagn(".zelmasksetup_deliver_maskitem() zorder:%i\n", mask.ZOrder);
    diagn(".zelmasksetup_create_maskitem() itm:%s index:%i\n", id, mask.Index);
    MaskBrwIf.list();
    showSetValues({currentSet});
    enableMaskTools();
    enableSetTools();
}

void zelmasksetup::PatternGenIf_onActivate() {
    const Mstr selection = job.selection();
    if (selection.size() != 1)
        return;
    for (const Str& id : job.repeat(selection.front(), pattern, format)) {
        const zelmaskdscr& copy = *job.masks().find(id);
        diagn(".zelmasksetup_generate_mask_impress() y1_new:%f y2_new:%f\n", copy.rect().y0, copy.rect().y1);
        diagn(".zelmasksetup_create_maskitem() itm:%s index:%i\n", id, copy.Index);
    }
    MaskBrwIf.list();
    enableMaskTools();
}

void zelmasksetup::MaskDelIf_onActivate() {
    for (int count = 0; const Str& id : job.selection())
        diagn(".zelmasksetup_del_maskdata Destroy:%s() Index:%i\n", id, count++);
    job.removeSelection();
    MaskBrwIf.list();
    showSetValues(setItems);
    enableMaskTools();
    enableSetTools();
}

void zelmasksetup::SensiAssignIf_onActivate() {
    job.assignSelection(currentSet);
    showMaskValues(job.selection());
    showSetValues(setItems);
    enableSetTools();
}

void zelmasksetup::showMaskStates(Mstr ids) {
    maskReport = std::move(ids);
    MaskBrwIf.state();
}

void zelmasksetup::showMaskValues(Mstr ids) {
    maskReport = std::move(ids);
    MaskBrwIf.value();
}

void zelmasksetup::showPattern() {
    for (vorn::StrFillin* fillin : {&PatternXIf, &PatternYIf, &PatternDistXIf, &PatternDistYIf})
        fillin->update();
}

void zelmasksetup::showAllMasks() {
    MaskKitIf.list();
    selectKit("");
    showPattern();
    MaskBrwIf.sheetdim();
    MaskBrwIf.list();
    const Mstr visible = job.maskIds(&zelmaskdscr::visible);
    showMaskStates(visible);
    showMaskValues(visible);
    enableMaskTools();
}

void zelmasksetup::enableMaskTools() {
    const std::size_t selected = job.selection().size();
    MaskDelIf.enable(selected > 0);
    PatternGenIf.enable(selected == 1);
    SensiAssignIf.enable(selected > 0 && current() && currentSet != *StandId);
}

} // namespace masks
