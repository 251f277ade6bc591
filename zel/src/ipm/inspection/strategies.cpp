// What the strategies report about themselves, combined into the values that the coordinator publishes.

#include "zel/src/ipm/inspection/inspection.hpp"

#include <limits>

namespace zel::ipm::inspection {
namespace {

/// Makes one row per strategy, and returns whether the table has changed.
bool rebuild(vorn::Mrcrd& table, const auto& reps, const auto& fillRow) {
    // Starts with the columns of the old table but none of its rows, so the rows follow the order
    // of reps.
    vorn::Mrcrd rows(table.descriptor());
    for (const IspSvrRep& rep : reps)
        fillRow(rep, rows.append().set("Strategy", rep.name));
    // The table takes a copy of the rows and hands back its old content, so both states are there
    // to be compared.
    return std::exchange(table, rows) != rows;
}

} // namespace

// The handlers keep references to rep and to this object, so both must outlive the client that
// gets them. A callback about a combined value first renews that value from all strategies, and is
// passed on only if the outcome differs.
iipmstrategy::Client::Handlers Inspection::strategyHandlers(IspSvrRep& rep) {
    // Handlers below copy this lambda with [=]. A capture by reference would dangle, as trace ends
    // with this function.
    const auto trace = [this, &rep](const char* callback) {
        ZEL_LOG(DEBUG) << name() << '.' << callback << '(' << rep.name << ')';
    };
    return {
        .cbOpen = [=] { trace("cbOpen"); },
        .cbClose = [=] { trace("cbClose"); },
        .cbRespond = [this, &rep](int16_t status) { cbRespond(rep, status); },
        .cbReferenceInfo =
            [=, this] {
                trace("cbReferenceInfo");
                if (updateReferenceInfo())
                    spIpmInspect.cbReferenceInfo();
            },
        .cbInspectEnable =
            [=, this] {
                trace("cbInspectEnable");
                if (updateInspectEnable())
                    spIpmInspect.cbInspectEnable();
            },
        .cbLearnEnable =
            [=, this] {
                trace("cbLearnEnable");
                if (updateLearnEnable())
                    spIpmInspect.cbLearnEnable();
            },
        .cbMasklist = [=] { trace("cbMasklist"); },
        .cbSensVersion =
            [this, &rep](int32_t version) {
                ZEL_LOG(DEBUG) << name() << ".cbSensVersion(" << rep.name << ", " << version << ")";
                // The version in the callback is only logged. What counts is the oldest over all
                // strategies, so a step by one of them may change nothing.
                if (!updateSensVersion())
                    return;
                spIpmMask.cbSensVersion();
                spIpmResult.cbSensVersion();
            },
        .cbState =
            [this, &rep](int16_t state) {
                ZEL_LOG(DEBUG) << name() << ".cbState(" << rep.name << ", " << state << ")";
                if (updateStrategy())
                    spIpmResult.cbStrategy();
            },
        .cbMaskUpdate = [=] { trace("cbMaskUpdate"); },
        .cbResult = [this, &rep](const iipmresult::Result& result) { cbResult(rep, result); },
    };
}

// The combined version is that of the strategy furthest behind: 7 and 0 give 0, 7 and 8 give 7.
bool Inspection::updateSensVersion() {
    int32_t oldest = std::numeric_limits<int32_t>::max();
    // A strategy without a version falls back to the minimum so far and thus has no influence. If
    // none has one, the largest int32_t remains.
    for (const IspSvrRep& rep : mcpIpmStrategy)
        oldest = std::min(oldest, rep.getSensVersion().value_or(oldest));
    return std::exchange(mSensVersion, oldest) != oldest;
}

bool Inspection::updateStrategy() {
    return rebuild(mStrategy, mcpIpmStrategy, [](const IspSvrRep& rep, vorn::Mrcrd::Row row) {
        // A strategy whose state is unknown keeps its row, with state 0.
        row.set(iipmresult::Strategy::State, rep.getState().value_or(0));
    });
}

bool Inspection::updateLearnEnable() {
    return rebuild(mLearnEnable, mcpIpmStrategy, [](const IspSvrRep& rep, vorn::Mrcrd::Row row) {
        row.set(iipminspect::LearnEnable::Enable, rep.getLearnEnable().value_or(false));
    });
}

bool Inspection::updateInspectEnable() {
    return rebuild(mInspectEnable, mcpIpmStrategy, [](const IspSvrRep& rep, vorn::Mrcrd::Row row) {
        row.set(iipminspect::InspectEnable::Enable, rep.getInspectEnable().value_or(false));
    });
}

bool Inspection::updateReferenceInfo() {
    ZEL_LOG(DEBUG) << name() << ".updateReferenceInfo() size=" << mcpIpmStrategy.size();
    const bool changed = rebuild(mReferenceInfo, mcpIpmStrategy, [](const IspSvrRep& rep, vorn::Mrcrd::Row row) {
        // Only the first row of a strategy's info is taken. Without info the row stays, with the
        // name and otherwise default values, so the table still lists each strategy.
        if (const auto info = rep.getReferenceInfo(); info && !info->empty())
            row.list().copyRow(row.index(), (*info)[0]);
    });
    ZEL_LOG(DEBUG) << name() << ".updateReferenceInfo() done: size=" << mReferenceInfo.size()
                   << " changed=" << std::boolalpha << changed;
    return changed;
}

} // namespace zel::ipm::inspection
