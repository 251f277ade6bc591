/*
 * Edits one job's barcode verification settings, with the state of each open panel held in a proc
 * and the tool supplying lists, switches and database access. A panel's data is read by
 * read_edata, unpacked by copy_edata on behalf of get_edata, changed in proc.current by the select
 * handlers and switches, and stored by write_edata as one row. The completeness rule in stateOf
 * serves both the query without a panel (check_qdata) and the open editor (calc_state). The
 * barcodes on offer come from an attribute and are kept as text in the tool itself, while reports
 * and levels come from catalogue tables and are kept per proc.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/items/errorrepdscr.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace {

using edit::Level;
using vorn::Str;
namespace Global = tables::BcGlobal;
namespace Entry = tables::Catalogue;
namespace LevelTable = tables::BcLevel;
namespace ReportTable = tables::BcErrorRep;

// Column of the BarcodeList attribute, a different key from Global::BarcodeId, which addresses the
// stored row.
inline constexpr vorn::Field<Str> BarcodeId{"BarcodeId"};

// State of one open panel; the barcode handlers look it up with procOf(key) and do nothing when
// there is none.
struct etbcproc : edit::editproc {
    // The settings that travel to and from the job's row. Levels and the report carry an id
    // together with its value, and both parts have to change together because both are written.
    // Equality compares every member, SettingId included.
    struct Values {
        Str SettingId;
        Level warning;
        Level error;
        Str BarcodeId;
        Str ErrRepId;
        std::int16_t ErrRepVal = 0;
        bool overlay = false;
        // Lamp and horn start switched on, which is what a job without a stored row gets, since
        // copy_edata then leaves these defaults alone.
        bool lamp = true;
        bool horn = true;
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    bool globalMissing = true; ///< the job has no `BcGlobal` row yet
    edit::ChoiceList<errorrepdscr> errorReports;
    edit::CoupledLevels levels;
    vorn::Mstr barcodeChange; ///< the barcode before and after the last selection
    Str barcodeList;
    // The barcode that the list marks as chosen. It has to follow current.BarcodeId, so a
    // selection assigns both in one statement.
    Str selectedBarcode;
};

/// The settings of the job's barcode verification in `BcGlobal`: the barcode, the warning and error levels of
/// `BcLevel`, the error report of `BcErrorRep`, overlay, lamp and horn. A new job is written at its start.
class etbc : public edit::edittool<etbcproc> {
public:
    etbc() : edittool("etbc") {}

private:
    using Proc = etbcproc;
    using Values = Proc::Values;

    Attr<Str> BCdefault{this, "BCdefault"};
    Attr<Str> BcId{this, "BcId"};
    Attr<Mrcrd> BarcodeList{this, "BarcodeList", {.columns = {BarcodeId}}};

    // Builds the handlers of a catalogue list. The list accessor is a plain function pointer, so
    // the lambdas passed for it cannot capture anything; the member pointer is bound to this tool
    // here.
    template <class Item>
    vorn::ListBrowser::Handlers choices(std::string_view element, edit::ChoiceList<Item>& (*listOf)(Proc&),
                                        void (etbc::*select)(Proc&, const Str&), bool tracesAbort = true) {
        return edit::choiceHandlers<Proc, Item>(
            *this, element, listOf, [this, select](Proc& proc, const Str& id) { (this->*select)(proc, id); },
            tracesAbort);
    }

    vorn::ListBrowser ErrorRepIf{this, "ErrorRepIf",
                                 choices<errorrepdscr>(
                                     "ErrorRepIf",
                                     [](Proc& proc) -> edit::ChoiceList<errorrepdscr>& { return proc.errorReports; },
                                     &etbc::selectReport, false),
                                 vorn::startsDisabled};
    vorn::ListBrowser WarningLevIf{this, "WarningLevIf",
                                   choices<leveldscr>(
                                       "WarningLevIf",
                                       [](Proc& proc) -> edit::ChoiceList<leveldscr>& { return proc.levels.warning; },
                                       &etbc::selectWarning),
                                   vorn::startsDisabled};
    vorn::ListBrowser ErrorLevIf{this, "ErrorLevIf",
                                 choices<leveldscr>(
                                     "ErrorLevIf",
                                     [](Proc& proc) -> edit::ChoiceList<leveldscr>& { return proc.levels.error; },
                                     &etbc::selectError),
                                 vorn::startsDisabled};
    // Barcodes are plain strings without a catalogue row, so this list has its own handlers
    // instead of choices(). Its items come from the tool's barcodeText, its marking from the proc.
    vorn::ListBrowser BarcodeIf{
        this, "BarcodeIf",
        edit::tracingRest(*this, "BarcodeIf",
                          {.onQryState = on(&etbc::BarcodeIf_onQryState),
                           .onSelect = on(&etbc::BarcodeIf_onSelect),
                           .onGetItemList = [this] { return edit::itemsOf(barcodeText); },
                           .onGetListDiff =
                               [this] {
                                   return vorn::ListDiff{edit::itemsOf(barcodeText), edit::itemsOf(barcodeTextLoaded)};
                               },
                           .onGetStateDiff =
                               [this](PanelKey key) {
                                   const Proc* proc = procOf(key);
                                   return proc ? proc->barcodeChange : vorn::Mstr();
                               },
                           .onAbort = [this] { diagn(".BarcodeIf_onAbort\n"); }}),
        vorn::startsDisabled};
    // The accessor returns a reference, which gives the switch direct access to the flag in
    // proc.current, the same one that write_edata stores.
    edit::OnOffSwitch<Proc> Overlay{this, "OverlayIf", "OverlayDsp",
                                    [](Proc& proc) -> bool& { return proc.current.overlay; }};
    edit::OnOffSwitch<Proc> Lamp{this, "LampIf", "LampDsp", [](Proc& proc) -> bool& { return proc.current.lamp; }};
    edit::OnOffSwitch<Proc> Horn{this, "HornIf", "HornDsp", [](Proc& proc) -> bool& { return proc.current.horn; }};

    // Held by the tool and not by a proc, so every get_edata rebuilds it for the tool as a whole;
    // the proc receives its own copy in barcodeList.
    Str barcodeText;       ///< the barcodes on offer, joined by ","
    Str barcodeTextLoaded; ///< as it was at the last set-up

    // Takes over id and value together from the chosen item. An id the list does not know yields
    // null and leaves the current report as it was, but the list state is refreshed in either
    // case, so the display returns to the valid choice.
    void selectReport(Proc& proc, const Str& id) {
        if (const errorrepdscr* item = proc.errorReports.select(id)) {
            proc.current.ErrRepId = id;
            proc.current.ErrRepVal = item->value;
            diagn(".etbcproc_errorrep_select Item:%s \n", id);
        }
        ErrorRepIf.state(proc.sess);
    }

    // Both levels and both lists are handed over because the two choices are coupled. The chosen
    // side comes first in each pair, the reverse of selectWarning; swapping them would apply the
    // id to the wrong level.
    void selectError(Proc& proc, const Str& id) {
        proc.levels.chooseError(*this, "etbc", id, proc.current.error, proc.current.warning, ErrorLevIf, WarningLevIf,
                                proc.sess);
    }

    void selectWarning(Proc& proc, const Str& id) {
        proc.levels.chooseWarning(*this, "etbc", id, proc.current.warning, proc.current.error, WarningLevIf, ErrorLevIf,
                                  proc.sess);
    }

    // Marks the item equal to selectedBarcode. Without a proc the rows stay untouched and the
    // result is still 0.
    int BarcodeIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".BarcodeIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return 0;
        diagn("etbcproc_barcode_state_query: %s\n", proc->selectedBarcode);
        vorn::fillItemStates(items, rows, [&](const Str& item) { return item == proc->selectedBarcode; });
        return 0;
    }

    /// The name is taken as it comes, also one that the list does not offer.
    void BarcodeIf_onSelect(PanelKey key, const Str& item) {
        diagn(".BarcodeIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etbcproc_barcode_select oitem:%s nitem_%s\n", proc->current.BarcodeId, item);
        // Must precede the assignment below, which overwrites the old barcode. With "B1" current
        // and "B2" selected this holds {"B1", "B2"}, and afterwards both barcode members are "B2".
        // It also has to be set before state(), as onGetStateDiff hands out this pair.
        proc->barcodeChange = {proc->current.BarcodeId, item};
        proc->selectedBarcode = proc->current.BarcodeId = item;
        BarcodeIf.state(key);
        user_change(key);
    }

    // Complete needs four non-empty ids: barcode, report, warning and error level. Numeric values,
    // switches and SettingId do not count, so a row with three of the ids set is merely
    // sufficient.
    static std::int16_t stateOf(const Values& values) {
        const bool complete = !values.BarcodeId.empty() && !values.ErrRepId.empty() && !values.warning.id.empty() &&
                              !values.error.id.empty();
        return complete ? edit::stateComplete : edit::stateSufficient;
    }

    // Reads row 0 without checking that it exists; callers test for an empty result first.
    static Values valuesOf(const Mrcrd& rows) {
        return {.SettingId = rows.get(0, Global::SettingId),
                .warning = {rows.get(0, Global::WarnLevId), rows.get(0, Global::WarnLevVal)},
                .error = {rows.get(0, Global::ErrLevId), rows.get(0, Global::ErrLevVal)},
                .BarcodeId = rows.get(0, Global::BarcodeId),
                .ErrRepId = rows.get(0, Global::ErrRepId),
                .ErrRepVal = rows.get(0, Global::ErrRepVal),
                .overlay = rows.get(0, Global::Overlay),
                .lamp = rows.get(0, Global::LampActive),
                .horn = rows.get(0, Global::HornActive)};
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etbc_dm_read_qdata() arch=%s\n", archive);
        dbacccont access;
        return tables::queryAll(access, archive, Global::name, Global::columns());
    }

    // A job without a row counts as sufficient, just like a row with a missing id.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        const Mrcrd& rows = answer.result(0);
        return rows.empty() ? std::int16_t(edit::stateSufficient) : stateOf(valuesOf(rows));
    }

    Mstr watched() const override { return {""}; }

    // The order of the three queries fixes the result indexes that copy_edata uses: 0 settings, 1
    // reports, 2 levels. The settings come from the proc's own database, the two catalogues from
    // the one named by SelArch.
    dbacccont read_edata(const Proc& proc) override {
        diagn(".etbc_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        tables::queryAll(access, proc.dbname, Global::name, Global::columns());
        tables::queryAll(access, *SelArch, ReportTable::name, ReportTable::columns());
        return tables::queryAll(access, *SelArch, LevelTable::name, LevelTable::columns());
    }

    // The stored row is unpacked first because the report and level lists need the current ids to
    // know which item is selected. Without a row, current keeps what get_edata and the member
    // defaults put there.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        diagn(".etbc_dm_copy_edata : BarcodeDaten \n");
        const Mrcrd& global = answer.result(0);
        proc.globalMissing = global.empty();
        if (!proc.globalMissing)
            proc.current = valuesOf(global);
        diagn(".etbc_dm_copy_edata : ErrorRepDaten \n");
        takeReports(proc, answer.result(1));
        diagn(".etbc_dm_copy_edata : LevelDaten \n");
        proc.levels.take(*this, "etbc", answer.result(2), LevelTable::Value, proc.current.warning, proc.current.error,
                         false);
    }

    void takeReports(Proc& proc, const Mrcrd& catalogue) {
        if (catalogue.empty())
            return;
        // The catalogue default applies only when no report is set yet, and it is chosen before
        // the items are created so that the loop marks it as selected. A stored id is never
        // replaced here.
        if (proc.current.ErrRepId.empty())
            if (const auto row = edit::defaultOf(catalogue)) {
                proc.current.ErrRepId = catalogue.get(*row, Entry::Id);
                proc.current.ErrRepVal = catalogue.get(*row, ReportTable::Value);
            }
        // Items are created in the order of the chain, not in the order of the result rows. A
        // missing entry is only traced; the rows that were found are still offered.
        const edit::Chain chain = edit::chainOf(catalogue);
        for (const std::size_t row : chain.rows) {
            const Str id = catalogue.get(row, Entry::Id);
            diagn(".etbcproc_create_ErrorRepItem sel= %i\n", int(id == proc.current.ErrRepId));
            proc.errorReports.create(id, catalogue.get(row, ReportTable::Value), id == proc.current.ErrRepId);
        }
        if (chain.missing)
            diagn(".etbc_dm_copy_edata() failure - ErrorRep %s not found\n", *chain.missing);
    }

    // Sets up a panel from the attributes and the query answer. The defaults go in before
    // copy_edata so that a stored row can override them.
    void get_edata(Proc& proc, const dbacccont& answer) override {
        diagn(".etbc_barcode_item\n");
        barcodeText.clear();
        for (const auto row : *BarcodeList)
            edit::appendItem(barcodeText, row[BarcodeId]);
        proc.barcodeList = barcodeText;
        proc.selectedBarcode = *BCdefault;
        // Holds for a job without a row; a stored row brings its own SettingId, since copy_edata
        // replaces current as a whole.
        proc.current.SettingId = *BcId;
        copy_edata(proc, answer);
        // A stored barcode wins over the default. With default "B1" and stored "B2" both members
        // end as "B2"; with nothing stored, or an empty barcode in the row, both end as "B1".
        if (!proc.current.BarcodeId.empty())
            proc.selectedBarcode = proc.current.BarcodeId;
        else
            proc.current.BarcodeId = *BCdefault;
        diagn(".etbc_setup_proc()\n");
        setup_proc(proc);
        // Taken after setup_proc, so until then onGetListDiff still compares the new list with
        // that of the previous set-up. The loaded texts of the other lists follow the same order.
        barcodeTextLoaded = barcodeText;
        proc.errorReports.loaded = proc.errorReports.itemList;
        proc.levels.warning.loaded = proc.levels.warning.itemList;
        proc.levels.error.loaded = proc.levels.error.itemList;
        copyData(proc);
        // Assigned before cb_state, which receives the proc.
        proc.state = calc_state(proc);
        cb_state(proc);
        answer_start(0);
    }

    bool mode_new(const Proc& proc) const override { return proc.newJob(); }
    std::int16_t calc_state(const Proc& proc) const override { return stateOf(proc.current); }

    // Writes the whole settings row from proc.current, whichever values changed. The globalMissing
    // flag tells writeSingle whether the job still lacks its row.
    dbacccont write_edata(Proc& proc) override {
        diagn(".etbc_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        const Values& values = proc.current;
        diagn(".etbc_dm_write_edata() BCdata: Barcode=%s\n", values.BarcodeId);
        Mrcrd row(Global::columns(), 1);
        row[0]
            .set(Global::SettingId, values.SettingId)
            .set(Global::ErrLevId, values.error.id)
            .set(Global::WarnLevId, values.warning.id)
            .set(Global::BarcodeId, values.BarcodeId)
            .set(Global::ErrRepId, values.ErrRepId)
            .set(Global::ErrRepVal, values.ErrRepVal)
            .set(Global::WarnLevVal, values.warning.value)
            .set(Global::ErrLevVal, values.error.value)
            .set(Global::LampActive, values.lamp)
            .set(Global::HornActive, values.horn)
            .set(Global::Overlay, values.overlay);
        dbacccont access;
        return tables::writeSingle(access, proc.dbname, Global::name, row, proc.globalMissing);
    }

    // After this the row exists, so a later write from the same panel no longer passes it as
    // missing.
    void write_edata_ok(Proc& proc) override { proc.globalMissing = false; }

    // The switches contribute their key, not their display; the displays are refreshed in
    // update_elements.
    std::vector<vorn::PanelElement*> editables() override {
        return {&ErrorRepIf, &WarningLevIf, &ErrorLevIf, &Lamp.key, &Horn.key, &Overlay.key, &BarcodeIf};
    }

    // Sends the four lists again and then the switch displays for this panel.
    void update_elements(PanelKey key) override {
        for (vorn::ListBrowser* list : {&ErrorRepIf, &WarningLevIf, &ErrorLevIf, &BarcodeIf})
            list->list(key);
        for (vorn::StrDisplay* display : {&Overlay.display, &Lamp.display, &Horn.display})
            display->update(key);
    }
};

} // namespace

const vorn::ApplClass class_etbc = vorn::applclass<etbc>("etbc");
