/*
 * Turns inspection results into on/off commands for one marker output per lane, each bound to a
 * trigger position. A result updates the lane counters, and if the markers they ask for differ
 * from `Out_sent`, the change is kept in `laneOut` and `outPos` and an event is raised. The state
 * machine sends the change from stIdle and waits for the trigger unit's response before it sends
 * another, so results that arrive meanwhile just replace what is pending. Formats, the on/off
 * switch and the class filter come in through callbacks of their own and take effect with the
 * results that follow.
 */
#include "ifaces/trigger_ifc/itrgdelay.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "ifaces/zel_ifc/izelmarkctrl.hpp"
#include "ifaces/zel_ifc/izelresult.hpp"
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/marker/lanes.hpp"

#include <map>
#include <set>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace OutLaneAssDef {
constexpr vorn::Field<Str> OutId{"OutId"};
// Counted from 0, since `check_lane_assign` looks for the lanes 0 to `NofLanes` - 1.
constexpr vorn::Field<int16_t> Lane{"Lane"};
} // namespace OutLaneAssDef

namespace ClassNumbAssDef {
constexpr vorn::Field<Str> ClassName{"ClassName"};
constexpr vorn::Field<int16_t> Class{"Class"};
} // namespace ClassNumbAssDef

struct zelformatdscr {
    uint64_t start = 0; ///< in the trigger's position units
};

constexpr uint32_t formatsKept = 20;
// Dividing a duration by this gives a plain count of milliseconds that can go into a trace.
constexpr std::chrono::milliseconds millisecond{1};

/// Switches one marker per lane: on where a run of formats with chosen defects passes the marker, and off where the run
/// ends. The trigger unit carries out each command when the web reaches its position.
class zelmarker : public vorn::applobjct {
    // clang-format off
    enum State {
        // Both enable states ask for results: stResultEnable1 on the way to stOperational when the
        // result port is already open, stResultEnable2 when it opens later.
        stIni, stRscFault, stRscReady, stCheckResultOpen, stOperational, stIdle, stSetOutput, stFailure, stClearOutput,
        stResultEnable2, stResultEnable1
    };
    // clang-format on
    enum Event { evResultOpen, evResultClose, evResultRsp, evTrgDlyRsp, evDisable, evOutput };

    // Losing the client by detach or abort has the same effect as switching off, so markers do not
    // go on without anyone in control of them.
    Port<izelmarkctrl::Server> spMarkCtrl{this,
                                          "spMarkCtrl",
                                          {.detach = on(&zelmarker::disable),
                                           .abort = on(&zelmarker::disable),
                                           .getEnable = [this] { return enabled; },
                                           .getClassfilter = [this] { return classFilter; },
                                           .enable = on(&zelmarker::spMarkCtrl_enable),
                                           .classfilter = on(&zelmarker::spMarkCtrl_classfilter)}};
    Port<izelformat::Client> scpFormat{
        this, "scpFormat", required, {.cbFormatInfo = on(&zelmarker::scpFormat_cbFormatInfo)}};
    // Not `required` like the format and trigger ports: stOperational is reached with this port
    // closed too, and `scpResult_cbOpen` brings the results in later.
    Port<izelresult::Client> scpResult{this,
                                       "scpResult",
                                       plain,
                                       {.cbOpen = on(&zelmarker::scpResult_cbOpen),
                                        .cbClose = on(&zelmarker::scpResult_cbClose),
                                        .cbRespond = traced(".scpResult_cbRespond() %d\n", raise(evResultRsp)),
                                        .cbResult = on(&zelmarker::scpResult_cbResult)}};
    // Opening repeats the lane check because that check needs the unit's list of outputs.
    Port<itrgdelay::Client> scpTrgDelay{this,
                                        "scpTrgDelay",
                                        required,
                                        {.cbOpen = on(&zelmarker::checkLanes),
                                         .cbRespond = traced(".scpTrgDelay_cbRespond() %d\n", raise(evTrgDlyRsp)),
                                         .cbPosOverrun = on(&zelmarker::scpTrgDelay_cbPosOverrun),
                                         .cbPosReset = on(&zelmarker::scpTrgDelay_cbPosReset)}};
    Port<ianain::Server> spPosOverrun{this, "spPosOverrun", {.getValue = on(&zelmarker::spPosOverrun_getValue)}};
    // The minimum of 1 matters, as the format width is divided by this number.
    Attr<int16_t> NofLanes{this, "NofLanes", {.init = 1, .min = 1, .max = maxLanes}, restarts};
    Attr<double> DistCamMarkerFront{this, "DistCamMarkerFront", {.min = 0, .max = 999999}};  // mm
    Attr<double> DistCamMarkerRev{this, "DistCamMarkerRev", {.min = 0, .max = 999999}};      // mm
    Attr<double> DefectLength{this, "DefectLength", {.init = 100, .min = 0, .max = 999999}}; // mm
    Attr<double> ErrLevel{this, "ErrLevel", {.min = -999999, .max = 999999}};
    Attr<double> ResV{this, "ResV", {.min = -999999, .max = 999999}}; // mm per position unit
    Attr<bool> Konter{this, "Konter"};
    Attr<Mrcrd> OutLaneAssign{
        this, "OutLaneAssign", {.columns = {OutLaneAssDef::OutId, OutLaneAssDef::Lane}}, required | restarts};
    Attr<Mrcrd> ClassNumbAssign{this,
                                "ClassNumbAssign",
                                {.columns = {ClassNumbAssDef::ClassName, ClassNumbAssDef::Class}},
                                required | restarts};
    Resource lanesAssigned{this};

    vorn::Drect FormatRect;
    std::map<uint32_t, zelformatdscr> formatDscrReg; ///< by format id
    LaneCounters counters;
    Lanes Out_sent;      ///< the markers that are on, as far as the trigger unit has been told
    Lanes laneOut;       ///< what the latest result wants instead...
    uint64_t outPos = 0; ///< ...from this position on
    // Holds back new commands, while the counters go on counting.
    bool enabled = false;
    // Events are acted on in stIdle. If one arrives while a response is awaited, this flag makes
    // the evTrans row of stIdle catch up on it.
    bool clearDue = false;  ///< `evDisable` has yet to be acted on
    bool enableDue = false; ///< the same for `evResultOpen`
    Mstr classFilter;
    // Holds the numbers of the names found in `ClassNumbAssign`, so `classFilter` can contain
    // names that mark nothing.
    std::set<int16_t> classNumbers;
    uint32_t posOverrun = 0; ///< in position units
    vorn::Loop::TimePoint outClock;

    void attr_postupd() override {
        if (tracing())
            scpResult.trace(true);
        if (NofLanes.changed() || OutLaneAssign.changed() || ClassNumbAssign.changed())
            diagn(".__zelmarker_attr_postupd()  changed\n");
        // Runs after every update, as the condition above covers just the trace.
        checkLanes();
    }

    // With the trigger port closed, the result is false without the output list being asked for.
    void checkLanes() { lanesAssigned.report(scpTrgDelay.isopen() && check_lane_assign()); }

    // Passes if each lane from 0 to `NofLanes` - 1 has a row, the unit offers at least `NofLanes`
    // outputs, and every output it offers appears in the table, even those beyond `NofLanes`. With
    // three lanes, the lanes 0, 1 and 2 and three outputs are the least that will do.
    // `enter_stSetOutput` relies on this when it looks up a lane without testing the result.
    bool check_lane_assign() const {
        const auto fault = [this](const Str& reason) {
            diagn(".zelmarker_check_lane_assign() %s\n", reason);
            return false;
        };
        if (size_t(*NofLanes) > OutLaneAssign->size())
            return fault("NofLanes greater than sizeof(OutLaneAssign)");
        for (int16_t lane = 0; lane < *NofLanes; ++lane)
            if (!OutLaneAssign->contains(OutLaneAssDef::Lane, lane))
                return fault("Lane " + std::to_string(lane) + " not found");
        // An unavailable list counts as empty and fails the size test below, because `NofLanes` is
        // at least 1.
        const Mstr outputs = scpTrgDelay.getOutList().value_or(Mstr{});
        if (outputs.size() < size_t(*NofLanes))
            return fault("not enough ouputs.");
        for (const Str& output : outputs)
            if (!OutLaneAssign->contains(OutLaneAssDef::OutId, output))
                return fault("output " + output + " not assigned");
        return true;
    }

    void spMarkCtrl_enable(const cltpctxt& client, bool on) {
        diagn(".spMarkCtrl_enable() %d\n", on);
        // Clients are told of a real change only; repeating the same setting is merely answered.
        if (std::exchange(enabled, on) != on)
            spMarkCtrl.cbEnable();
        // Also runs when marking was off already, so a repeated switch-off clears the trigger unit
        // once more.
        if (!enabled)
            disable();
        client.respond(0);
    }

    void disable() {
        enabled = false;
        // Set ahead of the event, because `enter_stClearOutput` resets it. Set afterwards, it
        // could outlast the clearing and cause a second one.
        clearDue = true;
        fsm_event(evDisable);
    }

    void spMarkCtrl_classfilter(const cltpctxt& client, const Mstr& names) {
        using namespace ClassNumbAssDef;
        // The new list replaces the old one. An empty list leaves no class chosen, so later
        // results find no defective lane.
        classNumbers.clear();
        for (const Str& name : names) {
            // A name without a row is passed over, and the client still gets 0 as its answer.
            if (const auto row = (*ClassNumbAssign)[ClassNumbAssign->find(ClassName, name)]) {
                diagn(".zelmarker_build_ClassfilterNumber() ClassName=%s  class=%d\n", name, row[Class]);
                classNumbers.insert(row[Class]);
            }
        }
        classFilter = names;
        spMarkCtrl.cbClassfilter();
        client.respond(0);
    }

    /// Ids start again when the core does, so a start is replaced by a later one, and higher ids are from an older run.
    void scpFormat_cbFormatInfo(const Mrcrd& formats) {
        using namespace izelformat::FormatInfo;
        // Reading the last row below needs at least one row.
        if (formats.empty())
            return;
        for (const auto format : formats) {
            // A format that ends at 5000 with a length of 1200 starts at 3800.
            const uint64_t start = format[End] - format[Length];
            diagn(".zelmarker_formatdscr_create  formatid=%u   start=%llu \n", format[FormatId], start);
            formatDscrReg[format[FormatId]] = {start};
        }
        const uint32_t latest = formats.get(formats.size() - 1, FormatId);
        std::erase_if(formatDscrReg, [&](const auto& format) {
            // Unsigned subtraction covers both cases. With 30 as the latest id, 11 gives 19 and
            // stays, while 10 gives 20 and goes. After a restart with 2 as the latest, an old id
            // 500 wraps to a huge difference and goes as well.
            const bool stale = latest - format.first >= formatsKept;
            if (stale)
                diagn(".zelmarker_formatdscr_destroy  %d\n", format.first);
            return stale;
        });
    }

    // Converted on reading, so a changed `ResV` applies at once: 12 units at 0.5 mm give 6 mm.
    double spPosOverrun_getValue() const {
        const double millimetres = posOverrun * *ResV;
        diagn(".spPosOverrun_getValue = %f\n", millimetres);
        return millimetres;
    }

    void scpTrgDelay_cbPosOverrun(uint32_t overrun) {
        // Stored before `cbValue`, so that whoever reads the value in response gets the new one.
        posOverrun = overrun;
        diagn(".scpTrgDelay_cbPosOverrun() %u  =>  %fmm\n", posOverrun, posOverrun * *ResV);
        spPosOverrun.cbValue();
    }

    // The recorded starts belong to the old position count, and so does `outPos`. Setting
    // `laneOut` back to `Out_sent` drops a change that is still pending; the counters stay, so a
    // later result can ask for it again.
    void scpTrgDelay_cbPosReset() {
        diagn(".scpTrgDelay_cbPosReset()\n");
        formatDscrReg.clear();
        laneOut = Out_sent;
    }

    void scpResult_cbOpen() {
        // Read once per opening. Both the lane borders and the verify count of later results are
        // derived from it.
        FormatRect = scpResult.getFormatRect().value_or(vorn::Drect{});
        diagn(".scpResult_cbOpen  FormatRect=(%f,%f,%f,%f)\n", FormatRect.x0, FormatRect.y0, FormatRect.x1,
              FormatRect.y1);
        enableDue = true;
        fsm_event(evResultOpen);
    }

    void scpResult_cbClose() {
        // If the port closes before stIdle has acted on the opening, the request to enable results
        // must go too.
        enableDue = false;
        fsm_event(evResultClose);
    }

    /// A change that cannot be sent yet is found again with the next result, since the counters stay at their limit.
    void scpResult_cbResult(const izelresult::Result& result) {
        // Serves twice: as the limit for the counters and, further down, to find the format where
        // the run began.
        const int defectVerify = defectVerifyOf(*DefectLength, FormatRect.height());
        diagn(".zelmarker_new_result() formatId=%d  defects=%d  clk=%lu\n", result.Format,
              result.DefectBeg.size() + result.DefectUpd.size(), vorn::loop().now().time_since_epoch() / millisecond);
        const Lanes laneON = defectiveLanes(result.DefectBeg) | defectiveLanes(result.DefectUpd);
        // Counted before `enabled` is looked at, so the counters are up to date when marking is
        // switched on.
        counters.count(laneON, defectVerify);
        if (tracing())
            traceLanes(laneON, defectVerify);

        // Forgets an unsent change of an earlier result. Otherwise, if this result returns early,
        // stIdle would still send the old change at its old position.
        laneOut = Out_sent;
        const Lanes wanted = counters.wanted(Out_sent, defectVerify);
        if (!enabled || wanted == Out_sent)
            return;
        // The run began `defectVerify` - 1 formats ago: with format 57 and a count of 3, it covers
        // 55, 56 and 57, so the position comes from 55. The same offset is used for switching off.
        if (const std::optional<uint64_t> position = markerPosition(uint32_t(result.Format) + 1 - defectVerify)) {
            // Both values must be in place before the event, since the guard reads `laneOut` and
            // the entry of stSetOutput reads `outPos`.
            laneOut = wanted;
            outPos = *position;
            diagn(".zelmarker_new_result() evOutput\n");
            fsm_event(evOutput);
        }
    }

    void traceLanes(Lanes laneON, int defectVerify) const {
        // Generic so that it takes lane sets as well as counters; the cast prints a lane bit as 0
        // or 1.
        const auto perLane = [this](const auto& values) {
            Str text;
            for (int lane = 0; lane < *NofLanes; ++lane)
                text += std::to_string(int(values[lane])) + ' ';
            return text;
        };
        diagn(".zelmarker_new_result  N=%d  defectVerify=%d\n", NofLanes, defectVerify);
        diagn(".zelmarker_new_result laneON=   [%s] \n", perLane(laneON));
        diagn(".zelmarker_new_result LaneOnCnt=[%s] \n", perLane(counters));
        diagn(".zelmarker_new_result Out_sent= [%s] \n", perLane(Out_sent));
    }

    // Joins the lanes touched by the rectangles of the defects that pass both tests, so one defect
    // with several rectangles can set several lanes.
    Lanes defectiveLanes(const Mrcrd& defects) const {
        using namespace izelresult::Defect;
        Lanes lanes;
        for (const auto defect : defects) {
            const bool chosen = classNumbers.contains(defect[Class]);
            // A magnitude equal to `ErrLevel` does not count.
            const bool strong = defect[Magnitude] > *ErrLevel;
            diagn(".zelmarker_update_lanes m=%.2f  c=%d  activeClass=%d  errLev=%d\n", defect[Magnitude], defect[Class],
                  chosen, strong);
            if (!chosen || !strong)
                continue;
            const Mrcrd places = defect[Rects];
            diagn(".zelmarker_match_lanes rects.size=%d w=%.2f N=%d\n", places.size(), FormatRect.width() / *NofLanes,
                  NofLanes);
            for (const auto place : places)
                lanes |= lanesOf(place[izelresult::Rect::Rect], FormatRect, *NofLanes);
        }
        return lanes;
    }

    /// The trigger position at which the start of that format passes the markers.
    std::optional<uint64_t> markerPosition(uint32_t formatId) const {
        const auto format = formatDscrReg.find(formatId);
        if (format == formatDscrReg.end()) {
            // An id from before the first format has wrapped around, and the cast shows it as a
            // negative number: format 1 with a count of 3 gives -1.
            diagn(".zelmarker_new_result() formatId=%d not found.\n", int32_t(formatId));
            return std::nullopt;
        }
        // A start of 38000 and a distance of 1500 mm at 0.5 mm per unit give 38000 + 3000 = 41000.
        const double position =
            double(format->second.start) + (*Konter ? *DistCamMarkerRev : *DistCamMarkerFront) / *ResV;
        // Written as a negation so that NaN, from a distance and a `ResV` that are both 0, fails
        // too. The upper limit stops infinity, and values that do not fit into 64 bits, whose
        // conversion would be undefined.
        if (!(position >= 0 && position < 0x1p64)) {
            diagn(".zelmarker_new_result() no position with ResV=%f\n", ResV);
            return std::nullopt;
        }
        return uint64_t(position);
    }

    bool check_result_open() const { return scpResult.isopen(); }
    // Asks for `enabled` as well, because switching off leaves `laneOut` untouched until the
    // clearing state is entered.
    bool check_output_changed() const { return enabled && laneOut != Out_sent; }

    // Lists just the lanes that differ: with lane 1 on and lanes 1 and 2 wanted, the list has one
    // row, which switches lane 2 on.
    void enter_stSetOutput() {
        Mrcrd outList(itrgdelay::rdfOutput());
        for (int16_t lane = 0; lane < *NofLanes; ++lane) {
            if (laneOut[lane] == Out_sent[lane])
                continue;
            const Str output = OutLaneAssign->get(OutLaneAssign->find(OutLaneAssDef::Lane, lane), OutLaneAssDef::OutId);
            diagn(".zelmarker_new_result() cnt=%d  %s  %s\n", outList.size(), output, laneOut[lane] ? "TRUE" : "FALSE");
            outList.append().set(itrgdelay::Output::OutId, output).set(itrgdelay::Output::StateOn, laneOut[lane]);
        }
        diagn(".enter_stSetOutput  size=%d  pos=%llu\n", outList.size(), outPos);
        // Taken over before the response arrives, so results that come in during the wait are
        // compared with what has just been commanded. It has to follow the loop, which needs the
        // old state.
        Out_sent = laneOut;
        outClock = vorn::loop().now();
        scpTrgDelay.push(outList, outPos);
    }

    void leave_stSetOutput() { diagn(".leave_stSetOutput  %lu ms\n", (vorn::loop().now() - outClock) / millisecond); }

    /// The counters stay, so that a lane that is still defective is marked again as soon as marking is back on.
    void enter_stClearOutput() {
        clearDue = false;
        // `laneOut` is emptied too, or its difference from the empty `Out_sent` would be sent as a
        // new change.
        laneOut = Out_sent = {};
        scpTrgDelay.clear();
    }

    void enter_stResultEnable() {
        // Without this, stIdle would enter the enable state again after each response.
        enableDue = false;
        scpResult.enable(true, {});
    }

    // Starts with an empty filter, so nothing is marked until a client has set one. `clearDue` is
    // left as it is, so a clearing owed from the previous run is still carried out. Servers open
    // last, once the state they report has been reset.
    void enter_stOperational() {
        posOverrun = scpTrgDelay.getPosOverrun().value_or(0);
        classFilter.clear();
        classNumbers.clear();
        counters = {};
        laneOut = Out_sent = {};
        svrp_open();
    }

    void leave_stOperational() {
        // Markers that are left on would be forgotten with `Out_sent`.
        clearDue |= Out_sent.any();
        svrp_close();
        scpResult.abort();
        scpFormat.abort();
        scpTrgDelay.abort();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady\n");
        // Done here and not on entry to stOperational, because formats can already come in while
        // stResultEnable1 waits for its response.
        formatDscrReg.clear();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelmarker;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,        top,           leaf,            traceEntry},
            {stRscReady,        top,           initial(stCheckResultOpen), traceEntry,   &T::leave_stRscReady},
            {stCheckResultOpen, stRscReady},
            {stResultEnable1,   stRscReady,    leaf,            &T::enter_stResultEnable},
            {stOperational,     stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,            &T::run,                 &T::halt},
            {stSetOutput,       stOperational, leaf,            &T::enter_stSetOutput,   &T::leave_stSetOutput},
            {stClearOutput,     stOperational, leaf,            &T::enter_stClearOutput},
            {stResultEnable2,   stOperational, leaf,            &T::enter_stResultEnable},
            {stFailure,         stRscReady,    leaf,            traceEntry},
        };
        // Where a state and event have several rows, the unguarded one comes last as the remaining
        // case. The evTrans rows of stIdle set the precedence for work left over from a wait:
        // clear the outputs, then enable results, then send a change.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady,        evRscChange,   stRscReady},
            {stCheckResultOpen, evTrans,       stResultEnable1, when(&T::check_result_open)},
            {stCheckResultOpen, evTrans,       stOperational},
            {stResultEnable1,   evResultRsp,   stFailure,       when(failed<&T::scpResult>)},
            {stResultEnable1,   evResultRsp,   stOperational},
            {stResultEnable1,   evResultClose, stOperational},
            {stIdle,            evResultOpen,  stResultEnable2},
            {stIdle,            evDisable,     stClearOutput},
            {stIdle,            evOutput,      stSetOutput,     when(&T::check_output_changed)},
            {stIdle,            evTrans,       stClearOutput,   when(flag<&T::clearDue>)},
            {stIdle,            evTrans,       stResultEnable2, when(flag<&T::enableDue>)},
            {stIdle,            evTrans,       stSetOutput,     when(&T::check_output_changed)},
            {stSetOutput,       evTrgDlyRsp,   stFailure,       when(failed<&T::scpTrgDelay>)},
            {stSetOutput,       evTrgDlyRsp,   stIdle},
            {stClearOutput,     evTrgDlyRsp,   stFailure,       when(failed<&T::scpTrgDelay>)},
            {stClearOutput,     evTrgDlyRsp,   stIdle},
            {stResultEnable2,   evResultRsp,   stFailure,       when(failed<&T::scpResult>)},
            {stResultEnable2,   evResultRsp,   stIdle},
            {stResultEnable2,   evResultClose, stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelmarker = vorn::applclass<zelmarker>("zelmarker");
