/*
 * Edits the sheet inspection settings of a job against the catalogues of SelArch. read_edata
 * queries the job's four tables and then the catalogues, and copy_edata turns the answer into the
 * current values, the choice lists, the levels and the parameter sets with their filters. The
 * panel's handlers change that state in the proc, and write_edata builds the four job tables from
 * it. Results are read by index, so the order of the queries matters, and get_edata must run
 * copy_edata before it sets the SettingId and takes its snapshots of the lists.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/items/dovfiltdscr.hpp"
#include "plugins/jobman_plugin/items/dovparamdscr.hpp"
#include "plugins/jobman_plugin/items/errorrepdscr.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using edit::Level;
using vorn::Str;
namespace Dov = tables::Dov;
namespace Entry = tables::Catalogue;
namespace Choices = tables::Choices;

// The sensitivities and the delays of the automatic inspection are entries of the error reports' layout.
using sensitydscr = errorrepdscr;
using autoispdscr = errorrepdscr;

constexpr const char* DovGlobal = "DovGlobal";
constexpr const char* DovSettings = "DovSettings";
constexpr const char* DovParam = "DovParam";
constexpr const char* DovFilter = "DovFilter";
constexpr const char* DovSensitivity = "DovSensitivity";
constexpr const char* DovAutoDelay = "DovAutoDelay";
constexpr const char* DovErrorRep = "DovErrorRep";
constexpr const char* DovLevel = "DovLevel";
constexpr const char* DovSets = "DovSets";
constexpr const char* DovSetsParam = "DovSetsParam";
constexpr const char* DovSetsFilter = "DovSetsFilter";

constexpr vorn::Field<Str> JobName{"JobName"};
constexpr vorn::Field<Str> JobState{"JobState"};

struct etdovproc : edit::editproc {
    /// An entry of a catalogue: its `Id` and value.
    struct Choice {
        // An empty id stands for no choice yet and makes takeChoices look for the catalogue's
        // default.
        Str id;
        std::int16_t value = 0;
        bool operator==(const Choice&) const = default;
    };
    // The settings that go to DovGlobal and DovSettings. The chosen parameter set is not among
    // them: it is the entry of sets whose selected flag is on. The defaulted comparison covers
    // each member, dataMissing included.
    struct Values {
        Str SettingId;
        Choice sensitivity;
        Choice autoDelay;
        Choice errorReport;
        Level warning;
        Level error;
        bool AutoIspActive = false;
        bool GlobalActive = false;
        bool LampActive = true;
        bool HornActive = true;
        bool dataMissing = true; ///< the tables have not been read
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    // The job's tables that have no row yet, inserted at the next write.
    bool globalMissing = true;
    bool settingsMissing = true;
    bool paramMissing = true;

    edit::ChoiceList<sensitydscr> sensitivities;
    edit::ChoiceList<errorrepdscr> errorReports;
    edit::ChoiceList<autoispdscr> autoDelays;
    edit::CoupledLevels levels;
    vorn::objctreg<Str, dovparamdscr> sets;
    // Keyed by the set's id followed by the filter's name, and holding the filters of the sets on
    // offer as well as those of a job's own set.
    vorn::objctreg<Str, dovfiltdscr> filters;
    Str setList;        ///< the sets on offer, joined by ","
    vorn::Mstr setDiff; ///< the sets whose selection the last choice changed
};

/// The settings of the job's sheet inspection: sensitivity, warning and error level, error report, the automatic
/// inspection with its delay, lamp and horn in `DovGlobal` and `DovSettings`, and the parameter set with its filters
/// in `DovParam` and `DovFilter`, all chosen from the catalogues of `SelArch`. Every start writes the job at once, the
/// catalogue's defaults where the job had none.
class etdov : public edit::edittool<etdovproc> {
public:
    etdov() : edittool("etdov") {}

private:
    using Proc = etdovproc;
    using Values = Proc::Values;
    using Choice = Proc::Choice;

    Attr<Str> DovId{this, "DovId"};

    // Builds the handlers of one choice list. The lists live in the proc and not in the tool, so
    // listOf picks the list out of the proc it is given instead of binding one here. The same
    // holds for select, which gets the proc along with the chosen id.
    template <class Item>
    vorn::ListBrowser::Handlers choices(std::string_view element, edit::ChoiceList<Item>& (*listOf)(Proc&),
                                        void (etdov::*select)(Proc&, const Str&)) {
        return edit::choiceHandlers<Proc, Item>(
            *this, element, listOf, [this, select](Proc& proc, const Str& id) { (this->*select)(proc, id); });
    }

    vorn::ListBrowser SensityIf{this, "SensityIf",
                                choices<sensitydscr>(
                                    "SensityIf",
                                    [](Proc& proc) -> edit::ChoiceList<sensitydscr>& { return proc.sensitivities; },
                                    &etdov::selectSensitivity),
                                vorn::startsDisabled};
    vorn::ListBrowser ErrorRepIf{this, "ErrorRepIf",
                                 choices<errorrepdscr>(
                                     "ErrorRepIf",
                                     [](Proc& proc) -> edit::ChoiceList<errorrepdscr>& { return proc.errorReports; },
                                     &etdov::selectReport),
                                 vorn::startsDisabled};
    vorn::ListBrowser AutoIspIf{this, "AutoIspIf",
                                choices<autoispdscr>(
                                    "AutoIspIf",
                                    [](Proc& proc) -> edit::ChoiceList<autoispdscr>& { return proc.autoDelays; },
                                    &etdov::selectDelay),
                                vorn::startsDisabled};
    vorn::ListBrowser WarningLevIf{this, "WarningLevIf",
                                   choices<leveldscr>(
                                       "WarningLevIf",
                                       [](Proc& proc) -> edit::ChoiceList<leveldscr>& { return proc.levels.warning; },
                                       &etdov::selectWarning),
                                   vorn::startsDisabled};
    vorn::ListBrowser ErrorLevIf{this, "ErrorLevIf",
                                 choices<leveldscr>(
                                     "ErrorLevIf",
                                     [](Proc& proc) -> edit::ChoiceList<leveldscr>& { return proc.levels.error; },
                                     &etdov::selectError),
                                 vorn::startsDisabled};
    vorn::ListBrowser FilterSetIf{this, "FilterSetIf", setHandlers(), vorn::startsDisabled};
    // The switch gets the flag in current by reference, so write_edata sees its state without a
    // copy step. The last argument ties the delay list to the flag: a delay can be chosen only
    // while the automatic inspection is on.
    edit::OnOffSwitch<Proc> AutoIsp{this, "IspActIf", "IspActDsp",
                                    [](Proc& proc) -> bool& { return proc.current.AutoIspActive; },
                                    [this](Proc& proc) { AutoIspIf.enable(proc.current.AutoIspActive, proc.sess); }};
    edit::OnOffSwitch<Proc> Lamp{this, "LampIf", "LampDsp",
                                 [](Proc& proc) -> bool& { return proc.current.LampActive; }};
    edit::OnOffSwitch<Proc> Horn{this, "HornIf", "HornDsp",
                                 [](Proc& proc) -> bool& { return proc.current.HornActive; }};

    vorn::ListBrowser::Handlers setHandlers() {
        vorn::ListBrowser::Handlers handlers = edit::tracingRest(
            *this, "FilterSetIf",
            {.onQryState = on(&etdov::FilterSetIf_onQryState),
             .onSelect = on(&etdov::FilterSetIf_onSelect),
             .onGetItemList =
                 [this](PanelKey key) {
                     const Proc* proc = procOf(key);
                     return proc ? edit::itemsOf(proc->setList) : vorn::Mstr();
                 },
             .onGetListDiff =
                 [this](PanelKey key) {
                     const Proc* proc = procOf(key);
                     // Nothing is given as the former list, since no loaded copy of setList is
                     // kept, unlike for the choice lists.
                     return proc ? vorn::ListDiff{edit::itemsOf(proc->setList), {}} : vorn::ListDiff();
                 },
             .onGetStateDiff = [this](PanelKey key) { return setDiffOf(key); },
             .onAbort = [this] { diagn(".FilterSetIf_onAbort\n"); }});
        // These two are assigned after tracingRest has returned, so they replace whatever it put
        // in their place.
        handlers.onQryValue = on(&etdov::FilterSetIf_onQryValue);
        handlers.onGetValueDiff = [this](PanelKey key) { return setDiffOf(key); };
        return handlers;
    }

    // Serves the state diff and the value diff. It is empty after copy_edata until a set is
    // chosen, and empty for a key without a proc.
    vorn::Mstr setDiffOf(PanelKey key) const {
        const Proc* proc = procOf(key);
        return proc ? proc->setDiff : vorn::Mstr();
    }

    // The choices.

    template <class Item>
    void selectChoice(Proc& proc, edit::ChoiceList<Item>& list, const Str& id, Choice& choice,
                      vorn::ListBrowser& element, const char* trace) {
        // Id and value are taken together, so the pair written to the job belongs to one catalogue
        // entry. An id that the list does not find leaves the choice as it was, and the state is
        // sent out either way.
        if (const Item* item = list.select(id))
            choice = {id, item->value};
        diagn(trace, list.stateDiff);
        element.state(proc.sess);
    }

    // This selector and the next two differ only in what they pass on. List, member of current and
    // browser must belong together, because write_edata stores the member under the columns meant
    // for that browser.
    void selectSensitivity(Proc& proc, const Str& id) {
        selectChoice(proc, proc.sensitivities, id, proc.current.sensitivity, SensityIf,
                     ".etdovproc_sensity_select Item:%s \n");
    }
    void selectReport(Proc& proc, const Str& id) {
        selectChoice(proc, proc.errorReports, id, proc.current.errorReport, ErrorRepIf,
                     ".etdovproc_errorrep_select Item:%s \n");
    }
    void selectDelay(Proc& proc, const Str& id) {
        selectChoice(proc, proc.autoDelays, id, proc.current.autoDelay, AutoIspIf,
                     ".etdovproc_autoisp_select Item:%s \n");
    }

    void selectError(Proc& proc, const Str& id) {
        // Both levels and both browsers are passed, the chosen side first. selectWarning passes
        // them the other way round, so the two calls must not be made alike.
        proc.levels.chooseError(*this, "etdov", id, proc.current.error, proc.current.warning, ErrorLevIf, WarningLevIf,
                                proc.sess);
    }

    void selectWarning(Proc& proc, const Str& id) {
        proc.levels.chooseWarning(*this, "etdov", id, proc.current.warning, proc.current.error, WarningLevIf,
                                  ErrorLevIf, proc.sess);
    }

    /// The state rows of the sets asked for, in the order asked.
    void FilterSetIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".FilterSetIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        // The rows follow the order of items, and an id that is not in the registry gets no row.
        for (const Str& item : items)
            if (const dovparamdscr* set = proc->sets.find(item)) {
                diagn(".etdovproc_filterset_state_query Item:%s sel=%i\n", item, int(set->selected));
                rows.append().set(vorn::ItemName, item).set(vorn::ItemState, std::int16_t(set->selected));
            }
    }

    /// The name of each set asked for.
    int FilterSetIf_onQryValue(PanelKey key, const vorn::Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".FilterSetIf_onQryValue()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return 0;
        // JobName and JobState both carry the name of the set; its id goes out as the item name.
        for (const Str& item : items)
            if (const dovparamdscr* set = proc->sets.find(item))
                rows.append().set(vorn::ItemName, item).set(JobName, set->SetName).set(JobState, set->SetName);
        return 0;
    }

    /// The chosen set alone is selected; the change names the sets that lost their selection, then the chosen one.
    void FilterSetIf_onSelect(PanelKey key, const Str& item) {
        diagn(".FilterSetIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        proc->setDiff.clear();
        // The chosen set is kept out of this loop so that it is named once, and last. With A
        // selected, choosing B gives the change A, B; choosing B again gives B alone.
        for (auto& [id, set] : proc->sets)
            if (set.selected && id != item) {
                set.selected = false;
                proc->setDiff.push_back(id);
            }
        // An unknown item leaves no set selected, and chosenSet then returns null for the write.
        if (dovparamdscr* set = proc->sets.find(item)) {
            set->selected = true;
            proc->setDiff.push_back(item);
        }
        diagn(".etdovproc_filterset_select Item:%s \n", item);
        FilterSetIf.state(key);
        // Comes after the flags have been changed, because write_edata finds the chosen set
        // through them.
        user_change(key);
    }

    // The data.

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etdov_dm_read_qdata() arch=%s\n", archive);
        dbacccont access;
        return jobQueries(access, archive);
    }

    // Used for the quick check and for the full read, so results 0 to 3 are the same four tables
    // in both. That is what lets check_qdata count them off while copy_edata uses qGlobal to
    // qFilter.
    static dbacccont& jobQueries(dbacccont& access, const Str& archive) {
        tables::queryAll(access, archive, DovGlobal, Dov::globalColumns());
        tables::queryAll(access, archive, DovSettings, Dov::settingsColumns());
        tables::queryAll(access, archive, DovParam, Dov::paramColumns());
        return tables::queryAll(access, archive, DovFilter, Dov::filterColumns());
    }

    /// Complete when each of the four job tables has a row.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        // One empty table is enough: a job with global data, settings and a parameter set but
        // without a filter row is still reported as insufficient.
        for (std::size_t table = 0; table < 4; ++table)
            if (answer.result(table).empty()) {
                diagn(".stateInsufficient\n");
                return edit::stateInsufficient;
            }
        diagn(".stateComplete\n");
        return edit::stateComplete;
    }

    Mstr watched() const override { return {""}; }

    // The names follow the queries of read_edata: 0 to 3 come from jobQueries on the job's
    // database, 4 to 10 from SelArch. A query put in between shifts the results behind it, so its
    // name has to go to the same place here.
    enum EditQuery {
        qGlobal,
        qSettings,
        qParam,
        qFilter,
        qSensitivity,
        qAutoDelay,
        qErrorRep,
        qLevel,
        qSets,
        qSetsParam,
        qSetsFilter
    };

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etdov_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        jobQueries(access, proc.dbname);
        tables::queryAll(access, *SelArch, DovSensitivity, Choices::columns(Choices::Whole));
        tables::queryAll(access, *SelArch, DovAutoDelay, Choices::columns(Choices::Whole));
        tables::queryAll(access, *SelArch, DovErrorRep, Choices::columns(Choices::Whole));
        // The levels are read with Real, and copy_edata passes the same column to levels.take. The
        // three catalogues above are read with Whole, which is the column takeChoices gets its
        // values from.
        tables::queryAll(access, *SelArch, DovLevel, Choices::columns(Choices::Real));
        tables::queryAll(access, *SelArch, DovSets, Dov::setsColumns());
        tables::queryAll(access, *SelArch, DovSetsParam, Dov::paramColumns());
        return tables::queryAll(access, *SelArch, DovSetsFilter, Dov::filterColumns());
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override {
        proc.sensitivities = {};
        proc.errorReports = {};
        proc.autoDelays = {};
        proc.levels = {};
        // createSet and takeFilters keep the first entry under an id. Without the clearing, a
        // second read would leave the old sets and filters in place and turn the new rows away.
        proc.sets.clear();
        proc.filters.clear();
        proc.setList.clear();
        proc.setDiff.clear();
        Values& values = proc.current;

        diagn(".etdov_dm_copy_edata : GlobalDaten \n");
        const Mrcrd& global = answer.result(qGlobal);
        // Remembered for write_edata, which passes the flag to writeSingle.
        proc.globalMissing = global.empty();
        if (!proc.globalMissing) {
            values.SettingId = global.get(0, Dov::SettingId);
            values.error = {global.get(0, Dov::ErrLevId), global.get(0, Dov::ErrLevVal)};
            values.warning = {global.get(0, Dov::WarnLevId), global.get(0, Dov::WarnLevVal)};
            values.autoDelay = {global.get(0, Dov::AutoDelayId), global.get(0, Dov::AutoDelayVal)};
            values.errorReport = {global.get(0, Dov::ErrRepId), global.get(0, Dov::ErrRepVal)};
            values.LampActive = global.get(0, Dov::LampActive);
            values.HornActive = global.get(0, Dov::HornActive);
            values.GlobalActive = global.get(0, Dov::GlobalActive);
            values.AutoIspActive = global.get(0, Dov::AutoIspActive);
        } else {
            values.SettingId.clear();
            values.error.id.clear();
            values.warning.id.clear();
            // The empty id makes takeChoices below fall back on the catalogue's default; the next
            // line does the same for the error report.
            values.autoDelay.id.clear();
            values.errorReport.id.clear();
            // No catalogue has a default for the switches, so a job without a DovGlobal row gets
            // its start values here: lamp and horn on, the other two off.
            values.LampActive = values.HornActive = true;
            values.GlobalActive = values.AutoIspActive = false;
        }

        diagn(".etdov_dm_copy_edata : SettingDaten \n");
        const Mrcrd& settings = answer.result(qSettings);
        proc.settingsMissing = settings.empty();
        if (!proc.settingsMissing) {
            // When both tables have a row, the SettingId of DovSettings replaces the one taken
            // from DovGlobal. On the way through get_edata, DovId then takes the place of either.
            values.SettingId = settings.get(0, Dov::SettingId);
            values.sensitivity = {settings.get(0, Dov::SensId), settings.get(0, Dov::SensVal)};
        }
        // Cleared whether or not the job's tables had rows, and before the catalogues are looked
        // at. An empty catalogue therefore does not alter the state that calc_state reports.
        values.dataMissing = false;

        diagn(".etdov_dm_copy_edata : CatalogDaten \n");
        // The job's choices must have been read before these calls: takeChoices uses the id to
        // mark the selected entry and fills the choice in when the id is empty.
        takeChoices(proc.sensitivities, answer.result(qSensitivity), values.sensitivity, "Sensity",
                    ".etdovproc_create_SensityItem sel= %i\n");
        takeChoices(proc.autoDelays, answer.result(qAutoDelay), values.autoDelay, "AutoIsp",
                    ".etdovproc_create_AutoIspItem sel= %i\n");
        takeChoices(proc.errorReports, answer.result(qErrorRep), values.errorReport, "ErrorRep",
                    ".etdovproc_create_ErrorRepItem sel= %i\n");
        diagn(".etdov_dm_copy_edata : LevelDaten \n");
        proc.levels.take(*this, "etdov", answer.result(qLevel), Choices::Real, proc.current.warning, proc.current.error,
                         true);
        takeSets(proc, answer);
        diagn(values.dataMissing ? ".stateInsufficient\n" : ".stateComplete\n");
    }

    /// A job without a choice takes the catalogue's default; the entries are listed in chain order.
    template <class Item>
    void takeChoices(edit::ChoiceList<Item>& list, const Mrcrd& catalogue, Choice& choice, const char* name,
                     const char* trace) {
        // An empty catalogue leaves the list empty and the choice untouched, so the id and value
        // stored in the job are written back as they were read.
        if (catalogue.empty())
            return;
        if (choice.id.empty()) {
            // If the default row has id M and value 5, the choice becomes M, 5 and the loop below
            // creates entry M as selected. Without a default row the choice stays blank with value
            // 0, which also replaces a value left over from before.
            const std::optional<std::size_t> row = edit::defaultOf(catalogue);
            choice = row ? Choice{catalogue.get(*row, Entry::Id), catalogue.get(*row, Choices::Whole)} : Choice{};
        }
        const edit::Chain chain = edit::chainOf(catalogue);
        for (const std::size_t row : chain.rows) {
            const Str id = catalogue.get(row, Entry::Id);
            diagn(trace, int(id == choice.id));
            // An id that the catalogue does not have marks no entry as selected, yet the choice
            // keeps it. A known id marks its entry, but the value in the choice remains the job's
            // own until an entry is chosen.
            list.create(id, catalogue.get(row, Choices::Whole), id == choice.id);
        }
        if (chain.missing)
            diagn(".etdov_dm_copy_edata() failure - %s %s not found\n", name, *chain.missing);
    }

    // Reads DovParam as well as DovSetsParam, which are queried with the same columns. The flags
    // listed, enable and selected are not filled here; the caller sets them before it hands the
    // set to createSet.
    static dovparamdscr setOf(const Mrcrd& rows, std::size_t row) {
        return {.SetName = rows.get(row, Dov::SetName),
                .SetId = rows.get(row, Dov::SetId),
                .SensitivityGain = rows.get(row, Dov::SensitivityGain),
                .JitterW = rows.get(row, Dov::JitterW),
                .JitterH = rows.get(row, Dov::JitterH),
                .RefSize = rows.get(row, Dov::RefSize),
                .VerifyCnt = rows.get(row, Dov::VerifyCnt),
                .RegFluc = rows.get(row, Dov::RegFluc),
                .RegFlucDist = rows.get(row, Dov::RegFlucDist),
                .AdjLumRng = rows.get(row, Dov::AdjLumRng)};
    }

    void createSet(Proc& proc, const dovparamdscr& set) {
        // The first set under an id stays. A refused one must not reach the list either, or its id
        // would appear there twice.
        if (!proc.sets.create(set.SetId, set))
            return;
        // The flags count at this moment: setting listed or enable on a registered set later does
        // not bring it into setList.
        if (set.listed && set.enable)
            edit::appendItem(proc.setList, set.SetId);
        diagn(".etdovproc_create_DovParamItem ItemList= %s Enable: %i\n", proc.setList, int(set.enable));
    }

    /// Filters without an id, and a second one under an id, are left out.
    static void takeFilters(Proc& proc, const Mrcrd& rows, const Str& skippedSet) {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const Str setId = rows.get(row, Dov::SetId);
            const Str filter = rows.get(row, Dov::Filter);
            // Joining the two lets different sets use the same filter name: F in S1 and in S2
            // gives S1F and S2F. A row is dropped for want of an id only when both parts are
            // empty.
            const Str id = setId + filter;
            // An empty skippedSet means that no set is to be skipped. It has to be tested first,
            // as a row with an empty SetId would otherwise match it.
            if (id.empty() || (!skippedSet.empty() && setId == skippedSet))
                continue;
            proc.filters.create(id, dovfiltdscr{.Filter = filter,
                                                .id = id,
                                                .SetId = setId,
                                                .Descr = rows.get(row, Dov::Descr),
                                                .Gain = rows.get(row, Dov::Gain),
                                                .Width = rows.get(row, Dov::Width),
                                                .Height = rows.get(row, Dov::Height),
                                                .Contrast = rows.get(row, Dov::Contrast)});
        }
    }

    /// The job's set, or the catalogue's default for a job without one. A set that the catalogue does not offer is
    /// the job's own and keeps the job's filters; an offered one takes the catalogue's.
    void takeSets(Proc& proc, const dbacccont& answer) {
        const Mrcrd& param = answer.result(qParam);
        const Mrcrd& offered = answer.result(qSets);
        // Finds the first DovSets row with the given id. The result is an optional because row 0
        // is a valid hit, and the index is used further down to read Enable.
        const auto offeredRow = [&](const Str& setId) -> std::optional<std::size_t> {
            for (std::size_t row = 0; row < offered.size(); ++row)
                if (offered.get(row, Dov::SetId) == setId)
                    return row;
            return std::nullopt;
        };
        proc.paramMissing = param.empty();
        Str chosen;
        Str ownSet;
        if (!proc.paramMissing) {
            chosen = param.get(0, Dov::SetId);
            diagn(".etdov_dm_copy_edata reading SetId=%s \n", chosen);
            // A set that DovSets does not have is built from the job's own row and has to be
            // listed and enabled by hand. For an offered set nothing but the id is taken from the
            // job: its parameters come from DovSetsParam, and the next write puts those values
            // into the job.
            if (!offeredRow(chosen)) {
                ownSet = chosen;
                dovparamdscr set = setOf(param, 0);
                set.selected = set.listed = set.enable = true;
                // Runs before the catalogue's sets are created, so the job's own set comes first
                // in setList.
                createSet(proc, set);
                const Mrcrd& filters = answer.result(qFilter);
                if (filters.empty())
                    diagn(".etdov_dm_copy_edata() failure - DovFilter-Table empty\n");
                takeFilters(proc, filters, {});
            }
        } else {
            // The first default row with a non-empty id wins; later default rows are not looked at
            // once chosen is filled.
            for (std::size_t row = 0; row < offered.size() && chosen.empty(); ++row)
                if (offered.get(row, Dov::Default))
                    chosen = offered.get(row, Dov::SetId);
            if (chosen.empty())
                diagn(".etdov_dm_copy_edata reading DovSet-Table Default missing Fail \n");
        }

        const Mrcrd& params = answer.result(qSetsParam);
        if (params.empty())
            diagn(".etdov_dm_copy_edata() failure - DovSetsParam-Table empty\n");
        for (std::size_t row = 0; row < params.size(); ++row) {
            dovparamdscr set = setOf(params, row);
            // The job's own set is registered already. Its catalogue row is passed over here and
            // its catalogue filters are left out by takeFilters below, so the job's data and the
            // catalogue's do not mix under one id.
            if (set.SetId.empty() || set.SetId == ownSet)
                continue;
            diagn(".etdov_dm_copy_edata reading Glob SetId=%s \n", set.SetId);
            if (const auto listedRow = offeredRow(set.SetId)) {
                set.listed = true;
                set.enable = offered.get(*listedRow, Dov::Enable);
            }
            // The set in use is shown even if DovSets has it disabled. With Enable false, enable
            // is first false and then becomes true here, and since this happens before createSet,
            // the set still gets into setList.
            if (set.SetId == chosen)
                set.enable = set.selected = true;
            createSet(proc, set);
        }

        const Mrcrd& filters = answer.result(qSetsFilter);
        if (filters.empty())
            diagn(".etdov_dm_copy_edata() failure - DovSetsFilter-Table empty\n");
        takeFilters(proc, filters, ownSet);

        if (offered.empty())
            diagn(".etdov_dm_copy_edata() failure - DovSets-Table empty\n");
        // setList is finished by now. This pass adds the default flag, which the loop above did
        // not set, and marks the filters of the offered sets, so it can only run after
        // takeFilters.
        for (std::size_t row = 0; row < offered.size(); ++row) {
            const Str setId = offered.get(row, Dov::SetId);
            if (dovparamdscr* set = proc.sets.find(setId)) {
                set->listed = true;
                set->isDefault = offered.get(row, Dov::Default);
            }
            for (auto& [id, filter] : proc.filters)
                if (filter.SetId == setId)
                    filter.listed = true;
        }
    }

    void get_edata(Proc& proc, const dbacccont& answer) override {
        copy_edata(proc, answer);
        // Has to follow copy_edata, which fills SettingId from the job's rows. write_edata then
        // stores the value of DovId in DovGlobal and DovSettings alike.
        proc.current.SettingId = *DovId;
        diagn(".etdov_setup_proc()\n");
        setup_proc(proc);
        // These copies are taken once copy_edata has filled the lists; taken any earlier they
        // would hold the lists of the previous read.
        proc.sensitivities.loaded = proc.sensitivities.itemList;
        proc.errorReports.loaded = proc.errorReports.itemList;
        proc.autoDelays.loaded = proc.autoDelays.itemList;
        proc.levels.warning.loaded = proc.levels.warning.itemList;
        proc.levels.error.loaded = proc.levels.error.itemList;
        copyData(proc);
        proc.state = calc_state(proc);
        cb_state(proc);
        // Both conditions count: on a read-only proc the delay list stays disabled even when the
        // automatic inspection is on, and on a writable one it is enabled only if the flag is set.
        AutoIspIf.enable(!proc.readonly() && proc.current.AutoIspActive, proc.sess);
        answer_start(0);
    }

    // Constant, as is isChanged below: a job that already has all its rows is treated like a new
    // one, and a session without a choice counts as changed.
    bool mode_new(const Proc&) const override { return true; }
    bool isChanged(const Proc&) const override { return true; }

    // Depends on dataMissing alone, so the state is insufficient until copy_edata has run and
    // complete afterwards, even if the job's tables were empty and defaults were used.
    std::int16_t calc_state(const Proc& proc) const override {
        const bool missing = proc.current.dataMissing;
        diagn(missing ? ".stateInsufficient\n" : ".stateComplete\n");
        return missing ? edit::stateInsufficient : edit::stateComplete;
    }

    /// The set chosen last.
    const dovparamdscr* chosenSet(const Proc& proc) const {
        // FilterSetIf_onSelect takes the flag from the other sets, so the loop normally meets one
        // selected set; with several the last in the registry's order would count. The pointer
        // leads into proc.sets and must not be kept across copy_edata, which clears them.
        const dovparamdscr* chosen = nullptr;
        for (const auto& [id, set] : proc.sets)
            if (set.selected)
                chosen = &set;
        return chosen;
    }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etdov_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        const Values& values = proc.current;
        // Created with one row, so that global[0] exists. The settings and the parameter set are
        // built the same way, while the filters start without a row.
        Mrcrd global(Dov::globalColumns(), 1);
        global[0]
            .set(Dov::SettingId, values.SettingId)
            .set(Dov::ErrLevId, values.error.id)
            .set(Dov::WarnLevId, values.warning.id)
            .set(Dov::AutoDelayId, values.autoDelay.id)
            .set(Dov::ErrRepId, values.errorReport.id)
            .set(Dov::ErrRepVal, values.errorReport.value)
            .set(Dov::WarnLevVal, values.warning.value)
            .set(Dov::ErrLevVal, values.error.value)
            .set(Dov::AutoDelayVal, values.autoDelay.value)
            .set(Dov::LampActive, values.LampActive)
            .set(Dov::HornActive, values.HornActive)
            .set(Dov::GlobalActive, values.GlobalActive)
            .set(Dov::AutoIspActive, values.AutoIspActive);
        Mrcrd settings(Dov::settingsColumns(), 1);
        settings[0]
            .set(Dov::SettingId, values.SettingId)
            .set(Dov::SensVal, values.sensitivity.value)
            .set(Dov::SensId, values.sensitivity.id);

        Mrcrd param(Dov::paramColumns(), 1);
        Mrcrd filters(Dov::filterColumns());
        // With no set selected, the single DovParam row keeps its initial contents and no filter
        // rows are added.
        if (const dovparamdscr* set = chosenSet(proc)) {
            param[0]
                .set(Dov::SetId, set->SetId)
                .set(Dov::SetName, set->SetName)
                .set(Dov::SensitivityGain, set->SensitivityGain)
                .set(Dov::JitterW, set->JitterW)
                .set(Dov::JitterH, set->JitterH)
                .set(Dov::RefSize, set->RefSize)
                .set(Dov::VerifyCnt, set->VerifyCnt)
                .set(Dov::RegFluc, set->RegFluc)
                .set(Dov::RegFlucDist, set->RegFlucDist)
                .set(Dov::AdjLumRng, set->AdjLumRng);
            // proc.filters holds the filters of each set that was read, so those of the chosen one
            // have to be picked out by SetId.
            for (const auto& [id, filter] : proc.filters)
                if (filter.SetId == set->SetId)
                    filters.append()
                        .set(Dov::SetId, filter.SetId)
                        .set(Dov::Filter, filter.Filter)
                        .set(Dov::Descr, filter.Descr)
                        .set(Dov::Contrast, filter.Contrast)
                        .set(Dov::Gain, filter.Gain)
                        .set(Dov::Width, filter.Width)
                        .set(Dov::Height, filter.Height);
        }
        dbacccont access;
        // The flag tells writeSingle that the job has no row in this table yet. Each of the three
        // tables has its own flag, because a job may have a row in one and none in another.
        tables::writeSingle(access, proc.dbname, DovGlobal, global, proc.globalMissing);
        tables::writeSingle(access, proc.dbname, DovSettings, settings, proc.settingsMissing);
        tables::writeSingle(access, proc.dbname, DovParam, param, proc.paramMissing);
        // Replaced as a whole, because the number of rows varies with the set. After a change from
        // a set with three filters to one with two, the table must hold two rows and none of the
        // former set's.
        return tables::replaceAll(access, proc.dbname, DovFilter, filters);
    }

    // Cleared on confirmation and not in write_edata, so a row whose insertion was not confirmed
    // still counts as missing at the next write.
    void write_edata_ok(Proc& proc) override { proc.globalMissing = proc.settingsMissing = proc.paramMissing = false; }

    // A switch consists of a key and a display. The key belongs to the elements that can be
    // edited, and the display is refreshed in update_elements.
    std::vector<vorn::PanelElement*> editables() override {
        return {&SensityIf,   &ErrorRepIf,  &AutoIspIf, &WarningLevIf, &ErrorLevIf,
                &FilterSetIf, &AutoIsp.key, &Lamp.key,  &Horn.key};
    }

    void update_elements(PanelKey key) override {
        for (vorn::ListBrowser* list : {&SensityIf, &ErrorRepIf, &WarningLevIf, &ErrorLevIf, &AutoIspIf, &FilterSetIf})
            list->list(key);
        for (vorn::StrDisplay* display : {&AutoIsp.display, &Lamp.display, &Horn.display})
            display->update(key);
    }
};

} // namespace

const vorn::ApplClass class_etdov = vorn::applclass<etdov>("etdov");
