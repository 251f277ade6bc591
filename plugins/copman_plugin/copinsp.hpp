// A watcher of processes: which of them it watches, and what it is told of them.
#pragma once

#include "ifaces/copman_ifc/icopinsp.hpp"
#include "plugins/copman_plugin/coordination.hpp"

class copinsp {
public:
    explicit copinsp(const Coordination& processes) : processes_(processes) {}

    /// The status of the selected processes, without their relations.
    static vorn::Mrcrd query(const Coordination& processes, const vorn::Mstrpair& selection);

    /// Returns the status of the processes that `start` selects for watching.
    vorn::Mrcrd watch(const vorn::Mstrpair& stop, const vorn::Mstrpair& start);
    void created(Handle process);

    /// The changes of the watched processes. `removed`, which may be 0, is reported as terminated and forgotten.
    icopinsp::Notify takeChanges(Handle removed);

private:
    void appendFullStatus(vorn::Mrcrd& rows, const copproc& process) const;

    const Coordination& processes_;
    std::vector<Handle> watched_;
    bool watchesAll_ = false; ///< also the processes that begin later
};
