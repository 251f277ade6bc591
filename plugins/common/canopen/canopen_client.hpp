// The client side of a `canopen` object, as every device class of a CANopen node uses it: subscribe to PDOs,
// enable reception into one record, tell emergencies by their class, and run SDO steps from a table.
//
//     canbus::CanopenClient CANopen{this, "CANopen", required,
//                                   {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
//                                    .pdo = on(&candigin::CANopen_cbPdoReceive),
//                                    .emergency = on(&candigin::CANopen_cbEmcReceive)}};
#pragma once

#include "ifaces/candrv_ifc/icanopen.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"

#include <functional>
#include <optional>

namespace canbus {

/// An emergency message of the node.
struct Emergency {
    std::uint16_t code;
    std::uint8_t errorRegister;
    std::array<std::uint8_t, 5> more;

    /// The high byte of the code: the class of the error.
    std::uint8_t errorClass() const { return static_cast<std::uint8_t>(code >> 8); }
    /// An error of an output's current or voltage, which the input and output classes report as their error.
    bool outputFault() const;
};

/// Error classes (CiA 301) that the device classes act on.
namespace emergency {
inline constexpr std::uint8_t OutputCurrent = 0x23;
inline constexpr std::uint8_t OutputVoltage = 0x33;
inline constexpr std::uint8_t DeviceHardware = 0x50;
inline constexpr std::uint8_t Communication = 0x81;
inline constexpr std::uint8_t Protocol = 0x82;
} // namespace emergency

inline bool Emergency::outputFault() const {
    return errorClass() == emergency::OutputCurrent || errorClass() == emergency::OutputVoltage;
}

/// One step of a device's configuration or query by SDO: a write of `size` bytes of `value`, or, without a value,
/// a read of `size` bytes.
struct SdoItem {
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t size;
    std::optional<std::uint32_t> value;
};

class CanopenClient : public vorn::ClientPort<icanopen::Client> {
public:
    struct Options {
        vorn::Handler<> cbOpen;
        vorn::Handler<> cbClose;
        vorn::Handler<std::int16_t> cbRespond;
        std::function<void(const icanopen::Received&)> pdo; ///< a PDO the object subscribed to
        std::function<void(const Emergency&)> emergency;    ///< also the all-zero one that `enableReception` brings
    };

    CanopenClient(vorn::applobjct* owner, vorn::Str name, vorn::Role role, Options options)
        : ClientPort(owner, std::move(name), role, handlers(options)) {}

    /// Subscribes to these PDOs.
    int attach(const std::vector<std::uint16_t>& pdos) { return pdo_attach({}, pdos); }
    /// Clears the record and lets the server write into it.
    int enableReception() {
        received_ = {};
        return rcv_enable(&received_);
    }
    const icanopen::Received& received() const { return received_; }

    /// Sends the step: a write, or a read into `readInto`.
    int perform(const SdoItem& item, vorn::mdata* readInto) {
        if (!item.value)
            return sdo_read(item.index, item.subIndex, readInto, item.size);
        vorn::mdata bytes(item.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(*item.value >> (8 * i));
        return sdo_write(item.index, item.subIndex, bytes);
    }

    static Emergency emergencyOf(const icanopen::Received& record) {
        const auto& d = record.Data;
        return {static_cast<std::uint16_t>(d[0] | d[1] << 8), d[2], {d[3], d[4], d[5], d[6], d[7]}};
    }

private:
    icanopen::Client::Handlers handlers(Options& options) {
        return {.cbOpen = std::move(options.cbOpen),
                .cbClose = std::move(options.cbClose),
                .cbRespond = std::move(options.cbRespond),
                .cbPdoReceive =
                    [this, pdo = std::move(options.pdo)] {
                        if (pdo)
                            pdo(received_);
                    },
                .cbEmcReceive =
                    [this, emergency = std::move(options.emergency)] {
                        if (emergency)
                            emergency(emergencyOf(received_));
                    }};
    }

    icanopen::Received received_;
};

/// The emergency handler of a node that enters its error on any emergency with an error class and leaves it on the
/// all-clear (code 0): it raises `error` or `recover` on `owner`, traced as the reception of a port named "CANopen".
inline std::function<void(const Emergency&)> errorOrRecovery(vorn::applobjct* owner, vorn::Symbol error,
                                                             vorn::Symbol recover) {
    return [owner, error, recover](const Emergency& emergency) {
        owner->diagn(".CANopen_cbEmcReceive()  %x   %d\n", emergency.code, emergency.errorRegister);
        if (emergency.errorClass() != 0)
            owner->fsm_event(error);
        else if (emergency.code == 0)
            owner->fsm_event(recover);
    };
}

/// The PDO handler of a node that reads the received record in its state machine: it raises `received` on `owner`,
/// traced as the reception of a port named "CANopen".
inline std::function<void(const icanopen::Received&)> raisingPdo(vorn::applobjct* owner, vorn::Symbol received) {
    return [owner, received](const icanopen::Received&) {
        owner->diagn(".CANopen_cbPdoReceive()\n");
        owner->fsm_event(received);
    };
}

} // namespace canbus
