#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::Field;
using vorn::Mrcrd;

constexpr Field<int16_t> Code{"Code"};

/// Whether a print unit of a press control unit prints: the unit reports its status code, and the codes of
/// `PrnOnStates` mean printing. The status is asked for once; the unit reports each change by itself.
class aipustatfl : public vorn::applobjct {
    enum State { stPrepare, stRequestStat, stWaitStatReply };
    enum Event { evRspOkRec, evRspFailRec, evRspOkTra, evRspFailTra, evStatReply };

    Port<idigin::Server> spPrintOn{this, "spPrintOn", {.getState = [this] {
                                       diagn(".spPrintOn_getState = %d\n", printOn);
                                       return printOn;
                                   }}};
    Port<idigin::Client> scpHbMonitoring{this, "scpHbMonitoring", required};
    canbus::MuxClient scpCanMuxTra{this, "scpCanMuxTra", evRspOkTra, evRspFailTra};
    canbus::MuxClient scpCanMuxRec{this, "scpCanMuxRec", evRspOkRec, evRspFailRec,
                                   on(&aipustatfl::scpCanMuxRec_cbDataReceive)};
    Attr<Mrcrd> PrnOnStates{this, "PrnOnStates", {.columns = {Code}}, restarts};

    bool printOn = false;
    bool waitStatReply = false;

    void attr_postupd() override { diagn(".__aipustatfl_attr_postupd()\n"); }

    void scpCanMuxRec_cbDataReceive(const candata& data) {
        diagn(".scpCanMuxRec_cbDataReceive()\n");
        if (data[0] != 0 || data[1] != 0)
            return;
        bool now = false;
        if (data[4] == 1) {
            const auto status = static_cast<int16_t>(data[2] | data[3] << 8);
            diagn(".scpCanMuxRec_cbDataReceive(): Pu = enabled, status = 0x%X\n", status);
            now = PrnOnStates->contains(Code, status);
        }
        if (waitStatReply) {
            printOn = now;
            return fsm_event(evStatReply);
        }
        if (now == printOn)
            return;
        printOn = now;
        spPrintOn.cbState();
    }

    void resetPrepare() {
        diagn(".aipustatfl_resetPrepare()\n");
        scpCanMuxTra.abort();
        scpCanMuxRec.abort();
    }

    void enter_stRcvEnable() {
        diagn(".aipustatfl_rcvEnable()\n");
        scpCanMuxRec.enableReception();
    }

    void requestStat() {
        diagn(".aipustatfl_requestStat()\n");
        scpCanMuxTra.write({0, 2});
    }

    void enter_stOperational() {
        diagn(".aipustatfl_enter_stOperational()\n");
        spPrintOn.open();
    }

    void leave_stOperational() {
        diagn(".aipustatfl_leave_stOperational()\n");
        spPrintOn.close();
        printOn = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = aipustatfl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stPrepare}), rowsOf<S>({
            {stPrepare,       stRscReady, initial(stRcvEnable)},
            {stFailure,       stRscReady},
            {stRcvEnable,     stPrepare,  leaf, &T::enter_stRcvEnable},
            {stRequestStat,   stPrepare,  leaf, &T::requestStat},
            {stWaitStatReply, stPrepare,  leaf, [](T& t) { t.waitStatReply = true; }, [](T& t) { t.waitStatReply = false; }},
            {stOperational,   stRscReady, leaf, &T::enter_stOperational,              &T::leave_stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stPrepare,       evRspFailRec, stFailure},
            {stPrepare,       evRspFailTra, stFailure},
            {stPrepare,       evRscChange,  stPrepare,     then(&T::resetPrepare)},
            {stFailure,       evRscChange,  stPrepare},
            {stRcvEnable,     evRspOkRec,   stRequestStat},
            {stRequestStat,   evRspOkTra,   stWaitStatReply},
            {stWaitStatReply, evStatReply,  stOperational, leaving(stPrepare)},
            {stOperational,   evRscChange,  stPrepare},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_aipustatfl = vorn::applclass<aipustatfl>("aipustatfl");
