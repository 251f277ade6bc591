/*
 * Reduces chosen bits of one received PDO to a single digital input and lets a list browser watch
 * the same bits. attr_postupd turns the attributes into bit masks; a PDO with the configured
 * number then goes through combined(), and a changed result is stored in value and reported
 * through spDigIn. The raw bytes stay in prevData, which serves both to find changed bits and to
 * answer the browser. The state table first attaches the PDO, then enables reception, and goes
 * into operation once both requests have succeeded.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <bitset>
#include <cstdlib>

namespace {

using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Bits {
constexpr Field<int16_t> BitIdx{"BitIdx"};
constexpr Field<bool> Inv{"Inv"};
} // namespace Bits

constexpr Field<Str> BitColumn{"Bit"};
constexpr Field<int32_t> BitValColumn{"BitVal"};

// None stands for an Operation that is neither "AND" nor "OR"; combined() then yields false
// whatever the bits are.
enum class Mode { None = 0, And = 1, Or = 2 };

/// Bit i of a PDO's data: bit i mod 8 of byte i / 8.
bool bitOf(const candata& data, std::size_t bit) {
    // There is no range check here, so callers must keep bit within 0 to 63. Bit 10, for example,
    // is read from byte 1 after a shift by 2.
    return ((data[bit / 8] >> (bit % 8)) & 1) != 0;
}

/// Several bits of one transmit PDO combined into one digital input: all of them set ("AND") or any ("OR"), each
/// optionally inverted. A list browser shows the configured bits with their raw values and which of them changed.
class cancodigin : public vorn::applobjct {
public:
    cancodigin() { diagn(".cancodigin_construct\n"); }
    ~cancodigin() override { diagn(".cancodigin_destruct\n"); }

private:
    enum State { stIdle };
    enum Event { evRspOk, evRspFail };

    Port<idigin::Server> spDigIn{this, "spDigIn", {.getState = on(&cancodigin::spDigIn_getState)}};
    Attr<int16_t> rcvPdo{this, "rcvPdo", {.init = 1, .min = 1, .max = 512}, restarts};
    Attr<Mrcrd> BitList{this, "Bits", {.columns = {Bits::BitIdx, Bits::Inv}}, restarts};
    Attr<Str> Operation{this, "Operation", restarts};
    canbus::CanopenClient scpCANopen{this,
                                     "scpCANopen",
                                     required,
                                     {.cbRespond = traced(".scpCANopen_cbRespond() %d\n", raise(evRspOk, evRspFail)),
                                      .pdo = on(&cancodigin::scpCANopen_cbPdoReceive)}};
    vorn::ListBrowser BitBrwsIf{this,
                                "BitBrwsIf",
                                {.onQryState = on(&cancodigin::BitBrwsIf_onQryState),
                                 .onQryValue = on(&cancodigin::BitBrwsIf_onQryValue),
                                 .onGetItemList = on(&cancodigin::BitBrwsIf_onGetItemList),
                                 .onGetValueDiff = [this] { return changedBits; },
                                 .onSetCursor = on(&cancodigin::BitBrwsIf_onSetCursor),
                                 .onGetCursor = [this] { return cursor; }}};

    Mode mode = Mode::None;
    // Position i stands for bit i of the PDO data. Both masks are derived from BitList in
    // attr_postupd and must be rebuilt together, because combined() reads them in step.
    std::bitset<64> usedMask;
    std::bitset<64> invMask;
    // Raw data of the last matching PDO, before any inversion; all zero until the first one
    // arrives.
    candata prevData{};
    bool value = false;
    // Bit numbers as decimal text, the same form in which the browser names its items. A PDO
    // without changes leaves the previous list in place.
    Mstr changedBits;
    Str cursor;

    bool spDigIn_getState() const {
        diagn(".spDigIn_getState = %d\n", value);
        return value;
    }

    // Looks at the value about to be taken over, not the current one, so any other word is refused
    // before attr_postupd runs.
    bool attr_check() override { return Operation.next() == "AND" || Operation.next() == "OR"; }

    void attr_postupd() override {
        diagn(".__cancodigin_attr_postupd\n");
        mode = *Operation == "AND" ? Mode::And : *Operation == "OR" ? Mode::Or : Mode::None;
        // Start from empty masks, otherwise bits of the previous configuration would stay in use.
        usedMask.reset();
        invMask.reset();
        for (std::size_t row = 0; row < BitList->size(); ++row) {
            const int16_t bit = BitList->get(row, Bits::BitIdx);
            // Rows outside 0 to 63 are left out of the masks, since std::bitset::set throws for a
            // position beyond its size.
            if (bit < 0 || bit > 63)
                continue;
            usedMask.set(static_cast<std::size_t>(bit));
            // Rows naming the same bit merge: it counts once, and it is inverted as soon as one of
            // these rows asks for it.
            if (BitList->get(row, Bits::Inv))
                invMask.set(static_cast<std::size_t>(bit));
        }
    }

    // Works out both results in one pass and picks by mode. With bit 3 plain and bit 9 inverted,
    // byte 0 = 0x08 and byte 1 = 0x02 give 1 and 0, so AND is false and OR is true. With no bits
    // in use AND gives true and OR gives false.
    bool combined(const candata& data) const {
        bool all = true;
        bool any = false;
        for (std::size_t bit = 0; bit < 64; ++bit) {
            if (!usedMask[bit])
                continue;
            // Comparing two booleans for inequality is an exclusive or: the bit is flipped exactly
            // where invMask is set.
            const bool v = bitOf(data, bit) != invMask[bit];
            all = all && v;
            any = any || v;
        }
        return mode == Mode::And ? all : mode == Mode::Or && any;
    }

    void scpCANopen_cbPdoReceive(const icanopen::Received& record) {
        if (record.Pdo != *rcvPdo)
            return;
        diagn(".scpCANopen_cbPdoReceive()\n");
        Mstr changed;
        // Changes are found on raw bits, so inversion plays no part. The first PDO is compared
        // with zeros and lists the used bits that are set.
        for (std::size_t bit = 0; bit < 64; ++bit)
            if (usedMask[bit] && bitOf(record.Data, bit) != bitOf(prevData, bit))
                changed.push_back(std::to_string(bit));
        // value is stored before the callback, so that a client asking for the state from within
        // it gets the new one. As value starts as false, a first result of true is reported too.
        if (const bool result = combined(record.Data); result != value) {
            value = result;
            spDigIn.cbState();
        }
        // Must come after the comparison above and before BitBrwsIf.value(), because onQryValue
        // answers from prevData.
        prevData = record.Data;
        if (!changed.empty()) {
            changedBits = std::move(changed);
            BitBrwsIf.value();
        }
    }

    int BitBrwsIf_onQryState(const Mstr& items, Mrcrd& rows) const {
        vorn::fillItemStates(items, rows, [](const Str&) { return 0; });
        return 0;
    }

    // Answers from the last PDO without any bus traffic. The item name is itself the bit number,
    // as handed out by onGetItemList; a number outside 0 to 63 shows 0 instead of reading past the
    // data.
    int BitBrwsIf_onQryValue(const Mstr& items, const Str& /*table*/, Mrcrd& rows) const {
        if (!rows.resize(items.size()))
            return -1;
        for (std::size_t row = 0; row < items.size(); ++row) {
            const long bit = std::strtol(items[row].c_str(), nullptr, 0);
            rows.set(row, vorn::ItemName, items[row]);
            rows.set(row, BitColumn, items[row]);
            rows.set(row, BitValColumn, bit >= 0 && bit <= 63 ? int32_t(bitOf(prevData, std::size_t(bit))) : 0);
        }
        return 0;
    }

    // Lists the configured rows as they stand, including duplicates and numbers that the masks
    // leave out.
    Mstr BitBrwsIf_onGetItemList() const {
        Mstr items;
        for (std::size_t row = 0; row < BitList->size(); ++row)
            items.push_back(std::to_string(BitList->get(row, Bits::BitIdx)));
        return items;
    }

    int BitBrwsIf_onSetCursor(const Str& item) {
        cursor = item;
        BitBrwsIf.cursor();
        return 0;
    }

    void abortRequest() { scpCANopen.abort(); }
    void enter_stPdoAttach() { scpCANopen.attach({static_cast<uint16_t>(*rcvPdo)}); }
    void enter_stRcvEnable() { scpCANopen.enableReception(); }

    // Closes the server side before the fields are reset, so the return to false is not reported
    // as a change of the input. With prevData zeroed, the next period of operation starts its
    // comparison afresh.
    void leave_stOperational() {
        diagn(".cancodigin_leave_stOperational()\n");
        svrp_close();
        scpCANopen.abort();
        prevData = {};
        value = false;
        changedBits.clear();
        cursor.clear();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = cancodigin;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitRsc, .exit = &T::abortRequest}), rowsOf<S>({
            {stInitRsc,     stRscReady,    initial(stPdoAttach)},
            {stFailure,     stRscReady},
            {stPdoAttach,   stInitRsc,     leaf,            &T::enter_stPdoAttach},
            {stRcvEnable,   stInitRsc,     leaf,            &T::enter_stRcvEnable},
            {stOperational, stRscReady,    initial(stIdle), &T::svrp_open, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,       &T::halt},
        }));
        // Both start-up steps wait for evRspOk, so reception is enabled only after the attach has
        // succeeded. A failure during start-up stays in stFailure until evRscChange begins again
        // from stInitRsc.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitRsc,     evRspFail,   stFailure,     then(&T::abortRequest)},
            {stInitRsc,     evRscChange, stInitRsc,     then(&T::abortRequest)},
            {stFailure,     evRscChange, stInitRsc},
            {stPdoAttach,   evRspOk,     stRcvEnable},
            {stRcvEnable,   evRspOk,     stOperational, leaving(stInitRsc)},
            {stOperational, evRscChange, stInitRsc},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cancodigin = vorn::applclass<cancodigin>("cancodigin");
