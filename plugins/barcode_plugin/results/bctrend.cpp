/*
 * Feeds two trend charts from one buffer of results. When the active barcode position changes, the
 * state machine asks the data manager for a block of results, which replaces the buffer; a new
 * result of that position is fetched as a single row and appended. The queries are asynchronous:
 * an entry action sends one, the answer lands in `received`, and the response callback raises the
 * event that leads on to the state that copies it. The charts don't see `received`; they ask
 * through their query callbacks, which read `buffer`.
 */
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/tables.hpp"

#include <vector>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// One result as the charts read it; the parameters per mille, the grade in tenths.
struct TrendValue {
    // `valueOf` fills the members by position, so their order has to match its list.
    double Rmin = 0, SC = 0, ECmin = 0, Def = 0, V = 0, D = 0, Mod = 0, Overall = 0;
};

/// The value that a parameter chart shows of a result, in per cent of the best; none for an unknown sequence.
std::optional<double> charted(std::string_view sequence, const TrendValue& t) {
    // The best `Rmin` is 0, so the scale is turned round: 60 per mille becomes 100 - 6 = 94. `Def`
    // is treated the same way below.
    if (sequence == "M_REFLECTANCE")
        return 100.0 - t.Rmin / 10.0;
    if (sequence == "M_SYMBOL_CONTRAST")
        return t.SC / 10.0;
    if (sequence == "M_MODULATION")
        return t.Mod / 10.0;
    if (sequence == "M_EDGE_CONTRAST")
        return t.ECmin / 10.0;
    if (sequence == "M_DEFECTS")
        return 100.0 - t.Def / 10.0;
    if (sequence == "M_DECODABILITY")
        return t.V / 10.0;
    if (sequence == "M_DECODE")
        return t.D / 10.0;
    return std::nullopt;
}

/// The trend charts of the active barcode position: its grades ("M_OVER_ALL", 0.0 ... 4.0) and its parameters. The
/// last 500 results are loaded when the active position changes; each new result of that position is appended.
class bctrend : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stGetActPos, stConData, stGetPos, stShowData };
    enum Event { evFlt = vorn::firstClassEvent, evBCDPos, evBCDRsp, evGotoIdle, evBCDActPos };

    static constexpr int16_t loaded = 500; // results loaded at once
    // A load asks for 500 results and each new one adds a row, so after a full load the 500th
    // addition makes 1000 and lets `enter_stIdle` ask for a fresh load.
    static constexpr size_t reloadAbove = 999;
    // The buffer never holds more than this; a longer range can only be a faulty request.
    static constexpr int64_t longestQuery = int64_t(reloadAbove) + 1;

    Attr<bool> TrendShowNum{this, "TrendShowNum", {.init = false}}; // accepted; no effect
    Port<ibcdataman::Client> BCDataman{this,
                                       "BCDataman",
                                       required,
                                       {.cbRespond = on(&bctrend::BCDataman_cbRespond),
                                        .cbPosition = on(&bctrend::BCDataman_cbPosition),
                                        .cbActivePos = on(&bctrend::BCDataman_cbActivePos)}};
    Attr<Mstr> ModeData{this, "ModeData"};
    Attr<int16_t> Trendlen{this, "Trendlen", {.init = 0, .min = 0, .max = 500}};
    // The last index given is the buffer size, one past the newest result, which fits `fill`,
    // where `end` is exclusive.
    vorn::SeqViewer BCTrendIf{this,
                              "BCTrendIf",
                              {.onQuery = on(&bctrend::BCTrendIf_onQuery),
                               .onGetSeqList = [this] { return sequences; },
                               .onGetFirst = [] { return int32_t(0); },
                               .onGetLast = [this] { return int32_t(buffer.size()); }}};
    vorn::SeqViewer BCTrendOverallIf{this,
                                     "BCTrendOverallIf",
                                     {.onQuery = on(&bctrend::BCTrendOverallIf_onQuery),
                                      .onGetSeqList = [] { return Mstr{}; },
                                      .onGetFirst = [] { return int32_t(0); },
                                      .onGetLast = [this] { return int32_t(buffer.size()); }}};

    std::vector<TrendValue> buffer;
    // Target of the running query. The data manager gets its address and fills it after
    // `queryTrend` has returned, so it has to be a member and may be read once evBCDRsp has
    // arrived.
    Mrcrd received{tables::rdfBcTest()};
    // -1 means no position. `activePos` takes -2 when the data manager gives no value, which keeps
    // a failed read apart from having no active position.
    int32_t activePos = -1, changedPos = -1;
    Str current, selected, criteria;
    Mstr sequences;

    // The argument is ignored. What a response means depends on the state: in stGetActPos it
    // completes a block, in stGetPos a single new result.
    void BCDataman_cbRespond(int16_t) {
        diagn(".BCDataman_cbRespond()\n");
        fsm_event(evBCDRsp);
    }
    void BCDataman_cbPosition() {
        diagn(".BCDataman_cbPosition: \n");
        changedPos = BCDataman.getPosition().value_or(-1);
        fsm_event(evBCDPos);
    }
    void BCDataman_cbActivePos() {
        diagn(".BCDataman_cbActPos evBCDActPos abgeschickt\n");
        fsm_event(evBCDActPos);
    }

    // Rows beyond the buffer are answered with zeros; an empty range or one longer than the buffer can ever be is
    // refused with an empty answer.
    template <class Value>
    int fill(int32_t start, int32_t end, Mrcrd& out, Value value) {
        // Computed in 64 bits because the difference of two 32-bit limits can overflow: from
        // -2147483648 to 2147483647 it is 4294967295, which the check then refuses.
        const int64_t rows = int64_t(end) - int64_t(start);
        if (rows < 1 || rows > longestQuery) {
            out.resize(0);
            return -1;
        }
        out.resize(size_t(rows));
        if (out.descriptor().empty())
            return 0;
        // The name of the first field chooses the parameter and is also the field that gets
        // filled; further fields are left alone.
        const vorn::Field<double> field{out.descriptor()[0].name};
        for (int32_t i = start; i < end; ++i) {
            // A row outside the buffer still goes through `value`, with a default result, to find
            // out whether the name is known. Its outcome is replaced by 0.0, since M_REFLECTANCE
            // of a default result would otherwise show 100.
            const bool stored = i >= 0 && size_t(i) < buffer.size();
            if (const auto v = value(out.descriptor()[0].name, stored ? buffer[size_t(i)] : TrendValue{}))
                out.set(size_t(i - start), field, stored ? *v : 0.0);
        }
        return 0;
    }

    int BCTrendOverallIf_onQuery(int32_t start, int32_t end, Mrcrd& out) {
        diagn(".BCTrendOverallIf_onQuery(): start %d, end %d\n", start, end);
        return fill(start, end, out, [](std::string_view name, const TrendValue& t) -> std::optional<double> {
            if (name != "M_OVER_ALL")
                return std::nullopt;
            return t.Overall / 10.0;
        });
    }

    int BCTrendIf_onQuery(int32_t start, int32_t end, Mrcrd& out) {
        diagn(".BCTrendIf_onQuery Datenanfrage von start: %i bis end: %i\n", start, end);
        return fill(start, end, out, charted);
    }

    static TrendValue valueOf(const Mrcrd& r, size_t row) {
        namespace T = tables::BcTest;
        return {double(r.get(row, T::Rmin)), double(r.get(row, T::SC)),     double(r.get(row, T::ECmin)),
                double(r.get(row, T::Def)),  double(r.get(row, T::V)),      double(r.get(row, T::D)),
                double(r.get(row, T::Mod)),  double(r.get(row, T::Overall))};
    }

    void bctrend_init() {
        if (ModeData->empty())
            return;
        current = selected = ModeData->front();
        sequences = *ModeData;
    }

    void bctrend_set_criteria() {
        diagn(".bctrend_set_criteria(): cur %s, sel %s\n", current, selected);
        if (current != selected) {
            criteria = current + "," + selected;
            current = selected;
        }
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
        bctrend_set_criteria();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".enter_stIdle\n");
        if (buffer.size() > reloadAbove)
            fsm_event(evBCDActPos);
    }

    void enter_stGetActPos() {
        activePos = BCDataman.getActivePos().value_or(-2);
        diagn(".enter_stGetActPos at actPos: %ld\n", activePos);
        // -2 ends the attempt and keeps the old buffer; -1 goes on, because the charts have to be
        // emptied when no position is active.
        if (activePos < -1)
            return fsm_event(evFlt);
        // With no active position the query still goes out for 0 results, since its response is
        // what leads to stConData, where the charts are told about the change.
        const int16_t count = activePos == -1 ? 0 : loaded;
        if (activePos == -1)
            buffer.clear();
        else
            diagn(".enter_stGetActPos ibcdataman_queryTrend get %i Values\n", count);
        if (BCDataman.queryTrend(&received, activePos, count) < 0)
            fsm_event(evFlt); // refused at once: nothing will answer
    }

    void enter_stConData() {
        diagn(".enter_stConData\n");
        buffer.clear();
        for (size_t i = 0; i < received.size(); ++i)
            buffer.push_back(valueOf(received, i));
        diagn(".enter_stConData Groesse self->conoverall=self->m_valuecont= %i\n", int(buffer.size()));
        // `data` follows a replaced buffer, `sequence` in `enter_stShowData` a single appended
        // result.
        BCTrendIf.data();
        BCTrendOverallIf.data();
    }

    void enter_stGetPos() {
        // Both positions are read afresh, as either may have changed since the event was raised. A
        // result of another position is not fetched, and the missing-value defaults -2 and -1
        // differ, so they lead back to stIdle too.
        activePos = BCDataman.getActivePos().value_or(-2);
        changedPos = BCDataman.getPosition().value_or(-1);
        diagn(".enter_stGetData(): actPos %ld, chPos %ld\n", activePos, changedPos);
        if (activePos != changedPos || BCDataman.queryTrend(&received, activePos, 1) < 0)
            fsm_event(evGotoIdle);
    }

    void enter_stShowData() {
        diagn(".enter_stShowData(): end %d\n", int(buffer.size()));
        if (received.empty())
            return;
        buffer.push_back(valueOf(received, received.size() - 1));
        BCTrendIf.sequence();
        BCTrendOverallIf.sequence();
    }
    void leave_stShowData() { diagn(".leave_stShowData\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bctrend;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = &T::bctrend_init}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle},
            {stGetActPos,   stOperational, leaf,                   &T::enter_stGetActPos},
            {stConData,     stOperational, leaf,                   &T::enter_stConData},
            {stGetPos,      stOperational, leaf,                   &T::enter_stGetPos},
            {stShowData,    stOperational, leaf,                   &T::enter_stShowData,    &T::leave_stShowData},
        }));
        // stConData and stShowData finish their work on entry and return to stIdle by evTrans. The
        // rows for evBCDPos and evBCDActPos start from stIdle, so a query in progress is not
        // overtaken by a second one that would write to the same `received`.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stIdle,      evBCDPos,    stGetPos},
            {stIdle,      evBCDActPos, stGetActPos},
            {stGetActPos, evBCDRsp,    stConData},
            {stGetActPos, evFlt,       stIdle},
            {stConData,   evTrans,     stIdle},
            {stGetPos,    evBCDRsp,    stShowData},
            {stGetPos,    evGotoIdle,  stIdle},
            {stShowData,  evTrans,     stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bctrend = vorn::applclass<bctrend>("bctrend");
