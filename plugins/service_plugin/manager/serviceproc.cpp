#include "plugins/service_plugin/manager/serviceproc.hpp"

namespace service {

void serviceproc::define(vorn::Str name, Callback halt, Callback suspend, Callback run) {
    name_ = std::move(name);
    halt_ = std::move(halt);
    suspend_ = std::move(suspend);
    run_ = std::move(run);
    level_ = icopctrl::Level::lvNone;
    running_ = false;
}

void serviceproc::level_chg() {
    const std::int16_t level = process.level();
    if (level == level_)
        return;
    if (level == icopctrl::Level::lvNone)
        halt_();
    else if (level == icopctrl::Level::lvRun)
        run_();
    else if (running_)
        suspend_();
    level_ = level;
}

} // namespace service
