/*
 * Keeps the owner's processes in step with the coordination by doing its own bookkeeping ahead of
 * the owner's callbacks. The port holds the strong references to the entries and a CopProcess only
 * a weak one, so dropping an entry makes every copy read as not begun. A new entry waits in
 * beginning_ until the answer brings its handle, then moves into the map.
 */
#include "plugins/common/coordination/cop_port.hpp"

CopPort::CopPort(vorn::applobjct* owner, vorn::Str name, vorn::Role role, Handlers handlers)
    : ClientPort(owner, std::move(name), role) {
    handlers = tracking(std::move(handlers));
    vorn::trackReadiness(owner, handlers.cbOpen, handlers.cbClose);
    setHandlers(std::move(handlers));
}

CopPort::Handlers CopPort::tracking(Handlers handlers) {
    const auto after = [this](void (CopPort::*step)(), vorn::Handler<>& owners) {
        // The lambda keeps a copy of the owner's handler before taking its place, and calls it
        // last so that it sees the updated processes.
        owners = [this, step, owners] {
            (this->*step)();
            owners();
        };
    };
    after(&CopPort::forgetProcesses, handlers.cbClose);
    after(&CopPort::readLevel, handlers.cbProcLevel);
    after(&CopPort::readLevel, handlers.cbProcRun);
    handlers.cbRespond = [this, owners = handlers.cbRespond](std::int16_t status) {
        finishBegin(status);
        owners(status);
    };
    return handlers;
}

int CopPort::begin(CopProcess& process, const vorn::Strpair& name, const CopBegin& how) {
    if (proc_begin(name, how.argument, how.run, how.wait) < 0)
        return -1;
    process.entry_ = beginning_ = std::make_shared<CopProcess::Entry>();
    return 0;
}

void CopPort::finishBegin(std::int16_t status) {
    // This is null when the answer belongs to another request. On a refusal the local pointer is
    // the last strong reference, so the process expires on return.
    const auto entry = std::exchange(beginning_, nullptr);
    if (!entry || status < 0)
        return;
    *entry = {notice_.Handle, notice_.Level};
    processes_[entry->handle] = entry;
}

int CopPort::end(const CopProcess& process) {
    if (proc_end(process.handle()) < 0)
        return -1;
    processes_.erase(process.handle());
    return 0;
}

void CopPort::abort() {
    forgetProcesses();
    Client::abort();
}

void CopPort::readLevel() {
    if (const auto process = processes_.find(notice_.Handle); process != processes_.end())
        process->second->level = notice_.Level;
}

void CopPort::forgetProcesses() {
    processes_.clear();
    beginning_ = nullptr;
}
