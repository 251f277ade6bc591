#include "plugins/colmeas_plugin/setup/cmsetup.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <algorithm>

namespace colmeas {

namespace {

constexpr vorn::Field<Str> ItemType{"ItemType"}, Text{"Text"}, Key{"Key"};
constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
constexpr vorn::Field<vorn::rgb24> Color{"Color"};

/// The text after the first "_" of a field's FieldId: its number.
Str numberOf(const Str& fieldId) {
    const auto cut = std::ranges::find(fieldId, '_');
    return cut == fieldId.end() ? Str{} : Str(cut + 1, fieldId.end());
}

} // namespace

// The position list

void cmsetup::enter_stClear() {
    if (positions.client.hasSelection()) {
        reselect = true;
        rememberedItem = positions.client.GetLastSelected().value_or(Str{});
    }
    positions.client.SelectAll(true);
    positions.client.DeleteSelected();
    fieldItems.SelectAll(true);
    fieldItems.DeleteSelected();
    BrowseIf.list();
    BmpViewLBIf.list();
}

void cmsetup::action_stClear() {
    positions.entries.clear();
    for (const ColourReference& ref : refs) {
        const Str item = positions.insert(ref.refId);
        if (reselect && rememberedItem == ref.refId)
            rememberedItem = item;
        positions.entries.push_back({.itemName = item, .posId = std::to_string(ref.posId), .sheetText = ref.refId});
        diagn(".action_stClear() RefId: %s, PosId: %ld\n", ref.refId, long(ref.posId));
    }
    // A reference that is gone is not selected again.
    if (reselect && !positions.byItem(rememberedItem))
        reselect = false;
    BrowseIf.list();
}

void cmsetup::action_reselect() {
    reselect = false;
    positions.client.ToggleSelection(rememberedItem);
    BrowseIf.state();
    if (const auto* entry = positions.client.entry(rememberedItem))
        currentRefId = entry->id;
    noReference = false;
    UpdateIacts();
}

void cmsetup::switchInsertOff() {
    if (!insertMode)
        return;
    insertMode = false;
    refreshInsertDisplays();
}

void cmsetup::BrowseIf_onSelect(const PanelSession& panel, const Str& item) {
    diagn(".BrowseIf_onSelect() %s\n", item);
    if (!positions.client.entry(item))
        return panel.respond(-1);
    if (!positions.client.hasSelection()) {
        positions.client.ToggleSelection(item);
        BrowseIf.state();
    } else {
        const Mstr selected = positions.client.GetSelectedRef();
        if (selected.front() == item)
            return panel.respond(0);
        diagn(".BrowseIf_onSelect_altesItem(%s)\n", selected.front());
        positions.client.SelectAll(false);
        BrowseIf.state();
        positions.client.ToggleSelection(item);
        BrowseIf.state();
        switchInsertOff();
    }
    currentRefId = positions.client.entry(item)->id;
    noReference = false;
    UpdateIacts();
    fsm_event(evSelect);
    panel.respond(0);
}

void cmsetup::BrowseIf_onClear() {
    diagn(".BrowseIf_onClear()\n");
    positions.client.SelectAll(false);
    BrowseIf.state();
    picture = {};
    BmpViewDIf.update();
    switchInsertOff();
    UpdateIacts();
}

void cmsetup::BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer) {
    diagn(".BrowseIf_onQryValue() %s\n", table);
    if (table == *ItemTbl) {
        positions.itemRows(
            items, {*SheetW, *SheetH}, false, [this](const BrowserEntry& entry) { return refs.find(entry.sheetText); },
            [this](const Str& name) { diagn(".Das Objekt nicht gefunden: %s\n", name); }, answer);
        return panel.respond(answer);
    }
    if (table == *ImageTbl) {
        Mstr posIds;
        for (const Str& item : items)
            if (const BrowserEntry* entry = positions.byItem(item))
                posIds.push_back(entry->posId);
            else
                posIds.push_back(Str{});
        thumbs.keep(panel, items, posIds);
        thumbRequest = true;
        return fsm_event(evThumb);
    }
    if (table == *RectTbl) {
        answer.clear();
        return panel.respond(answer);
    }
    panel.respond(-1); // a table that this browser does not know
}

// Thumbnails

void cmsetup::enter_stLoadThumbBegin() {
    thumbsContinue = thumbs.first();
}

void cmsetup::enter_stLoadThumb() {
    if (!thumbsContinue) {
        diagn(".enter_stLoadThumb(): Thumblist finished\n");
        return fsm_event(evSkip);
    }
    const auto step = thumbs.query(
        scpPos, [this](const Str& posId) { return positions.byPosId(posId) != nullptr; }, "enter_stLoadThumb",
        [this](const Str& text) { diagn("%s", text); });
    if (step == ThumbnailLoop::Step::Skip)
        return fsm_event(evSkip);
    if (step == ThumbnailLoop::Step::Refused)
        sent(-1, posStatus, evPosRsp);
}

void cmsetup::action_takeThumb() {
    thumbs.take();
    thumbsContinue = thumbs.next();
}

void cmsetup::action_skipThumb() {
    thumbsContinue = thumbs.next();
}

void cmsetup::action_sendThumbs() {
    thumbs.answer([this](const Str& text) { diagn("%s", text); }, ThumbnailLoop::Rows::Requested);
}

// The picture and the sheet

void cmsetup::enter_stGetImage() {
    pictureRows = Mrcrd(tables::rdfCMResPict());
    sent(scpDatabase.query(0, refTable(), "[]\nRefId\n" + currentRefId + "\n", &pictureRows), dataStatus, evDataRsp);
}

void cmsetup::action_getImage() {
    picture = pictureRows.empty() ? vorn::image{} : pictureRows.get(0, tables::CMResPict::ShowPict);
    buildSheetRows();
    Update_BmpView();
    UpdateIacts();
    pictureRows.clear();
}

void cmsetup::action_getImageFailed() {
    sheetRows.clear();
    picture = {};
    Update_BmpView();
}

void cmsetup::Update_BmpView() {
    BmpViewLBIf.list();
    BmpViewDIf.update();
    BmpViewLBIf.sheetdim();
}

void cmsetup::buildSheetRows() {
    static const Str outside = "0";
    for (MeasuringField& field : fields)
        field.itemKey = outside;
    sheetRows.clear();
    fieldItems.SelectAll(true);
    fieldItems.DeleteSelected();
    for (MeasuringField& field : fields) {
        if (field.refId != currentRefId)
            continue;
        const Str key = numberOf(field.fieldId);
        field.itemKey = key;
        sheetRows.push_back({fieldItems.InsertExtend(key, ""), key, field.comment, field.area});
    }
}

void cmsetup::addSheetRow(MeasuringField& field) {
    const Str key = std::to_string(lastInserted);
    field.itemKey = key;
    const Str item = fieldItems.Insert(key, "");
    BmpViewLBIf.list();
    fieldItems.SelectId(key);
    selectedFieldId = field.fieldId;
    sheetRows.push_back({item, key, field.comment, field.area});
}

void cmsetup::sheetRowsAfterRemoval() {
    std::vector<SheetRow> kept;
    fieldItems.DeleteSelected();
    for (auto item = fieldItems.GetFirstRef(); item; item = fieldItems.GetNextRef()) {
        const auto row = std::ranges::find(sheetRows, *item, &SheetRow::itemName);
        if (row == sheetRows.end())
            continue;
        diagn(".insert item = %s\n", *item);
        kept.push_back(*row);
    }
    sheetRows = std::move(kept);
}

int cmsetup::BmpViewLBIf_onQryValue(const PanelSession&, const Mstr& items, Mrcrd& answer) {
    for (const Str& item : items) {
        const auto row = std::ranges::find(sheetRows, item, &SheetRow::itemName);
        if (row == sheetRows.end()) {
            diagn(".keine Messfenster gefunden!!!\n");
            return -1;
        }
        const vorn::Lrect& a = row->area;
        answer.append()
            .set(ItemType, Str("ITEM_POSITION"))
            .set(vorn::ItemName, item)
            .set(Text, row->text)
            .set(Key, row->text)
            .set(Rect, vorn::Drect{double(a.x0), double(a.y0), double(a.x1), double(a.y1)});
        switchInsertOff();
    }
    return 0;
}

int cmsetup::BrowseTextIf_onQryValue(const PanelSession&, const Mstr& items, const Str&, Mrcrd& answer) {
    namespace Colour = tables::ColorTabDef;
    for (const Str& id : items) {
        const auto row = (*ColorTable)[ColorTable->find(Colour::ColorId, id)];
        if (!row) {
            diagn(".mrcrd_findString() fehlgeschlagen!!!\n");
            answer.clear();
            return -1;
        }
        answer.append()
            .set(vorn::ItemName, id)
            .set(Color, vorn::rgb24(row[Colour::Value]))
            .set(Text, Str(row[Colour::Name]));
    }
    return 0;
}

} // namespace colmeas
