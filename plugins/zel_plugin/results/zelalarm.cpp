/*
 * Keeps the largest magnitude seen for each open defect id and turns them into one lamp text. The
 * start-up query and the results feed the same map; a result then compares the new severity with
 * the previous one and redraws only on a change. Strategy states just set the `off` flag, which
 * hides the severity while it is still kept up to date.
 */
#include "platform/vorn/panel/elements.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/results/result_consumer.hpp"

#include <map>

namespace {

using vorn::Mrcrd;
using vorn::Str;

/// The largest magnitude that an open defect has reached.
struct zelalarmdscr {
    double magnitude = 0;
};

/// The alarm lamp: "OK", "WARN" or "ERROR" by the largest open magnitude, and "OFF" while no strategy is active.
class zelalarm : public ResultConsumer {
    Attr<double> ErrLevel{this, "ErrLevel", {.min = -999999, .max = 999999}};
    vorn::StrDisplay StateDspIf{this, "StateDspIf", {.onGetValue = on(&zelalarm::StateDspIf_onGetValue)}};

    Str alarm;
    bool off = true;
    std::map<Str, zelalarmdscr> openDefects;

    Str StateDspIf_onGetValue() const {
        diagn(".StateDspIf_onGetValue()=%s\n", alarm);
        return off ? "OFF" : alarm;
    }

    void finddefect(const Mrcrd& defects) {
        for (const auto defect : defects) {
            // An unknown id gets an entry with magnitude 0, so an update without a begin opens the
            // defect too.
            const auto [open, isNew] = openDefects.try_emplace(defect[izelresult::Defect::Id]);
            diagn(".zelalarm_dscrupdate ID=(%s) --- %s item\n", open->first, isNew ? "new" : "update");
            open->second.magnitude = std::max(open->second.magnitude, defect[izelresult::Defect::Magnitude]);
        }
    }

    Str severity() const {
        if (openDefects.empty())
            return "OK";
        const auto isError = [&](const auto& open) { return open.second.magnitude > *ErrLevel; };
        return std::ranges::any_of(openDefects, isError) ? "ERROR" : "WARN";
    }

    void querydefect(const Mrcrd& open) override {
        for (const auto row : open)
            finddefect(row[izelresult::QueryRes::Defect]);
    }

    void scpResult_cbResult(const izelresult::Result& result) override {
        finddefect(result.DefectBeg);
        finddefect(result.DefectUpd);
        // Ends come last, so a defect that begins and ends in one result does not raise the lamp.
        for (const Str& id : result.DefectEnd)
            openDefects.erase(id);

        const Str now = severity();
        if (std::exchange(alarm, now) != now)
            StateDspIf.update();
    }

    void takeStrategy(const std::vector<int16_t>& states) override {
        // An empty list gives 0 of 0 and so counts as off too.
        const bool now = std::ranges::count(states, izelresult::StrategyState::Inactive) == std::ssize(states);
        diagn(".result=%s\n", now ? "OFF" : "ON");
        if (std::exchange(off, now) != now)
            StateDspIf.update();
    }

    // severity() does not return this text, so the next result is a change and redraws the lamp.
    void startShowing() override { alarm = "OFF"; }
    void stopShowing() override { openDefects.clear(); }
};

} // namespace

const vorn::ApplClass class_zelalarm = vorn::applclass<zelalarm>("zelalarm");
