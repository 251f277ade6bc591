// The trigger control unit as the driver sees it through its CANopen port: the test's own icanopen server, which
// logs what the driver writes and sends the unit's PDOs and emergencies into the driver's receive record. With
// `autoAck` every command is acknowledged with status 0 right after the transport's answer.
#pragma once

#include "ifaces/candrv_ifc/icanopen.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace test {

class ScriptedUnit {
public:
    bool autoAck = false;
    std::uint16_t lastWord = 0; ///< of the last command

    ScriptedUnit() { serveAt(port, "tcu.can"); }

    /// What the driver wrote since the last call: "0x2100=0/1" (value and length) for an SDO write,
    /// "cmd 0x800a 3 247" (word, step, value) for a command.
    vorn::Mstr take() {
        settle();
        return std::exchange(log, {});
    }
    const vorn::Mstr& seen() const { return log; }

    void speed(std::int32_t speed, std::int32_t acceleration = 0) {
        send(2, {le(speed, 0), le(speed, 1), le(speed, 2), le(speed, 3), le(acceleration, 0), le(acceleration, 1),
                 le(acceleration, 2), le(acceleration, 3)});
    }
    void state(std::uint16_t word, std::int16_t move = 1, std::uint32_t clock = 0) {
        send(3, {le(word, 0), le(word, 1), le(move, 0), le(move, 1), le(clock, 0), le(clock, 1), le(clock, 2),
                 le(clock, 3)});
    }
    /// Acknowledges the last command.
    void ack(std::uint16_t status = 0) {
        state(std::uint16_t((lastWord & 0x8000) | (lastWord & 0x7F) << 8 | ((lastStep * 4) & 0xFF) | status));
    }
    void notify(std::uint16_t id, std::uint16_t unit, std::uint32_t value) {
        send(4,
             {le(id, 0), le(id, 1), le(unit, 0), le(unit, 1), le(value, 0), le(value, 1), le(value, 2), le(value, 3)});
    }
    void emergency(const candata& frame) {
        if (auto* record = buffer.get()) {
            *record = {0, frame};
            port.cbEmcReceive(driver);
        }
        settle();
    }

private:
    template <class T>
    static std::uint8_t le(T value, int byte) {
        return std::uint8_t(std::uint64_t(value) >> (8 * byte));
    }

    std::uint16_t lastStep = 0;

    void send(std::uint16_t pdo, const candata& data) {
        if (auto* record = buffer.get()) {
            *record = {pdo, data};
            port.cbPdoReceive(driver);
        }
        settle();
    }

    vorn::Mstr log;
    vorn::cltpctxt driver;
    vorn::Buffer<icanopen::Received> buffer;
    icanopen::Server port{
        {.sdo_write =
             [this](const vorn::cltpctxt& client, std::uint16_t index, std::uint16_t sub, const vorn::mdata& bytes) {
                 std::uint32_t value = 0;
                 for (std::size_t i = 0; i < bytes.size(); ++i)
                     value |= std::uint32_t(bytes[i]) << (8 * i);
                 const auto shown = bytes.size() == 4 ? std::int64_t(std::int32_t(value)) : std::int64_t(value);
                 log.push_back(sub == 0 ? fmt::format("{:#06x}={}/{}", index, shown, bytes.size())
                                        : fmt::format("{:#06x}.{}={}/{}", index, sub, shown, bytes.size()));
                 client.respond(0);
             },
         .pdo_write =
             [this](const vorn::cltpctxt& client, std::uint16_t, const candata& d) {
                 lastWord = std::uint16_t(d[0] | d[1] << 8);
                 lastStep = std::uint16_t(d[2] | d[3] << 8);
                 const auto value = std::int32_t(d[4] | d[5] << 8 | d[6] << 16 | std::uint32_t(d[7]) << 24);
                 log.push_back(fmt::format("cmd {:#06x} {} {}", lastWord, lastStep, value));
                 client.respond(0);
                 if (autoAck)
                     ack();
             },
         .pdo_attach =
             [this](const vorn::cltpctxt& client, const std::vector<std::uint16_t>& off,
                    const std::vector<std::uint16_t>& on) {
                 log.push_back(fmt::format("pdo_attach {{{}}} {{{}}}", fmt::join(off, ","), fmt::join(on, ",")));
                 client.respond(0);
             },
         .rcv_enable =
             [this](const vorn::cltpctxt& client, const vorn::Buffer<icanopen::Received>& record) {
                 log.push_back("rcv_enable");
                 driver = client;
                 buffer = record;
                 client.respond(0);
             }}};
};

} // namespace test
