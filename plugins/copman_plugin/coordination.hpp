// The live processes, and the rules by which they let each other run; docs/process-coordination.md has an overview.
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/copman_plugin/copproc.hpp"

class Coordination {
public:
    struct Notices {
        /// The process has another level.
        std::function<void(copproc&)> level;
        /// The process has left Wait. If it is Idle, the handler may destroy it.
        std::function<void(copproc&)> run;
    };

    explicit Coordination(Notices notices) : notices_(std::move(notices)) {}

    /// The index of the first row that relates a process to itself, or a pair that an earlier row relates.
    static std::optional<size_t> firstInvalid(const std::vector<Dependency>& table);
    /// For the processes that begin from now on.
    void setDependencies(std::vector<Dependency> table) { dependencies_ = std::move(table); }

    /// A process in the state Ini; null if the name is taken.
    copproc* create(Handle handle, const vorn::Strpair& name, const vorn::cltpctxt& owner);
    /// Ends the process first, if need be.
    void destroy(copproc& process);

    copproc* find(Handle handle) { return processes_.find(handle); }
    const copproc& at(Handle handle) const { return *processes_.find(handle); }
    /// In the order of their creation.
    std::vector<Handle> handles() const { return processes_.keys(); }

    // False is a refusal, which changes no state or level.
    bool begin(copproc& process, bool run);
    bool run(copproc& process);
    bool susp(copproc& process);
    bool halt(copproc& process);
    void end(copproc& process);

private:
    copproc* named(const vorn::Strpair& name);
    bool connect(copproc& process, const Dependency& row);

    /// Skips the partners that an earlier call of `visit` has destroyed.
    template <class Visit>
    void forEach(const copproc& process, Relation relation, Visit visit);
    size_t countReady(const copproc& process, Relation relation) const;
    bool allIdle(const copproc& process, Relation relation) const;
    int16_t allowedLevel(const copproc& process) const;
    bool mustWait(const copproc& process) const;

    void start(copproc& process);
    /// To Suspend or Ready, as its level allows.
    void proceed(copproc& process);
    void setLevel(copproc& process, int16_t level);
    /// Takes the level away; a waiting process goes back to Idle.
    void revoke(copproc& process);

    void reevaluate(const copproc& process, Relation relation);
    void unready(const copproc& process);
    /// The process no longer holds back those that it aborts, suspends or excludes.
    void releaseOthers(const copproc& process);
    void letWaitersGo(const copproc& process, Relation relation);

    Notices notices_;
    std::vector<Dependency> dependencies_;
    vorn::objctreg<Handle, copproc> processes_;
};
