/*
 * Plays a press controller that answers each command PDO on its slot with a report of its status.
 * The status bits persist between commands: a start adds to them, and only a reset command clears
 * done and error.
 */
#include "plugins/candrv_plugin/testing/dgc_controller.hpp"

namespace test {

namespace {
constexpr uint8_t resetCommand = 1;
constexpr uint8_t startCommand = 2;
} // namespace

DgcController::DgcController(CanopenDevice& device, int commandSlot, int reportSlot)
    : device_(device), reportSlot_(reportSlot) {
    device.onReceivePdo = [this, commandSlot](int slot, const Bytes& data) -> CanopenDevice::Frames {
        if (slot != commandSlot || data.empty())
            return {};
        commands.push_back(data);
        if (data[0] == resetCommand)
            status = static_cast<uint8_t>(status & ~(done | error));
        if (data[0] == startCommand && finishing)
            status = static_cast<uint8_t>(status | done | (failing ? error : 0));
        return {report()};
    };
    // Stores the first report in the device, so that a start before any command already has one to
    // send.
    report();
}

can::Frame DgcController::report() {
    return device_.setPdo(reportSlot_, {static_cast<uint8_t>(accepting ? accepts : 0), status, 0, 0, 0, 0, 0, 0});
}

} // namespace test
