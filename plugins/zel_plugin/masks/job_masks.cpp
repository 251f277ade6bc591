/*
 * Keeps the masks and sensitivity sets of a job in registries keyed by Id and carries out the
 * operator's edits on them. Edits of the set list renumber the places and copy a set's new place
 * into the ZOrder of its masks. A mask that the central control must get again goes through
 * markChanged(), which flags it and raises unsent_, while unsaved_ tells that the tables lag
 * behind. Removed masks stay listed in removed_ until markStored() or a new load, so that their
 * Ids and numbers are not reused meanwhile.
 */
#include "plugins/zel_plugin/masks/job_masks.hpp"

#include "ifaces/zel_ifc/izelsenspara.hpp"
#include "plugins/zel_plugin/masks/mask_tables.hpp"

#include <fmt/format.h>

namespace masks {
namespace {

/// Of a text in UTF-8.
std::ptrdiff_t characterCount(const Str& text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once, by
    // its first byte: the pair 0xC3 0xBC gives 1.
    return std::ranges::count_if(text, [](char byte) { return (byte & 0xc0) != 0x80; });
}

} // namespace

bool zelmaskdscr::isRect() const {
    return Type == izelsenspara::MaskType::Rect;
}

vorn::Drect zelmaskdscr::rect() const {
    return geometry.get(0, column::Rect);
}

// The row takes the contour's name as its Id, because contourRows() finds a geometry by that name
// when the tables are read again. Contour must therefore have its final value before this call.
void zelmaskdscr::setRect(const vorn::Drect& rect) {
    geometry.redef(rectColumns());
    geometry.append().set(column::Id, Contour).set(column::Rect, rect);
}

void JobMasks::loadSets(const std::vector<zelsensidscr>& sets) {
    sets_.clear();
    for (const zelsensidscr& set : sets)
        sets_.create(set.Id, set);
    // Needed after both loads, since either one can leave a mask naming a set that is not there.
    adoptOrphans();
}

void JobMasks::loadMasks(const std::vector<zelmaskdscr>& masks) {
    masks_.clear();
    removed_.clear();
    for (const zelmaskdscr& mask : masks)
        masks_.create(mask.Id, mask);
    adoptOrphans();
}

void JobMasks::adoptOrphans() {
    for (auto& [id, mask] : masks_)
        if (!sets_.contains(mask.SensiId))
            mask.SensiId = standardId_();
}

Mstr JobMasks::setIds() const {
    Mstr ids = sets_.keys();
    std::ranges::stable_sort(ids, {}, [this](const Str& id) { return sets_.find(id)->Index; });
    return ids;
}

bool JobMasks::inUse(const Str& setId) const {
    return std::any_of(masks_.begin(), masks_.end(), [&](const auto& entry) { return entry.second.SensiId == setId; });
}

void JobMasks::select(const Str& maskId, bool selected) {
    if (zelmaskdscr* mask = masks_.find(maskId))
        mask->selected = selected;
}

// Removed masks count too, so their numbers stay taken until the removal is stored. With masks 1
// and 4 and a removed 6 the result is 7; with none at all it is 1.
int JobMasks::nextMaskNumber() const {
    int highest = 0;
    for (const auto& [id, mask] : masks_)
        highest = std::max<int>(highest, mask.Index);
    for (const auto& [id, number] : removed_)
        highest = std::max<int>(highest, number);
    return highest + 1;
}

// The Id must be free, which the callers ensure with maskIdTaken(). The mark goes to the
// registry's entry, not to the parameter. Masks of the standard set start hidden.
void JobMasks::addMask(zelmaskdscr mask) {
    mask.visible = mask.SensiId != standardId_();
    mask.selected = true;
    markChanged(*masks_.create(mask.Id, mask));
    unsaved_ = true;
}

Str JobMasks::addRect(const vorn::Drect& rect, const Str& setId) {
    int number = nextMaskNumber();
    // The number is a first guess, as a loaded mask's Id need not match its Index. Counting on
    // before the mask is built keeps Id, Contour and Index alike.
    while (maskIdTaken(fmt::format("mm_rect_{}", number)))
        ++number;
    const zelsensidscr* set = sets_.find(setId);
    zelmaskdscr mask{.Id = fmt::format("mm_rect_{}", number),
                     .SensiId = setId,
                     .Contour = fmt::format("zel_rect_{}", number),
                     .Type = izelsenspara::MaskType::Rect,
                     .Index = std::int16_t(number),
                     .ZOrder = set ? set->Index : std::int16_t(0)};
    mask.setRect(rect);
    addMask(mask);
    return mask.Id;
}

Mstr JobMasks::repeat(const Str& masterId, const sheet::Pattern& pattern, vorn::Dpnt format) {
    // The counter runs from 0 to 9 and starts over. For column 1, row 0 and generation 4, the
    // master mm_rect_3 gives mm_rect_3_1_0_4; if that Id is taken, the last figure goes up until
    // one is free.
    const int generation = std::exchange(generation_, (generation_ + 1) % generations);
    const zelmaskdscr* master = masks_.find(masterId);
    if (!master || !master->isRect())
        return {};
    Mstr ids;
    for (const sheet::Repeat& place : sheet::repeats(master->rect(), pattern, format)) {
        const auto suffix = [&](int number) { return fmt::format("_{}_{}_{}", place.column, place.row, number); };
        int number = generation;
        while (maskIdTaken(master->Id + suffix(number)))
            ++number;
        zelmaskdscr copy = *master;
        copy.Id += suffix(number);
        copy.Contour += suffix(number);
        copy.setRect(place.rect);
        ids.push_back(copy.Id);
        addMask(std::move(copy));
    }
    return ids;
}

void JobMasks::setRect(const Str& maskId, const vorn::Drect& rect) {
    zelmaskdscr* mask = masks_.find(maskId);
    if (!mask)
        return;
    if (mask->isRect())
        mask->setRect(rect);
    markChanged(*mask);
    unsaved_ = true;
}

void JobMasks::assignSelection(const Str& setId) {
    for (auto& [id, mask] : masks_) {
        if (mask.selected) {
            mask.SensiId = setId;
            markChanged(mask);
            unsaved_ = true;
        }
    }
}

void JobMasks::removeSelection() {
    // selection() returns a list of its own, so the registry can shrink during the loop. The
    // number is read before destroy() ends the mask. unsent_ stays as it is, because removals are
    // handed over separately, through removedIds().
    for (const Str& id : selection()) {
        removed_.create(id, masks_.find(id)->Index);
        masks_.destroy(id);
        unsaved_ = true;
    }
}

bool JobMasks::hasSetNamed(const Str& name) const {
    return std::any_of(sets_.begin(), sets_.end(), [&](const auto& entry) { return entry.second.Name == name; });
}

zelsensidscr* JobMasks::setAt(int place) {
    return sets_.findIf([&](const zelsensidscr& set) { return set.Index == place; });
}

zelsensidscr* JobMasks::freeSet(const Str& setId) {
    zelsensidscr* set = sets_.find(setId);
    return set && set->workState == WorkState::Free ? set : nullptr;
}

void JobMasks::setZOrder(const Str& setId, std::int16_t zOrder) {
    for (auto& [id, mask] : masks_) {
        if (mask.SensiId == setId) {
            mask.ZOrder = zOrder;
            markChanged(mask);
        }
    }
}

Str JobMasks::addSet(const Str& name, const PerKind<double>& values) {
    // With sets at places 0, 1 and 2, the last moves to 3 and the new one gets 2. Without sets,
    // lastPlace() is -1, which is raised to 0, and the new set goes there.
    const std::int16_t place = std::max<std::int16_t>(lastPlace(), 0);
    zelsensidscr* last = setAt(place);
    const std::int16_t newLastPlace = last ? ++last->Index : 1;
    setZOrder(standardId_(), newLastPlace);
    unsaved_ = true;

    // A name of five characters and last place 3 give zel_3_5; create() refuses an Id that exists,
    // and the number then goes up.
    for (int number = newLastPlace;; ++number) {
        const Str id = fmt::format("zel_{}_{}", number, characterCount(name));
        if (sets_.create(id, zelsensidscr{.Id = id, .Name = name, .values = values, .Index = place}))
            return id;
    }
}

bool JobMasks::rename(const Str& setId, const Str& name) {
    zelsensidscr* set = freeSet(setId);
    if (!set)
        return false;
    set->Name = name;
    unsaved_ = true;
    return true;
}

bool JobMasks::setValue(const Str& setId, Kind kind, double value) {
    zelsensidscr* set = sets_.find(setId);
    if (!set || set->workState == WorkState::Locked)
        return false;
    set->values[kind] = value;
    // handOver() takes along the sets that changed masks name, so marking the masks is what brings
    // the new value to the central control.
    for (auto& [id, mask] : masks_)
        if (mask.SensiId == setId)
            markChanged(mask);
    unsaved_ = true;
    return true;
}

bool JobMasks::moveUp(const Str& setId) {
    zelsensidscr* set = freeSet(setId);
    if (!set || set->Index < 1)
        return false;
    const std::int16_t from = set->Index;
    // With five sets, place 3 goes to 2 and place 1 to 3, just before the last. The set at the
    // target is looked up before this one moves there, or setAt() could find the wrong one.
    const auto to = std::int16_t(std::max((from > 1 ? from : lastPlace()) - 1, 0));
    if (zelsensidscr* other = setAt(to)) {
        other->Index = from;
        setZOrder(other->Id, from);
    }
    set->Index = to;
    setZOrder(setId, to);
    // unsent_ is raised directly, as no mask is marked when neither set has any.
    unsaved_ = unsent_ = true;
    return true;
}

bool JobMasks::removeSet(const Str& setId) {
    const zelsensidscr* removed = freeSet(setId);
    if (!removed || inUse(setId))
        return false;
    // Copied first, because destroy() ends the set that `removed` points to. Removing place 1 of 0
    // to 3 then turns 2 into 1 and 3 into 2, and the masks of those sets follow.
    const std::int16_t place = removed->Index;
    sets_.destroy(setId);
    for (auto& [id, set] : sets_)
        if (set.Index > place)
            --set.Index;
    for (auto& [id, mask] : masks_) {
        const zelsensidscr* set = sets_.find(mask.SensiId);
        if (set && mask.ZOrder != set->Index) {
            mask.ZOrder = set->Index;
            markChanged(mask);
        }
    }
    unsaved_ = true;
    return true;
}

void JobMasks::markChanged(zelmaskdscr& mask) {
    mask.changed = unsent_ = true;
}

void JobMasks::markAllChanged() {
    for (auto& [id, mask] : masks_)
        markChanged(mask);
}

// Removals and unsaved_ stay, since the tables may still lack the edits.
void JobMasks::markSent() {
    for (auto& [id, mask] : masks_)
        mask.changed = false;
    unsent_ = false;
}

void JobMasks::markStored() {
    markSent();
    removed_.clear();
    unsaved_ = false;
}

} // namespace masks
