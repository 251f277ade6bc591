/*
 * Counts inspection results by vertical strips of the sheet and feeds the panel the counts and
 * latest grades of the first ten. The state machine registers for the position list, queries the
 * positions one by one, and new_lane makes the lanes L1, L2 and on from their camera rectangles
 * until another row begins. Two passes then ask the result server for the lanes' latest results
 * and for their counts, both stepping laneCounter. After that analyse_result books announced
 * results to the lanes they fall on. A changed list drops the lanes and builds them again, while
 * changed tolerances only repeat the passes.
 */
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/results/grading.hpp"
#include "plugins/dov_plugin/sheet/announced_result.hpp"
#include "plugins/dov_plugin/sheet/position_walk.hpp"

#include <array>
#include <fmt/format.h>

namespace {

using vorn::Drect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

inline constexpr vorn::Field<int16_t> DOV_LANE{"DOV_LANE"};
// Lanes past the tenth are still built, queried and counted. They have no display, so refresh and
// get_results must check the number before they index the display vectors.
constexpr int panelLanes = 10;
constexpr int32_t ringSize = 32;
// Marks an edge that is not yet set. It is compared with ==, so it has to be a value that no
// camera rectangle has.
constexpr double noEdge = -1e16;

/// One lane: a strip of the sheet over its whole height, its counts and the grades of its latest results.
struct dovlaneitem {
    // ok, wrn and err are the figures shown. total also takes learned results, so it can be larger
    // than the sum of the three.
    int32_t total = 0, err = 0, wrn = 0, ok = 0;
    Drect rect;
    int32_t first = 0;                      ///< number of the oldest grade kept
    int32_t end = 0;                        ///< number after the newest
    std::array<int16_t, ringSize> grades{}; ///< 1 OK, 2 WRN, 3 ERR

    void clearBuf() { first = end = 0; }
    // Writes to the slot end % 32 and then moves end on; once more than 32 are kept, first follows
    // by one. After 40 inserts from empty, end is 40 and first is 8, so the numbers 8 to 39 are
    // kept and 39 sits in slot 7.
    void insertBuf(int16_t grade) {
        grades[size_t(end % ringSize)] = grade;
        if (++end - first > ringSize)
            ++first;
    }
    // n is a running number and not a slot. It must not be negative, because the remainder could
    // then be negative too and the cast would turn it into a huge index; query refuses such a
    // start.
    int16_t getBuf(int32_t n) const { return grades[size_t(n % ringSize)]; }
};

/// Counts the results per lane of the sheet and shows, for the first ten lanes, the counts by grade and the grades of
/// the latest 32 results. The lanes are the camera rectangles of the leading positions of the list that share the
/// first position's top edge.
class dovlane : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stOperational,
        stListReg,
        stGetPosData,
        stIdleIsp,
        stGetAllRes,
        stGetLaneStats,
        stIdle
    };
    enum Event { evFail, evDataRsp, evListRsp, evListEnd, evCbListCh, evResRsp, evResEnd, evResult, evNewTol };

    PositionWalk walk;         ///< before the list port, whose handlers hold it
    AnnouncedResult announced; ///< before the result port, whose handlers hold it
    Port<iresult::Client> ResultPort{
        this, "ResultPort", required,
        announced.handlers(*this, ResultPort, on(&dovlane::ResultPort_cbRespond), evResult)};
    Port<iposdata::Client> PosData{this, "PosData", required, {.cbRespond = [this](int16_t status) {
                                       fsm_event(status < 0 ? evFail : evDataRsp);
                                   }}};
    Port<ilistdata::Client> ListData{this, "ListData", required, walk.handlers(*this, evListRsp, evFail, evCbListCh)};

    /// The panel elements of one lane.
    struct LanePanel {
        std::unique_ptr<vorn::StrDisplay> ok, wrn, err;
    };
    std::vector<std::unique_ptr<LanePanel>> displays;
    std::vector<std::unique_ptr<vorn::SeqViewer>> sequences;

    Attr<Str> JobDataBase{this, "JobDataBase", restarts}; // only its changes count
    Attr<double> SheetW{this, "SheetW", {.init = 500.0, .min = 0, .max = 99999}, restarts};
    Attr<double> SheetH{this, "SheetH", {.init = 800.0, .min = 0, .max = 99999}, restarts};
    Attr<double> WrnTol{this, "WrnTol", {.init = 20.0, .min = 0, .max = 100}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 10.0, .min = 0, .max = 100}};
    Attr<Str> CamId{this, "CamId", {.init = "camTop"}}; // not read here

    // Keyed L1, L2 and on in the order of building. The passes count up and take the first missing
    // name as the end, so a gap would hide the lanes behind it.
    vorn::objctreg<Str, dovlaneitem> lanes;
    Mstr laneChanges; ///< whose displays are to be refreshed
    // Number of the lane last built or asked, shared by the build and both passes. Each step
    // raises it before use, so it has to be back at 0 when one of them begins, or L1 is left out.
    int16_t laneCounter = 0;
    double topEdge = noEdge, rightEdge = noEdge;
    Mrcrd cameras{iposdata::rdfVlCamera()}, views{iposdata::rdfViewBuf()};
    // Handed to the port by address and read in a later transition, when the answer has come, so
    // it has to outlive the method that sends the query.
    Mrcrd resBuf{iresult::rdfRes()};
    iresult::stats_query_results stats;

public:
    dovlane() {
        for (int n = 1; n <= panelLanes; ++n) {
            const Str lane = "L" + std::to_string(n);
            displays.push_back(std::make_unique<LanePanel>(
                LanePanel{count(fmt::format("Lane{}ValOkIf", n), lane, &dovlaneitem::ok),
                          count(fmt::format("Lane{}ValWrnIf", n), lane, &dovlaneitem::wrn),
                          count(fmt::format("Lane{}ValErrIf", n), lane, &dovlaneitem::err)}));
        }
        for (int n = 1; n <= panelLanes; ++n)
            sequences.push_back(std::make_unique<vorn::SeqViewer>(this, fmt::format("DOVLane{}If", n), viewer(n)));
    }

private:
    // figure picks the count to show. The lane is looked up by name at each request and no pointer
    // to it is kept, since a list change destroys the lanes. Without the lane there is no value,
    // which is not the same as a count of 0.
    std::unique_ptr<vorn::StrDisplay> count(const Str& name, const Str& lane, int32_t dovlaneitem::*figure) {
        return std::make_unique<vorn::StrDisplay>(
            this, name,
            vorn::StrDisplay::Handlers{.onGetInfo = [] { return Str{}; },
                                       .onGetValue =
                                           [this, lane, figure]() {
                                               const dovlaneitem* item = lanes.find(lane);
                                               return item ? std::optional(std::to_string(uint32_t(item->*figure)))
                                                           : std::nullopt;
                                           }});
    }

    vorn::SeqViewer::Handlers viewer(int n) {
        const Str lane = "L" + std::to_string(n);
        return {.onQuery = [this, n, lane](int32_t start, int32_t end,
                                           Mrcrd& rows) { return query(n, lane, start, end, rows); },
                .onGetSeqList = [] { return Mstr{}; },
                .onGetFirst = [this, lane]() -> std::optional<int32_t> {
                    const dovlaneitem* item = lanes.find(lane);
                    return item ? std::optional(item->first) : std::nullopt;
                },
                .onGetLast = [this, lane]() -> std::optional<int32_t> {
                    const dovlaneitem* item = lanes.find(lane);
                    return item ? std::optional(item->end) : std::nullopt;
                }};
    }

    /// Sequence numbers below 0 or a range beyond the ring have no grades to give.
    int query(int n, const Str& lane, int32_t start, int32_t end, Mrcrd& rows) const {
        diagn(".DOVLane%dIf_onQuery start: %i bis end: %i\n", n, start, end);
        const dovlaneitem* item = lanes.find(lane);
        // In 64 bits, since the difference of two int32_t can overflow: an end of 2147483647 and a
        // start of -1 give 2147483648.
        const int64_t wanted = int64_t(end) - start;
        if (!item || wanted <= 0 || start < 0 || wanted > ringSize) {
            rows.resize(0);
            return -1;
        }
        rows.resize(size_t(wanted));
        for (int32_t number = start; number < end; ++number)
            rows.set(size_t(number - start), DOV_LANE, item->getBuf(number));
        return 0;
    }

    static Str laneName(int counter) { return "L" + std::to_string(counter); }
    dovlaneitem* currentLane() { return lanes.find(laneName(laneCounter)); }

    void refresh(const Str& lane) {
        if (!lanes.find(lane) || lane.size() < 2 || lane[0] != 'L')
            return;
        const int n = std::atoi(lane.c_str() + 1);
        // Building the name again from the number rejects keys that only resemble a lane's: atoi
        // reads 1 from both L1x and L01, but laneName(1) is L1. Lanes without a display end here
        // too.
        if (laneName(n) != lane || n < 1 || n > panelLanes)
            return;
        LanePanel& panel = *displays[size_t(n - 1)];
        panel.ok->update();
        panel.wrn->update();
        panel.err->update();
        sequences[size_t(n - 1)]->sequence();
    }

    void update() {
        diagn(".dovlane_update(): %s\n", fmt::format("{}", fmt::join(laneChanges, ",")));
        for (const Str& lane : laneChanges)
            refresh(lane);
    }

    void ResultPort_cbRespond(int16_t status) {
        diagn(status ? ".ResultPort_cbRespond  ERROR\n" : ".ResultPort_cbRespond  OK\n");
        fsm_event(status ? evFail : evResRsp);
    }

    void attr_postupd() override {
        // Of the rows below, only that of stIdleIsp takes evNewTol. A change during the build
        // needs none, because results are graded after the build, with the tolerances valid then.
        if (WrnTol.changed() || ErrTol.changed())
            fsm_event(evNewTol);
    }

    /// Counts a result; true when it was graded.
    bool set_resbar(dovlaneitem& lane, int16_t resultMode, double rating) {
        // A learned result raises total alone. The return is false, so the caller refreshes no
        // display, and none of the displays shows total.
        if (resultMode == iresult::Modes::Learn) {
            ++lane.total;
            diagn(".dovlane_set_resbar() DOV_MOD_LRN\n");
            return false;
        }
        if (resultMode != iresult::Modes::Inspect) {
            if (resultMode == iresult::Modes::None)
                diagn(".dovlane_set_resbar() DOV_MOD_NUL\n");
            return false;
        }
        ++lane.total;
        switch (grade(resultMode, rating, *WrnTol, *ErrTol)) {
        case Grade::Error: lane.insertBuf(3), ++lane.err; break;
        case Grade::Warning: lane.insertBuf(2), ++lane.wrn; break;
        default: lane.insertBuf(1), ++lane.ok; break;
        }
        diagn(".dovlane_set_resbar() DOV_MOD_ISP  Err=%d  Wrn=%d  Ok=%d\n", lane.err, lane.wrn, lane.ok);
        return true;
    }

    void resetBuild() {
        laneCounter = 0;
        topEdge = rightEdge = noEdge;
    }

    // A resource change enters stOperational again, possibly from the middle of a build or a pass,
    // so the walk and the counter start afresh. The mode is fetched here because cbMode may not
    // have come yet when the first result is graded; without an answer it is 0.
    void enter_stOperational() {
        walk.restart();
        resetBuild();
        announced.mode = ResultPort.getMode().value_or(0);
        svrp_open();
    }

    /// The lanes belong to the list, the sheet and the job they were built for.
    void leave_stOperational() {
        svrp_close();
        lanes.clear();
    }

    void enter_stListReg() {
        walk.restart();
        if (ListData.register_(&walk.registered) < 0)
            diagn(".dovlane_enter_stListReg ilistdata register Error\n");
    }

    void copy_list() {
        walk.takeChanged();
        for (size_t row = 0; row < walk.working().size(); ++row)
            diagn(".dovlane_print_list() idx=%d value=%d\n", walk.working().get(row, ilistdata::IdxValList::Idx),
                  walk.working().get(row, ilistdata::IdxValList::Value));
    }

    void enter_stGetPosData() {
        const auto step = walk.next();
        if (!step)
            return fsm_event(evListEnd);
        diagn(".dovlane_enter_stGetPosData() it=%d:  idx=%d posid=%d\n", int(step->row), step->idx, step->posId);
        cameras.clear();
        views.clear();
        if (PosData.query_data(step->posId, &cameras, nullptr, &views, nullptr, nullptr, nullptr) < 0)
            fsm_event(evFail);
    }

    /// Whether the position extends the lanes of the first row; a position of another row ends the build.
    bool new_lane() {
        if (cameras.empty()) {
            diagn(".dovlane_new_lane(): ERROR \n");
            return false;
        }
        const Drect rect = cameras.get(0, iposdata::VlCamera::CamRect);
        diagn(".dovlane_new_lane(): left=%f right=%f \n", rect.x0, rect.x1);
        if (topEdge == noEdge)
            topEdge = rect.y0;
        else if (rect.y0 != topEdge)
            return false;
        // Successive positions with the same right edge share one lane. For the right edges 100,
        // 100 and 200 in one row, the first makes L1, the second makes none and the third makes
        // L2. Only the latest lane is compared, not the earlier ones.
        if (rect.x1 == rightEdge)
            return true;
        const Str name = laneName(++laneCounter);
        diagn(".dovlane_create_item(): Key=%s\n", name);
        if (dovlaneitem* lane = lanes.create(name)) {
            // Left and right come from the camera; the height is the whole sheet about y = 0. With
            // SheetH at 800 the lane reaches from -400 to 400.
            lane->rect = {rect.x0, -0.5 * *SheetH, rect.x1, 0.5 * *SheetH};
            diagn(".dovlane_create_item() Rect=(%f,%f,%f,%f)\n", lane->rect.x0, lane->rect.y0, lane->rect.x1,
                  lane->rect.y1);
        }
        rightEdge = rect.x1;
        return true;
    }

    void create_end() { laneCounter = 0; }

    void enter_stIdleIsp() {
        resetBuild();
        // A list change during the build finds no row in stGetPosData. It is picked up here by
        // asking the walk, and the event then starts a new build.
        if (walk.takeChange()) {
            diagn(".dovlane_enter_stIdleIsp(): mrcrd  not equal\n");
            fsm_event(evCbListCh);
        }
    }

    /// A pass over the lanes that a change cut short drops its outstanding answer, which would count for the lane that
    /// the next pass asks first.
    void cutPass() { ResultPort.abort(); }

    void new_list() {
        cutPass();
        for (const Str& name : lanes.keys())
            diagn(".dovlane_del_item_qck() found %s\n", name);
        lanes.clear();
        walk.takeChanged();
        resetBuild();
    }

    // Grades are fixed when a result enters the ring, so new tolerances need the ratings again
    // from the server. The lanes stay, since their rectangles do not depend on the tolerances.
    void new_tol() {
        cutPass();
        walk.restart();
        resetBuild();
    }

    void ask_results() {
        ++laneCounter;
        const dovlaneitem* lane = currentLane();
        if (!lane)
            return fsm_event(evResEnd);
        const Drect& r = lane->rect;
        diagn(".dovlane_ask_results store l=%f t=%f r=%f b=%f \n", r.x0, r.y0, r.x1, r.y1);
        resBuf.resize(ringSize);
        if (ResultPort.results_query(lane->rect, &resBuf) < 0)
            fsm_event(evFail);
    }

    void get_results() {
        dovlaneitem* lane = currentLane();
        if (!lane) {
            diagn(".dovlane_get_results() ERROR \n");
            return;
        }
        // The answer replaces the ring. The counts that set_resbar raises below are provisional:
        // in the next pass get_stats sets them from the server's figures instead of adding to
        // them.
        lane->clearBuf();
        if (resBuf.empty()) {
            diagn(".dovlane_get_results() none \n");
            return;
        }
        // Newest first from the server: the ring takes them oldest first.
        for (size_t row = resBuf.size(); row-- > 0;)
            set_resbar(*lane, iresult::Modes::Inspect, resBuf.get(row, iresult::Res::Res));
        const Str name = laneName(laneCounter);
        diagn(".dovlane_seq_new(): %s\n", name);
        if (laneCounter >= 1 && laneCounter <= panelLanes)
            sequences[size_t(laneCounter - 1)]->data();
    }

    void get_res_end() {
        laneCounter = 0;
        laneChanges.clear();
    }

    void ask_stats() {
        ++laneCounter;
        const dovlaneitem* lane = currentLane();
        if (!lane)
            return fsm_event(evResEnd);
        diagn(".dovlane_ask_stats() %s\n", laneName(laneCounter));
        if (ResultPort.stats_query(lane->rect) < 0)
            fsm_event(evFail);
    }

    void get_stats() {
        const Str name = laneName(laneCounter);
        dovlaneitem* lane = currentLane();
        if (!lane) {
            diagn(".dovlane_get_stats() ERROR  %s \n", name);
            return;
        }
        stats = ResultPort.stats_query_readres();
        lane->ok = stats.ok;
        lane->wrn = stats.wrn;
        lane->err = stats.err;
        lane->total = stats.ok + stats.wrn + stats.err + stats.lrn;
        diagn(".dovlane_get_stats() ok=%d  wrn=%d  err=%d\n", lane->ok, lane->wrn, lane->err);
        laneChanges.push_back(name);
    }

    void get_stats_end() { update(); }

    void analyse_result() {
        if (lanes.empty())
            return;
        laneChanges.clear();
        const double cx = (announced.rect.x0 + announced.rect.x1) / 2, cy = (announced.rect.y0 + announced.rect.y1) / 2;
        // The first lane's width stands for all. With lanes 100 wide, a result 40 wide goes to one
        // lane, while one 250 wide goes to each lane whose centre it covers. begin() relies on the
        // check for empty lanes above.
        const bool smaller = lanes.begin()->second.rect.width() >= announced.rect.width();
        bool found = false;
        if (smaller) {
            std::pair<const Str, dovlaneitem>* nearest = nullptr;
            double distance = 1e32;
            for (auto& entry : lanes) {
                const Drect& r = entry.second.rect;
                // Right and bottom edges are excluded, so a centre at x = 100 between the lanes 0
                // to 100 and 100 to 200 belongs to the second alone. Where lanes overlap, the one
                // whose centre is closest in x wins, and the first found keeps a tie.
                if (!(r.x0 <= cx && cx < r.x1 && r.y0 <= cy && cy < r.y1))
                    continue;
                const double dx = (r.x0 + r.x1) / 2 - cx;
                if (dx * dx < distance) {
                    distance = dx * dx;
                    nearest = &entry;
                }
            }
            if (nearest) {
                found = true;
                if (set_resbar(nearest->second, announced.mode, announced.value))
                    laneChanges.push_back(nearest->first);
            }
        } else {
            for (auto& [name, lane] : lanes) {
                // Only x is compared here, and both ends count. A result from 0 to 250 over lanes
                // 100 wide reaches the centres 50, 150 and 250, so three lanes count it.
                const double x = (lane.rect.x0 + lane.rect.x1) / 2;
                if (x < announced.rect.x0 || x > announced.rect.x1)
                    continue;
                found = true;
                if (set_resbar(lane, announced.mode, announced.value))
                    laneChanges.push_back(name);
            }
        }
        if (!found)
            diagn(".dovlane_analyse_result() Rect not found\n");
        else if (!laneChanges.empty())
            update();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovlane;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational,  stRscReady,    initial(stListReg),   &T::enter_stOperational, &T::leave_stOperational},
            {stListReg,      stOperational, leaf,                 &T::enter_stListReg},
            {stGetPosData,   stOperational, leaf,                 &T::enter_stGetPosData},
            {stIdleIsp,      stOperational, initial(stGetAllRes), &T::enter_stIdleIsp},
            {stGetAllRes,    stIdleIsp,     leaf,                 &T::ask_results},
            {stGetLaneStats, stIdleIsp,     leaf,                 &T::ask_stats},
            {stIdle,         stIdleIsp,     leaf,                 &T::run,                 &T::halt},
        }));
        // Asking and answering alternate by self-transitions: stGetPosData, stGetAllRes and
        // stGetLaneStats lead to themselves, and each new entry asks for the next position or
        // lane. For evDataRsp the row with new_lane stands first, and the plain row takes the
        // answers it refuses. new_lane is a guard that also builds the lane, so it must run once
        // per answer. evResult has a row in stIdle alone, so analyse_result never runs during a
        // build or a pass.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational,  evRscChange, stOperational},
            {stListReg,      evListRsp,   stGetPosData,   then(&T::copy_list)},
            {stListReg,      evFail,      stRscFault},
            {stGetPosData,   evDataRsp,   stGetPosData,   when(&T::new_lane)},
            {stGetPosData,   evDataRsp,   stIdleIsp,      then(&T::create_end)},
            {stGetPosData,   evFail,      stIdleIsp},
            {stGetPosData,   evListEnd,   stIdleIsp,      then(&T::create_end)},
            {stIdleIsp,      evCbListCh,  stGetPosData,   then(&T::new_list)},
            {stIdleIsp,      evNewTol,    stGetAllRes,    then(&T::new_tol)},
            {stGetAllRes,    evResRsp,    stGetAllRes,    then(&T::get_results)},
            {stGetAllRes,    evFail,      stIdle,         then(&T::get_results)},
            {stGetAllRes,    evResEnd,    stGetLaneStats, then(&T::get_res_end)},
            {stGetLaneStats, evResRsp,    stGetLaneStats, then(&T::get_stats)},
            {stGetLaneStats, evFail,      stIdle,         then(&T::get_stats)},
            {stGetLaneStats, evResEnd,    stIdle,         then(&T::get_stats_end)},
            {stIdle,         evResult,    stIdle,         then(&T::analyse_result)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovlane = vorn::applclass<dovlane>("dovlane");
