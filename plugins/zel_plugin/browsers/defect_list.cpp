/*
 * Keeps the recent defects by id and turns them into the rows, thumbnails and texts that a browser
 * asks for. Sightings come in through begin and update, which add the thumbnails, and end only
 * marks a defect as ended. The marks set by freeze decide both which defects are listed and which
 * may be dropped, so pruning, items and takeChanged all depend on them.
 */
#include "plugins/zel_plugin/browsers/defect_list.hpp"

#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/image_ops.hpp"

using namespace vorn;

namespace {

using State = zeldefectdscr::State;

/// Whole metres from the start of the web.
Str positionText(const Sighting& sighting, double formatHeight) {
    // The product is cut to a whole number before the division: format 3 at a height of 850 gives
    // 2550, then 2.55, and so the text "3".
    return std::to_string(roundHalfUp(std::trunc(sighting.format * formatHeight) / 1000));
}

void describeItem(const zeldefectdscr& defect, Dpnt formatSize, Mrcrd::Row row) {
    Str text = positionText(defect.first, formatSize.y);
    // A defect that has only begun has a single position; later the text is a range such as "3 -
    // 5".
    if (defect.state != State::begun)
        text += " - " + positionText(defect.last, formatSize.y);
    Mstrpair info{{"state", ""}};
    for (const char* key : {"class", "classcolTL", "classcolTC", "classcolTR"})
        info.emplace_back(key, std::to_string(defect.defectClass));
    row.set("SheetDim", formatSize).set("Text", text).set("Info", info);
}

void describeImages(const zeldefectdscr& defect, Mrcrd::Row row) {
    row.set("Thumbnail", defect.first.thumbnail).set("ThumbnailCenter", defect.worst.thumbnail);
    // The right-hand picture stays out until the defect has ended, since the last sighting may
    // still change.
    if (defect.state == State::ended)
        row.set("ThumbnailRight", defect.last.thumbnail);
}

/// Into `row` and, once the defect has more than one sighting, two further ones.
void describeRects(const Str& id, const zeldefectdscr& defect, Mrcrd::Row row) {
    const auto describe = [&](Mrcrd::Row into, const char* name, const Sighting& sighting) {
        into.set(ItemName, id).set("Rect", sighting.rect).set("RectName", name);
        into.set("RectColor", std::to_string(defect.defectClass));
    };
    describe(row, "1", defect.first);
    if (defect.state == State::begun)
        return;
    describe(row.list().append(), "2", defect.worst);
    describe(row.list().append(), "3", defect.last);
}

} // namespace

// The sides are computed in 64 bits, as the products could exceed 32. In a box of 100 by 80, a
// size of 400 by 200 needs a height of 50 at full width and becomes 100 by 50; 400 by 360 would
// need 90, so it takes the full height and becomes 88 by 80. A very flat image still gets a height
// of 1.
Lpnt thumbnailSize(Lpnt size, Lpnt box) {
    const int64_t width = std::max(size.x, 1);
    const int64_t height = std::max(size.y, 1);
    const int64_t heightAtFullWidth = std::max<int64_t>(height * box.x / width, 1);
    const int64_t widthAtFullHeight = std::max<int64_t>(width * box.y / height, 1);
    const bool fullWidth = height < width ? heightAtFullWidth <= box.y : widthAtFullHeight > box.x;
    return fullWidth ? Lpnt{box.x, int32_t(heightAtFullWidth)} : Lpnt{int32_t(widthAtFullHeight), box.y};
}

void DefectList::configure(size_t maxErr, Lpnt thumbnailBox) {
    maxErr_ = maxErr;
    thumbnailBox_ = thumbnailBox;
}

Sighting DefectList::withThumbnail(Sighting sighting) const {
    const Lpnt size = thumbnailSize(sighting.image.size(), thumbnailBox_);
    sighting.thumbnail.redef(ImageKind::Bgr, size.x, size.y);
    scalePixels(convert(sighting.image, ImageKind::Bgr), sighting.image.rect(), sighting.thumbnail,
                sighting.thumbnail.rect());
    return sighting;
}

bool DefectList::begin(Mrcrd::ConstRow defect, int32_t format) {
    const Str id = defect[izelresult::Defect::Id];
    if (dscrReg.contains(id))
        return false;
    // Comes after the check for a known id, so a repeated id drops nothing, and before the
    // creation, so the new defect cannot itself be dropped.
    dscrchecklist();
    dscrReg.create(id, defect[izelresult::Defect::Class], withThumbnail(sightingOf(defect, format)));
    return true;
}

bool DefectList::update(Mrcrd::ConstRow defect, int32_t format) {
    zeldefectdscr* known = dscrReg.find(defect[izelresult::Defect::Id]);
    if (!known)
        return false;
    Sighting sighting = sightingOf(defect, format);
    if (sighting.image.empty()) {
        // The latest sighting with an image stands in, so that the data go on fitting the picture.
        sighting = known->last.image.empty() ? known->first : known->last;
        // Only the position moves on; image and thumbnail remain those of the earlier sighting.
        sighting.format = format;
    } else {
        sighting = withThumbnail(std::move(sighting));
    }
    known->update(sighting);
    known->defectClass = defect[izelresult::Defect::Class];
    return true;
}

// The entry stays listed. The changed flag makes takeChanged report it, and the ended state puts
// it among the first to be dropped.
bool DefectList::end(const Str& id) {
    zeldefectdscr* known = dscrReg.find(id);
    if (!known)
        return false;
    known->state = State::ended;
    known->changed = true;
    return true;
}

/// Drops the oldest ended defects first, then the oldest open ones.
void DefectList::dscrchecklist() {
    const size_t limit = m_marked ? 2 * maxErr_ : maxErr_;
    // Reads the registry's size at each call instead of a count taken beforehand, and spares the
    // marked defects in both passes.
    const auto spare = [&](const zeldefectdscr& defect) { return dscrReg.size() > limit && !defect.marked; };
    dscrReg.destroyIf([&](const zeldefectdscr& defect) { return spare(defect) && defect.state == State::ended; });
    dscrReg.destroyIf(spare);
}

// Defects that begin later carry no mark, so they are collected but not listed until thaw.
void DefectList::freeze() {
    m_marked = true;
    for (auto& [id, defect] : dscrReg)
        defect.marked = true;
}

void DefectList::thaw() {
    // The flag and the marks must be cleared before the pruning, which otherwise would still use
    // the doubled limit and spare the marked defects.
    m_marked = false;
    for (auto& [id, defect] : dscrReg)
        defect.marked = false;
    dscrchecklist();
}

void DefectList::clear() {
    m_marked = false;
    dscrReg.clear();
}

Mstr DefectList::items() const {
    Mstr ids;
    for (const auto& [id, defect] : dscrReg)
        if (listed(defect))
            ids.push_back(id);
    return ids;
}

Mstr DefectList::takeChanged() {
    Mstr ids;
    // The test for being listed comes first, so a hidden defect keeps its changed flag and is
    // reported after the thaw.
    for (auto& [id, defect] : dscrReg)
        if (listed(defect) && std::exchange(defect.changed, false))
            ids.push_back(id);
    return ids;
}

// The name is split at its first point: "17.2" gives the id "17" and column 2, the worst sighting.
// A column without digits reads as 0 and yields null.
const Sighting* DefectList::cell(const Str& name) const {
    const size_t point = name.find('.');
    const zeldefectdscr* defect = point == Str::npos ? nullptr : dscrReg.find(name.substr(0, point));
    if (!defect)
        return nullptr;
    switch (std::strtol(name.c_str() + point + 1, nullptr, 0)) {
    case 1: return &defect->first;
    case 2: return &defect->worst;
    case 3: return &defect->last;
    default: return nullptr;
    }
}

bool DefectList::describe(const Mstr& items, const Str& table, Dpnt formatSize, Mrcrd& rows) const {
    if (table != "ItemTable" && table != "ImageTable" && table != "RectTable")
        return false;
    for (const Str& id : items) {
        // An unknown id still gets its row, holding nothing but the name, so the answer keeps a
        // place for each item asked for.
        const Mrcrd::Row row = rows.append().set(ItemName, id);
        const zeldefectdscr* defect = dscrReg.find(id);
        if (!defect)
            continue;
        if (table == "ItemTable")
            describeItem(*defect, formatSize, row);
        else if (table == "ImageTable")
            describeImages(*defect, row);
        else
            describeRects(id, *defect, row);
    }
    // Each item counts for three rectangles. One defect that has only begun and one with further
    // sightings fill 1 + 3 rows, and the table is then brought to 6.
    if (table == "RectTable")
        rows.resize(3 * items.size());
    return true;
}
