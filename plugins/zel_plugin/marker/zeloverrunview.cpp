/*
 * Keeps statistics on reported position overruns and shows the largest, the average, the last and
 * the number of them on four displays. Each value that arrives is added to `Overruns`, and then
 * the displays are told to update and fetch their text through a callback. The figures start again
 * from zero whenever stOperational is entered.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/traced_display.hpp"

#include <deque>
#include <numeric>

namespace {

using vorn::Str;

/// The overruns since the start, in mm.
class Overruns {
public:
    // The average covers a sliding window, the other figures the whole run: after 12 values,
    // `recent_` holds the 3rd to the 12th, while `largest_` and `count_` take in all 12.
    void add(double value) {
        recent_.push_back(value);
        if (recent_.size() > averaged)
            recent_.pop_front();
        largest_ = std::max(largest_, value);
        ++count_;
    }

    double last() const { return recent_.empty() ? 0 : recent_.back(); }
    // The test for empty avoids dividing 0 by 0, which would give NaN.
    double average() const {
        return recent_.empty() ? 0 : std::reduce(recent_.begin(), recent_.end()) / recent_.size();
    }
    double largest() const { return largest_; }
    // Returned as double so that it fits the same member pointer type as the other figures.
    double count() const { return count_; }

private:
    static constexpr size_t averaged = 10;

    std::deque<double> recent_;
    double largest_ = 0;
    int64_t count_ = 0;
};

/// Shows by how much the marker positions had already passed when the trigger unit got them.
class zeloverrunview : public vorn::applobjct {
    // The view listens and sends no requests, so it needs no waiting or failure states.
    enum State { stIni, stRscFault, stRscReady, stOperational };

    Port<ianain::Client> scpPosOverrun{
        this, "scpPosOverrun", required, {.cbValue = on(&zeloverrunview::scpPosOverrun_cbValue)}};
    std::array<vorn::StrDisplay, 4> displays{display("PosOverrunMaxDspIf", &Overruns::largest, " mm"),
                                             display("PosOverrunAvgDspIf", &Overruns::average, " mm"),
                                             display("PosOverrunLstDspIf", &Overruns::last, " mm"),
                                             display("PosOverrunCntDspIf", &Overruns::count, "")};

    Overruns overruns;

    vorn::StrDisplay display(const Str& name, double (Overruns::*figure)() const, const char* unit) {
        // The figure is worked out each time a text is asked for, not when the display is built.
        // That matters because `overruns` is declared after the displays and does not exist yet at
        // that point.
        const auto text = [=, this] { return "\\" + std::to_string(vorn::roundHalfUp((overruns.*figure)())) + unit; };
        return tracedDisplay(this, name, text);
    }

    void scpPosOverrun_cbValue(double value) {
        diagn(".scpPosOverrun_cbValue()  %f\n", value);
        // Has to come before the updates, or the displays would show the figures without this
        // value.
        overruns.add(value);
        for (vorn::StrDisplay& display : displays)
            display.update();
    }

    void enter_stOperational() {
        // Reset before the displays are enabled, so figures from the previous run do not appear.
        overruns = {};
        for (vorn::StrDisplay& display : displays)
            display.enable(true);
        svrp_open();
    }

    void leave_stOperational() {
        for (vorn::StrDisplay& display : displays) {
            display.enable(false);
            display.update();
        }
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zeloverrunview;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,    top,        leaf,                   traceEntry},
            {stRscReady,    top,        initial(stOperational), traceEntry},
            {stOperational, stRscReady, leaf,                   &T::enter_stOperational, &T::leave_stOperational},
        };
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady,    evRscChange, stRscReady},
            {stOperational, evRscChange, stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zeloverrunview = vorn::applclass<zeloverrunview>("zeloverrunview");
