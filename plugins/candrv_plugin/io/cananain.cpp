/*
 * Extracts a number from a PDO, scales it and announces it to the clients of InpPort. Start-up
 * checks the attributes, attaches the PDO and enables reception, one state each, and stInitOk lets
 * the object into stReady only if the check passed. In operation a received PDO updates value
 * first and then raises evState, which stIdle turns into a callback; in other states the value is
 * kept without one. An emergency of the device hardware starts an SDO read in stIdle, whose answer
 * is decoded and scaled by the same two functions.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using canbus::Emergency;

/// An unsigned integer of 1, 2 or 4 bytes of a transmit PDO of a CANopen node as a scaled analogue input:
/// (raw - `Offset`) x `Gain`. After an emergency of the device hardware the value is read by SDO.
class cananain : public vorn::applobjct {
    enum State { stInitAttr, stIdle, stSdoAnalogValue };
    enum Event { evRspOk, evRspFail, evEmcDevHw, evEmcError, evState };

    Port<ianain::Server> InpPort{this, "InpPort", {.getValue = on(&cananain::InpPort_getValue)}};
    Attr<int16_t> Id{this, "Id", {.init = 1, .min = 1, .max = 64}, restarts}; // sub-index of the input objects
    Attr<int16_t> Pdo{this, "Pdo", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<int16_t> Byte{this, "Byte", {.init = 0, .min = 0, .max = 7}, restarts};
    Attr<int16_t> Length{this, "Length", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<double> Offset{this, "Offset", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> Gain{this, "Gain", {.init = 1.0, .min = -10000.0, .max = 10000.0}};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&cananain::CANopen_cbPdoReceive),
                                   .emergency = on(&cananain::CANopen_cbEmcReceive)}};

    // Result of the attribute check in enter_InitAttr, consulted twice through open_check: before
    // the PDO is attached and again before stReady.
    bool initOk = false;
    double value = 0.0;
    // A member because the SDO answer arrives after enter_GetAnalogValue has returned;
    // action_SdoAnalogValue decodes it on evRspOk.
    vorn::mdata sdoBuf;

    // Returns the last value stored, without traffic on the bus; it is 0 until the first PDO or
    // SDO answer.
    double InpPort_getValue() const {
        diagn(".InpPort_getValue = %f\n", value);
        return value;
    }

    /// The `Length` bytes from `Byte` on, least significant first.
    uint32_t raw(std::span<const uint8_t> bytes) const {
        uint32_t result = 0;
        // Runs from the highest byte down: with Length 2 and bytes 0x34 0x12 the result is 0x12,
        // then 0x1234 = 4660. Bytes past the end of the data count as 0.
        for (int i = *Length; i-- > 0;)
            result = result << 8 | (static_cast<std::size_t>(i) < bytes.size() ? bytes[i] : 0);
        return result;
    }

    // Computed in double, so an input below Offset turns negative instead of wrapping: with Offset
    // 100 and Gain 0.5, 300 gives 100 and 50 gives -25.
    double scaled(uint32_t input) const { return (input - *Offset) * *Gain; }

    void CANopen_cbPdoReceive(const icanopen::Received& record) {
        if (record.Pdo != *Pdo)
            return;
        // Cutting at Byte makes that byte number 0 for raw: Byte 2 and Length 2 use bytes 2 and 3
        // of the PDO.
        const uint32_t input = raw(std::span(record.Data).subspan(static_cast<std::size_t>(*Byte)));
        value = scaled(input);
        diagn(".CANopen_cbPdoReceive()  Input %d->%f\n", input, value);
        fsm_event(evState);
    }

    void CANopen_cbEmcReceive(const Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  %x   %d\n", emergency.code, emergency.errorRegister);
        // An output fault is tested first and wins over the error class. It leads to stEmcError
        // and by evTrans back to stOperational, so svrp_close and svrp_open both run; a device
        // hardware error leaves the server open and only reads the value again.
        if (emergency.outputFault())
            fsm_event(evEmcError);
        else if (emergency.errorClass() == canbus::emergency::DeviceHardware)
            fsm_event(evEmcDevHw);
    }

    void attr_postupd() override {
        if ((Offset.changed() || Gain.changed()) && InpPort.isopen())
            InpPort.cbValue();
    }

    // Each early return leaves initOk false, and the machine then goes through stInitOk to
    // stFailure without attaching a PDO. Length 3 lies within the attribute's range but has no
    // matching object. Byte 6 with Length 2 just fits the 8 bytes of a PDO; Byte 7 with Length 2
    // makes 9 and is refused.
    void enter_InitAttr() {
        diagn(".InitAttr\n");
        initOk = false;
        if (*Length == 3)
            return diagn(".InitAttr(): ERROR -> Length=3 not possible\n");
        if (*Byte + *Length > 8)
            return diagn(".InitAttr(): ERROR -> Byte position to big\n");
        initOk = true;
    }

    // Reception is enabled in the next state, only after evRspOk has confirmed the attachment.
    void enter_PdoAttach() {
        diagn(".PdoAttach\n");
        CANopen.attach({static_cast<uint16_t>(*Pdo)});
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable\n");
        CANopen.enableReception();
    }

    bool open_check() const { return initOk; }

    void close_rsc() {
        CANopen.abort();
        initOk = false;
    }

    void enter_GetAnalogValue() {
        diagn(".GetAnalogValue\n");
        // The object depends on the width: 0x6400 for 1 byte, 0x6401 for 2 and 0x6402 for 4.
        // Length 3 cannot get here, since enter_InitAttr stops it.
        const uint16_t index = *Length == 1 ? 0x6400 : *Length == 2 ? 0x6401 : 0x6402;
        CANopen.perform({index, static_cast<uint8_t>(*Id), static_cast<uint8_t>(*Length), std::nullopt}, &sdoBuf);
    }

    // The answer holds the value alone, so it is decoded from its first byte and Byte plays no
    // part. The callback is made here because this transition does not pass through evState.
    void action_SdoAnalogValue() {
        const uint32_t input = raw(sdoBuf);
        value = scaled(input);
        diagn(".SdoAnalogValue()  Input %d->%f\n", input, value);
        InpPort.cbValue();
    }

    // Runs in an internal transition, so stIdle is not left and halt and run are not called for
    // each PDO.
    void action_IO() { InpPort.cbValue(); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = cananain;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,        stRscCntOk,    initial(stInitAttr)},
            {stFailure,        stRscCntOk},
            {stReady,          stRscCntOk,    initial(stOperational), none,          &T::close_rsc},
            {stPdoAttach,      stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,      stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stInitOk,         stInitRsc},
            {stInitAttr,       stInitRsc,     leaf,                   &T::enter_InitAttr},
            {stOperational,    stReady,       initial(stIdle),        &T::svrp_open, &T::svrp_close},
            {stEmcError,       stReady},
            {stIdle,           stOperational, leaf,                   &T::run,       &T::halt},
            {stSdoAnalogValue, stOperational, leaf,                   &T::enter_GetAnalogValue},
        }));
        // The row with open_check stands before its unguarded partner, which catches the failed
        // check. evRspFail at stInitRsc and stReady covers the states inside them, including a
        // failed SDO read. evEmcDevHw has a row only in stIdle, so a further one during an SDO
        // read starts no second read.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,        evRspFail,   stFailure},
            {stReady,          evRspFail,   stFailure},
            {stFailure,        evRscChange, stInitRsc},
            {stReady,          evRscChange, stInitRsc},
            {stPdoAttach,      evRspOk,     stRcvEnable},
            {stRcvEnable,      evRspOk,     stInitOk},
            {stInitOk,         evTrans,     stReady,     when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,         evTrans,     stFailure},
            {stInitAttr,       evTrans,     stPdoAttach, when(&T::open_check)},
            {stInitAttr,       evTrans,     stInitOk},
            {stOperational,    evEmcError,  stEmcError},
            {stEmcError,       evTrans,     stOperational},
            {stIdle,           evState,     internal,    then(&T::action_IO)},
            {stIdle,           evEmcDevHw,  stSdoAnalogValue},
            {stSdoAnalogValue, evRspOk,     stIdle,      then(&T::action_SdoAnalogValue)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cananain = vorn::applclass<cananain>("cananain");
