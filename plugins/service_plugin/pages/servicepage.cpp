/*
 * Runs the load, edit and write cycle that the settings pages share, as a state machine driven by
 * a control client and by the replies of the data port. A load fills the row buffers of the tables
 * and calls `take_loaded`; a write calls `put_values` and then replaces each table by its buffer.
 * Both use the one `access_` batch, so a request state waits for `evDatRsp` before the page
 * returns to idle. `client_`, `tan_` and `rspPending_` carry the current edit, and the answer
 * still owed to it, from state to state.
 */
#include "plugins/service_plugin/pages/servicepage.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace service {

using vorn::Str;

// Registers its own address with the page, so a table must stay where it was built as long as the
// page uses it. Construction order becomes the order of queries and results. A null `archive`
// selects `SysArch`.
PageTable::PageTable(servicepage* page, Str name, const vorn::Rcrddscr& columns, const vorn::Attr<vorn::Str>* archive)
    : name(std::move(name)), rows(columns), archive(archive) {
    page->tables_.push_back(this);
}

// Lets a page write to a table that loaded empty. The reference to row 0 is only taken after the
// append has made sure that it exists.
vorn::Mrcrd::Row PageTable::row0() {
    if (rows.empty())
        rows.append();
    return rows[0];
}

// Text that is no number reads as 0, and anything after the leading number is ignored. Integers
// are read with base 0, so "0x10" gives 16 and "010" gives 8.
double parseNumber(Parse parse, const Str& text) {
    if (parse == Parse::Decimal)
        return std::strtod(text.c_str(), nullptr);
    // A long of 32 bits: a value out of its range reads as its nearest bound, as strtol gives it.
    const long long wide = std::strtoll(text.c_str(), nullptr, 0);
    const auto value = static_cast<std::int32_t>(std::clamp<long long>(wide, std::numeric_limits<std::int32_t>::min(),
                                                                       std::numeric_limits<std::int32_t>::max()));
    // The narrow types keep the low bits: 70000 as `Int16` becomes 70000 - 65536 = 4464, and 300
    // as `Uint8` becomes 44. A field's limits are checked after this, on the narrowed value.
    switch (parse) {
    case Parse::Int16: return static_cast<std::int16_t>(value);
    case Parse::Uint8: return static_cast<std::uint8_t>(value);
    default: return value;
    }
}

// The comma depends on the line so far, not on the position: "a", "", "b" gives "a,,b", but "",
// "a", "b" gives "a,b".
Str commaText(const vorn::Mstr& texts) {
    Str line;
    for (const Str& text : texts)
        line += (line.empty() ? "" : ",") + text;
    return line;
}

// The precision comes from the second argument, and trailing zeros are kept: 5 with one decimal
// gives "5.0".
Str fixedText(double value, int decimals) {
    return fmt::format("{:.{}f}", value, decimals);
}

// Each callback holds its own copy of `setup`, so the caller's object may go away; whatever the
// functions in it refer to must outlive the field.
NumberField::NumberField(servicepage* page, Str name, Setup setup)
    : StrFillin(page, name,
                {.onGetInfo = [setup] { return setup.info ? setup.info() : Str(); },
                 .onGetValue =
                     [setup] {
                         const double value = setup.get();
                         if (setup.format)
                             return setup.format(value);
                         // Integer fields are turned into a whole number first, so that they show
                         // no decimal part.
                         return setup.parse == Parse::Decimal ? vorn::toText(value)
                                                              : vorn::toText(static_cast<std::int64_t>(value));
                     },
                 .onSetValue = [this, page, setup](const Str& text) -> int {
                     // A field's own `editable` replaces the page's check; it is not an additional
                     // condition.
                     if (setup.editable ? !setup.editable() : !page->acceptsEntries())
                         return -1;
                     const double value = parseNumber(setup.parse, text);
                     if (setup.limits) {
                         const auto [low, high] = setup.limits();
                         // Both bounds are allowed. Written as a negation so that NaN, which
                         // `strtod` reads from "nan", is refused too: every comparison with it is
                         // false.
                         if (!(low <= value && value <= high))
                             return -1;
                     }
                     if (setup.accepts && !setup.accepts(value))
                         return -1;
                     // The value must be stored first: `update` shows what `get` returns, and the
                     // write started by `user_change` collects the stored values.
                     setup.set(value);
                     update();
                     if (setup.writes)
                         page->user_change();
                     return 0;
                 }},
                vorn::startsDisabled) {}

servicepage::servicepage(Options options) : options_(options) {}

void servicepage::enable_edit(bool on) {
    for (vorn::PanelElement* element : editables())
        element->enable(on);
}

// The control port.

void servicepage::spCtrl_start(const vorn::cltpctxt& ctx, std::uint32_t session, std::int32_t tan, std::int16_t mode,
                               const Str& dbname) {
    diagn(".spCtrl_start(sess=%p tan=%ld mode=%d dbname=%s)\n", session, tan, mode, dbname);
    // One client at a time: a second start is refused and leaves the running edit untouched.
    if (client_)
        return ctx.respond(-1);
    tan_ = tan;
    sess_ = session;
    client_ = ctx.context();
    editActive_ = true;
    // A read-only edit is still active and holds the page; only its fields stay disabled.
    readOnly_ = mode == ieditctrl::Mode::ReadOnly;
    enable_edit(!readOnly_);
    // The answer has to wait if a watch must be attached or the last load failed. Otherwise the
    // buffers already hold good data and the start is answered at once.
    if (with_watch() || loadFailed_) {
        starting_ = true;
        return fsm_event(evStart);
    }
    answer(0);
}

void servicepage::spCtrl_ctrl(const vorn::cltpctxt& ctx, std::uint32_t session, std::int16_t command) {
    diagn(options_.ctrlTrace, command);
    if (!client_ || ctx != client_ || session != sess_)
        return ctx.respond(-1);
    // Kept for the end of the reload, where `load_ok` and `load_err` use it to decide whether the
    // client is released.
    lastCmd_ = command;
    on_ctrl(command);
    switch (command) {
    // Stop ends the entries but keeps the client, so that a commit or cancel can follow. The load
    // after that one finds the edit off and releases the client; without a stop the client stays.
    case ieditctrl::Command::Stop: edit_off(); return ctx.respond(0);
    case ieditctrl::Command::Commit:
    case ieditctrl::Command::Cancel:
        // The reload, and whatever follows it, no longer runs under the number of the finished
        // edit. Apply keeps `tan_` because its edit goes on.
        tan_ = 0;
        rspPending_ = true;
        resetSel_ = true;
        return fsm_event(evLoad);
    case ieditctrl::Command::Apply:
        rspPending_ = true;
        resetSel_ = false;
        return fsm_event(evLoad);
    default: return ctx.respond(-1);
    }
}

void servicepage::spCtrl_query(const vorn::cltpctxt& ctx) {
    ctx.respond(-1);
}

void servicepage::spCtrl_detach(const vorn::cltpctxt& ctx) {
    diagn(".spCtrl_detach()\n");
    if (!client_ || ctx != client_)
        return;
    forget_client();
    edit_off();
    on_release();
}

/// The committed data are loaded again, at once or as soon as the page is idle.
void servicepage::spCtrl_abort(const vorn::cltpctxt& ctx) {
    if (!client_ || ctx != client_)
        return;
    edit_off();
    tan_ = 0;
    rspPending_ = false;
    resetSel_ = true;
    forget_client();
    on_release();
    // Remembered for a page that is busy now: `enter_stIdle` sees the flag and starts the load.
    // `enter_stLoadData` clears it, so one abort does not load twice.
    loadDue_ = true;
    if (fsm_in(stIdle))
        fsm_event(evLoad);
}

void servicepage::edit_off() {
    editActive_ = false;
    enable_edit(false);
}

void servicepage::forget_client() {
    client_ = {};
}

void servicepage::answer(int status) {
    if (client_)
        client_.respond(status);
}

// The status is only traced here; the transition rows tell success from failure by their guard.
void servicepage::DataPort_cbRespond(std::int16_t status) {
    diagn(".DataPort_cbRespond(): %d\n", status);
    fsm_event(evDatRsp);
}

// Load, write and watch.

const Str& servicepage::archiveOf(const PageTable& table) const {
    return table.archive ? **table.archive : *SysArch;
}

void servicepage::enter_stLoadData() {
    loadDue_ = false;
    access_.clear();
    if (!options_.namedLoadTrace)
        diagn(".enter_stLoadData\n");
    if (options_.traceName)
        diagn(".%s_loaddata\n", options_.traceName);
    // The queries are added in the order of `tables_`, the order by which `take_data` picks the
    // results.
    for (const PageTable* table : tables_) {
        if (options_.namedLoadTrace)
            diagn(".enter_stLoadData\t%s.%s\n", archiveOf(*table), table->name);
        access_.query({archiveOf(*table), table->name}, idatabase::AllRows, table->rows.descriptor());
    }
    DataPort.access(tan_, &access_);
}

void servicepage::take_data() {
    // All buffers are filled before `take_loaded` runs, so a page may combine its tables there.
    for (std::size_t table = 0; table < tables_.size(); ++table)
        tables_[table]->rows = access_.result(table);
    loadFailed_ = false;
    if (options_.traceName && options_.takeTraces) {
        diagn(".%s_get_loadeddata\n", options_.traceName);
        diagn(".%s_read_loadeddata\n", options_.traceName);
    }
    take_loaded();
}

void servicepage::load_ok() {
    starting_ = false;
    take_data();
    // The exchange clears the debt as it answers, so a later load does not answer the same command
    // again.
    if (client_ && std::exchange(rspPending_, false))
        answer(0);
    if (!editActive_ && (lastCmd_ == ieditctrl::Command::Commit || lastCmd_ == ieditctrl::Command::Cancel))
        forget_client();
}

/// The buffers keep what the last successful load gave. A start that could not load is refused like a refused watch:
/// the session counts the page as not started and would never free it.
void servicepage::load_err() {
    // Makes the next start load again before it is answered, even on a page without a watch.
    loadFailed_ = true;
    if (starting_) {
        // `watch_err` gives the answer itself, so none may remain owed to a later load.
        rspPending_ = false;
        return watch_err();
    }
    if (client_ && std::exchange(rspPending_, false))
        answer(-1);
    if (!editActive_ && (lastCmd_ == ieditctrl::Command::Commit || lastCmd_ == ieditctrl::Command::Cancel))
        forget_client();
}

// The whole table is replaced, so columns the page does not edit survive only because the buffer
// still holds them. `put_values` must come first, and all erases precede the inserts within one
// access.
void servicepage::enter_stWriteUserData() {
    put_values();
    access_.clear();
    for (const PageTable* table : tables_)
        access_.erase({archiveOf(*table), table->name}, idatabase::AllRows);
    for (const PageTable* table : tables_)
        access_.insert({archiveOf(*table), table->name}, table->rows);
    DataPort.access(tan_, &access_);
}

void servicepage::modified() {
    if (!client_)
        return;
    spCtrl.cbModified(client_, ieditctrl::Notice{0, true, sess_});
}

void servicepage::enter_stAttachWatch() {
    DataPort.tact_control(tan_, idatabase::Control::Watch);
}

/// The edit ends: the fields are disabled and the page is free again.
void servicepage::watch_err() {
    starting_ = false;
    // The answer must precede `forget_client`; afterwards there is nobody left to answer.
    answer(-1);
    forget_client();
    edit_off();
    tan_ = 0;
}

// States.

void servicepage::enter_stOperational() {
    diagn(options_.operationalTrace);
    svrp_open();
}

void servicepage::leave_stOperational() {
    diagn(".leave_stOperational\n");
    svrp_close();
    // Drops the request that may still be running, since the states that wait for its reply are
    // being left.
    DataPort.abort();
    rspPending_ = false;
    if (client_) {
        forget_client();
        edit_off();
        on_release();
    }
    on_leave_operation();
}

void servicepage::enter_stStartUp() {
    if (options_.startUp)
        start_up();
}

void servicepage::enter_stIdle() {
    diagn(".enter_stIdle()\n");
    run();
    // A load left over from an abort goes first; `on_idle` is called only when none is due.
    if (loadDue_)
        return fsm_event(evLoad);
    on_idle();
}

vorn::Tables servicepage::tables() {
    using namespace vorn::rows;
    using T = servicepage;
    using R = Transition<T, State>;
    constexpr auto failed = &T::datrsp_fail;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stFault,         top,           leaf,              &T::enter_stFault},
        {stReady,         top,           initial(stStartUp), &T::enter_stReady},
        {stStartUp,       stReady,       leaf,              &T::enter_stStartUp},
        {stRegister,      stReady,       leaf,              &T::enter_stRegister},
        {stLoadInitData,  stReady,       leaf,              &T::enter_stLoadData},
        {stFailure,       stReady,       leaf,              &T::enter_stFailure},
        {stOperational,   stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,          stOperational, leaf,              &T::enter_stIdle,        haltIdle},
        {stLoadData,      stOperational, leaf,              &T::enter_stLoadData},
        {stWriteUserData, stOperational, leaf,              &T::enter_stWriteUserData},
        {stAttachWatch,   stOperational, leaf,              &T::enter_stAttachWatch},
        {stPageWork,      stOperational, leaf,              &T::work},
    };
    // Where a state and event have several rows, the guarded ones stand first and the unguarded
    // one takes the remaining case, so a new guard belongs above it. A watched start goes from
    // `stIdle` to `stAttachWatch`, then through `stLoadData` if a load is pending, where
    // `set_rsp_pending` makes `load_ok` answer the start. A failed write returns to idle without a
    // notice to the client.
    static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
        {stReady,         evRscChange,   stReady},
        {stStartUp,       evTrans,       stRegister,      when(&T::without_start_up)},
        {stStartUp,       evStartUpDone, stRegister},
        {stStartUp,       evStartUpFailed, stFailure,     when(&T::with_failure_state)},
        {stStartUp,       evStartUpFailed, stFault},
        {stRegister,      evDatRsp,      stFailure,       when(&T::fails_to_failure)},
        {stRegister,      evDatRsp,      stFault,         when(failed)},
        {stRegister,      evDatRsp,      stLoadInitData,  then(&T::set_reset_sel)},
        {stLoadInitData,  evDatRsp,      stFailure,       when(&T::fails_to_failure)},
        {stLoadInitData,  evDatRsp,      stFault,         when(failed)},
        {stLoadInitData,  evDatRsp,      stOperational,   then(&T::take_data)},
        {stIdle,          evStart,       stAttachWatch,   when(&T::with_watch)},
        {stIdle,          evStart,       stLoadData,      then(&T::set_rsp_pending)},
        {stIdle,          evUser,        stWriteUserData},
        {stIdle,          evLoad,        stLoadData},
        {stIdle,          evWork,        stPageWork},
        {stPageWork,      evWorkDone,    stIdle},
        {stLoadData,      evDatRsp,      stIdle,          when(failed), then(&T::load_err)},
        {stLoadData,      evDatRsp,      stIdle,          then(&T::load_ok)},
        {stWriteUserData, evDatRsp,      stIdle,          when(failed)},
        {stWriteUserData, evDatRsp,      stIdle,          then(&T::modified)},
        {stAttachWatch,   evDatRsp,      stIdle,          when(failed), then(&T::watch_err)},
        {stAttachWatch,   evDatRsp,      stLoadData,      when(&T::load_pending), then(&T::set_rsp_pending)},
        {stAttachWatch,   evDatRsp,      stIdle,          then(&T::watch_ok)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace service
