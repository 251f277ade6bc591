/*
 * Answers the panel's queries about the masters and turns the operator's choices into state
 * machine starts. The registry masters, the vector selection (ids in the order of choice),
 * currentKey (the current one) and the selected flag of each record describe the choice together
 * and have to change together. A selection handler updates them, lists the ids whose look changed
 * in stateDiff, reports the state and then re-evaluates the enabled actions. The action handlers
 * prepare workChn where it is needed and raise evMasterStart through start().
 */
#include "plugins/vistral_plugin/display/vlmastertool.hpp"

#include "platform/vorn/values/text.hpp"

#include <algorithm>
#include <cstdlib>

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace {

namespace Cols {
constexpr vorn::Field<vorn::Dpnt> SheetDim{"SheetDim"};
constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<vorn::Mstrpair> Info{"Info"};
constexpr vorn::Field<vorn::image> Thumbnail{"Thumbnail"};
constexpr vorn::Field<Str> Key{"Key"};
constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
constexpr vorn::Field<Str> Type{"Type"};
constexpr vorn::Field<Str> Side{"Side"};
} // namespace Cols

/// The id's last three characters, the capture time and date; a zero date stands for an unknown capture.
Str itemText(const master::vlmasterobj& master) {
    // Id 10427 gives "427" and id 42 stays "42". With a zero date the text is "427,,": both commas
    // remain, so the text has three entries either way.
    const Str id = std::to_string(master.id);
    const bool known = !(master.date == vorn::ymddate{});
    // The entries joined by commas as in a list's text form, but without the escapes that let that form read back:
    // on the panel they would only show as backslashes in the time and the date. No entry can hold a comma.
    return (id.size() > 3 ? id.substr(id.size() - 3) : id) + ',' + (known ? vorn::toText(master.time) : "") + ',' +
           (known ? vorn::toText(master.date) : "");
}

// Any fault becomes 0, which sheetRectOf takes as "do not scale this axis", so a camera without a
// usable direction still gets a rectangle.
std::int16_t signOf(const vorn::Mrcrd& directions, const Str& camera) {
    const Direction d = directionOf(directions, camera);
    return d.fault == Direction::Fault::none ? d.sign : std::int16_t(0);
}

} // namespace

void vlmastertool::build_namelist() {
    itemList.clear();
    for (const auto& [key, master] : masters)
        itemList.push_back(key);
    diagn(".build_namelist(): %s\n", vorn::toText(itemList));
    update_iacts();
}

void vlmastertool::update_iacts() {
    const bool chosen = !selection.empty();
    // Depends on the size of itemList, so the list has to be rebuilt before this runs. With
    // MaxMasterAnz at 10, storing is enabled up to 9 masters and disabled at 10.
    StoreActIf.enable(splitMode == "splFull" && std::int32_t(itemList.size()) < *MaxMasterAnz);
    AttachActIf.enable(splitMode != "splFull" && chosen);
    EraseActIf.enable(chosen);
    ShowActIf.enable(chosen);
    RefreshActIf.enable(chosen);
    MasterIf.enable(true);
    StoreDspIf.update();
    RefreshDspIf.update();
}

// 0 is not selected, 1 selected, 5 selected and current.
std::int16_t vlmastertool::itemState(const master::vlmasterobj& master) const {
    if (!master.selected)
        return 0;
    return std::to_string(master.id) == currentKey ? 5 : 1;
}

void vlmastertool::MasterIf_onQryState(const Mstr& ids, Mrcrd& rows) {
    diagn(".build_selectlist()\n");
    if (!rows.resize(ids.size()))
        return;
    std::size_t row = 0;
    // An unknown id is skipped without using up a row: for the ids 4, 99, 7 with 99 unknown, 4 and
    // 7 fill rows 0 and 1, and row 2 stays as resize left it.
    for (const Str& id : ids)
        if (const master::vlmasterobj* master = masters.find(id)) {
            rows.set(row, vorn::ItemName, id);
            rows.set(row++, vorn::ItemState, itemState(*master));
        }
}

void vlmastertool::MasterIf_onQryValue(const Mstr& ids, const Str& table, Mrcrd& rows) {
    const bool item = table == *ItemTbl, image = !item && table == *ImageTbl,
               rect = !item && !image && table == *RectTbl;
    if (!item && !image && !rect)
        return;
    diagn(item    ? ".MasterIf_onQryValue() vlmastertool_build_item\n"
          : image ? ".MasterIf_onQryValue() vlmastertool_build_image\n"
                  : ".MasterIf_onQryValue() vlmastertool_build_rect\n");
    if (!rows.resize(ids.size()))
        return;
    std::size_t row = 0;
    for (const Str& id : ids) {
        const master::vlmasterobj* master = masters.find(id);
        if (!master)
            continue;
        rows.set(row, vorn::ItemName, id);
        if (item) {
            rows.set(row, Cols::SheetDim, vorn::Dpnt{*SheetW, *SheetH});
            rows.set(row, Cols::Text, id);
            rows.set(row, Cols::Info, vorn::Mstrpair{{"itemtext", itemText(*master)}});
        } else if (image) {
            rows.set(row, Cols::Thumbnail, master->thumbnail);
        } else {
            // The sheet rectangle is computed anew at each query from the stored camRect, so
            // changed directions take effect without touching the records.
            const vorn::Drect& in = master->camRect;
            diagn(".vlmastertool_calc_sheetrect()IN x: %f, y: %f, w: %f, h: %f\n", in.x0, in.y0, in.width(),
                  in.height());
            const vorn::Drect out = master::sheetRectOf(in, signOf(*KX, master->camId), signOf(*XDir, master->camId),
                                                        signOf(*YDir, master->camId), *SheetOffsX);
            diagn(".vlmastertool_calc_sheetrect()OUT x: %f, y: %f, w: %f, h: %f\n", out.x0, out.y0, out.width(),
                  out.height());
            rows.set(row, Cols::Key, id);
            rows.set(row, Cols::Rect, out);
            rows.set(row, Cols::Type, master->grabbed ? "MASTER_VALID" : "MASTER_INVALID");
            rows.set(row, Cols::Side, master->printSide);
        }
        ++row;
    }
}

void vlmastertool::MasterIf_onSelect(const Str& id) {
    if (master::vlmasterobj* master = masters.find(id)) {
        if (master->selected) {
            // A second choice of the same id takes it out again. With selection 3, 5, 7, choosing
            // 7 leaves 3, 5, makes 5 current and reports 7 and 5, because 5 goes from state 1 to
            // state 5.
            std::erase(selection, id);
            master->selected = false;
            stateDiff = {id};
            if (!selection.empty())
                stateDiff.push_back(selection.back());
            currentKey = selection.empty() ? Str() : selection.back();
        } else {
            // The old current id has to be noted before currentKey is overwritten, since its state
            // falls from 5 to 1.
            stateDiff = selection.empty() ? Mstr{} : Mstr{currentKey};
            selection.push_back(id);
            master->selected = true;
            stateDiff.push_back(id);
            currentKey = id;
        }
    }
    MasterIf.state();
    update_iacts();
    diagn(".MasterIf_onSelect(): itm: %s key: %s\n", id, currentKey);
}

void vlmastertool::select_all(bool all) {
    // With masters 1, 2, 3 in registry order and 2 selected, selecting all gives selection 2, 1,
    // 3, the same stateDiff, and 3 as the current one. The former current id goes first because
    // its state may change although its selected flag does not.
    stateDiff.clear();
    if (!selection.empty())
        stateDiff.push_back(currentKey);
    currentKey.clear();
    for (auto& [key, master] : masters) {
        if (all && !master.selected) {
            selection.push_back(key);
            master.selected = true;
            stateDiff.push_back(key);
            currentKey = key;
        } else if (!all && master.selected) {
            master.selected = false;
            stateDiff.push_back(key);
        }
    }
    if (!all)
        selection.clear();
    if (!stateDiff.empty())
        MasterIf.state();
    update_iacts();
    diagn(".select_all(): %s\n", vorn::toText(stateDiff));
}

void vlmastertool::start(Op code) {
    // Set before the event, so that the handling of evMasterStart finds the right operation.
    op = code;
    fsm_event(evMasterStart);
}

void vlmastertool::StoreActIf_onActivate() {
    if (!camChn)
        return;
    workChn = camChn;
    start(Op::store);
}

void vlmastertool::EraseActIf_onActivate() {
    start(Op::erase);
}

void vlmastertool::RefreshActIf_onActivate() {
    const master::vlmasterobj* master = currentMaster();
    // The mixer belongs to the camera recorded in the master, which need not be the camera
    // selected now.
    Mixer* mixer = master ? build_pixerchn(master->camId) : nullptr;
    if (!mixer)
        return;
    workChn = mixer;
    start(Op::refresh);
}

void vlmastertool::AttachActIf_onActivate() {
    start(Op::attach);
}

/// 1 shows the current master, 0 shows again what the display replaced; the text is read as C reads an integer.
void vlmastertool::ShowActIf_onDeliver(const Str& text) {
    // Base 0 also accepts "0x1" and "01" as 1. Text without a number gives 0 and so acts as a
    // switch-off.
    const auto value = static_cast<std::int16_t>(std::strtol(text.c_str(), nullptr, 0));
    if (value == 1 && !show) {
        show = true;
        diagn(".ShowActIf_onActivate() -- ON --\n");
        if (!currentKey.empty())
            start(Op::display);
    } else if (value == 0 && show) {
        show = false;
        diagn(".ShowActIf_onActivate() -- OFF --\n");
        if (displayed) // only what a display saved is set back
            start(Op::undisplay);
    }
}
