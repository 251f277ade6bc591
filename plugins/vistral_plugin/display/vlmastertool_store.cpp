/*
 * Computes the rectangles of the masters and moves their records between memory and the database
 * tables. A load queues four queries in access, and create_action joins the results into records.
 * A new or refreshed master is changed in memory first; the build methods then place its table
 * accesses in the slots of writes, and SaveData adds the chain and sends everything as one access.
 * Erasing prepares access in enter_stDoErase, and EraseData sends it. writeFault stops a save
 * whose steps are incomplete, and reloadPending marks that memory may differ from the database.
 */
#include "plugins/vistral_plugin/display/vlmastertool.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <algorithm>

using vorn::Mrcrd;
using vorn::Str;
namespace Pos = ipreset::PresetDef;
namespace Src = tables::VlSource;
namespace Fl = tables::VlFlash;
namespace Thumb = tables::VlThumbData;
namespace Chain = tables::VlMaster;

namespace master {

// Moves the centre and keeps the size; a factor of 0 leaves its axis unscaled. For x 100 to 140, y
// 20 to 40, kx -1, xDir 1, yDir -1 and offset 50 the centre is (120, 30): x becomes -120 + 50 =
// -70, stays -70 under xDir, and is -120 once the offset is taken off; y becomes -30. The result
// is x -140 to -100, y -40 to -20.
vorn::Drect sheetRectOf(const vorn::Drect& camRect, std::int16_t kx, std::int16_t xDir, std::int16_t yDir,
                        double sheetOffsX) {
    const double cx = (camRect.x0 + camRect.x1) * 0.5, cy = (camRect.y0 + camRect.y1) * 0.5;
    const double w = camRect.x1 - camRect.x0, h = camRect.y1 - camRect.y0;
    double x = kx != 0 ? cx / kx + sheetOffsX : cx + sheetOffsX;
    if (xDir != 0)
        x = (x - sheetOffsX) / xDir + sheetOffsX;
    x -= sheetOffsX;
    const double y = yDir != 0 ? cy / yDir : cy;
    return {x - 0.5 * w, y - 0.5 * h, x + 0.5 * w, y + 0.5 * h};
}

vorn::Drect productRectOf(double traverse, double trigger, double zoom, vorn::Dpnt view, const Direction& kx,
                          const Direction& ky, double sheetOffsX) {
    // A fault in either direction gives an empty rectangle, because without both signs the
    // position cannot be turned into product coordinates.
    if (kx.fault != Direction::Fault::none || ky.fault != Direction::Fault::none)
        return {};
    // The visible area shrinks as the zoom grows: a view of 400 by 300 at zoom 2 covers 200 by
    // 150, so traverse 1000 and trigger 500 give x 900 to 1100 and y 425 to 575. Zoom 0 would
    // divide by zero and gives an area of no size at that position instead.
    const double vw = zoom != 0 ? view.x / zoom : 0, vh = zoom != 0 ? view.y / zoom : 0;
    const vorn::Drect machine{traverse - vw / 2, trigger - vh / 2, traverse + vw / 2, trigger + vh / 2};
    return machineToProduct(machine, kx.sign, ky.sign, sheetOffsX);
}

} // namespace master

namespace {

// Used both to query VlSource and to lay out the written row. Pict is left out, so a load does not
// ask for the pictures; build_sourcetab writes the picture through pictureColumns in an access of
// its own.
const vorn::Rcrddscr& sourceColumns() {
    static const vorn::Rcrddscr columns{Src::SrcId,   Src::SrcTyp, Src::CamId, Src::PrintSide,
                                        Src::CamRect, Src::Iris,   Src::Grabed};
    return columns;
}

const vorn::Rcrddscr& pictureColumns() {
    static const vorn::Rcrddscr columns{Src::SrcId, Src::SrcTyp, Src::Pict};
    return columns;
}

} // namespace

master::vlmasterobj* vlmastertool::currentMaster() {
    return currentKey.empty() ? nullptr : masters.find(currentKey);
}

// The selection text has a line of column names and then the values: id 12 of type 1 gives the
// lines "[]", "SrcId SrcTyp" and "12 1".
Str vlmastertool::selectionOf(const master::vlmasterobj& master) const {
    return "[]\nSrcId SrcTyp\n" + std::to_string(master.id) + " " + std::to_string(master.srcTyp);
}

// Loading

void vlmastertool::enter_stLoadData() {
    reloadPending = false;
    // Every MasterTypNo other than 2 queries type 1.
    const Str type = *MasterTypNo == 2 ? "2" : "1";
    const Str bySource = "[]\nSrcTyp\n" + type, byThumb = "[]\nType\n" + type;
    diagn(".enter_stLoadData() sel: %s\n", bySource);
    access.clear();
    // create_action takes the results by position, 0 to 3, so the order of these four queries and
    // the indices there have to change together. VlMaster is read whole and matched by id later.
    access.query({*JobDataBase, "VlMaster"}, idatabase::AllRows, tables::rdfVlMaster())
        .query({*JobDataBase, "VlSource"}, bySource, sourceColumns())
        .query({*JobDataBase, "VlFlash"}, bySource, tables::rdfVlFlash())
        .query({*JobDataBase, "VlThumbData"}, byThumb, tables::rdfVlThumbData());
    if (scpDatabase.access(0, &access) < 0)
        fsm_event(evDataFault);
}

/// Builds the records from the four tables. A value that cannot be read ends the load; the records built so far stay.
void vlmastertool::create_action() {
    masters = {};
    selection.clear();
    currentKey.clear();
    const Mrcrd &chain = access.result(0), &sources = access.result(1), &flashes = access.result(2),
                &thumbs = access.result(3);
    diagn(".create_objects() Size: %d\n", std::int32_t(chain.size()));
    const auto fault = [this] { diagn(".create_action(): LOAD FAULT\n"); };
    for (const auto row : sources) {
        const auto type = row.tryGet(Src::SrcTyp);
        if (!type)
            return fault();
        if (*type != *MasterTypNo)
            continue;
        const auto id = row.tryGet(Src::SrcId);
        if (!id)
            return fault();
        // A load raises this value but does not lower it. Starting from 0, the ids 3, 9 and 5
        // leave 9, and the next new master gets 10.
        highestId = std::max(highestId, *id);
        diagn(".create_objects() SrcId: %d\n", *id);
        Mrcrd own(vorn::Rcrddscr{master::Flash::Name, master::Flash::Intensity});
        for (const auto flash : flashes) {
            const auto flashType = flash.tryGet(Fl::SrcTyp);
            // A flash row without type or id ends the load, since it cannot be assigned to a
            // master. A missing name or intensity is replaced by an empty text or 0.
            const auto flashId = flash.tryGet(Fl::SrcId);
            if (!flashType || !flashId)
                return fault();
            if (*flashType == *type && *flashId == *id)
                own.append()
                    .set(master::Flash::Name, flash.tryGet(Fl::Name).value_or(""))
                    .set(master::Flash::Intensity, flash.tryGet(Fl::Intensity).value_or(0));
        }
        vorn::ymddate date{};
        vorn::hmstime time{};
        // Only the date and time are taken from the chain, not the order. If an id occurs twice,
        // the later row wins; if it does not occur, the zero date stays and itemText leaves the
        // capture time out.
        for (const auto link : chain) {
            const auto linkId = link.tryGet(Chain::SrcId);
            if (!linkId)
                return fault();
            if (*linkId == *id) {
                date = link.tryGet(Chain::Date).value_or(vorn::ymddate{});
                time = link.tryGet(Chain::Time).value_or(vorn::hmstime{});
            }
        }
        diagn("create_objects Time/Date: %d:%d:%d  %d.%d.%d\n", time.hour, time.minute, time.second, date.day,
              date.month, date.year);
        master::vlmasterobj* master = masters.create(std::to_string(*id));
        if (!master)
            return fault();
        *master = {.id = *id,
                   .srcTyp = *type,
                   .camId = row.tryGet(Src::CamId).value_or(""),
                   .printSide = row.tryGet(Src::PrintSide).value_or(""),
                   .camRect = row.tryGet(Src::CamRect).value_or(vorn::Drect{}),
                   .iris = row.tryGet(Src::Iris).value_or(0),
                   .flashes = std::move(own),
                   .grabbed = row.tryGet(Src::Grabed).value_or(false),
                   .date = date,
                   .time = time};
        // The flashes are read from the record because own has been moved into it.
        for (const auto flash : master->flashes)
            diagn(".create_objects() SrcId: %d, FA: %d, Flash: %s\n", *id, std::int32_t(master->flashes.size()),
                  flash[master::Flash::Name]);
        // Here an unreadable type or id merely compares unequal and the row is passed over; the
        // load goes on and the master keeps an empty thumbnail.
        for (const auto thumb : thumbs)
            if (thumb.tryGet(Thumb::Type) == *MasterTypNo && thumb.tryGet(Thumb::KeyId) == *id)
                master->thumbnail = thumb.tryGet(Thumb::Thumbnail).value_or(vorn::image{});
    }
    // Cleared only after the loop, which still reads its rows from access.
    access.clear();
    build_namelist();
    diagn(".create_action(): LOAD OK\n");
}

// A new master

bool vlmastertool::create_newobj() {
    // The number is used up only once the record exists: with highestId 12 the key is "13", and
    // highestId becomes 13 after create has succeeded, so a failed attempt leaves no gap.
    const Str key = std::to_string(highestId + 1);
    master::vlmasterobj* master = masters.create(key);
    if (!master) {
        reloadPending = true;
        return false;
    }
    ++highestId;
    diagn(".create_newobj(): %d\n", highestId);
    // If the time cannot be read, date and time are zero, which the list treats as an unknown
    // capture.
    const auto now = scpTimer.getDateTime().value_or(itimerdrv::DateTime{});
    master->id = highestId;
    master->srcTyp = *MasterTypNo;
    master->camId = selectedCam;
    master->printSide = sheet::printSideOf(*PrintSideCfg, selectedCam);
    master->thumbnail = thumbnail;
    master->date = now.Date;
    master->time = now.Time;
    diagn(".create_newobj(): PSide: %s\n", master->printSide);
    for (const auto row : flashPreset) {
        master->flashes.append()
            .set(master::Flash::Name, row[Pos::Dim])
            .set(master::Flash::Intensity, row.tryGet(Pos::Pos).value_or(0));
        diagn(".create_newobj(): Flash: %s,  Val %f\n", row[Pos::Dim], row.tryGet(Pos::Pos).value_or(0));
    }
    // A dimension missing from the preset, or one without a position, counts as 0.
    const auto axis = [&](const Str& dim) {
        const auto row = camPreset[camPreset.find(Pos::Dim, dim)];
        return row ? row.tryGet(Pos::Pos).value_or(0) : 0.0;
    };
    const double traverse = axis(*DimTrav), trigger = axis(*DimTrig), iris = axis(*DimIris), zoom = axis(*DimZoom);
    const auto view = sheet::viewSizeOf(*ViewSize, selectedCam);
    // The view matters only with a zoom other than 0, because productRectOf does not use it
    // otherwise.
    if (zoom != 0 && !view) {
        diagn(".ViewSize(): FAIL - ViewSize missing\n");
        reloadPending = true; // the record shows what the database does not hold
        return false;
    }
    master->camRect = master::productRectOf(traverse, trigger, zoom, view.value_or(vorn::Dpnt{}),
                                            directionOf(*KX, selectedCam), directionOf(*KY, selectedCam), *SheetOffsX);
    master->iris = iris;
    master->grabbed = true;
    master->selected = false;
    build_namelist();
    added = {key};
    removed.clear();
    MasterIf.list();
    // Both are reset before the build steps, so that neither a fault nor an access of an earlier
    // operation gets into this save.
    writeFault = false;
    writes = {};
    build_thumbtab(key, false);
    build_flashtab(key, false);
    build_sourcetab(key, false);
    thumbnail.clear();
    return true;
}

// The write steps

bool vlmastertool::build_sourcetab(const Str& key, bool update) {
    // Writes two slots: the row without its picture as insert or update, and the picture as an
    // update in both cases. For a new master the insert has to run before the picture's update,
    // which selects the row by id and type.
    const master::vlmasterobj* master = masters.find(key);
    if (!master) {
        writeFault = true;
        return false;
    }
    Mrcrd row(sourceColumns(), 1), pict(pictureColumns(), 1);
    row[0]
        .set(Src::SrcId, master->id)
        .set(Src::SrcTyp, master->srcTyp)
        .set(Src::CamId, master->camId)
        .set(Src::PrintSide, master->printSide)
        .set(Src::CamRect, master->camRect)
        .set(Src::Iris, master->iris)
        .set(Src::Grabed, master->grabbed);
    pict[0].set(Src::SrcId, master->id).set(Src::SrcTyp, master->srcTyp).set(Src::Pict, grabbed);
    const Str selected = selectionOf(*master);
    const vorn::Strpair table{*JobDataBase, "VlSource"};
    writes[eSource].emplace();
    if (update)
        writes[eSource]->set_update(table, selected, row);
    else
        writes[eSource]->set_insert(table, row);
    writes[ePicture].emplace();
    writes[ePicture]->set_update(table, selected, pict);
    // Emptied once the picture is in its row, so that a later save cannot send the same picture
    // again.
    grabbed.clear();
    diagn(".build_sourcetab(): id: %d, typ: %d, camid: %s\n", master->id, master->srcTyp, master->camId);
    return true;
}

/// A master without flashes writes no flash rows.
bool vlmastertool::build_flashtab(const Str& key, bool update) {
    const master::vlmasterobj* master = masters.find(key);
    if (!master) {
        writeFault = true;
        return false;
    }
    Mrcrd rows(tables::rdfVlFlash());
    for (const auto flash : master->flashes) {
        rows.append()
            .set(Fl::SrcId, master->id)
            .set(Fl::SrcTyp, master->srcTyp)
            .set(Fl::Name, flash[master::Flash::Name])
            .set(Fl::Intensity, flash[master::Flash::Intensity]);
        diagn(".build_flashtab(): Key: %s Flash: %s, Intens %f\n", key, flash[master::Flash::Name],
              flash[master::Flash::Intensity]);
    }
    // The slot stays unset and SaveData passes over it.
    if (rows.empty())
        return true;
    const vorn::Strpair table{*JobDataBase, "VlFlash"};
    writes[eFlash].emplace();
    if (update)
        writes[eFlash]->set_update(table,
                                   "[]\nSrcId SrcTyp Name\n" + std::to_string(master->id) + " " +
                                       std::to_string(master->srcTyp) + " NONE",
                                   rows);
    else
        writes[eFlash]->set_insert(table, rows);
    return true;
}

bool vlmastertool::build_thumbtab(const Str& key, bool update) {
    master::vlmasterobj* master = masters.find(key);
    if (!master) {
        writeFault = true;
        return false;
    }
    // In an update the thumbnail just taken replaces the one in the record; for a new master
    // create_newobj has already put it there.
    if (update)
        master->thumbnail = thumbnail;
    Mrcrd row(tables::rdfVlThumbData(), 1);
    row[0].set(Thumb::KeyId, master->id).set(Thumb::Type, master->srcTyp).set(Thumb::Thumbnail, master->thumbnail);
    const vorn::Strpair table{*JobDataBase, "VlThumbData"};
    writes[eThumb].emplace();
    if (update)
        writes[eThumb]->set_update(
            table, "[]\nKeyId Type\n" + std::to_string(master->id) + " " + std::to_string(master->srcTyp), row);
    else
        writes[eThumb]->set_insert(table, row);
    thumbnail.clear();
    diagn(".vlmastertool_build_thumbtab(): id: %d, typ: %d, \n", master->id, master->srcTyp);
    return true;
}

/// The chain of all masters in registry order; without masters it is empty.
bool vlmastertool::build_idlist() {
    std::vector<const master::vlmasterobj*> all;
    for (const auto& [key, master] : masters)
        all.push_back(&master);
    Mrcrd rows(tables::rdfVlMaster());
    // Each row names its neighbours, and the ends name themselves: ids 4, 7, 9 give (4, 4, 7), (4,
    // 7, 9), (7, 9, 9), and a single id 4 gives (4, 4, 4).
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::int32_t prev = all[i == 0 ? 0 : i - 1]->id, id = all[i]->id,
                           next = all[i + 1 == all.size() ? i : i + 1]->id;
        rows.append()
            .set(Chain::Prev, prev)
            .set(Chain::SrcId, id)
            .set(Chain::Next, next)
            .set(Chain::Date, all[i]->date)
            .set(Chain::Time, all[i]->time);
        diagn(".build_idlist(): prev: %d, id: %d, next: %d\n", prev, id, next);
    }
    const vorn::Strpair table{*JobDataBase, "VlMaster"};
    // The chain is replaced as a whole, so the erase has to be sent before the insert. Without
    // masters the insert slot is reset and the table is left empty.
    writes[eChainErase].emplace();
    writes[eChainErase]->set_erase(table, idatabase::AllRows);
    writes[eChainInsert].reset();
    if (!rows.empty()) {
        writes[eChainInsert].emplace();
        writes[eChainInsert]->set_insert(table, rows);
    }
    return true;
}

// Gathers the updates for the current master. If the key finds no master, the build steps set
// writeFault and SaveData sends nothing. The selection is cleared last because select_all empties
// currentKey, which supplies the key.
void vlmastertool::prep_save() {
    writeFault = false;
    writes = {};
    const Str key = currentKey;
    build_flashtab(key, true);
    build_sourcetab(key, true);
    build_thumbtab(key, true);
    select_all(false);
}

/// Nothing is written after a failed write step, so that no access of an earlier operation reaches the database.
bool vlmastertool::SaveData() {
    diagn(".enter_stSaveData()\n ");
    if (writeFault) {
        reloadPending = true;
        return false;
    }
    build_idlist();
    access.clear();
    // The position in writes decides the order of the accesses in the database; unset slots are
    // skipped.
    for (const auto& entry : writes)
        if (entry)
            access.add(*entry);
    writes = {};
    return scpDatabase.access(0, &access) >= 0;
}

// Erasing

void vlmastertool::enter_stDoErase() {
    diagn(".enter_stDoErase()()\n ");
    diagn(".erase_master()\n");
    removed.clear();
    // Both texts take one line for each selected master and differ only in their column names,
    // because VlThumbData calls its keys KeyId and Type.
    Str bySource = "[]\nSrcId SrcTyp\n", byThumb = "[]\nKeyId Type\n";
    for (auto& [key, master] : masters) {
        if (!master.selected)
            continue;
        removed.push_back(key);
        const Str line = " " + std::to_string(master.id) + " " + std::to_string(master.srcTyp) + "\n";
        bySource += line;
        byThumb += line;
        std::erase(selection, key);
        masters.destroy(key);
    }
    build_namelist();
    writes = {};
    // Built after the selected records are gone, so the chain links the remaining masters only.
    // writes serves here as a go-between for the two chain accesses.
    build_idlist();
    access.clear();
    access.erase({*JobDataBase, "VlSource"}, bySource)
        .erase({*JobDataBase, "VlFlash"}, bySource)
        .erase({*JobDataBase, "VlThumbData"}, byThumb);
    for (const std::size_t entry : {eChainErase, eChainInsert})
        if (writes[entry])
            access.add(*writes[entry]);
    writes = {};
    added.clear();
    MasterIf.list();
}

// Sends what enter_stDoErase has put into access, so that step has to come first and nothing may
// clear access in between.
bool vlmastertool::EraseData() {
    diagn(".enter_stEraseData()\n ");
    return scpDatabase.access(0, &access) >= 0;
}
