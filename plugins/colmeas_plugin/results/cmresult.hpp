// The colour results for the operator: the references of the job and their measuring fields, each field's latest
// nominal and actual values with the last 500 of its results, the overall alarm number of every measurement for the
// lamps, and the field list for the log. It serves the colour sheet of the references, the sheet of the fields on the
// reference picture, the field lists, the value displays, the pictures and the trend of the selected field.
//
// The class is split by subject: the ports, loading and states here and in cmresult.cpp, the intake of results in
// cmresult_intake.cpp, the panel elements in cmresult_panel.cpp.
#pragma once

#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/dataman_ifc/watched_tables.hpp"
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/colmeas_plugin/results/field_history.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <array>
#include <deque>
#include <map>
#include <utility>

namespace colmeas {

/// One reference item, RefId "_" PosId, and where it lies on the sheet.
struct ResultReference {
    vorn::Str item, refId;
    int32_t posId = 0;
    bool loaded = false;               ///< its position data are stored
    bool last = false;                 ///< the last of a load, which ends the position loop
    bool present = false;              ///< met by the latest load
    bool alignGood = false;            ///< its AlignQuality reached MinCorr when it was made
    double machineX = 0, machineY = 0; ///< centre of its camera rectangle in machine coordinates
    double viewScale = 0;              ///< ViewSize x per machine width
    vorn::Drect camRect{};             ///< stored coordinates
    vorn::Str camKey, printSide;
    SheetColour colour = SheetColour::Non;
    bool active = false;
};

/// One measuring field, keyed RefId "_" PosId "_" FieldId as the measurement's results are.
struct ResultField {
    vorn::Str key, refId, item, fieldId, comment, method;
    vorn::Str L, a, b; ///< the nominal values as stored, empty for the measured ones
    vorn::Str nomCText, nomHText;
    SheetColour colour = SheetColour::Non;
    vorn::Lrect area{};
    double actL = 0, actA = 0, actB = 0, actC = 0, dH = 0;
    double nomL = 0, nomA = 0, nomB = 0, nomC = 0, nomH = 0;
    double tolerance = 0, dE = 0;
    FieldHistory history; ///< also the result count
    bool measState = false;
    bool present = false;
    vorn::rgb24 actRGB = grey, nomRGB = grey;
    int32_t posId = 0;

    static constexpr vorn::rgb24 grey{0x99, 0x99, 0x99}; ///< until a result arrives
};

class cmresult : public vorn::applobjct {
public:
    cmresult();

private:
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stDbReg,
        stDbAttach,
        stCopReg,
        stCopRegCamselEvt,
        stCopRegLearnEvt,
        stRegisterList,
        stRegisterData,
        stOperational,
        stLoadData,
        stGetPosData,
        stIdle,
        stCopCtrl,
        stLoadImage
    };
    enum Event {
        evResult = vorn::firstClassEvent,
        evResultRsp,
        evDataRsp,
        evPosRsp,
        evPosFail,
        evReadData,
        evCopRsp,
        evCopCtrl,
        evLoadImage,
        evLDRsp,
        evListChange,
    };
    using PosServers = MultiPort<iposdata::Client>;

    Port<iresult::Server> spCmAlarm;
    Port<ircrdlisten::Server> spControl;
    Port<icmresult::Client> scpResult;
    Port<idatabase::Client> scpData;
    PosServers mcpPosData;
    Port<ilistdata::Client> scpListData;
    CopPort scpCopCtrl;
    Port<imcount::Client> scpMeter;

    Attr<int16_t> MaxSeqTrend;
    Attr<double> SheetW, SheetH, SheetOffsX, MinCorr;
    Attr<vorn::Str> CamselEvt, JobDataBase, CbNotify, LearnEvt;
    Attr<vorn::Mrcrd> XDir, YDir, KX, KY, PrintSideCfg, ViewSize, SeqList, MethodCfg;

    vorn::Sheet ColorSheetIf, ColRefSheIf;
    vorn::ListBrowser RefIf, FieldIf;
    /// What a value display shows of the selected field, and how it traces it.
    struct FieldValue {
        const char* element;
        const char* trace;                               ///< with the field's key, its name if `named`, the value
        vorn::Str (*text)(const ResultField&) = nullptr; ///< a text, or else
        double (*number)(const ResultField&) = nullptr;  ///< a number
        bool named = false;
    };
    /// The value displays in the order in which they are told to update.
    static constexpr std::size_t valueDisplayCount = 13;
    static const std::array<FieldValue, valueDisplayCount> fieldValues;
    std::array<vorn::StrDisplay, valueDisplayCount> valueDisplays;
    vorn::StrDisplay RefQualIf;
    vorn::Display ColRefDspIf, ThumbIf;
    vorn::SeqViewer CMTrendIf;

    vorn::Resource viewSizeValid{this};

    vorn::objctreg<vorn::Str, ResultReference> references;
    vorn::objctreg<vorn::Str, ResultField> fields;
    std::map<vorn::cltpctxt, vorn::Buffer<vorn::Mrcrd>> listeners; ///< of the field list

    // Answers.
    int16_t dataStatus = 0, copStatus = 0, listStatus = 0;
    dbacccont access;
    WatchedTables watched;                ///< the tables whose changes the data manager tells
    vorn::Mrcrd listMirror, positionList; ///< as the list server writes it, and the one worked with
    vorn::Mrcrd camRows, viewRows;
    vorn::Mrcrd fieldList; ///< for the record listeners
    int32_t camselHandle = 0, learnHandle = 0;

    // What is shown.
    vorn::Str selectedKey, selectedFieldId, currentRefId, currentItem;
    int32_t currentPosId = 0;
    int32_t selectedCount = 0;
    vorn::Str method; ///< of the configuration, at the latest load
    vorn::Str lastLearned, lastActive;
    vorn::Mstr sheetItems, fieldKeys, previousFieldKeys, createdItems, removedItems;
    vorn::Mstr colourSheetChanged, refSheetChanged;
    vorn::Mstr trendSequences;
    bool sheetDimsChanged = false, learnPending = false;
    vorn::image refPicture, thumbnail;
    vorn::Str positionCursor; ///< the reference whose position is queried next; empty at the end

    // The intake.
    icmresult::Result received;
    vorn::Mrcrd result;
    double alarm = 0;
    int32_t inspect = 0, previousInspect = 0;
    /// Table changes, list changes and results that came while another step was under way, in order.
    struct Pending {
        Event event;
        icmresult::Result result;
    };
    std::deque<Pending> deferred;
    int32_t thumbKey = 0;

    // Start-up and loading (cmresult.cpp).
    void attr_postupd() override;
    void enter_stDbReg();
    void enter_stDbAttach();
    void enter_stCopReg();
    void enter_stCopRegCamselEvt();
    void enter_stCopRegLearnEvt();
    void enter_stRegisterList();
    void enter_stRegisterData();
    void enter_stOperational();
    void leave_stOperational();
    void leave_stRscReady();
    void enter_stLoadData();
    void enter_stGetPosData();
    void enter_stIdle();
    void enter_stCopCtrl();
    void enter_stLoadImage();
    void keepCamselHandle();
    void keepLearnHandle();
    void takeList();
    void listRefused() { diagn(".cmresult_enter_stRegisterList ilistdata register Error\n"); }
    void actionLoadData();
    void actionReadData() { diagn(".cmresult_action_stReadData \n"); }
    void refObject(const vorn::Str& item, int32_t posId, const vorn::Str& refId, bool alignGood, bool hasFields,
                   bool methodChanged);
    void fieldObject(const vorn::Mrcrd& areas, size_t row, int32_t posId);
    void storePosition();
    void actionGetPosData();
    void actionFinalPosData();
    void actionFieldEmpty();
    void actionBuildFieldList();
    void actionLoadImage();
    void generateFieldList();
    void sendFieldList();
    bool lastReference() const;
    bool recordsEmpty() const;
    bool dataFailed() const { return dataStatus < 0; }
    bool copFailed() const { return copStatus < 0; }
    bool listOk() const { return listStatus >= 0; }
    /// Whether the event can be taken at once; the others wait for stIdle.
    bool takesNow(Event event) const;
    void deferEvent(Event event);
    void takeResult(const icmresult::Result& r);

    // Requests and notices.
    void spControl_register(const vorn::cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& buffer);
    void scpCopCtrl_cbNotify();
    void scpResult_cbResult();

    /// The position that a measured one was generated from: the SrcValue of the list row whose Value it is, itself
    /// without one.
    int32_t sourceOf(int32_t posId) const;
    /// A measured item RefId "_" PosId as the reference item of its source position.
    vorn::Str referenceItem(const vorn::Str& item) const;

    // The intake (cmresult_intake.cpp).
    void measurementStarted();
    void actionResultData();
    void updateAlarm();

    // The panel (cmresult_panel.cpp).
    void refreshPanel(bool withValues);
    void updateDisplays();
    void selectField(const vorn::Str& key);
    const ResultField* selectedField() const;
    /// The value of the selected field that a display shows; nothing without a selected field.
    std::optional<vorn::Str> fieldValue(const FieldValue& shown);
    template <std::size_t... I>
    std::array<vorn::StrDisplay, sizeof...(I)> fieldDisplays(std::index_sequence<I...>) {
        return {vorn::StrDisplay(this, fieldValues[I].element,
                                 {.onGetValue = [this] { return fieldValue(fieldValues[I]); }})...};
    }
    int ColorSheetIf_onQryState(const vorn::Mstr& items, vorn::Mrcrd& rows);
    int ColorSheetIf_onQryValue(const vorn::Mstr& items, vorn::Mrcrd& rows);
    int ColorSheetIf_onSelect(const vorn::Str& item);
    int ColRefSheIf_onQryValue(const vorn::Mstr& items, vorn::Mrcrd& rows);
    int ColRefSheIf_onSelect(const vorn::Str& key);
    int RefIf_onQryValue(const vorn::Mstr& items, vorn::Mrcrd& rows);
    int RefIf_onSelect(const vorn::Str& key);
    int FieldIf_onQryValue(vorn::Mrcrd& rows);
    void fillFieldRow(vorn::Mrcrd& rows, const ResultField* field, const vorn::Str& name) const;
    vorn::ListDiff RefIf_onGetListDiff();
    vorn::Mrcrd CMTrendIf_onGetSeqInfo() const;
    int CMTrendIf_onQuery(int32_t first, int32_t end, vorn::Mrcrd& rows);
    vorn::Str RefQualIf_onGetValue() const;

    vorn::Tables tables() override;
};

} // namespace colmeas
