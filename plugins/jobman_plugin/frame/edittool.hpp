// The frame of every edit tool. A tool edits one group of a job's tables for one holder, the job manager's session or
// a test, over `ieditctrl`: `start` reads the tables of the job archive within the session's transaction and shows
// them on the panel session that the start names; every change that the operator makes is written at once within
// that transaction; `cbState` tells how complete the data are and `cbModified` that they changed. docs/plugins/
// jobman_plugin.md describes the flow; a tool says only what its tables, values, elements and rules are, by the hooks
// below.
//
//     struct etadminproc : edit::editproc { Values current, saved; bool newRecord = true; };
//     class etadmin : public edit::edittool<etadminproc> {
//         dbacccont read_edata(const etadminproc& proc) override;   // one access of queries
//         void copy_edata(etadminproc& proc, const dbacccont& answer) override;
//         std::int16_t calc_state(const etadminproc& proc) const override;
//         dbacccont write_edata(etadminproc& proc) override;
//         ...
//     };
//
// Everything runs on the main thread. The tool takes requests only in `stIdle`: the framework holds the others, and
// panel changes, until it is idle again. Aborts, detaches and other clients' changes pass at once; a detach and such
// changes are kept in `detachCtxt` and `modifyPend` and carried out at `stCheck`.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/jobman_plugin/frame/editproc.hpp"

namespace edit {

// clang-format off
enum FrameState {
    stIni, stFault, stReady, stRegister, stOperational, stIdle, stReadDataQuery, stCheck, stUpdating, stWriteUdata,
    stDetach, stAttachWatchEdit, stSetWatchEdit, stReadDataEdit, stWriteDataEdit
};
// clang-format on
enum FrameEvent { evStart, evDetach, evUser, evDatModified, evDatRsp, evQuery };

/// The frame of a tool whose process record is `Proc`, a structure derived from `editproc`. The default hooks expect
/// `Proc` to hold `current` and `saved` of an equality-comparable type; a tool that keeps its values otherwise
/// overrides `isChanged` and `copyData`.
template <class Proc>
class edittool : public vorn::applobjct {
public:
    using Str = vorn::Str;
    using Mstr = vorn::Mstr;
    using Mstrpair = vorn::Mstrpair;
    using Mrcrd = vorn::Mrcrd;
    using PanelKey = vorn::PanelKey;

    // For the tools and their elements.

    /// The session that the panel `key` works on; null if it has none.
    Proc* procOf(PanelKey key) { return procReg.find(key); }
    const Proc* procOf(PanelKey key) const { return procReg.find(key); }
    /// The operator has changed a value of the session: it becomes the current one and is written if it may.
    void user_change(PanelKey key) {
        curProc = key;
        fsm_event(evUser);
    }

protected:
    /// `toolName` begins the names of the trace lines: ".etadmin_read_qdata()".
    explicit edittool(std::string_view toolName) : toolName_(toolName) {}

    // The hooks. The frame calls them in its state actions; each answer of the data manager is handed to the hook
    // that goes with the request.

    /// The access that reads what the state of the data of `archive` depends on, within the query's transaction.
    virtual dbacccont read_qdata(const Str& archive) = 0;
    /// The state word of the rows that it found; `mode` is the query's.
    virtual std::int16_t check_qdata(std::int16_t mode, const dbacccont& answer) = 0;
    /// For `check_qdata` where one table decides: complete once the query's first access found rows, else sufficient;
    /// traced when complete.
    std::int16_t completeWhenFound(const dbacccont& answer) const {
        if (answer.result(0).empty())
            return stateSufficient;
        diagn(".stateComplete\n");
        return stateComplete;
    }
    /// The job tables whose changes by other clients the tool follows. A pair with an empty table name watches nothing.
    virtual Mstr watched() const = 0;
    /// The access that reads all the session needs: its job archive, `SelArch` and `SysArch`.
    virtual dbacccont read_edata(const Proc& proc) = 0;
    /// Takes the rows of that access into the session's current values and decides which tables it inserts.
    virtual void copy_edata(Proc& proc, const dbacccont& answer) = 0;
    /// Whether a start writes at once; asked after the session has been set up from the data read. Never asked of a
    /// read-only start, which writes nothing.
    virtual bool mode_new(const Proc&) const { return false; }
    /// The state word of the session's current values.
    virtual std::int16_t calc_state(const Proc& proc) const = 0;
    virtual bool isChanged(const Proc& proc) const {
        if constexpr (requires { proc.current == proc.saved; })
            return !(proc.current == proc.saved);
        else
            return false;
    }
    /// The values as last read or written become the current ones.
    virtual void copyData(Proc& proc) {
        if constexpr (requires { proc.saved = proc.current; })
            proc.saved = proc.current;
    }
    /// Makes the write ready; false when it cannot be made.
    virtual bool prep_write_edata(Proc&) { return true; }
    /// Whether an operator change is written: by default when something changed and the write could be prepared.
    virtual bool prep_ewrite(Proc& proc) { return isChanged(proc) && prep_write_edata(proc); }
    /// The one access that writes the session's values into its job archive.
    virtual dbacccont write_edata(Proc& proc) = 0;
    /// After that access succeeded, before `copyData`: the tables that were inserted are updated from now on.
    virtual void write_edata_ok(Proc&) {}

    // The update cycle, for tools that follow other clients' changes of the watched tables.
    virtual bool update_supp() const { return false; }
    /// Notes which of the session's tables another client changed.
    virtual void update(Proc&, const Mstrpair&) {}
    virtual dbacccont read_udata(const Proc& proc) { return read_edata(proc); }
    /// Takes the rows read again into the session.
    virtual void copy_udata(Proc&, const dbacccont&) {}
    /// Whether the session is to be written after an update; by default never.
    virtual bool prep_write_udata(Proc&) { return false; }
    virtual dbacccont write_udata(Proc& proc) { return write_edata(proc); }
    virtual void write_udata_ok(Proc& proc) { write_edata_ok(proc); }
    /// After an update that is not written: the session has taken the rows read again.
    virtual void update_kept(Proc&) {}

    // The panel.
    /// The elements through which the operator changes data: enabled for an editing session when it is set up,
    /// disabled when it is read-only or ends.
    virtual std::vector<vorn::PanelElement*> editables() = 0;
    /// Has the session's elements ask for their values and lists anew.
    virtual void update_elements(PanelKey key) = 0;
    /// Enables or disables the editable elements and shows the values; the second step of `get_edata`.
    virtual void setup_proc(Proc& proc) {
        enable_all(proc.sess, !proc.readonly());
        update_elements(proc.sess);
    }
    /// Sets a started session up from the data read, shows it, sends its state and answers the start.
    virtual void get_edata(Proc& proc, const dbacccont& answer) {
        copy_edata(proc, answer);
        diagn(".%s_setup_proc()\n", toolName_);
        setup_proc(proc);
        copyData(proc);
        proc.state = calc_state(proc);
        cb_state(proc);
        answer_start(0);
    }
    /// Runs when a session is deleted, before its elements are disabled.
    virtual void delete_obj(Proc&) {}

    void enable_all(PanelKey key, bool on) {
        for (vorn::PanelElement* element : editables())
            element->enable(on, key);
    }
    void answer_start(int status) {
        if (ctrlCtxt)
            ctrlCtxt.respond(status);
    }
    void cb_state(const Proc& proc) {
        diagn(".cb_state()\n");
        cbbuf.State = proc.state;
        cbbuf.Session = static_cast<std::uint32_t>(proc.sess);
        send(&ieditctrl::Server::cbState, &ieditctrl::Server::cbState);
        StateIf.update(proc.sess);
    }
    void cb_modified(const Proc& proc) {
        diagn(".cb_modified()\n");
        cbbuf.Modified = proc.modified;
        cbbuf.Session = static_cast<std::uint32_t>(proc.sess);
        send(&ieditctrl::Server::cbModified, &ieditctrl::Server::cbModified);
    }
    /// Sends the state word when it changed, then the modification.
    virtual void update_state(Proc& proc) {
        const std::int16_t state = calc_state(proc);
        if (state != proc.state) {
            proc.state = state;
            cb_state(proc);
        }
        proc.modified = true;
        cb_modified(proc);
    }
    void cb_error(const Proc& proc) {
        diagn(".cb_error()\n");
        cbbuf.Session = static_cast<std::uint32_t>(proc.sess);
        send(&ieditctrl::Server::cbError, &ieditctrl::Server::cbError);
    }
    const Str& toolName() const { return toolName_; }

    Attr<Str> SysArch{this, "SysArch"};
    Attr<Str> SelArch{this, "SelArch"};
    Port<idatabase::Client> scpData{
        this,
        "scpData",
        vorn::Role::required,
        {.cbRespond = on(&edittool::scpData_cbRespond), .cbTaModify = on(&edittool::scpData_cbTaModify)}};
    Port<ieditctrl::Server> spCtrl{this,
                                   "spCtrl",
                                   {.detach = on(&edittool::spCtrl_detach),
                                    .abort = on(&edittool::spCtrl_abort),
                                    .start = on(&edittool::spCtrl_start),
                                    .ctrl = on(&edittool::spCtrl_ctrl),
                                    .query = on(&edittool::spCtrl_query)}};
    vorn::StrDisplay StateIf{this, "StateIf", {.onGetValue = on(&edittool::StateIf_onGetValue)}};

    vorn::objctreg<PanelKey, Proc> procReg;

private:
    using SendAll = void (ieditctrl::Server::*)(const ieditctrl::Notice&);
    using SendOne = void (ieditctrl::Server::*)(const vorn::cltpctxt&, const ieditctrl::Notice&);

    /// To the holder; with none, to every client.
    void send(SendOne toOne, SendAll toAll) {
        if (ctrlCtxt)
            (spCtrl.*toOne)(ctrlCtxt, cbbuf);
        else
            (spCtrl.*toAll)(cbbuf);
    }

    Proc* cur() { return curProc ? procReg.find(*curProc) : nullptr; }
    Proc* upd() { return updProc ? procReg.find(*updProc) : nullptr; }

    void access(std::int32_t tan, dbacccont list) {
        access_ = std::move(list);
        scpData.access(tan, &access_);
    }

    /// Deletes one session and clears every reference to it.
    void delete_proc(PanelKey key) {
        Proc* proc = procReg.find(key);
        if (!proc)
            return;
        diagn(".%s_delete_obj()\n", toolName_);
        delete_obj(*proc);
        enable_all(key, false);
        procReg.destroy(key);
        if (curProc == key)
            curProc.reset();
        if (updProc == key)
            updProc.reset();
        StateIf.update(key);
    }

    void delete_all() {
        for (const PanelKey key : procReg.keys())
            delete_proc(key);
    }

    // The control port.

    void spCtrl_start(const vorn::cltpctxt& ctx, std::uint32_t session, std::int32_t tan, std::int16_t mode,
                      const Str& dbname) {
        const auto key = static_cast<PanelKey>(session);
        diagn(".spCtrl_start(sess=%p tan=%ld mode=%d dbname=%s)\n", session, tan, mode, dbname);
        if (ctrlCtxt)
            return ctx.respond(-1);
        Proc* proc = procReg.create(key);
        if (!proc)
            return ctx.respond(-1);
        proc->sess = key;
        proc->ctxt = ctx.context();
        proc->tan = tan;
        proc->mode = mode;
        proc->dbname = dbname;
        diagn(".%sproc_init(ssn=%p tan=%ld mode=%d archiv=%s)\n", toolName_, session, tan, mode, dbname);
        curProc = key;
        ctrlCtxt = ctx.context();
        fsm_event(evStart);
    }

    void spCtrl_ctrl(const vorn::cltpctxt& ctx, std::uint32_t session, std::int16_t command) {
        diagn(".spCtrl_ctrl() cmd=%d\n", command);
        if (ctx != ctrlCtxt)
            return ctx.respond(-1);
        if (command == ieditctrl::Command::Stop) {
            const auto key = static_cast<PanelKey>(session);
            if (!procReg.contains(key))
                return ctx.respond(-1);
            delete_proc(key);
            ctrlCtxt = {};
        }
        ctx.respond(0);
    }

    void spCtrl_query(const vorn::cltpctxt& ctx, std::int32_t tan, std::int16_t mode, const Str& dbname,
                      const vorn::Out<std::int16_t>& state) {
        if (ctx != ctrlCtxt)
            return ctx.respond(-1);
        qryTan = tan;
        qryMode = mode;
        qryDbname = dbname;
        qryResult = state;
        diagn(".spCtrl_query(tan=%ld mode=%d dbname=%s)\n", tan, mode, dbname);
        fsm_event(evQuery);
    }

    void spCtrl_detach(const vorn::cltpctxt& ctx) {
        diagn(".spCtrl_detach()\n");
        if (ctx != ctrlCtxt)
            return;
        detachCtxt = ctrlCtxt;
        ctrlCtxt = {};
        fsm_event(evDetach);
    }

    /// The answer that the start sequence may still wait for is dropped when it comes.
    void spCtrl_abort(const vorn::cltpctxt& ctx) {
        if (!ctrlCtxt || ctx != ctrlCtxt)
            return;
        ctrlCtxt = {};
        if (curProc)
            delete_proc(*curProc);
        curProc.reset();
    }

    // The data manager.

    void scpData_cbRespond(std::int16_t status) {
        diagn(".scpData_cbRespond(): %d\n", status);
        fsm_event(evDatRsp);
    }

    void scpData_cbTaModify(const idatabase::Notice& notice) {
        diagn(".scpData_cbModify() \n");
        if (!update_supp())
            return;
        Proc* proc = procReg.findIf([&](const Proc& candidate) { return candidate.tan == notice.Tan; });
        if (!proc)
            return;
        proc->modifyPend = true;
        update(*proc, notice.Tables);
        fsm_event(evDatModified);
    }

    std::optional<Str> StateIf_onGetValue(PanelKey key) const {
        const Proc* proc = procOf(key);
        diagn(".StateIf_onGetValue(obj = %lp)\n", static_cast<const void*>(proc));
        return Str(edit::stateName(proc ? proc->state : std::int16_t(stateInvalid)));
    }

    // Entry and exit actions.

    void enter_stRegister() { scpData.register_(); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        delete_all();
        svrp_close();
        scpData.abort();
        curProc.reset();
        updProc.reset();
        ctrlCtxt = {};
        detachCtxt = {};
        qryDbname.clear();
    }

    void enter_stReadDataQuery() {
        diagn(".%s_read_qdata()\n", toolName_);
        access(qryTan, read_qdata(qryDbname));
    }

    void enter_stAttachWatchEdit() {
        diagn(".%s_attach_edata()\n", toolName_);
        Mstrpair watch;
        for (const Str& table : watched())
            watch.emplace_back(cur()->dbname, table);
        scpData.attach({}, watch);
    }

    void enter_stSetWatchEdit() {
        diagn(".%s_watch_edata()\n", toolName_);
        scpData.tact_control(cur()->tan, idatabase::Control::Watch);
    }

    void enter_stReadDataEdit() {
        diagn(".%s_read_edata()\n", toolName_);
        access(cur()->tan, read_edata(*cur()));
    }

    void enter_stWriteDataEdit() {
        diagn(".%s_write_edata()\n", toolName_);
        access(cur()->tan, write_edata(*cur()));
    }

    void enter_stUpdating() {
        diagn(".%s_read_udata()\n", toolName_);
        upd()->modifyPend = false;
        access(upd()->tan, read_udata(*upd()));
    }

    void enter_stWriteUdata() {
        diagn(".%s_write_udata()\n", toolName_);
        access(upd()->tan, write_udata(*upd()));
    }

    void enter_stDetach() {
        diagn(".%s_detach()\n", toolName_);
        detachCtxt = {};
        curProc.reset();
        delete_all();
    }

    // Guards and actions.

    bool datrsp_fail() const { return scpData.retval() < 0; }
    bool readonly() { return cur() && cur()->readonly(); }
    /// An abort has deleted the session that the sequence works on.
    bool cur_lost() { return cur() == nullptr; }
    bool upd_lost() { return upd() == nullptr; }
    bool detach_pend() const { return static_cast<bool>(detachCtxt); }

    bool modify_pend() {
        Proc* proc = procReg.findIf([](const Proc& candidate) { return candidate.modifyPend; });
        if (!proc)
            return false;
        updProc = proc->sess;
        return true;
    }

    bool user_write() {
        Proc* proc = cur();
        return proc && !proc->readonly() && prep_ewrite(*proc);
    }

    bool update_write() {
        Proc* proc = upd();
        if (!proc || proc->readonly())
            return false;
        copy_udata(*proc, access_);
        return prep_write_udata(*proc);
    }

    /// Sets the session up before it decides, so that the fall-back row must not do it again.
    bool new_data() {
        Proc* proc = cur();
        if (!proc || proc->readonly())
            return false;
        get_edata(*proc, access_);
        setUp_ = true;
        proc = cur();
        if (!proc || !mode_new(*proc))
            return false;
        diagn(".%s_mode_new()\n", toolName_);
        setUp_ = !prep_write_edata(*proc);
        return !setUp_;
    }

    void setup_once() {
        if (std::exchange(setUp_, false))
            return;
        if (Proc* proc = cur())
            get_edata(*proc, access_);
    }

    void update_state_cur() { update_state(*cur()); }
    void update_state_upd() { update_state(*upd()); }

    void start_err() {
        diagn(".%s_start_err\n", toolName_);
        if (curProc)
            delete_proc(*curProc);
        curProc.reset();
        answer_start(-1);
        ctrlCtxt = {};
    }

    void edata_wok() {
        Proc& proc = *cur();
        diagn(".%s_dm_write_edata_ok()\n", toolName_);
        write_edata_ok(proc);
        copyData(proc);
    }

    void edata_wfail() { cb_error(*cur()); }
    void udata_wok() { write_udata_ok(*upd()); }
    void udata_kept() {
        if (!upd()->readonly())
            update_kept(*upd());
    }
    void do_rsp_fail() { answer_start(-1); }

    void calc_query() {
        const std::int16_t state = check_qdata(qryMode, access_);
        *qryResult = state;
        answer_start(0);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = edittool;
        using S = StateRow<T, FrameState>;
        using R = Transition<T, FrameState>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, FrameState>({.names = {.fault = stFault, .ready = stReady},
                                                                           .first = stRegister}), rowsOf<S>({
            {stRegister,        stReady,       leaf,             &T::enter_stRegister},
            {stOperational,     stReady,       initial(stIdle),  &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,             runIdle,                 haltIdle},
            {stReadDataQuery,   stOperational, leaf,             &T::enter_stReadDataQuery},
            {stCheck,           stOperational},
            {stUpdating,        stOperational, leaf,             &T::enter_stUpdating},
            {stWriteUdata,      stOperational, leaf,             &T::enter_stWriteUdata},
            {stDetach,          stOperational, leaf,             &T::enter_stDetach},
            {stAttachWatchEdit, stOperational, leaf,             &T::enter_stAttachWatchEdit},
            {stSetWatchEdit,    stOperational, leaf,             &T::enter_stSetWatchEdit},
            {stReadDataEdit,    stOperational, leaf,             &T::enter_stReadDataEdit},
            {stWriteDataEdit,   stOperational, leaf,             &T::enter_stWriteDataEdit},
        }));
        static constexpr auto transitions = join(resourceRows<T, FrameState>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stReady,           vorn::evRscChange,   stReady},
            {stRegister,        evDatRsp,      stFault,          when(&T::datrsp_fail)},
            {stRegister,        evDatRsp,      stOperational},
            {stIdle,            evUser,        stWriteDataEdit,  when(&T::user_write), then(&T::update_state_cur)},
            {stIdle,            evStart,       stReadDataEdit,   when(&T::readonly)},
            {stIdle,            evStart,       stAttachWatchEdit},
            {stIdle,            evDetach,      stCheck},
            {stIdle,            evDatModified, stCheck},
            {stIdle,            evQuery,       stReadDataQuery},
            {stReadDataQuery,   evDatRsp,      stCheck,          when(&T::datrsp_fail), then(&T::do_rsp_fail)},
            {stReadDataQuery,   evDatRsp,      stCheck,          then(&T::calc_query)},
            {stCheck,           vorn::evTrans,       stDetach,         when(&T::detach_pend)},
            {stCheck,           vorn::evTrans,       stUpdating,       when(&T::modify_pend)},
            {stCheck,           vorn::evTrans,       stIdle},
            {stUpdating,        evDatRsp,      stCheck,          when(&T::upd_lost)},
            {stUpdating,        evDatRsp,      stWriteUdata,     when(&T::update_write), then(&T::update_state_upd)},
            {stUpdating,        evDatRsp,      stCheck,          then(&T::udata_kept)},
            {stWriteUdata,      evDatRsp,      stCheck,          when(&T::upd_lost)},
            {stWriteUdata,      evDatRsp,      stCheck,          when(&T::datrsp_fail)},
            {stWriteUdata,      evDatRsp,      stCheck,          then(&T::udata_wok)},
            {stDetach,          vorn::evTrans,       stCheck},
            {stAttachWatchEdit, evDatRsp,      stCheck,          when(&T::cur_lost)},
            {stAttachWatchEdit, evDatRsp,      stCheck,          when(&T::datrsp_fail), then(&T::start_err)},
            {stAttachWatchEdit, evDatRsp,      stSetWatchEdit},
            {stSetWatchEdit,    evDatRsp,      stCheck,          when(&T::cur_lost)},
            {stSetWatchEdit,    evDatRsp,      stCheck,          when(&T::datrsp_fail), then(&T::start_err)},
            {stSetWatchEdit,    evDatRsp,      stReadDataEdit},
            {stReadDataEdit,    evDatRsp,      stCheck,          when(&T::cur_lost)},
            {stReadDataEdit,    evDatRsp,      stCheck,          when(&T::datrsp_fail), then(&T::start_err)},
            {stReadDataEdit,    evDatRsp,      stWriteDataEdit,  when(&T::new_data)},
            {stReadDataEdit,    evDatRsp,      stCheck,          then(&T::setup_once)},
            {stWriteDataEdit,   evDatRsp,      stCheck,          when(&T::cur_lost)},
            {stWriteDataEdit,   evDatRsp,      stCheck,          when(&T::datrsp_fail), then(&T::edata_wfail)},
            {stWriteDataEdit,   evDatRsp,      stCheck,          then(&T::edata_wok)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    Str toolName_;
    std::optional<PanelKey> curProc; ///< the session being started, or the one the operator changed last
    std::optional<PanelKey> updProc; ///< the session being read again after another client's change
    vorn::cltpctxt ctrlCtxt;         ///< the holder: the client of the last start, until it stops, detaches or aborts
    vorn::cltpctxt detachCtxt;       ///< a holder's detach that `stCheck` has still to carry out
    ieditctrl::Notice cbbuf;
    std::int32_t qryTan = 0;
    std::int16_t qryMode = 0;
    Str qryDbname;
    vorn::Out<std::int16_t> qryResult;
    dbacccont access_;   ///< the request outstanding at the data manager, and then its answer
    bool setUp_ = false; ///< `new_data` has set the session up
};

} // namespace edit
