// The operator's editor for the measuring fields of the colour references. The operator picks a reference in the
// position browser, sees its picture with the fields on a sheet, draws new fields, moves, resizes and removes them,
// and types nominal values as L*a*b* or L*C*h, a tolerance and a comment, or takes the comment from the colour
// table. All references and fields of the job are kept in memory; confirming writes the whole field table back, and
// a change of the reference table drops the fields of references that are gone.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/colmeas_plugin/positions/reference_browser.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <array>

namespace colmeas {

/// A measuring field of a reference; its area in reference-picture pixels, its nominal values as decimal text
/// (empty where the reference picture's own colour is the nominal one).
struct MeasuringField {
    Str refId, fieldId, comment;
    Str itemKey; ///< its number on the sheet while its reference is the current one, else "0"
    vorn::Lrect area{};
    Str areaKey;
    double tolerance = 0;
    Str L, a, b, C, h;
    bool selected = false;
};

class cmsetup : public vorn::applobjct {
public:
    cmsetup();
    ~cmsetup() override;

private:
    using T = cmsetup;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stDataBaseReg, stDataBaseAttach, stQueryRefTable,
        stQueryAreaTable, stOperational, stClear, stCheck, stIdle, stSaveChanges, stMoveField, stChangeFieldDim,
        stRemoveField, stInsertField, stLoadThumbBegin, stLoadThumb, stQueryRefTbl, stCompareTbl, stGetImage
    };
    enum Event {
        evDataRsp = vorn::firstClassEvent, evTblModify, evCopRsp, evSelect, evThumb, evSkip, evPosRsp,
        evRemoveField, evSaveChanges, evChangeDim, evMoveField, evInsertField
    };
    // clang-format on

    enum class Step { none, right, left, up, down, shorter, taller, wider, narrower };

    struct SheetRow {
        Str itemName, itemKey, text;
        vorn::Lrect area{};
    };

    // Ports
    CopPort scpCopCtrl;
    Port<idatabase::Client> scpDatabase;
    Port<iposdata::Client> scpPos;

    // Attributes
    Attr<Str> JobDataBase{this, "JobDataBase", required};
    Attr<Str> CmRefTable{this, "CmRefTable", required};
    Attr<Str> CmAreaTable{this, "CmAreaTable", required};
    Attr<Str> CbNotify{this, "CbNotify"};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<Str> ImageTbl{this, "ImageTbl"};
    Attr<Str> RectTbl{this, "RectTbl"};
    Attr<Str> ItemTbl{this, "ItemTbl"};
    Attr<std::int32_t> NumberOfFields{this, "NumberOfFields", {.init = 1, .min = 9, .max = 100}};
    Attr<double> ToleranceDefault{this, "ToleranceDefault", {.init = 0.0, .min = 0.0, .max = 100.0}};
    Attr<Str> AreaDimDefault{this, "AreaDimDefault", {.init = "1024"}};
    Attr<Mrcrd> AreaDim, ColorTable;
    Attr<std::int32_t> AreaDimMin{this, "AreaDimMin", {.init = 0, .min = 500, .max = 9999}};
    Attr<std::int32_t> RepStep{this, "RepStep", {.init = 1, .min = 1, .max = 100000}};
    Attr<double> CmMedianQuality{this, "CmMedianQuality", {.init = 50.0, .min = 0.0, .max = 100.0}};
    Attr<vorn::Dpnt> TolRange{this, "TolRange", {.init = {0.0, 100.0}}};
    Attr<vorn::Dpnt> LRange{this, "LRange", {.init = {0.0, 200.0}}};
    Attr<vorn::Dpnt> abRange{this, "abRange", {.init = {-500.0, 500.0}}};
    Attr<vorn::Dpnt> CRange{this, "CRange", {.init = {0.0, 300.0}}};
    Attr<vorn::Dpnt> HRange{this, "HRange", {.init = {0.0, 500.0}}};
    Attr<vorn::Lpnt> FieldFactor{this, "FieldFactor", {.init = {5, 1}}};

    // Panel elements; the browser clients come before the elements, which keep pointers to them.
    ReferenceBrowser positions;
    vorn::listbrowserclient fieldItems;
    vorn::Activator BmpViewStateIf;
    vorn::StrDisplay BmpViewStateStrIf, BmpViewStateLine1If, BmpViewStateLine2If, BmpViewStateLine3If,
        BmpViewStateLine4If;
    vorn::Activator MeasWindowRemIf;
    vorn::Pointer MeasWindowMoveIf, MeasWindowDimIf;
    vorn::Activator FieldEditIf, DelLabIf, CSpaceTypIf;
    vorn::StrDisplay CSpaceTypDspIf, NomabCHIf;
    vorn::Activator MeasWindowEditOKIf, OKIf;
    vorn::Display BmpViewDIf;
    vorn::Pointer BmpViewPIf;
    vorn::Sheet BmpViewLBIf;
    vorn::ListBrowser BrowseIf, BrowseTextIf;
    vorn::StrFillin ToleranceIf, LValueIf, aValueIf, bValueIf, UserCommentIf;

    // The job's references and fields
    ReferenceRegistry refs;
    std::vector<MeasuringField> fields;
    Mrcrd refRows, fieldRows, pictureRows;
    dbacccont access;
    Mstr colorIds;

    // The editor
    Str currentRefId, selectedFieldId, notifiedFieldId, selectedColorId, rememberedItem;
    std::vector<SheetRow> sheetRows;
    vorn::image picture;
    vorn::Lrect drawn{};
    std::int32_t lastInserted = 0;
    ThumbnailLoop thumbs;
    bool thumbsContinue = false;
    vorn::Timer repeatTimer{[this] { fsm_event(repeatIsMove ? evMoveField : evChangeDim); }};
    Step moveStep = Step::none, sizeStep = Step::none;

    // Flags
    bool tableModified = false, thumbRequest = false, noReference = true, insertMode = false;
    bool fieldInserted = false, repeatStopped = false, repeatIsMove = false, changesPending = false;
    bool reselect = false, selectAll = false, toleranceAll = false, lchDisplay = false;
    double commonTolerance = 0;

    std::int16_t copStatus = 0, dataStatus = 0, posStatus = 0;

    void answer(std::int16_t& code, std::int16_t status, Event event, const char* port);
    void sent(int result, std::int16_t& code, Event event);

    // Configuration and tables (cmsetup.cpp)
    void attr_postupd() override;
    vorn::Strpair refTable() const { return {*JobDataBase, *CmRefTable}; }
    vorn::Strpair areaTable() const { return {*JobDataBase, *CmAreaTable}; }
    void enter_stRscFault() { diagn(".enter_stRscFault()\n"); }
    void enter_stRscReady() { diagn(".enter_stRscReady()\n"); }
    void enter_stCopReg();
    void enter_stCopRegEvt();
    void enter_stDataBaseReg();
    void enter_stDataBaseAttach();
    void enter_stQueryRefTable();
    void enter_stQueryAreaTable();
    void loadReferences();
    void raiseNextField(const MeasuringField& field);
    void action_getLoadedTableData();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle() { run(); }
    void writeFields();
    void action_saveAnswered();
    void action_queryRefTbl() { loadReferences(); }
    void enter_stCompareTbl();
    bool check_CopCtrl_fail() const { return copStatus < 0; }
    bool check_DataRsp_fail() const { return dataStatus < 0; }
    bool check_PosData_fail() const { return posStatus < 0; }
    vorn::Tables tables() override;

    // Browsers, sheet and picture (cmsetup_views.cpp)
    void enter_stClear();
    void leave_stClear() { UpdateIacts(); }
    void action_stClear();
    void action_reselect();
    void enter_stGetImage();
    void action_getImage();
    void action_getImageFailed();
    void buildSheetRows();
    void addSheetRow(MeasuringField& field);
    void sheetRowsAfterRemoval();
    void Update_BmpView();
    void switchInsertOff();
    void BrowseIf_onSelect(const PanelSession& panel, const Str& item);
    void BrowseIf_onClear();
    void BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer);
    int BrowseTextIf_onQryValue(const PanelSession&, const Mstr& items, const Str&, Mrcrd& answer);
    int BmpViewLBIf_onQryValue(const PanelSession&, const Mstr& items, Mrcrd& answer);
    void enter_stLoadThumbBegin();
    void enter_stLoadThumb();
    void action_takeThumb();
    void action_skipThumb();
    void action_sendThumbs();
    void action_thumbsFailed() { thumbs.fail(); }
    bool check_continue() const { return thumbsContinue; }

    // Editing (cmsetup_edit.cpp)
    MeasuringField* selectedField();
    MeasuringField* fieldByKey(const Str& key);
    template <class Each>
    void forSelected(Each each);
    void UpdateIacts();
    void refreshInsertDisplays();
    void BmpViewLBIf_onSelect(const PanelSession& panel, const Str& item);
    void BmpViewLBIf_onSelectAll(const PanelSession& panel, bool flag);
    void BmpViewStateIf_onActivate();
    void BmpViewPIf_onDeliver(const Str& text);
    void enter_stInsertField();
    void action_inserted();
    void enter_stRemoveField();
    void action_removed();
    void stepping(const Str& text, bool move);
    void enter_stMoveField();
    void enter_stChangeFieldDim();
    void start_timer();
    void action_valuesChanged() { BmpViewLBIf.value(); }
    int setNominal(const Str& text, int which);
    Str nominal(int which);
    Str nominalInfo(int which) const;
    int ToleranceIf_onSetValue(const Str& text);
    Str ToleranceIf_onGetValue();
    void FieldEditIf_onActivate();
    int UserCommentIf_onSetValue(const Str& text);
    int BrowseTextIf_onSelect(const Str& colorId);
    void DelLabIf_onActivate();
    void CSpaceTypIf_onActivate();
    void MeasWindowEditOKIf_onActivate();
    void OKIf_onActivate();
    void scpCopCtrl_cbNotify();
    void enableEntries();
};

} // namespace colmeas
