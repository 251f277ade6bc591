#include "ifaces/candrv_ifc/icandrv.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>

namespace {

using vorn::Field;
using vorn::Mrcrd;
using vorn::Str;

namespace Structure {
constexpr Field<int16_t> MuxByte{"MuxByte"};
constexpr Field<int16_t> MuxVal{"MuxVal"};
constexpr Field<int16_t> StateByte{"StateByte"};
constexpr Field<int16_t> StateMask{"StateMask"};
constexpr Field<int16_t> BitOffset{"BitOffset"};
} // namespace Structure

namespace Ids {
constexpr Field<int16_t> CanId{"CanId"};
constexpr Field<int16_t> BitBase{"BitBase"};
} // namespace Ids

constexpr std::size_t maxRows = 64;  // of the decoding table, and characters of the string
constexpr std::size_t blockRows = 4; // a message whose multiplex byte is `WHId` carries four rows
constexpr char unknown = 'u';

/// Where one state bit lies: in the messages on `canId` whose byte `muxByte` is `muxVal`, the bits `stateMask` of
/// byte `stateByte`, which go to character `outStrBitId` of the string.
struct StateBit {
    int16_t canId, muxByte, muxVal, stateByte, stateMask, outStrBitId;
};

/// Every identifier row with every structure row, identifiers outside.
std::vector<StateBit> buildTable(const Mrcrd& structure, const Mrcrd& ids) {
    std::vector<StateBit> table;
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t s = 0; s < structure.size(); ++s)
            table.push_back({ids.get(i, Ids::CanId), structure.get(s, Structure::MuxByte),
                             structure.get(s, Structure::MuxVal), structure.get(s, Structure::StateByte),
                             structure.get(s, Structure::StateMask),
                             static_cast<int16_t>(ids.get(i, Ids::BitBase) + structure.get(s, Structure::BitOffset))});
    return table;
}

/// The rows that a message decodes, first to last; none when it matches no row. Of several matching rows the last
/// one counts; a message whose byte 0 is `whId` decodes its row and the three after it.
std::optional<std::pair<std::size_t, std::size_t>> matchRows(const std::vector<StateBit>& table,
                                                             const icandrv::Message& message, int16_t whId) {
    std::optional<std::pair<std::size_t, std::size_t>> rows;
    for (std::size_t q = 0; q < table.size(); ++q) {
        if (table[q].canId != message.Id || static_cast<uint8_t>(table[q].muxVal) != message.Data[0])
            continue;
        const bool block = message.Data[0] == whId;
        rows = {q, block ? q + blockRows - 1 : q};
        if (block)
            q += blockRows - 1;
    }
    return rows;
}

/// The state bits of the print units as one string of "0", "1" and "u" (unknown). The press sends them in messages
/// on the identifiers of `CanIDList`, which `MsgStructure` decodes; a first report is asked for through the
/// multiplexer at start-up.
class whpustat : public vorn::applobjct {
    enum State { stPrepare, stCanReady, stReqStat };
    enum Event { evRspOk, evRspFail, evCanFail, evCanRecover, evFailure };

    Attr<Mrcrd> MsgStructure{this,
                             "MsgStructure",
                             {.columns = {Structure::MuxByte, Structure::MuxVal, Structure::StateByte,
                                          Structure::StateMask, Structure::BitOffset}},
                             restarts};
    Attr<Mrcrd> CanIDList{this, "CanIDList", {.columns = {Ids::CanId, Ids::BitBase}}, restarts};
    Attr<int16_t> WHId{this, "WHId", {.init = 0, .min = 0, .max = 2047}};
    canbus::MuxClient scpCanMux{
        this, "scpCanMux", required, {.cbRespond = traced(".scpCanMux_cbRespond()   %d\n", raise(evRspOk, evRspFail))}};
    Port<icandrv::Client> scpCanCtrl{
        this, "scpCanCtrl", required,
        canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &canState,
                               on(&whpustat::scpCanCtrl_cbReceive), "scpCanCtrl",
                               {.state = ".scpCanCtrl_cbState(): ret %d   m_canState %ld\n"})};
    Port<istrin::Server> spStates{this, "spStates", {.getValue = [this] { return stateStr; }}};

    std::vector<StateBit> table;
    Str initStr;
    Str stateStr;
    bool prepOk = false;
    int32_t canState = 0;
    icandrv::Message rxMsg;

    bool attr_check() override { return MsgStructure.next().size() * CanIDList.next().size() < maxRows + 1; }

    void attr_postupd() override {
        diagn(".__whpustat_attr_postupd\n");
        build();
    }

    void build() {
        diagn(".whpustat_build_StateMsg(): MsgStructureSize:%i CanIDListSize:%i\n", MsgStructure->size(),
              CanIDList->size());
        table = buildTable(*MsgStructure, *CanIDList);
    }

    void scpCanCtrl_cbReceive() {
        const auto& d = rxMsg.Data;
        const auto trace = [&] {
            diagn(".scpCanCtrl_cbReceive() canId = %02x size = %d WHId = 0x%02x\n", rxMsg.Id, rxMsg.Length, *WHId);
        };
        if (table.empty())
            return trace();
        const auto rows = matchRows(table, rxMsg, *WHId);
        trace();
        if (!rows || rows->second >= table.size())
            return;
        const auto [first, last] = *rows;
        const int16_t m = table[last].muxByte;
        const int16_t s = table[last].stateByte;
        diagn(".scpCanCtrl_cbReceive() Size1:%i muxByte:%i stateByte:%i\n", rxMsg.Length, m, s);
        // Bytes outside the message, or before it, decode nothing.
        if (m < 0 || s < 0 || rxMsg.Length <= m || rxMsg.Length <= s)
            return;
        diagn(".scpCanCtrl_cbReceive() data[muxByte]:%i muxVal:%i\n", d[m], table[last].muxVal);
        if (d[m] != static_cast<uint8_t>(table[last].muxVal))
            return;
        bool failed = false;
        for (std::size_t q = first; q <= last; ++q) {
            const Str old = stateStr;
            const auto mask = static_cast<uint8_t>(table[q].stateMask);
            const int16_t at = table[q].outStrBitId;
            if (at >= 0 && static_cast<std::size_t>(at) < stateStr.size())
                stateStr[at] = (d[s] & mask) == mask ? '1' : '0';
            else
                failed = true;
            diagn(".scpCanCtrl_cbReceive() NewState:%s OldState:%s\n", stateStr, old);
            diagn(".scpCanCtrl_cbReceive() CallBack send.\n");
            spStates.cbValue();
        }
        if (failed)
            fsm_event(evFailure);
    }

    void abort() { scpCanCtrl.abort(); }

    void enter_stPrepare() {
        prepOk = false;
        initStr.clear();
        stateStr.clear();
        build();
        int16_t largest = 0;
        for (const StateBit& bit : table)
            largest = std::max(largest, bit.outStrBitId);
        if (largest >= static_cast<int16_t>(maxRows))
            return;
        initStr.assign(static_cast<std::size_t>(largest) + 1, unknown);
        stateStr = initStr;
        prepOk = true;
    }

    bool isPrepOk() const { return prepOk; }

    void enter_stRcvEnable() { scpCanCtrl.rcv_enable(&rxMsg); }

    void enter_stMsgEnable() {
        diagn(".whpustat_enter_stMsgEnable()\n");
        std::vector<icandrv::Selector> list;
        for (const StateBit& bit : table) {
            diagn(".whpustat_enter_stMsgEnable() canId = %02x\n", bit.canId);
            list.push_back({static_cast<uint16_t>(bit.canId), icandrv::Type::Receive});
        }
        scpCanCtrl.msg_enable(list);
    }

    bool isCanFail() {
        canState = scpCanCtrl.getState().value_or(icandrv::State::BusFault);
        diagn(".whpustat_isCanFail(): m_canState = %ld\n", canState);
        return canState != 0;
    }

    /// Ends the status request. The CAN interface keeps the identifiers and the record through a bus fault, and an
    /// abort would give them back; the reception stays.
    void leave_stCanReady() {
        scpCanMux.abort();
        stateStr = initStr;
    }

    void enter_stReqStat() { scpCanMux.write({2, 0, 0, 0, 0, 0, 0, 0}); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = whpustat;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitRsc, .exit = &T::abort}), rowsOf<S>({
            {stInitRsc,     stRscReady, initial(stPrepare), none},
            {stPrepare,     stInitRsc,  leaf,               &T::enter_stPrepare},
            {stRcvEnable,   stInitRsc,  leaf,               &T::enter_stRcvEnable},
            {stMsgEnable,   stInitRsc,  leaf,               &T::enter_stMsgEnable},
            {stFailure,     stRscReady},
            {stCanReady,    stRscReady, initial(stReqStat), none,                            &T::leave_stCanReady},
            {stReqStat,     stCanReady, leaf,               &T::enter_stReqStat},
            {stOperational, stCanReady, leaf,               [](T& t) { t.spStates.open(); }, [](T& t) { t.spStates.close(); }},
            {stCanFail,     stRscReady},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitRsc,   evRspFail,    stFailure,   then(&T::abort)},
            {stInitRsc,   evRscChange,  stInitRsc,   then(&T::abort)},
            {stFailure,   evRscChange,  stInitRsc},
            {stPrepare,   evTrans,      stRcvEnable, when(&T::isPrepOk)},
            {stPrepare,   evTrans,      stFailure,   leaving(stInitRsc)},
            {stRcvEnable, evRspOk,      stMsgEnable},
            {stMsgEnable, evRspOk,      stCanFail,   when(&T::isCanFail), leaving(stInitRsc)},
            {stMsgEnable, evRspOk,      stCanReady},
            {stCanReady,  evRspFail,    stFailure},
            {stCanReady,  evFailure,    stFailure},
            {stCanReady,  evCanFail,    stCanFail},
            {stCanReady,  evRscChange,  stInitRsc},
            {stReqStat,   evRspOk,      stOperational},
            {stCanFail,   evCanRecover, stCanReady},
            {stCanFail,   evRscChange,  stInitRsc,   then(&T::abort)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_whpustat = vorn::applclass<whpustat>("whpustat");
