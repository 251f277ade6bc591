#include "plugins/copman_plugin/copinsp.hpp"

namespace Status = icopinsp::Status;
using vorn::Mrcrd, vorn::Mstrpair, vorn::Strpair;

namespace {

constexpr const char* stateNames[] = {"Ini", "Idle", "Wait", "Suspend", "Ready"};
constexpr vorn::Field<Mstrpair> relationColumns[relationCount] = {
    Status::Exclusive, Status::Required,  Status::Dependent, Status::ToAbort,
    Status::Aborter,   Status::ToSuspend, Status::Suspender};

bool selectsAll(const Mstrpair& selection) {
    return std::ranges::count(selection, Strpair{"*", "*"}) > 0;
}

bool selects(const Mstrpair& selection, const Strpair& name) {
    return std::ranges::any_of(selection, [&](const Strpair& entry) {
        return (entry.first == "*" || entry.first == name.first) &&
               (entry.second == "*" || entry.second == name.second);
    });
}

Mstrpair without(Mstrpair entries, const Mstrpair& others) {
    std::erase_if(entries, [&](const Strpair& entry) { return std::ranges::count(others, entry) > 0; });
    return entries;
}

Mrcrd::Row appendStatus(Mrcrd& rows, const copproc& process) {
    return rows.append()
        .set(Status::Type, process.name.first)
        .set(Status::Inst, process.name.second)
        .set(Status::State, stateNames[process.state])
        .set(Status::Level, process.level);
}

} // namespace

Mrcrd copinsp::query(const Coordination& processes, const Mstrpair& selection) {
    Mrcrd rows(icopinsp::rdfStatus());
    for (const Handle handle : processes.handles())
        if (selects(selection, processes.at(handle).name))
            appendStatus(rows, processes.at(handle));
    return rows;
}

Mrcrd copinsp::watch(const Mstrpair& stop, const Mstrpair& start) {
    Mstrpair added;
    Mstrpair dropped;
    if (selectsAll(start)) {
        added = start;
        watchesAll_ = true;
    } else if (selectsAll(stop)) {
        dropped = stop;
        watchesAll_ = false;
    } else {
        added = without(start, stop);
        dropped = without(stop, start);
    }

    std::vector<Handle> unwatched = watched_;
    std::erase_if(unwatched, [&](Handle handle) { return !selects(dropped, processes_.at(handle).name); });
    for (const Handle handle : processes_.handles())
        if (selects(added, processes_.at(handle).name) && std::ranges::count(watched_, handle) == 0)
            watched_.push_back(handle);

    Mrcrd rows(icopinsp::rdfStatus());
    for (const Handle handle : watched_)
        if (selects(added, processes_.at(handle).name))
            appendFullStatus(rows, processes_.at(handle));
    for (const Handle handle : unwatched)
        std::erase(watched_, handle);
    return rows;
}

void copinsp::created(Handle process) {
    if (watchesAll_)
        watched_.push_back(process);
}

icopinsp::Notify copinsp::takeChanges(Handle removed) {
    icopinsp::Notify changes{.Status = Mrcrd(icopinsp::rdfStatus())};
    if (std::erase(watched_, removed) > 0)
        changes.Terminated.push_back(processes_.at(removed).name);
    for (const Handle handle : watched_)
        if (processes_.at(handle).changed)
            appendFullStatus(changes.Status, processes_.at(handle));
    return changes;
}

void copinsp::appendFullStatus(Mrcrd& rows, const copproc& process) const {
    const Mrcrd::Row row = appendStatus(rows, process);
    for (size_t relation = 0; relation < relationCount; ++relation) {
        Mstrpair names;
        for (const Handle partner : process.related[relation])
            names.push_back(processes_.at(partner).name);
        row.set(relationColumns[relation], std::move(names));
    }
}
