// The process-coordination manager: reads the dependency table, and serves the owners of processes, the events that
// they exchange and the watchers. This file says who is answered and told what; coordination.cpp decides.
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/copman_plugin/copinsp.hpp"
#include "plugins/copman_plugin/tables.hpp"

#include <map>

namespace {

using icopctrl::State::Idle, icopctrl::State::Wait;
using vorn::cltpctxt, vorn::Mstrpair, vorn::Str, vorn::Strpair;

/// A named value that exists while clients are connected to it.
struct copevt {
    Str value;
    vorn::objctreg<cltpctxt, Handle> connections;
};

class copman : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stDpdTblRead, stOperational, stFailure };
    enum Event { evDatRsp };
    using Buffer = vorn::Buffer<icopctrl::Coordination>;

    Attr<Str> CopmanDbs{this, "CopmanDbs", required | restarts};
    Port<idatabase::Client> scpDataBase{
        this, "scpDataBase", required, {.cbRespond = traced(".DataBase_cbRespond %d\n", raise(evDatRsp))}};
    Port<icopctrl::Server> spCopCtrl{this,
                                     "spCopCtrl",
                                     {
                                         .detach = on(&copman::unregister),
                                         .abort = on(&copman::spCopCtrl_abort),
                                         .register_ = on(&copman::spCopCtrl_register),
                                         .unregister = on(&copman::spCopCtrl_unregister),
                                         .proc_begin = on(&copman::spCopCtrl_proc_begin),
                                         .proc_end = on(&copman::spCopCtrl_proc_end),
                                         .proc_run = on(&copman::spCopCtrl_proc_run),
                                         .proc_susp = on(&copman::spCopCtrl_proc_susp),
                                         .proc_halt = on(&copman::spCopCtrl_proc_halt),
                                         .event_register = on(&copman::spCopCtrl_event_register),
                                         .event_unregister = on(&copman::spCopCtrl_event_unregister),
                                         .notify = on(&copman::spCopCtrl_notify),
                                     }};
    Port<icopinsp::Server> spCopInsp{this,
                                     "spCopInsp",
                                     {
                                         .detach = [this](const cltpctxt& client) { watchers.erase(client); },
                                         .abort = on(&copman::spCopInsp_abort),
                                         .query = on(&copman::spCopInsp_query),
                                         .watch = on(&copman::spCopInsp_watch),
                                     }};

    vorn::Mrcrd dependencyRows{tables::rdfCopDepend()};
    Coordination processes{{.level = on(&copman::levelNotice), .run = on(&copman::runNotice)}};
    std::map<cltpctxt, Buffer> buffers; ///< of the registered clients
    vorn::objctreg<Str, copevt> events;
    std::map<cltpctxt, copinsp> watchers;
    Handle lastHandle = 0;

    void enter_stDpdTblRead() { scpDataBase.query(0, {*CopmanDbs, "CopDepend"}, idatabase::AllRows, &dependencyRows); }

    bool adoptDependencies() {
        std::vector<Dependency> table;
        for (const auto row : dependencyRows)
            table.push_back(
                {row[tables::CopDepend::Proc], row[tables::CopDepend::RelProc], row[tables::CopDepend::RelState]});
        if (const auto invalid = Coordination::firstInvalid(table)) {
            diagn(".copman_dpdtable_errcheck(): error in table line %d\n", *invalid + 1);
            return false;
        }
        processes.setDependencies(std::move(table));
        return true;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        while (!buffers.empty())
            unregister(cltpctxt(buffers.begin()->first));
    }

    void leave_stRscReady() { scpDataBase.abort(); }

    void spCopCtrl_abort(const cltpctxt& client) {
        diagn(".spCopCtrl_abort()\n");
        release(client);
    }

    void spCopCtrl_register(const cltpctxt& client, const Buffer& buffer) {
        diagn(".spCopCtrl_register()\n");
        client.respond(buffer && buffers.try_emplace(client, buffer).first->second == buffer ? 0 : -1);
    }

    void spCopCtrl_unregister(const cltpctxt& client) {
        diagn(".spCopCtrl_unregister()\n");
        unregister(client);
        client.respond(0);
    }

    void spCopCtrl_proc_begin(const cltpctxt& client, const Strpair& name, const Str& text, bool run, bool wait) {
        diagn(".spCopCtrl_proc_begin(): %s:%s %s, %d\n", name.first, name.second, text, run);
        copproc* process = buffers.contains(client) ? processes.create(++lastHandle, name, client) : nullptr;
        if (!process)
            return client.respond(-1);
        for (auto& [context, watcher] : watchers)
            watcher.created(process->handle);
        if (!processes.begin(*process, run)) {
            remove(*process);
            return client.respond(-1);
        }

        if (icopctrl::Coordination* buffer = bufferOf(client))
            buffer->Text.clear();
        describe(*process);
        process->endsIfRefused = process->state == Wait;
        reportChangeOf(*process);
        if (run)
            answerRun(client, *process, wait);
        else
            client.respond(0);
    }

    void spCopCtrl_proc_end(const cltpctxt& client, Handle handle) {
        copproc* process = ownProcess(client, handle, "proc_end");
        if (!process)
            return client.respond(-1);
        processes.end(*process);
        remove(*process);
        client.respond(0);
    }

    void spCopCtrl_proc_run(const cltpctxt& client, Handle handle, bool wait) {
        copproc* process = ownProcess(client, handle, "proc_run");
        if (!process || !processes.run(*process))
            return client.respond(-1);
        if (wait)
            process->endsIfRefused = false;
        reportChangeOf(*process);
        answerRun(client, *process, wait);
    }

    void spCopCtrl_proc_susp(const cltpctxt& client, Handle handle) {
        copproc* process = ownProcess(client, handle, "proc_susp");
        if (!process || !processes.susp(*process))
            return client.respond(-1);
        reportChangeOf(*process);
        client.respond(0);
    }

    void spCopCtrl_proc_halt(const cltpctxt& client, Handle handle) {
        copproc* process = ownProcess(client, handle, "proc_halt");
        if (!process || !processes.halt(*process))
            return client.respond(-1);
        reportChangeOf(*process);
        client.respond(0);
    }

    void spCopCtrl_event_register(const cltpctxt& client, const Str& name, const Str& value) {
        diagn(".spCopCtrl_event_register(): %s %s\n", name, value);
        if (!buffers.contains(client))
            return client.respond(-1);
        copevt& event = events.findOrCreate(name);
        const Handle connection = event.connections.findOrCreate(client, ++lastHandle);
        if (!value.empty())
            publish(client, event, value);
        describeEvent(client, event.value, connection);
        client.respond(0);
    }

    void spCopCtrl_event_unregister(const cltpctxt& client, Handle connection) {
        diagn(".spCopCtrl_event_unregister()\n");
        disconnect(client, connection);
        client.respond(0);
    }

    void spCopCtrl_notify(const cltpctxt& client, const Str& name, const Str& value) {
        diagn(".spCopCtrl_notify(): %s %s\n", name, value);
        if (copevt* event = events.find(name))
            publish(client, *event, value);
        client.respond(0);
    }

    void spCopInsp_abort(const cltpctxt& client) {
        diagn(".spCopInsp_abort()\n");
        watchers.erase(client);
    }

    void spCopInsp_query(const cltpctxt& client, const Mstrpair& selection) {
        diagn(".spCopInsp_query_status()\n");
        spCopInsp.query_respond(client, copinsp::query(processes, selection));
    }

    void spCopInsp_watch(const cltpctxt& client, const Mstrpair& stop, const Mstrpair& start) {
        diagn(".spCopInsp_watch()\n");
        spCopInsp.watch_respond(client, watchers.try_emplace(client, processes).first->second.watch(stop, start));
    }

    /// Traces the request. Null unless the handle names a process of this client.
    copproc* ownProcess(const cltpctxt& client, Handle handle, const char* request) {
        copproc* process = processes.find(handle);
        const Strpair name = process ? process->name : Strpair();
        diagn(".spCopCtrl_%s(): %s:%s\n", request, name.first, name.second);
        return process && process->owner == client ? process : nullptr;
    }

    void answerRun(const cltpctxt& request, copproc& process, bool wait) {
        if (wait && process.state == Wait) {
            process.waitingRequest = request;
            return;
        }
        request.respond(0);
        if (!wait && process.state != Wait) {
            describe(process);
            spCopCtrl.cbProcRun(process.owner);
        }
    }

    void levelNotice(copproc& process) {
        process.changed = true;
        describe(process);
        spCopCtrl.cbProcLevel(process.owner);
    }

    void runNotice(copproc& process) {
        process.changed = true;
        describe(process);
        const cltpctxt owner = process.owner;
        const cltpctxt request = std::exchange(process.waitingRequest, {});
        const bool refused = process.state == Idle;
        if (std::exchange(process.endsIfRefused, false) && refused)
            remove(process);
        if (request)
            request.respond(refused ? -1 : 0);
        else
            spCopCtrl.cbProcRun(owner);
    }

    /// Null for a client that has not registered, or has gone.
    icopctrl::Coordination* bufferOf(const cltpctxt& client) const {
        return buffers.contains(client) ? buffers.at(client).get() : nullptr;
    }

    void describe(const copproc& process) const {
        if (icopctrl::Coordination* buffer = bufferOf(process.owner)) {
            buffer->Handle = process.handle;
            buffer->Level = process.level;
            buffer->State = process.state;
        }
    }

    void describeEvent(const cltpctxt& client, const Str& value, Handle connection) const {
        if (icopctrl::Coordination* buffer = bufferOf(client)) {
            buffer->Text = value;
            buffer->Handle = connection;
        }
    }

    void publish(const cltpctxt& sender, copevt& event, const Str& value) {
        event.value = value;
        for (const auto& [client, connection] : event.connections) {
            if (client == sender)
                continue;
            describeEvent(client, value, connection);
            spCopCtrl.cbNotify(client);
        }
    }

    /// Ends one of the client's connections to events, or all of them.
    void disconnect(const cltpctxt& client, std::optional<Handle> only = {}) {
        for (auto& [name, event] : events)
            if (const Handle* connection = event.connections.find(client); connection && (!only || only == *connection))
                event.connections.destroy(client);
        events.destroyIf([](const copevt& event) { return event.connections.empty(); });
    }

    void reportChangeOf(copproc& process) {
        process.changed = true;
        notifyWatchers();
    }

    void notifyWatchers(Handle removed = 0) {
        for (auto& [client, watcher] : watchers)
            if (const auto changes = watcher.takeChanges(removed);
                !changes.Status.empty() || !changes.Terminated.empty())
                spCopInsp.cbNotify(client, changes);
        for (const Handle handle : processes.handles())
            processes.find(handle)->changed = false;
    }

    void remove(copproc& process) {
        notifyWatchers(process.handle);
        processes.destroy(process);
    }

    /// Removes the client's processes and its connections to events.
    void release(const cltpctxt& client) {
        for (const Handle handle : processes.handles())
            if (copproc* process = processes.find(handle); process && process->owner == client)
                remove(*process);
        notifyWatchers(); // of what the end of the last one did to others
        disconnect(client);
    }

    void unregister(const cltpctxt& client) {
        release(client);
        buffers.erase(client);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = copman;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stDpdTblRead, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stDpdTblRead,  stRscReady, leaf,                  &T::enter_stDpdTblRead},
            {stOperational, stRscReady, leaf,                  &T::enter_stOperational, &T::leave_stOperational},
            {stFailure,     stRscReady},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,   evRscChange, stRscReady},
            {stDpdTblRead, evDatRsp,    stFailure,     when(failed<&T::scpDataBase>)},
            {stDpdTblRead, evDatRsp,    stOperational, when(&T::adoptDependencies)},
            {stDpdTblRead, evDatRsp,    stFailure},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* copman_plugin_getmodule() {
    static const vorn::Module module{"copman_plugin", {vorn::applclass<copman>("copman")}};
    return &module;
}
