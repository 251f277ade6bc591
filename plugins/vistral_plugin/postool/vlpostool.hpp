// The operator's position page: besides what every position tool does, it shows the quick positions in the browser
// and keeps the automatic list, whose entries carry a dwell time and a repeat mode in a data map keyed by the
// list's own key. Its sources: the class with its tools and tables, and the automatic list.
#pragma once

#include "plugins/vistral_plugin/postool/position_tool.hpp"

namespace postools {

namespace QuickConfigDef {
inline constexpr vorn::Field<Str> Id{"Id"}; ///< "Q" and the quick index
inline constexpr vorn::Field<Str> Mode{"Mode"};
} // namespace QuickConfigDef

/// One entry of the automatic-list browser.
struct AutoRow {
    Str itemName;                ///< the element's key in decimal
    std::int32_t remainTime = 0; ///< ms
    Str posId;
    Str repeat;
    std::int32_t listIdx = 0;
    Str viewName;
};

class vlpostool : public position_tool {
    using T = vlpostool;

public:
    vlpostool();

private:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stGotoProcReg, stQuickListReg, stPosListReg,
        stAutoListReg, stOperational, stIdle, stClear, stLoadQuickBegin, stLoadQuick, stLoadQuickNext,
        stLoadPosBegin, stLoadPos, stLoadPosNext, stLoadThumbBegin, stLoadThumb, stDeletePos, stErasePosData,
        stErasePosList, stStorePos, stQueryPos, stQueryThumb, stStorePosData, stStorePosDataWait, stStorePosList,
        stLoadAutoBegin, stCheckAuto, stLoadAuto, stLoadAutoNext, stCheckAutoDelete, stCheckAutoDeleteRemain,
        stUpdDataMap, stSearchNewQuick, stAddNewQuick, stAddNewQuickRemain, stAutoInsert, stAutoInsertSend,
        stAutoInsertWaitList, stAutoInsertRemainTime, stAutoDelete, stAutoDeleteBegin, stAutoDeleteRemainTime,
        stAutoDeleteBrowser, stAutoDeleteNext, stLoadThumbAutoBegin, stLoadThumbAuto
    };
    // clang-format on

    Attr<vorn::Lpnt> AutoTimeRange{this, "AutoTimeRange", {.init = {0, 99}}};
    Attr<bool> AddNewQuick{this, "AddNewQuick", {.init = true}};
    Attr<Mrcrd> QuickConfig{this, "QuickConfig", {.columns = {QuickConfigDef::Id, QuickConfigDef::Mode}}};
    Port<ilistdata::Client> scpQuickList;
    Port<ilistdata::Client> scpAutoList;
    Port<idatamap::Client> scpAutoData;
    vorn::listbrowserclient automatic;
    vorn::ListBrowser AutoOrderIf;
    vorn::Activator AutoInsertIf{this, "AutoInsertIf", {.onActivate = raise(evAutoInsertAct)}, vorn::startsDisabled};
    vorn::Activator AutoDeleteIf{this, "AutoDeleteIf", {.onActivate = raise(evAutoDeleteAct)}, vorn::startsDisabled};
    vorn::StrFillin RemainTimeIf;

    Mrcrd quickDelivered{ilistdata::rdfIdxValList()}, quickList{ilistdata::rdfIdxValList()};
    Mrcrd lastQuickList{ilistdata::rdfIdxValList()};
    std::size_t quickIndex = 0;
    bool quickValid = false;
    bool quickChanged = true;
    std::int16_t quickStatus = 0;
    Mrcrd autoDelivered{ilistdata::rdfIdxValList()}, autoList{ilistdata::rdfIdxValList()};
    Mrcrd autoWalk{ilistdata::rdfIdxValList()}; ///< the list as it stood when loading began
    std::size_t autoIndex = 0;
    bool autoValid = false;
    bool autoChanged = true;
    std::int16_t autoStatus = 0;
    std::int32_t insertPos = 0;
    Mrcrd autoDataAnswer;
    std::int16_t autoDataStatus = 0;
    Str cursor;
    std::vector<AutoRow> autoRows;
    bool autoFirstInsert = true;
    ImageRequest autoThumbs;
    std::int32_t dwellTime = 5000; ///< ms, for new entries
    std::int32_t newQuickValue = -1, newQuickIdx = 0;
    bool insertLast = false;
    bool quickConfigChanged = false;
    std::int32_t autoValue = -1, autoIdx = -1;
    bool autoEntryValid = false;

    // The class and its tools (vlpostool.cpp).
    bool attr_check() override;
    void attr_postupd() override;
    void mainListChanged() override;
    void UpdateIacts() override;
    void disableTools() override;
    void clearSelections() override;
    bool isFrontCamera(const Str& key, const Str& side) const override;
    void setRepeat(const Str& mode) override;
    void enter_stOperational();
    void leave_stOperational();
    void enter_stQuickListReg();
    void enter_stAutoListReg();
    void action_stQuickListReg() { quickList = quickDelivered; }
    void action_stAutoListReg() { autoList = autoDelivered; }
    void enter_stClear();
    void enter_stLoadQuickBegin();
    void enter_stLoadQuick();
    void action_stLoadQuick();
    void action_stLoadQuickFailed() { diagn(".action_stLoadQuickFailed()\n"); }
    void enter_stLoadQuickNext();
    void action_stLoadPos();
    void setViewName(BrowserRow& row) const;
    bool check_QuickListOpen() const { return scpQuickList.isopen(); }
    bool check_AutoListOpen() const { return scpAutoList.isopen(); }
    bool check_AutoData_isopen() const { return scpAutoData.isopen(); }
    bool check_QuickListPort_fail() const { return quickStatus < 0; }
    bool check_AutoListPort_fail() const { return autoStatus < 0; }
    bool check_ListChanged() const { return quickChanged || posChanged; }
    bool check_AutoListChanged() const { return autoChanged; }
    bool check_QuickConfig() const { return quickConfigChanged; }
    bool check_QuickListItOk() const { return quickValid; }
    bool check_AddNewQuick() const { return *AddNewQuick; }
    vorn::Tables tables() override;

    // The automatic list and its tools (vlpostool_auto.cpp).
    AutoRow* autoRowByItem(const Str& item);
    Str get_quickrepeat(std::int32_t quickIdx) const;
    void set_selRepeat();
    void AutoOrderIf_onQryState(const PanelSession& panel, const Mstr& items, Mrcrd& answer);
    void AutoOrderIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer);
    void AutoOrderIf_onSelect(const PanelSession& panel, const Str& item);
    void AutoOrderIf_onSelectAll(const PanelSession& panel, bool selected);
    void AutoOrderIf_onSetCursor(const PanelSession& panel, const Str& text);
    Str RemainTimeIf_onGetValue() const;
    int RemainTimeIf_onSetValue(const Str& text);
    int sendAutoData(int sent);
    int sendAutoList(int sent);
    void enter_stLoadAutoBegin();
    void enter_stCheckAuto();
    bool check_CheckAutoOk_false() const { return !autoEntryValid; }
    bool check_AutoListItOk() const { return autoValid; }
    bool check_ThumbAutoListItOk() const { return autoThumbs.valid; }
    void enter_stCheckAutoDelete();
    void enter_stCheckAutoDeleteRemain();
    void enter_stLoadAuto();
    void action_stLoadAuto();
    void enter_stLoadAutoNext();
    void action_stLoadAutoNext_end() { AutoOrderIf.list(); }
    void enter_stUpdDataMap();
    void enter_stSearchNewQuick();
    bool check_NewQuick() const { return newQuickValue != -1; }
    void enter_stAddNewQuick();
    void enter_stAddNewQuickRemain();
    void enter_stAutoInsertSend();
    void enter_stAutoInsertRemainTime();
    bool check_AutoBrowser_selected() const { return automatic.hasSelection(); }
    bool check_AutoListRsp_fail() const { return autoStatus < 0; }
    void enter_stAutoDeleteBegin() { deleteEntry(automatic.GetFirstSelectedRef()); }
    void enter_stAutoDeleteNext() { deleteEntry(automatic.GetNextSelectedRef()); }
    void deleteEntry(const std::optional<Str>& item);
    std::int32_t deletedIdx = 0;
    void enter_stAutoDeleteRemainTime();
    void enter_stAutoDeleteBrowser();
    void enter_stLoadThumbAutoBegin() { startImages(autoThumbs); }
    void enter_stLoadThumbAuto() { loadImage(autoThumbs, autoThumbRecord, "enter_stLoadThumbAuto"); }
    void action_stLoadThumbAuto() { takeImage(autoThumbs, true); }
    void action_stLoadThumbAutoEnd() { answerImages(autoThumbs, true); }
    void action_stLoadThumbAutoFailed();
};

} // namespace postools
