// The steps that an automatic cycle over stored positions shares with the others: the scheduler's turns and the
// coordination's leave to run, the camera presets' readiness, a position's data from the server whose range holds it,
// the camera preset made of it and clamped into the devices' ranges, and the move with its cancel. The owner keeps its
// own ports, attributes, states and conditions; it hands the handlers of this class to its ports and names the traces
// of the shared steps.
#pragma once

#include "ifaces/copman_ifc/icopctrl.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "plugins/common/automatic/cycle.hpp"
#include "plugins/common/automatic/preset_rows.hpp"

namespace automatic {

/// The trace lines of the shared steps, each as the owner writes it; a null one is not written.
struct StepTraces {
    const char* procRun = nullptr;        ///< the coordination lets the process run
    const char* startAssign = nullptr;    ///< the scheduler gives the automatic its turn
    const char* presetOpen = nullptr;     ///< a camera preset connection opened
    const char* presetClose = nullptr;    ///< one closed
    const char* readyList = nullptr;      ///< a ready list changed: with the connection's name and the readiness
    const char* readyLost = nullptr;      ///< the readiness is withdrawn
    const char* readyBack = nullptr;      ///< the readiness is reported again
    const char* readyCheck = nullptr;     ///< the readiness is looked at
    const char* positionServer = nullptr; ///< each position data connection: its name and its number
    const char* cameraCheck = nullptr;    ///< a camera of the position data is looked for among the presets
    const char* toTool = "";              ///< begins the lines of a camera row without valid signs
    const char* presetPos = "";           ///< begins the lines of the axis preset
};

/// The position cycle of the automatic class `Owner`, which declares `mcpPreset` (icamprst), `mcpPosData`
/// (iposdata), `scpCopCtrl` (a `CopPort`) with its `process`, the attributes `KX`, `KY`, `SheetOffsX`, `DimTrav`,
/// `DimTrig`, `DimZoom`, `DimIris` and `ViewSize`, its `state`, the scheduler's state logic `scpAutoCtrl_cbState`
/// and the events `evCopRsp`, `evCopRun`, `evAutoCtrlRsp`, `evStartAssign`, `evPrstRsp`, `evPrstRdy`, `evPDRsp` and
/// `evCheck`, and makes this class its friend.
template <class Owner>
class PositionCycle : public Cycle {
protected:
    using Presets = MultiPort<icamprst::Client>;
    using PosData = MultiPort<iposdata::Client>;

    explicit PositionCycle(const StepTraces& traces) : traces_(traces) {}

    /// The handlers of the process coordination: its answers, and its leave to run the owner's process.
    icopctrl::Client::Handlers copHandlers(vorn::Handler<> notify = {}) {
        return {.cbRespond = [this](std::int16_t status) { answer(copRsp, status, Owner::evCopRsp); },
                .cbProcRun =
                    [this] {
                        if (!owner().scpCopCtrl.concerns(owner().process))
                            return;
                        trace(traces_.procRun);
                        copRun = true;
                        fsm_event(Owner::evCopRun);
                    },
                .cbNotify = std::move(notify)};
    }
    /// The scheduler's: its answers, the automatic's turns and its state, which the owner judges.
    ischedule::Client::Handlers scheduleHandlers() {
        return {.cbRespond = [this](std::int16_t status) { answer(autoCtrlRsp, status, Owner::evAutoCtrlRsp); },
                .cbStartAssign =
                    [this] {
                        trace(traces_.startAssign);
                        startAssign = true;
                        fsm_event(Owner::evStartAssign);
                    },
                .cbState = [this](std::int16_t) { owner().scpAutoCtrl_cbState(); }};
    }
    /// The handlers of a camera preset connection: its readiness, its answers, the end of a move and a fault while
    /// the automatic is on.
    icamprst::Client::Handlers presetHandlers(const Presets::Channel& channel) {
        return {.cbOpen = [this] { presetOpened(); },
                .cbClose = [this] { presetClosed(); },
                .cbRespond = [this](std::int16_t status) { answer(presetRsp, status, Owner::evPrstRsp); },
                .cbReadylist = [this, &channel](const vorn::Mstr&) { readyListChanged(channel); },
                .cbDone =
                    [this] {
                        move = false;
                        presetReady = true;
                        fsm_event(Owner::evPrstRdy);
                    },
                .cbFault =
                    [this] {
                        if (owner().state != Word::On)
                            return;
                        presetFault = true;
                        fsm_event(Owner::evCheck);
                    }};
    }
    iposdata::Client::Handlers posDataHandlers() {
        return {.cbRespond = [this](std::int16_t status) { answer(posDataRsp, status, Owner::evPDRsp); }};
    }

    void enter_stCopReg() { sent(owner().scpCopCtrl.register_(), copRsp, Owner::evCopRsp); }

    /// Every connection of `mcpPreset` is open with all its devices ready.
    bool check_deviceready() const {
        trace(traces_.readyCheck);
        return presetsReady(owner().mcpPreset);
    }

    /// Asks for the data of position `pos` from the first position data connection whose number is greater, or
    /// else the first; the request's result.
    int queryPosition(std::int32_t pos) {
        std::vector<std::string> names;
        for (const auto& channel : owner().mcpPosData) {
            names.push_back(channel.name);
            if (traces_.positionServer)
                diagn(traces_.positionServer, channel.name, int(positionNumber(channel.name).value_or(0)));
        }
        const auto server = serverFor(names, pos);
        if (!server)
            return -1;
        return owner()
            .mcpPosData.find(names[*server])
            ->query_data(pos, &camData, &flashData, &viewData, &pictureData, {}, &otherData);
    }
    /// The camera preset connection of the first camera row that names one.
    bool check_DataPointerOk() {
        trace(traces_.cameraCheck);
        presetConn = nullptr;
        for (const auto row : camData)
            if ((presetConn = owner().mcpPreset.find(row[iposdata::VlCamera::SrcKey])))
                return true;
        return false;
    }

    /// Turns the camera rows into tool coordinates; a row without valid signs marks the position's camera bad.
    void storeToTool() {
        const Owner& o = owner();
        const auto faults = camerasToTool(camData, *o.KX, *o.KY, *o.SheetOffsX);
        for (const SignFault& f : faults)
            diagn("%s FAULT - parameter %s %s\n", traces_.toTool, f.axis,
                  f.fault == AxisFault::Missing ? "missing" : "range");
        badCamera = !faults.empty();
    }
    /// The axis and flash preset of the position's camera.
    PositionPreset takePreset() {
        const Owner& o = owner();
        PositionPreset preset =
            presetOf({*o.DimTrav, *o.DimTrig, *o.DimZoom, *o.DimIris}, camData, flashData, *o.ViewSize);
        presetPos = preset.axes;
        presetFlash = preset.flashes;
        return preset;
    }
    void traceViewSize(const PositionPreset& preset) const {
        if (preset.viewSizeMissing)
            diagn("%s: FAIL - ViewSize missing\n", traces_.presetPos);
    }
    void tracePreset(const PositionPreset& preset) const {
        const auto& v = preset.values;
        diagn("%s: %s=%f, %s=%f, %s=%f, %s=%f\n", traces_.presetPos, v[0].dim, v[0].pos, v[1].dim, v[1].pos, v[2].dim,
              v[2].pos, v[3].dim, v[3].pos);
    }
    void traceFlashes() const {
        for (const auto flash : presetFlash)
            diagn(".->%s = %lf\n", flash[ipreset::PresetDef::Dim], flash[ipreset::PresetDef::Pos]);
    }
    /// Asks the position's camera for the ranges of its devices; the request's result.
    int queryRanges() {
        posRanges.clear();
        flashRanges.clear();
        if (!presetConn)
            return -1;
        posRanges = rangeRequest(presetConn->getPoslist().value_or(vorn::Mstr{}));
        flashRanges = rangeRequest(presetConn->getFlashlist().value_or(vorn::Mstr{}));
        return presetConn->range_query(&posRanges, &flashRanges);
    }
    /// Clamps the axes and then the flashes into the ranges; the name of a dimension without a range, if any.
    std::optional<vorn::Str> clampToRanges() {
        std::optional<vorn::Str> missing = clamp(presetPos, posRanges, ".%s1: act:%lf min:%lf  max:%lf)\n");
        if (!missing)
            missing = clamp(presetFlash, flashRanges, ".%s2: act:%lf min:%lf  max:%lf)\n");
        return missing;
    }
    /// Drives the position's camera to the preset; the request's result.
    int startPreset() { return presetConn ? presetConn->start(presetPos, presetFlash) : -1; }
    void enter_stCancel() { sent(presetConn ? presetConn->cancel() : -1, presetRsp, Owner::evPrstRsp); }
    void set_move_true() { move = true; }
    void set_move_false() { move = false; }

    vorn::Resource devReady{this}; ///< every camera preset connection is open and all its devices ready
    typename Presets::Channel* presetConn = nullptr;
    vorn::Mrcrd camData{iposdata::rdfVlCamera(), 1}, flashData{iposdata::rdfVlFlash(), 1},
        viewData{iposdata::rdfViewBuf(), 1}, pictureData{iposdata::rdfImgBuf(), 1};
    vorn::Mrcrd otherData; ///< the position data's sixth record, of any layout: received, never read
    vorn::Mrcrd presetPos{ipreset::rdfPresetDef()}, presetFlash{ipreset::rdfPresetDef()};
    vorn::Mrcrd posRanges{ipreset::rdfRangeDef()}, flashRanges{ipreset::rdfRangeDef()};
    bool badCamera = false; ///< a camera row of the position lacks its signs
    std::int16_t copRsp = 0, autoCtrlRsp = 0, presetRsp = 0, posDataRsp = 0;
    bool copRun = false;      ///< the coordination lets the process run
    bool startAssign = false; ///< the scheduler has given the automatic its turn
    bool move = false;        ///< the camera is being driven to the preset
    bool presetReady = false; ///< it has reached it
    bool presetFault = false; ///< it failed while the automatic was on

private:
    const Owner& owner() const { return static_cast<const Owner&>(*this); }
    Owner& owner() { return static_cast<Owner&>(*this); }
    void trace(const char* line) const {
        if (line)
            diagn(line);
    }

    void presetOpened() {
        trace(traces_.presetOpen);
        if (check_deviceready())
            devReady.report(true);
    }
    void presetClosed() {
        trace(traces_.presetClose);
        if (devReady.ready())
            devReady.report(false);
    }
    /// Every change of a ready list takes the automatic out of operation, and brings it back once all are ready: at
    /// once when they still are, since no further change need come.
    void readyListChanged(const Presets::Channel& channel) {
        if (traces_.readyList)
            diagn(traces_.readyList, channel.name, int(devReady.ready()));
        if (devReady.ready()) {
            trace(traces_.readyLost);
            devReady.report(false);
        }
        if (!check_deviceready())
            return;
        trace(traces_.readyBack);
        devReady.report(true);
    }

    std::optional<vorn::Str> clamp(vorn::Mrcrd& values, const vorn::Mrcrd& ranges, const char* format) const {
        return clampPreset(values, ranges, [&](const ClampedValue& v) { diagn(format, v.dim, v.pos, v.min, v.max); });
    }

    StepTraces traces_;
};

} // namespace automatic
