// The operator's editor of the job's masks and sensitivity sets; docs/plugins/zel-editors.md describes it.
// Its sources are split by subject: the states, the sheet with the masks, and the list of sets.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "plugins/zel_plugin/editors/sheet_view.hpp"
#include "plugins/zel_plugin/masks/job_masks.hpp"

namespace masks {

class zelmasksetup : public vorn::applobjct {
    using Mrcrd = vorn::Mrcrd;
    using T = zelmasksetup;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stDbReg, stDbAttach, stQueryData, stOperational, stStartUp, stIdle,
        stQueryParamData, stUpdateAfterJob, stQueryAllData, stWriteMaskData, stProtData, stRemoveMask, stUpdateMask
    };
    // clang-format on
    enum Event { evDataRsp, evSensParamRsp, evSendMaskData, evDataChange, evSensiDataChange };

    /// One coordinate of the pattern's count and pitch.
    struct Axis {
        int32_t vorn::Lpnt::*count;
        double vorn::Dpnt::*length;
    };
    static constexpr Axis across{&vorn::Lpnt::x, &vorn::Dpnt::x};
    static constexpr Axis along{&vorn::Lpnt::y, &vorn::Dpnt::y};

    static constexpr vorn::ElementOptions always{.role = required};
    static constexpr vorn::ElementOptions forSelection{.enabled = false, .role = required};
    static constexpr vorn::Field<Str> MaskKitId{"MaskKitId"};
    static constexpr vorn::Field<int16_t> MaskKitType{"Type"};

    Port<idatabase::Client> scpDataBase{this,
                                        "scpDataBase",
                                        required,
                                        {.cbRespond = traced(".scpDataBase_cbRespond() %d\n", raise(evDataRsp)),
                                         .cbTblModify = on(&T::scpDataBase_cbTblModify)}};
    Port<izelsenspara::Client> scpZelSensParam{
        this,
        "scpZelSensParam",
        required,
        {.cbRespond = traced(".scpZelSensParam_cbRespond() %d\n", raise(evSensParamRsp))}};

    vorn::Activator SensSetDelIf{this, "SensSetDelIf", {.onActivate = on(&T::SensSetDelIf_onActivate)}, forSelection};
    vorn::Activator PatternGenIf{this, "PatternGenIf", {.onActivate = on(&T::PatternGenIf_onActivate)}, forSelection};
    vorn::Activator DataStoreIf{this, "DataStoreIf", {.onActivate = on(&T::DataStoreIf_onActivate)}, always};
    vorn::Activator DataCancelIf{this, "DataCancelIf", {.onActivate = raise(evDataChange)}, always};
    vorn::Activator MaskDelIf{this, "MaskDelIf", {.onActivate = on(&T::MaskDelIf_onActivate)}, forSelection};
    vorn::Activator SensiAssignIf{
        this, "SensiAssignIf", {.onActivate = on(&T::SensiAssignIf_onActivate)}, forSelection};
    vorn::Activator SensiSortIf{this, "SensiSortIf", {.onActivate = on(&T::SensiSortIf_onActivate)}, forSelection};
    vorn::ListBrowser SensBrwIf{this, "SensBrwIf", setBrowserHandlers(), always};
    vorn::ListBrowser MaskKitIf{this, "MaskKitIf", kitBrowserHandlers(), always};
    vorn::Sheet MaskBrwIf{this, "MaskBrwIf", sheetHandlers(), always};
    vorn::Pointer MaskPointIf{this, "MaskPointIf", {.onDeliver = on(&T::MaskPointIf_onDeliver)}, always};
    vorn::StrFillin SensSetNameIf{this, "SensSetNameIf", nameHandlers(), always};
    vorn::StrFillin PatternXIf{this, "PatternXIf", countHandlers(across, NumXRange), always};
    vorn::StrFillin PatternYIf{this, "PatternYIf", countHandlers(along, NumYRange), always};
    vorn::StrFillin PatternDistXIf{this, "PatternDistXIf", pitchHandlers(across), always};
    vorn::StrFillin PatternDistYIf{this, "PatternDistYIf", pitchHandlers(along), always};
    PerKind<vorn::StrFillin> valueFillins{{{this, "FlawIf", valueHandlers(Flaw), forSelection},
                                           {this, "StreakIf", valueHandlers(Streak), forSelection},
                                           {this, "RegIf", valueHandlers(Reg), forSelection},
                                           {this, "ColorIf", valueHandlers(Color), forSelection},
                                           {this, "SporadicIf", valueHandlers(Sporadic), forSelection}}};

    Attr<Mrcrd> MaskKitList{this, "MaskKitList", {.columns = {MaskKitId, MaskKitType}}, required};
    sheet::CameraDirection camera{this};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    Attr<int32_t> MaskDimDefault{this, "MaskDimDefault", {.init = 100, .min = 0, .max = 99999}};
    Attr<int32_t> NumX{this, "NumX", {.init = 1, .min = 1, .max = 100}};
    Attr<int32_t> NumY{this, "NumY", {.init = 1, .min = 1, .max = 100}};
    Attr<double> OffsetY{this, "OffsetY", {.init = 100, .min = 0, .max = 99999}};
    Attr<double> OffsetX{this, "OffsetX", {.init = 100, .min = 0, .max = 99999}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.min = -999999, .max = 999999}, restarts};
    Attr<Str> SysArch{this, "SysArch", required};
    Attr<Str> SelArch{this, "SelArch", required};
    Attr<Str> DefId{this, "DefId", required};
    Attr<Str> StandId{this, "StandId", required};
    Attr<Str> NoInspId{this, "NoInspId", required};
    Attr<vorn::Lpnt> NumXRange{this, "NumXRange", {.init = {1, 99}}};
    Attr<vorn::Lpnt> NumYRange{this, "NumYRange", {.init = {1, 99}}};

    JobMasks job{[this] { return *StandId; }};
    Mrcrd setDefaults;
    vorn::Dpnt format;
    sheet::Pattern pattern;
    Mstr kits;
    Str currentKit;
    Str currentSet;

    dbacccont access;
    Mrcrd setRows;
    int32_t version = 0;      ///< of the central control's masks
    int32_t tableVersion = 0; ///< for `ZelGlobal`: the version that the latest store started from
    bool hasVersionRow = false;
    bool tableModified = false;
    bool coreDiffers = false; ///< the central control's masks may not be those of the tables

    // What the next notice of each browser names.
    Mstr maskReport;
    Mstr setReport;
    Mstr kitReport;
    Mstr setItems;

    // States
    vorn::Tables tables() override;
    void attr_postupd() override;
    void scpDataBase_cbTblModify();
    void DataStoreIf_onActivate();
    void enter_stDbReg();
    void enter_stDbAttach();
    void enter_stQueryParamData();
    void enter_stWriteMaskData();
    void enter_stRemoveMask();
    void leave_stRscReady();
    void leave_stOperational();
    void queryTables();
    void traceHandOver(const Mrcrd& masks, const Mrcrd& sets) const;
    void sendChangedMasks();
    void load();
    void loadJob();
    void replaceJob();
    void loadSets();
    bool check_send() const { return job.unsent() || job.hasRemovals(); }
    bool check_update() const { return job.unsent(); }
    bool check_remove() const { return job.hasRemovals(); }
    void nextVersion() { ++version; }
    void markSent();
    void markStarted();
    void markStored();

    // Masks
    vorn::Sheet::Handlers sheetHandlers();
    vorn::ListBrowser::Handlers kitBrowserHandlers();
    vorn::StrFillin::Handlers countHandlers(Axis axis, const Attr<vorn::Lpnt>& range);
    vorn::StrFillin::Handlers pitchHandlers(Axis axis);
    std::vector<const zelmaskdscr*> visibleMasks(const Mstr& ids) const;
    void MaskBrwIf_onQryState(const Mstr& ids, Mrcrd& rows) const;
    int MaskBrwIf_onQryValue(const Mstr& ids, Mrcrd& rows) const;
    int MaskBrwIf_onUpdValue(const Mrcrd& rows);
    void MaskBrwIf_onSelect(const Str& id);
    void MaskBrwIf_onSelectAll(bool selected);
    void MaskKitIf_onSelect(const Str& kit);
    void MaskPointIf_onDeliver(const Str& text);
    void PatternGenIf_onActivate();
    void MaskDelIf_onActivate();
    void SensiAssignIf_onActivate();
    void selectKit(const Str& kit);
    void drawMask(const Str& text);
    void showMaskStates(Mstr ids);
    void showMaskValues(Mstr ids);
    void showPattern();
    void showAllMasks();
    void enableMaskTools();

    // Sets
    vorn::ListBrowser::Handlers setBrowserHandlers();
    vorn::StrFillin::Handlers nameHandlers();
    vorn::StrFillin::Handlers valueHandlers(Kind kind);
    const zelsensidscr* current() const { return job.sets().find(currentSet); }
    void SensBrwIf_onQryState(const Mstr& ids, Mrcrd& rows) const;
    void SensBrwIf_onQryValue(const Mstr& ids, const Str& table, Mrcrd& rows) const;
    int SensSetNameIf_onSetValue(const Str& name);
    int setThreshold(Kind kind, const Str& text);
    int SensiSortIf_onActivate();
    int SensSetDelIf_onActivate();
    void selectSet(const Str& id);
    void showSetValues(Mstr ids);
    void showSetOrder();
    void showAllSets();
    void enableSetTools();
};

} // namespace masks
