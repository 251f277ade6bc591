// The colour measurement server: a start for a stored camera position loads that position's reference, grabs
// `MaxRefImg` pictures on the camera that the source key names, aligns each to the reference pattern, combines the
// good ones, has the analysis measure every field and sends nominal and actual colours with their ΔE to the result
// listeners and the alignment summary to the log listener. Its overlay picture shows the last grab with the pattern
// mark and the fields.
//
// The class is split by subject: the ports, requests and states here and in cmmeasure.cpp, the grabs and their
// alignment in cmmeasure_grab.cpp, the nominal and actual values in cmmeasure_values.cpp.
#pragma once

#include "ifaces/colmeas_ifc/icmanalyse.hpp"
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/dataman_ifc/watched_tables.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/colmeas_plugin/alignment/aligned_pictures.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/measure/actual_values.hpp"

#include <map>
#include <optional>

namespace colmeas {

class cmmeasure : public vorn::applobjct {
public:
    cmmeasure();

private:
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stDbReg,
        stDbAttach,
        stOperational,
        stIdle,
        stQueryData,
        stAnalyse,
        stCancel
    };
    enum Event {
        evMStart = vorn::firstClassEvent,
        evDataRsp,
        evAnaRsp,
        evGrabRsp,
        evGrabOk,
        evGrabFail,
        evCancel,
        evCombined, ///< the result picture of the last grab is ready for the analysis
    };
    using Grabbers = MultiPort<iimgcpt::Client>;

    Port<icmmeasure::Server> spMeasure;
    Port<icmresult::Server> spResult;
    Port<iimagesvr::Server> spCmOverlay;
    Port<icmresult::Server> spLog;
    Port<idatabase::Client> scpData;
    Port<icmanalyse::Client> scpAnalyse;
    Grabbers mcpCMGrab;

    Attr<int16_t> MaxRefImg;
    Attr<vorn::Mrcrd> ColEConstCfg;
    Attr<vorn::Mrcrd> FilterOptCfg;
    Attr<vorn::Str> TypCMC, TypAB, Typ2000;
    Attr<vorn::Str> JobDataBase;
    Attr<bool> FilterOn, OverlayMode;
    Attr<double> MinCorr;
    Attr<bool> DisableFilt;
    Attr<double> DisableVal;
    Attr<int16_t> CorrSize;
    Attr<int32_t> CmRange;
    Attr<vorn::Lpnt> PictDim, BmpViewDim;

    // The request under way.
    vorn::Str posId, sourceKey;
    int32_t inspect = 0;
    std::optional<vorn::cltpctxt> measureClient, cancelClient;

    // The loaded reference.
    vorn::Str refId, loadedPosId, method;
    bool referencePending = true, newData = false, refState = true;
    int16_t fieldCount = 0;
    double defaultTolerance = 1.0;
    vorn::Mrcrd refRows, areaRows, modelRows; ///< the three tables as the last query found them
    vorn::image refPicture;
    vorn::CorrelationModel model;
    vorn::Lpnt markPos{};
    std::map<vorn::Str, FilterHistory> histories; ///< by FieldId

    // The analysis.
    dbacccont access;
    int16_t dataStatus = 0, analyseStatus = 0;
    vorn::Mrcrd images, fields, analysed, results;
    WatchedTables watched; ///< the tables whose changes the data manager tells

    // The grabs of the measurement.
    Grabbers::Channel* grabCh = nullptr;
    int16_t grabStatus = 0;
    int16_t grabCounter = 0, grabsPerMeasurement = 1, badGrabs = 0;
    bool filterSwitch = false;
    vorn::image currentGrab, overlay, resultPicture, firstGrab;
    vorn::Lrect window{};
    std::vector<AlignedPicture> goodGrabs;
    vorn::Dpnt lastOffset{};
    vorn::Lpnt overlayShift{};

    // The listeners: every result client, and the one log client.
    std::map<vorn::cltpctxt, vorn::Buffer<icmresult::Result>> listeners;
    std::optional<vorn::cltpctxt> logClient;
    vorn::Buffer<icmresult::Result> logBuffer;
    double lowestQuality = 1.0;
    int16_t logBadGrabs = 0;
    vorn::Dpnt largestOffset{};

    // Requests.
    void spMeasure_start(const vorn::cltpctxt& client, const vorn::Strpair& pos, const vorn::Str& srcKey,
                         int32_t inspectValue);
    void spMeasure_cancel(const vorn::cltpctxt& client);
    void spResult_register(const vorn::cltpctxt& client, const vorn::Buffer<icmresult::Result>& buffer);
    void spResult_unregister(const vorn::cltpctxt& client);
    void spResult_detach(const vorn::cltpctxt& client);
    void spLog_register(const vorn::cltpctxt& client, const vorn::Buffer<icmresult::Result>& buffer);
    void spLog_unregister(const vorn::cltpctxt& client);
    void scpData_cbTblModify(int32_t tan);

    void attr_preupd() override;
    void attr_postupd() override;

    // Result messages.
    void notifyListeners(const vorn::Mrcrd& rows, int16_t kind, int32_t value);
    vorn::Mrcrd posIdRow() const;
    void sendResults(bool ok);
    void done();
    void fault();

    // States.
    void enter_stRscReady();
    void leave_stRscReady();
    void enter_stDbReg();
    void enter_stDbAttach();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void enter_stQueryData();
    void enter_stAnalyse();
    void enter_stCancel();
    void finishCancel();

    // Guards.
    bool dataFailed() const { return dataStatus < 0; }
    bool analyseFailed() const { return analyseStatus < 0; }
    bool noClient() const { return !measureClient; }
    bool referenceToLoad() const;
    bool noFields() const { return fieldCount == 0; }
    bool noReferenceRow() const;
    bool grabFailed() const { return !grabCh || grabStatus < 0; }
    bool grabRefused() const { return grabStatus < 0; }
    bool moreGrabs() const { return grabCounter < grabsPerMeasurement; }
    bool newDataFlagged() const { return newData; }
    bool cancelPending() const { return cancelClient.has_value(); }

    // Actions.
    void sendDone() { done(); }
    void faultMeasurement();
    void endWithoutResults();
    void detachGrab();

    // The grabs and their alignment (cmmeasure_grab.cpp).
    void beginGrab();
    bool sendGrab();
    void evaluateGrab();
    void nextGrab();
    void finalGrab();
    void drawOverlay();

    // The nominal and actual values (cmmeasure_values.cpp).
    void takeReferenceData();
    void analysisDone();
    void buildNominals();
    void evaluateMeasurement();
    DeltaEMethod deltaEMethod() const;
    DeltaEFactors deltaEFactors() const;
    double colourDifference(const Lab& actual, const Lab& nominal) const;
    vorn::rgb24 convert_LAB_to_RGB(const Lab& lab) const;
    FilterSettings filterSettings() const;
    void sendLogData();

    vorn::Tables tables() override;
};

} // namespace colmeas
