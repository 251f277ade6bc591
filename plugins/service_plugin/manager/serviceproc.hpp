// The manager's record of one process at the process coordination: its name, and the level that it follows. Its handle
// and level are those of `process`, which the manager's `CopPort` keeps up to date.
#pragma once

#include "plugins/common/coordination/cop_port.hpp"

#include <functional>

namespace service {

class serviceproc {
public:
    using Callback = std::function<void()>;

    /// Level 0 calls `halt`, level 2 `run`, level 1 `suspend` while the process runs.
    void define(vorn::Str name, Callback halt, Callback suspend, Callback run);
    /// After a level notice; nothing when the level is the one already followed.
    void level_chg();
    bool can_run() const { return process.level() != icopctrl::Level::lvNone; }
    void reset() { level_ = icopctrl::Level::lvNone; }

    const vorn::Str& name() const { return name_; }
    vorn::Strpair fullName() const { return {name_, ""}; }

    CopProcess process;

private:
    vorn::Str name_;
    Callback halt_;
    Callback suspend_;
    Callback run_;
    std::int16_t level_ = icopctrl::Level::lvNone;
    bool running_ = false;
};

} // namespace service
