// The client that starts edit tools, as the job manager's session does, and what it hears of them.
#pragma once

#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

namespace test {

class Holder {
public:
    static constexpr std::uint32_t panel = 1; ///< the panel session of `test::Operator`

    explicit Holder(const vorn::Str& address) { connect(port, address); }

    int start(std::int32_t tan, std::int16_t mode, const vorn::Str& archive, std::uint32_t session = panel) {
        return answer(port, port.start(session, tan, mode, archive));
    }
    int ctrl(std::int16_t command, std::uint32_t session = panel) { return answer(port, port.ctrl(session, command)); }
    int stop(std::uint32_t session = panel) { return ctrl(ieditctrl::Command::Stop, session); }
    /// The state word, or the answer when it is negative.
    int query(std::int32_t tan, std::int16_t mode, const vorn::Str& archive) {
        std::int16_t state = -9;
        const int status = answer(port, port.query(tan, mode, archive, &state));
        return status < 0 ? status : state;
    }

    /// "State 2", "Modified", "Error" and "answer 0", in the order of their arrival, since the last call.
    vorn::Mstr take() {
        settle();
        return std::exchange(heard_, {});
    }

    ieditctrl::Client port{
        {.cbRespond = [this](std::int16_t status) { heard_.push_back(fmt::format("answer {}", status)); },
         .cbState = [this](const ieditctrl::Notice& notice) { heard("State", notice, notice.State); },
         .cbModified = [this](const ieditctrl::Notice& notice) { heard("Modified", notice); },
         .cbError = [this](const ieditctrl::Notice& notice) { heard("Error", notice); }},
        vorn::Delivery::MainLoop};

private:
    void heard(std::string_view what, const ieditctrl::Notice& notice, std::optional<int> value = {}) {
        vorn::Str line(what);
        if (value)
            line += fmt::format(" {}", *value);
        if (notice.Session != panel)
            line += fmt::format(" for {}", notice.Session);
        heard_.push_back(line);
    }

    vorn::Mstr heard_;
};

/// An edit tool configured on a press host, the database in a transaction of its own, the tool's holder and the panel.
struct HeldTool {
    HeldTool(std::string_view configuration, const vorn::Str& address)
        : configured((host.configure(configuration), true)), holder(address) {}

    PressHost host;
    bool configured;
    Database db;
    std::int32_t tan = db.begin();
    Holder holder;
    Operator panel;
};

} // namespace test
