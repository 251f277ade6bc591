// The automatic list of `vlpostool`: its loading and checking against the positions that exist, the new quick
// positions it takes in by itself, the operator's inserts and deletions, and the browser with its dwell times and
// repeat modes.
#include "plugins/vistral_plugin/postool/vlpostool.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/vorn/values/text.hpp"

namespace postools {

namespace {

namespace Element = ilistdata::IdxValList;

namespace AutoData {
constexpr vorn::Field<std::int32_t> KeyId{"KeyId"};     ///< the automatic list's key of the entry
constexpr vorn::Field<std::int32_t> DurTime{"DurTime"}; ///< ms
constexpr vorn::Field<Str> Repeat{"Repeat"};
} // namespace AutoData

constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<vorn::Mstrpair> Info{"Info"};

Mrcrd autoDataRows() {
    return Mrcrd(vorn::Rcrddscr{AutoData::KeyId, AutoData::DurTime, AutoData::Repeat});
}

/// The key of the element of `list` that holds `value`; nothing when none does.
std::optional<std::int32_t> keyOf(const Mrcrd& list, std::int32_t value) {
    const auto element = list[list.find(Element::Value, value)];
    return element ? std::optional(element[Element::Idx]) : std::nullopt;
}

} // namespace

AutoRow* vlpostool::autoRowByItem(const Str& item) {
    const auto row = std::ranges::find(autoRows, item, &AutoRow::itemName);
    return row == autoRows.end() ? nullptr : &*row;
}

Str vlpostool::get_quickrepeat(std::int32_t quickIdx) const {
    if (QuickConfig->empty())
        return *DefaultRepeat;
    const Str key = "Q" + std::to_string(quickIdx);
    const auto row = (*QuickConfig)[QuickConfig->find(QuickConfigDef::Id, key)];
    Str result = *DefaultRepeat;
    if (row)
        for (const RepeatTool& tool : repeatTools)
            if (row[QuickConfigDef::Mode] == **tool.text)
                result = **tool.text;
    diagn(".vlpostool_get_quickrepeat(): %s=%s\n", key, result);
    return result;
}

void vlpostool::set_selRepeat() {
    Mstr repeats;
    for (const Str& item : automatic.GetSelectedRef()) {
        if (const AutoRow* row = autoRowByItem(item))
            repeats.push_back(row->repeat);
        else
            diagn(".vlpostool_set_selRepeat(): PosId=%s not found\n", item);
    }
    activeRepeat = commonRepeat(repeats);
    diagn(".vlpostool_set_selRepeat(): %s\n", activeRepeat);
}

void vlpostool::setRepeat(const Str& mode) {
    for (const Str& item : automatic.GetSelectedRef()) {
        AutoRow* row = autoRowByItem(item);
        if (!row)
            continue;
        if (row->viewName != fullWindow) {
            diagn(".vlpostool_setRepeat(): split screen pos, nothing to be set !!\n");
            continue;
        }
        row->repeat = mode;
        diagn(".vlpostool_setRepeat(): Repeat(%s)=%s\n", item, mode);
    }
    AutoOrderIf.value();
}

// The browser

void vlpostool::AutoOrderIf_onQryState(const PanelSession& panel, const Mstr& items, Mrcrd& answer) {
    automatic.BuildStateCont(items, answer);
    panel.respond(answer);
}

void vlpostool::AutoOrderIf_onSelect(const PanelSession& panel, const Str& item) {
    automatic.ToggleSelection(item);
    set_selRepeat();
    AutoOrderIf.state();
    panel.respond(0);
    UpdateIacts();
}

void vlpostool::AutoOrderIf_onSelectAll(const PanelSession& panel, bool selected) {
    automatic.SelectAll(selected);
    set_selRepeat();
    AutoOrderIf.state();
    panel.respond(0);
    UpdateIacts();
}

void vlpostool::AutoOrderIf_onSetCursor(const PanelSession& panel, const Str& text) {
    diagn(".AutoOrderIf_onSetCursor(): insertpos=%s\n", text);
    if (text == cursor)
        return panel.respond(0);
    cursor = text;
    const auto key = vorn::fromText<std::int32_t>(cursor);
    if (!cursor.empty() && !(key && autoList.contains(Element::Idx, *key)))
        cursor.clear();
    AutoOrderIf.cursor();
    panel.respond(0);
}

void vlpostool::AutoOrderIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer) {
    diagn(".AutoOrderIf_onQryValue() %s\n", table);
    if (table == *ItemTbl) {
        if (!std::ranges::all_of(items, [&](const Str& item) { return autoRowByItem(item) != nullptr; }))
            return panel.respond(answer);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const AutoRow& entry = *autoRowByItem(items[i]);
            const BrowserRow* row = rowOf(entry.posId);
            const Str text = (row ? row->sheetText : Str{}) + " (t= " + std::to_string(entry.remainTime / 1000) + "s)";
            vorn::Mstrpair info;
            if (entry.viewName == fullWindow) {
                diagn(".get_Info(): state=%s\n", entry.repeat);
                info.push_back({"state", entry.repeat});
            } else {
                diagn(".get_Info(): no state (%s)\n", entry.viewName);
            }
            diagn(".BuildAutoCont(): Key=%s  Repeat=%s  %s\n", items[i], entry.repeat, text);
            answer.append()
                .set(vorn::ItemName, items[i])
                .set(Text, text)
                .set(vorn::Field<vorn::Dpnt>{"SheetDim"}, vorn::Dpnt{*SheetW, *SheetH})
                .set(Info, info);
        }
        return panel.respond(answer);
    }
    if (table == *RectTbl) {
        // The rectangles of the position that each entry shows; two entries may show the same.
        buildRectCont(
            items,
            [this](const Str& item) -> const BrowserRow* {
                const AutoRow* entry = autoRowByItem(item);
                return entry ? rowOf(entry->posId) : nullptr;
            },
            answer);
        return panel.respond(answer);
    }
    if (table == *ImageTbl) {
        Mstr ids;
        for (const Str& item : items) {
            const AutoRow* entry = autoRowByItem(item);
            ids.push_back(entry ? entry->posId : Str{});
        }
        return keepImageRequest(autoThumbs, panel, items, ids, evThumbAuto);
    }
    panel.respond(-1); // a table that this browser does not know
}

void vlpostool::action_stLoadThumbAutoFailed() {
    diagn(".action_stLoadThumbAutoFailed()\n");
    for (BrowserRow& row : rows)
        row.autoThumbnail = {};
    if (autoThumbs.session)
        std::exchange(autoThumbs.session, std::nullopt)->respond(-1);
}

// The dwell time

Str vlpostool::RemainTimeIf_onGetValue() const {
    const Str value = std::to_string(dwellTime / 1000);
    diagn(".RemainTimeIf_onGetValue(): %s\n", value);
    return value;
}

int vlpostool::RemainTimeIf_onSetValue(const Str& text) {
    diagn(".RemainTimeIf_onSetValue(): %s\n", text);
    // Decimal, hexadecimal with "0x" or octal with a leading 0; what is no number reads as 0.
    const long seconds = std::strtol(text.c_str(), nullptr, 0);
    if (seconds < AutoTimeRange->x || seconds > AutoTimeRange->y)
        return -1;
    if (seconds < 0)
        return 0;
    dwellTime = std::int32_t(seconds) * 1000;
    for (const Str& item : automatic.GetSelectedRef())
        if (AutoRow* row = autoRowByItem(item))
            row->remainTime = dwellTime;
    fsm_event(evUpdDataMap);
    AutoOrderIf.value();
    RemainTimeIf.update();
    return 0;
}

// Requests of the two automatic ports. One that is refused at once, on a port that is not open for instance, counts
// as a negative answer, so that no sequence waits for it.

int vlpostool::sendAutoData(int sent) {
    if (sent < 0) {
        autoDataStatus = -1;
        fsm_event(evAutoDataRsp);
    }
    return sent;
}

int vlpostool::sendAutoList(int sent) {
    if (sent < 0) {
        autoStatus = -1;
        fsm_event(evAutoListRsp);
    }
    return sent;
}

// Loading

void vlpostool::enter_stLoadAutoBegin() {
    autoChanged = false;
    autoFirstInsert = true;
    automatic.SelectAll(false);
    automatic.DeleteAll();
    AutoOrderIf.list();
    autoRows.clear();
    autoWalk = autoList;
    autoIndex = 0;
    autoValid = scpAutoList.isopen() && !autoWalk.empty();
}

void vlpostool::enter_stCheckAuto() {
    autoValue = autoWalk.get(autoIndex, Element::Value);
    autoIdx = autoWalk.get(autoIndex, Element::Idx);
    autoEntryValid = autoValue != -1 &&
                     (posList.contains(Element::Value, autoValue) || quickList.contains(Element::Value, autoValue));
}

void vlpostool::enter_stCheckAutoDelete() {
    sendAutoList(scpAutoList.value_erase(autoValue));
}

void vlpostool::enter_stCheckAutoDeleteRemain() {
    sendAutoData(scpAutoData.erase(autoIdx));
}

void vlpostool::enter_stLoadAuto() {
    posId = std::to_string(autoValue);
    itemName = std::to_string(autoIdx);
    diagn(".enter_stLoadAuto(): InsertAt(%s, %s)\n", posId, itemName);
    if (autoFirstInsert)
        automatic.InsertAt(posId, "", itemName);
    else
        automatic.InsertAtExtend(posId, "", itemName);
    autoFirstInsert = false;
    autoDataAnswer = autoDataRows();
    sendAutoData(scpAutoData.query(autoIdx, &autoDataAnswer));
}

void vlpostool::action_stLoadAuto() {
    const bool record = autoDataStatus >= 0 && !autoDataAnswer.empty();
    AutoRow row{.itemName = itemName,
                .remainTime = record ? autoDataAnswer.tryGet(0, AutoData::DurTime).value_or(5000) : 5000,
                .posId = posId,
                .listIdx = autoIdx};
    const BrowserRow* position = rowOf(posId);
    row.viewName = position ? position->viewName : Str(fullWindow);
    if (!position)
        diagn(".action_stLoadAuto(): PosId=%s not found in PosItemData\n", posId);
    if (scpQuickList.isopen() && !QuickConfig->empty()) {
        diagn(".action_stLoadAuto(): QuickConfig for QuickPosId=%s\n", posId);
        const auto quickIdx = keyOf(quickList, autoValue);
        row.repeat = quickIdx ? get_quickrepeat(*quickIdx) : *DefaultRepeat;
    } else {
        row.repeat = record ? autoDataAnswer.tryGet(0, AutoData::Repeat).value_or(*DefaultRepeat) : *DefaultRepeat;
    }
    diagn(".action_stLoadAuto(): %lds %s\n", row.remainTime / 1000, row.viewName);
    autoRows.push_back(std::move(row));
}

void vlpostool::enter_stLoadAutoNext() {
    if (!scpAutoList.isopen())
        return;
    autoValid = autoIndex + 1 < autoWalk.size();
    if (autoValid)
        ++autoIndex;
}

void vlpostool::enter_stUpdDataMap() {
    Mrcrd request = autoDataRows();
    for (const AutoRow& row : autoRows) {
        diagn(".enter_stUpdDataMap(): KeyId=%ld  Time=%ld  Repeat=%s\n", row.listIdx, row.remainTime, row.repeat);
        request.append()
            .set(AutoData::KeyId, row.listIdx)
            .set(AutoData::DurTime, row.remainTime)
            .set(AutoData::Repeat, row.repeat);
    }
    sendAutoData(scpAutoData.store(request));
}

// New quick positions

void vlpostool::enter_stSearchNewQuick() {
    newQuickValue = -1;
    if (!scpQuickList.isopen())
        return diagn(".->no QuickList, skipping search\n");
    for (const auto element : quickList) {
        const std::int32_t value = element[Element::Value];
        diagn(".->testing PosId %d\n", value);
        if (value == -1 || lastQuickList.contains(Element::Value, value))
            continue;
        newQuickValue = value;
        newQuickIdx = element[Element::Idx];
        insertLast = true;
        diagn(".->inserting PosId %d\n", value);
        break;
    }
    if (newQuickValue != -1) {
        // Quick positions stay in slot order at the head of the list.
        for (const auto element : autoList) {
            const auto quickIdx = keyOf(quickList, element[Element::Value]);
            if (!quickIdx)
                diagn(".->no QuickList at pos %d\n", element[Element::Value]);
            else if (*quickIdx >= newQuickIdx)
                diagn(".->Idx %d >= %d\n", *quickIdx, newQuickIdx);
            else
                continue;
            insertLast = false;
            insertPos = element[Element::Idx];
            break;
        }
    } else {
        diagn(".->no new entry found\n");
    }
    diagn(".->copy QuickList to LastQuickList\n");
    lastQuickList = quickList;
}

void vlpostool::enter_stAddNewQuick() {
    if (insertLast) {
        diagn(".->ilistdata_list_insert_last(%d)\n", newQuickValue);
        sendAutoList(scpAutoList.list_insert_last(&insertPos, newQuickValue));
    } else {
        diagn(".->ilistdata_list_insert(%d, %d)\n", insertPos, newQuickValue);
        sendAutoList(scpAutoList.list_insert(&insertPos, newQuickValue));
    }
}

void vlpostool::enter_stAddNewQuickRemain() {
    Mrcrd request = autoDataRows();
    request.append()
        .set(AutoData::KeyId, insertPos)
        .set(AutoData::DurTime, dwellTime)
        .set(AutoData::Repeat, get_quickrepeat(newQuickIdx));
    sendAutoData(scpAutoData.store(request));
}

// Inserting and deleting

void vlpostool::enter_stAutoInsertSend() {
    diagn(".enter_stAutoInsertSend(): %s\n", cursor);
    const std::optional<Str> id = positions.PopSelection();
    BrowseIf.state();
    if (!id)
        return fsm_event(evSkip);
    posId = *id;
    const std::int32_t value = std::stoi(*id);
    const auto key = vorn::fromText<std::int32_t>(cursor);
    if (key && autoList.contains(Element::Idx, *key)) {
        insertPos = *key;
        sendAutoList(scpAutoList.list_insert(&insertPos, value));
    } else {
        sendAutoList(scpAutoList.list_insert_last(&insertPos, value));
    }
}

void vlpostool::enter_stAutoInsertRemainTime() {
    const BrowserRow* position = rowOf(posId);
    autoRows.push_back({.itemName = std::to_string(insertPos),
                        .remainTime = dwellTime,
                        .posId = posId,
                        .repeat = *DefaultRepeat,
                        .listIdx = insertPos,
                        .viewName = position ? position->viewName : Str(fullWindow)});
    diagn(".enter_stAutoInsertRemainTime(): resizing to %ld\n", autoRows.size());
    diagn(".enter_stAutoInsertRemainTime(): ViewName %s\n", autoRows.back().viewName);
}

void vlpostool::deleteEntry(const std::optional<Str>& item) {
    if (!item)
        return fsm_event(evSkip);
    deletedIdx = vorn::fromText<std::int32_t>(*item).value_or(0);
    if (*item == cursor) {
        const std::size_t at = autoList.find(Element::Idx, deletedIdx);
        cursor = at + 1 < autoList.size() ? std::to_string(autoList.get(at + 1, Element::Idx)) : Str{};
        AutoOrderIf.cursor();
    }
    sendAutoList(scpAutoList.list_erase(deletedIdx));
}

void vlpostool::enter_stAutoDeleteRemainTime() {
    sendAutoData(scpAutoData.erase(deletedIdx));
}

void vlpostool::enter_stAutoDeleteBrowser() {
    automatic.DeleteSelected();
    AutoOrderIf.list();
    AutoOrderIf.cursor();
}

} // namespace postools
