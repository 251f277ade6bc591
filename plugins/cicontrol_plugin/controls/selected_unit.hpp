// The print unit that the operator has selected on the panel, as the unit selection serves its name on `scpSelect`,
// for the controls and views that act on that one unit. The owner runs its update whenever the selection changes and
// whenever its channel of the selected unit reports something.
#pragma once

#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <functional>

namespace cicontrol {

class SelectedUnit {
public:
    /// `update` runs on every new selection.
    SelectedUnit(vorn::applobjct* owner, std::function<void()> update)
        : owner_(*owner),
          update_(std::move(update)),
          port_(owner, "scpSelect", vorn::Role::required, {.cbValue = [this](const vorn::Str& unit) {
                    name_ = unit;
                    owner_.diagn(".scpSelect_cbValue(): %s\n", name_);
                    update_();
                }}) {}

    /// Reads the selection anew, without an update.
    void read() { name_ = port_.getValue().value_or(""); }
    void clear() { name_.clear(); }

    /// The owner's operational state: entering it reads the selection anew, shows it and opens the owner's server
    /// ports; leaving it closes them and forgets the selection. The owner then forgets what it showed.
    void enter() {
        owner_.diagn(".enter_stOperational\n");
        read();
        update_();
        owner_.svrp_open();
    }
    void leave() {
        owner_.diagn(".leave_stOperational\n");
        owner_.svrp_close();
        clear();
    }

    const vorn::Str& name() const { return name_; }
    bool is(const vorn::Str& unit) const { return !name_.empty() && unit == name_; }

    /// The owner's channel of the selected unit, if it has one.
    template <class Units>
    auto* in(const Units& units) const {
        return units.find(name_);
    }

    /// Runs the update when `unit` is the selected one; a unit callback's last step.
    void follow(const vorn::Str& unit) const {
        if (is(unit))
            update_();
    }

    /// A unit callback, whatever its arguments, that traces `line` with the unit's name and then follows the unit.
    auto traced(const char* line, const vorn::Str& unit) const {
        return [this, line, &unit](const auto&...) {
            owner_.diagn(line, unit);
            follow(unit);
        };
    }

private:
    vorn::applobjct& owner_;
    std::function<void()> update_;
    vorn::ClientPort<istrin::Client> port_;
    vorn::Str name_;
};

} // namespace cicontrol
