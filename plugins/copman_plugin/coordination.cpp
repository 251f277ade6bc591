#include "plugins/copman_plugin/coordination.hpp"

#include <set>

using namespace icopctrl::Level;
using namespace icopctrl::State;

namespace {

/// By the kind of a row: the list in which its `proc` holds its `relProc`.
constexpr Relation relationOfKind[] = {Required, Exclusive, ToAbort, ToSuspend};
/// By relation: the list in which the partner holds the process.
constexpr Relation inverseOf[relationCount] = {Exclusive, Dependent, Required, Aborter, ToAbort, Suspender, ToSuspend};

} // namespace

template <class Visit>
void Coordination::forEach(const copproc& process, Relation relation, Visit visit) {
    for (const Handle handle : std::vector(process.related[relation]))
        if (copproc* partner = find(handle))
            visit(*partner);
}

std::optional<size_t> Coordination::firstInvalid(const std::vector<Dependency>& table) {
    std::set<std::pair<vorn::Strpair, vorn::Strpair>> related;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].proc == table[i].relProc || !related.emplace(std::minmax(table[i].proc, table[i].relProc)).second)
            return i;
    return std::nullopt;
}

copproc* Coordination::named(const vorn::Strpair& name) {
    return processes_.findIf([&](const copproc& process) { return process.name == name; });
}

copproc* Coordination::create(Handle handle, const vorn::Strpair& name, const vorn::cltpctxt& owner) {
    return named(name) ? nullptr : processes_.create(handle, copproc{.handle = handle, .name = name, .owner = owner});
}

void Coordination::destroy(copproc& process) {
    end(process);
    const Handle handle = process.handle;
    for (size_t relation = 0; relation < relationCount; ++relation)
        forEach(process, Relation(relation),
                [&](copproc& partner) { std::erase(partner.related[inverseOf[relation]], handle); });
    processes_.destroy(handle);
}

bool Coordination::connect(copproc& process, const Dependency& row) {
    const bool isProc = row.proc == process.name;
    if (!isProc && row.relProc != process.name)
        return true;
    if (isProc && row.kind == Dependency::Requires)
        ++process.requiredCount;
    copproc* partner = named(isProc ? row.relProc : row.proc);
    if (!partner)
        return true;
    if (row.kind < Dependency::Requires || row.kind > Dependency::Suspends)
        return false;
    const Relation relation = isProc ? relationOfKind[row.kind] : inverseOf[relationOfKind[row.kind]];
    process.related[relation].push_back(partner->handle);
    partner->related[inverseOf[relation]].push_back(process.handle);
    return true;
}

bool Coordination::begin(copproc& process, bool run) {
    if (!std::ranges::all_of(dependencies_, [&](const Dependency& row) { return connect(process, row); }))
        return false;
    process.level = allowedLevel(process);
    if (!run)
        process.state = Idle;
    else if (process.level != lvNone)
        start(process);
    return process.state != Ini;
}

bool Coordination::run(copproc& process) {
    if (process.level == lvNone || (process.state == Ready && process.level == lvSusp))
        return false;
    if (process.state == Idle)
        start(process);
    else if (process.state == Suspend)
        proceed(process);
    return true;
}

bool Coordination::susp(copproc& process) {
    if (process.state == Suspend)
        return process.level != lvNone;
    if (process.state != Ready || process.level != lvSusp)
        return false;
    process.state = Suspend;
    unready(process);
    letWaitersGo(process, Suspender);
    return true;
}

bool Coordination::halt(copproc& process) {
    if (process.state == Ini || process.state == Idle)
        return process.state == Idle;
    if (std::exchange(process.state, Idle) == Ready)
        unready(process);
    releaseOthers(process);
    letWaitersGo(process, Aborter);
    letWaitersGo(process, Suspender);
    return true;
}

void Coordination::end(copproc& process) {
    halt(process);
    process.state = Ini;
}

size_t Coordination::countReady(const copproc& process, Relation relation) const {
    return std::ranges::count_if(process.related[relation], [&](Handle other) { return at(other).state == Ready; });
}

bool Coordination::allIdle(const copproc& process, Relation relation) const {
    return std::ranges::all_of(process.related[relation],
                               [&](Handle other) { return at(other).state == Idle && !at(other).starting; });
}

int16_t Coordination::allowedLevel(const copproc& process) const {
    const bool allRequiredReady = countReady(process, Required) == process.requiredCount;
    if (!allRequiredReady || !allIdle(process, Exclusive) || !allIdle(process, Aborter))
        return lvNone;
    return allIdle(process, Suspender) ? lvRun : lvSusp;
}

bool Coordination::mustWait(const copproc& process) const {
    return !allIdle(process, ToAbort) || countReady(process, ToSuspend) > 0;
}

void Coordination::start(copproc& process) {
    // Sending a waiting process back releases others. Those that this one aborts must not get their level back.
    process.starting = true;
    forEach(process, ToAbort, [&](copproc& victim) { revoke(victim); });
    forEach(process, ToSuspend, [&](copproc& victim) { setLevel(victim, std::min(victim.level, lvSusp)); });
    process.starting = false;

    if (mustWait(process))
        process.state = Wait;
    else
        proceed(process);
    forEach(process, Exclusive, [&](copproc& rival) { setLevel(rival, lvNone); });
}

void Coordination::proceed(copproc& process) {
    process.state = process.level == lvSusp ? Suspend : Ready;
    if (process.state == Ready)
        reevaluate(process, Dependent);
}

void Coordination::setLevel(copproc& process, int16_t level) {
    if (std::exchange(process.level, level) != level)
        notices_.level(process);
}

void Coordination::revoke(copproc& process) {
    if (process.state != Wait)
        return setLevel(process, lvNone);
    process.level = lvNone;
    process.state = Idle;
    releaseOthers(process);
    notices_.run(process);
}

void Coordination::reevaluate(const copproc& process, Relation relation) {
    forEach(process, relation, [&](copproc& partner) {
        if (const int16_t level = allowedLevel(partner); level != lvNone)
            setLevel(partner, level);
    });
}

void Coordination::unready(const copproc& process) {
    forEach(process, Dependent, [&](copproc& dependent) { revoke(dependent); });
}

void Coordination::releaseOthers(const copproc& process) {
    for (const Relation relation : {ToAbort, ToSuspend, Exclusive})
        reevaluate(process, relation);
}

void Coordination::letWaitersGo(const copproc& process, Relation relation) {
    forEach(process, relation, [&](copproc& waiter) {
        if (waiter.state != Wait || mustWait(waiter))
            return;
        proceed(waiter);
        notices_.run(waiter);
    });
}
