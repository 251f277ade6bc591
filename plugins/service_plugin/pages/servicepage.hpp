// The base of every service page: an edit tool that shows one or more machine-settings tables of the archive `SysArch`
// on panel fields and, while the edit-session manager has started it, writes every accepted entry at once into the
// session's database transaction, rewriting its tables whole, and reports the change to the manager. docs/plugins/
// service_plugin.md describes the protocol at `spCtrl`.
//
//     class servicemachine : public servicepage {
//         PageTable machDscr{this, "MachDscr", tables::rdfMachDscr()};
//         NumberField OprSpeedIf{this, "OprSpeedIf", {.get = ..., .set = ..., .limits = minMax(MinOprSpeed, ...)}};
//         void take_loaded() override;   // the loaded rows into the page's values
//         void put_values() override;    // the values into the rows before a write
//         std::vector<vorn::PanelElement*> editables() override;
//     };
//
// A page is held by the client that started it from the start until that client commits or cancels after its stop;
// the stop only disables the fields. A commit, cancel or apply reloads (commit and cancel the committed data) and is
// answered after the load. The page takes requests only in `stIdle`: the framework holds the others until it is idle.
// A buffer is replaced only by a successful load; while the last load failed the page refuses entries, and its next
// start loads within the new transaction before it answers.
//
// A page with steps of its own has two places for them: start-up steps before the registration at the data manager
// (`Options::startUp`, `start_up`, `start_up_done`), and work between requests while it operates (`begin_work`,
// `work`, `work_done`), during which the page is halted like during a load.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/panel/elements.hpp"

#include <functional>
#include <optional>

namespace service {

class servicepage;

/// One table of a page: its name, its columns and the rows last loaded, which a write puts back whole. It lies in the
/// archive `SysArch` unless another archive attribute is given.
struct PageTable {
    PageTable(servicepage* page, vorn::Str name, const vorn::Rcrddscr& columns,
              const vorn::Attr<vorn::Str>* archive = nullptr);

    vorn::Str name;
    vorn::Mrcrd rows;
    const vorn::Attr<vorn::Str>* archive;

    /// Row 0, made when the table was empty.
    vorn::Mrcrd::Row row0();
    template <class T>
    T value(vorn::Field<T> field, T fallback) const {
        return rows.empty() ? fallback : rows.tryGet(0, field).value_or(fallback);
    }
};

/// How a field's text becomes a number: as strtol with base 0 read into a 32-bit long and cut to the stored width,
/// or as strtod.
enum class Parse { Decimal, Int16, Int32, Uint8 };

/// The number that a text gives, read as `parse` says; text that is no number gives 0.
double parseNumber(Parse parse, const vorn::Str& text);

/// A fill-in of one number of a page. An entry outside the inclusive limits is answered -1 and changes nothing; an
/// accepted one is stored, shown again and written.
class NumberField : public vorn::StrFillin {
public:
    struct Setup {
        Parse parse = Parse::Decimal;
        std::function<double()> get;
        std::function<void(double)> set;
        /// Without them any value is taken.
        std::function<std::pair<double, double>()> limits;
        /// A further check of a value within the limits.
        std::function<bool(double)> accepts;
        /// The shown text; integers in decimal and decimals in the framework's form unless given.
        std::function<vorn::Str(double)> format;
        /// The info text, such as the range; empty unless given.
        std::function<vorn::Str()> info;
        /// Whether an entry may be stored; by default while the page accepts entries.
        std::function<bool()> editable;
        /// Also written, as a typed value; otherwise only stored and shown.
        bool writes = true;
    };

    NumberField(servicepage* page, vorn::Str name, Setup setup);
};

/// The limits of a field from its pair of Min and Max attributes.
template <class T>
std::function<std::pair<double, double>()> minMax(const vorn::Attr<T>& min, const vorn::Attr<T>& max) {
    return [&min, &max] { return std::pair<double, double>(*min, *max); };
}

/// The limits of a field from a range attribute: x the lowest, y the highest.
inline std::function<std::pair<double, double>()> rangeOf(const vorn::Attr<vorn::Dpnt>& range) {
    return [&range] { return std::pair<double, double>(range->x, range->y); };
}

/// A fixed-point text with `decimals` places, as "%.1f" gives it.
vorn::Str fixedText(double value, int decimals = 1);

/// The texts of a list in one line, separated by commas, as the traces show them.
vorn::Str commaText(const vorn::Mstr& texts);

inline vorn::Str onOffText(bool on) {
    return on ? "ACTIVE" : "INACTIVE";
}

class servicepage : public vorn::applobjct {
public:
    /// An accepted entry: written at once while the page is idle.
    void user_change() { fsm_event(evUser); }
    /// Entries are taken while edited, unless the edit is read-only, and while the last load succeeded.
    bool acceptsEntries() const { return editActive_ && !readOnly_ && !loadFailed_; }
    bool editActive() const { return editActive_; }

protected:
    struct Options {
        /// A start waits until the data manager watches the session's transaction for the page.
        bool watch = true;
        /// A refused registration or first load stays in `stFailure` rather than leaving the ready state.
        bool failureState = false;
        /// The page runs `start_up` before it registers at the data manager.
        bool startUp = false;
        /// The load's trace names archive and table.
        bool namedLoadTrace = false;
        /// The trace of the data manager's notice of a change within the transaction.
        const char* modifyTrace = ".DataPort_cbTaModify() \n";
        /// The fault and ready states are traced as resource states.
        bool rscTraces = false;
        /// The page's name in the traces of its load and of taking the loaded rows; without one they are not traced.
        const char* traceName = nullptr;
        /// Taking the loaded rows is traced too, not only the load.
        bool takeTraces = true;
        const char* ctrlTrace = ".spCtrl_ctrl() cmd=%d\n";
        const char* operationalTrace = ".enter_stOperational\n";
    };

    explicit servicepage(Options options);

    /// The loaded rows into the page's values and fields.
    virtual void take_loaded() = 0;
    /// The page's values into the rows, before they are written.
    virtual void put_values() = 0;
    /// The fields that an edit enables.
    virtual std::vector<vorn::PanelElement*> editables() = 0;
    /// Enables or disables the editables; a page with conditional fields refines it.
    virtual void enable_edit(bool on);
    /// Before a control command of the holder is carried out.
    virtual void on_ctrl(std::int16_t) {}
    /// After the holder detached or aborted.
    virtual void on_release() {}

    /// The first start-up step; the page waits in `stStartUp` for `start_up_done`.
    virtual void start_up() {}
    /// Registers at the data manager next; a failure is handled like a refused registration.
    void start_up_done(bool ok) { fsm_event(ok ? evStartUpDone : evStartUpFailed); }
    /// Runs `work` as soon as the page is idle, unless a load is due; `work_done` ends it. Taken only in `stIdle`: a
    /// page that wants work while it is busy asks again in `on_idle`.
    void begin_work() { fsm_event(evWork); }
    virtual void work() {}
    void work_done() { fsm_event(evWorkDone); }
    /// Each time the page becomes idle.
    virtual void on_idle() {}
    /// While the page leaves operation, after its own clean-up.
    virtual void on_leave_operation() {}
    /// Set at construction, by the registration and by a commit, cancel or abort; cleared by an apply. A page with a
    /// list selects its first entry, or clears the selection marks of its rows, at a load while it is set.
    bool resetSelection() const { return resetSel_; }

    Attr<vorn::Str> SysArch{this, "SysArch", required};

private:
    friend struct PageTable;

    // clang-format off
    enum State {
        stIni, stFault, stReady, stStartUp, stRegister, stLoadInitData, stFailure, stOperational, stIdle, stLoadData,
        stWriteUserData, stAttachWatch, stPageWork
    };
    enum Event {
        evDatRsp = vorn::firstClassEvent, evUser, evLoad, evStart, evStartUpDone, evStartUpFailed, evWork, evWorkDone
    };
    // clang-format on

    void spCtrl_start(const vorn::cltpctxt& ctx, std::uint32_t session, std::int32_t tan, std::int16_t mode,
                      const vorn::Str& dbname);
    void spCtrl_ctrl(const vorn::cltpctxt& ctx, std::uint32_t session, std::int16_t command);
    void spCtrl_query(const vorn::cltpctxt& ctx);
    void spCtrl_detach(const vorn::cltpctxt& ctx);
    void spCtrl_abort(const vorn::cltpctxt& ctx);
    void DataPort_cbRespond(std::int16_t status);

    const vorn::Str& archiveOf(const PageTable& table) const;
    void edit_off();
    void forget_client();
    void answer(int status);
    void enter_stFault() { diagn(options_.rscTraces ? ".enter_stRscFault\n" : ".enter_stFault\n"); }
    void enter_stReady() { diagn(options_.rscTraces ? ".enter_stRscReady\n" : ".enter_stReady\n"); }
    void enter_stFailure() { diagn(".enter_stFailure\n"); }
    void enter_stRegister() { DataPort.register_(); }
    void enter_stLoadData();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void enter_stWriteUserData();
    void enter_stAttachWatch();
    bool datrsp_fail() const { return DataPort.retval() < 0; }
    bool fails_to_failure() const { return datrsp_fail() && options_.failureState; }
    bool with_failure_state() const { return options_.failureState; }
    bool without_start_up() const { return !options_.startUp; }
    void enter_stStartUp();
    void set_reset_sel() { resetSel_ = true; }
    /// The committed data (transaction 0) need no watch.
    bool with_watch() const { return options_.watch && tan_ != 0; }
    bool load_pending() const { return loadFailed_; }
    void take_data();
    void load_ok();
    void load_err();
    void modified();
    void watch_ok() {
        starting_ = false;
        answer(0);
    }
    void watch_err();
    void set_rsp_pending() { rspPending_ = true; }
    vorn::Tables tables() override;

    Options options_;
    std::vector<PageTable*> tables_;
    dbacccont access_; ///< of the request under way
    std::int32_t tan_ = 0;
    std::uint32_t sess_ = 0;
    vorn::cltpctxt client_; ///< the holder, from its start until its commit or cancel
    std::int16_t lastCmd_ = -1;
    bool editActive_ = false;
    bool readOnly_ = false; ///< a read-only start has no transaction to write into: the fields stay disabled
    bool rspPending_ = false;
    bool loadFailed_ = false;
    bool loadDue_ = false;  ///< a reload that an abort asked for while the page was busy
    bool starting_ = false; ///< a start waits for its watch or its load
    bool resetSel_ = true;

    Port<idatabase::Client> DataPort{this,
                                     "DataPort",
                                     required,
                                     {.cbRespond = on(&servicepage::DataPort_cbRespond),
                                      .cbTaModify = [this](const idatabase::Notice&) { diagn(options_.modifyTrace); }}};
    Port<ieditctrl::Server> spCtrl{
        this,
        "spCtrl",
        {.detach = on(&servicepage::spCtrl_detach),
         .abort = on(&servicepage::spCtrl_abort),
         .start = on(&servicepage::spCtrl_start),
         .ctrl = on(&servicepage::spCtrl_ctrl),
         .query = [this](const vorn::cltpctxt& ctx, std::int32_t, std::int16_t, const vorn::Str&,
                         const vorn::Out<std::int16_t>&) { spCtrl_query(ctx); }}};
};

} // namespace service
