// A client of the process coordination with one process, to stand in the way of the class under test.
//
//     test::ProcessOwner rival;
//     rival.begin({"rival", ""});
//     EXPECT_EQ(rival.run(), test::waiting);           // until the process that it aborts has halted
//     EXPECT_EQ(test::processState({"auto", ""}), "Idle 0");
#pragma once

#include "ifaces/copman_ifc/icopctrl.hpp"
#include "platform/vorn/testing/ports.hpp"

namespace test {

/// The status of a request whose answer is held back.
inline constexpr int waiting = -3;

/// The state and level of a process, such as "Ready 2"; empty if there is no such process.
vorn::Str processState(const vorn::Strpair& name, const vorn::Str& address = "copinsp");

/// Each request leaves the loop at rest and returns `status()`.
class ProcessOwner {
public:
    /// Connects and registers.
    explicit ProcessOwner(const vorn::Str& address = "copctrl");

    int begin(const vorn::Strpair& name, bool run = false, bool wait = true);
    int run(bool wait = true) { return status(port.proc_run(handle, wait)); }
    int susp() { return status(port.proc_susp(handle)); }
    int halt() { return status(port.proc_halt(handle)); }
    int end() { return status(port.proc_end(handle)); }

    /// The answer to the latest request, or `waiting`. `sent` is what sending it returned.
    int status(int sent = 0) const;
    /// The callbacks since the last call: "level 0", "run 2" (with the level) or "event <value>".
    vorn::Mstr takeNotices();

    icopctrl::Coordination buffer;
    int32_t handle = 0;
    icopctrl::Client port;

private:
    vorn::Mstr notices_;
};

} // namespace test
