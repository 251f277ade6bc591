/*
 * Lets an operator pick one of three colour-difference formulas for a job and set its tolerance,
 * weights, lamp and horn. `get_edata` builds the list of names from an attribute, loads the stored
 * rows or the defaults into `proc.current`, and then derives the state and which fields may be
 * entered. After that the panel callbacks change `proc.current`, and `write_edata` turns it back
 * into three method rows and one global row. The names in `proc.names` tie it all together: their
 * positions follow `Formula`, and loading, enabling and writing match rows by them, so they have
 * to be filled before any rows are read.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/number_fillin.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace {

using edit::Range;
using vorn::Str;
namespace Method = tables::CMMethodSet;
namespace MethodDef = tables::CMMethodDef;
namespace Global = tables::CMGlobal;

inline constexpr vorn::Field<Str> DeltaETypId{"DeltaETypId"};

/// The three colour-difference formulas, in the order of `DeltaETypList`.
enum Formula { ab, cmc, de2000, formulas };

// The values of one job as the tool holds them between reading and writing. `Values` has a
// defaulted comparison, so a member added there takes part in it without further code.
struct etcolmeasproc : edit::editproc {
    struct Values {
        Str deltaEType; ///< the formula that the job uses; empty for none
        Str SettingId;
        double tolAB = 0;
        double tol2000 = 0;
        double tolCMC = 0;
        double lCMC = 1;
        double cCMC = 1;
        double l2000 = 1;
        double c2000 = 1;
        double h2000 = 1;
        bool lamp = true;
        bool horn = true;
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    // Starts as true, is set from the answer in `copy_edata`, and tells `write_edata` whether the
    // single global row still has to be created.
    bool globalMissing = true; ///< the job has no `CMGlobal` row yet
    vorn::Mstr selChange;      ///< the formula before and after the last selection
    Str itemList;
    std::array<Str, formulas> names; ///< empty where the list is shorter
    Str selected;                    ///< decides which parameters may be entered
};

/// The colour measurement's formula and tolerances in `CMMethodSet`, one row per formula, and its lamp, horn and
/// setting in `CMGlobal`. A job without formulas takes the defaults of `CMMethodDef`; a new job is written at its
/// start, and every operator action writes both tables.
class etcolmeas : public edit::edittool<etcolmeasproc> {
public:
    etcolmeas() : edittool("etcolmeas") {}

private:
    using Proc = etcolmeasproc;
    using Values = Proc::Values;
    using Spec = edit::NumberFillin<Proc>::Spec;

    Attr<Mrcrd> DeltaETypList{this, "DeltaETypList", {.columns = {DeltaETypId}}};
    Attr<Str> CMId{this, "CMId"};
    // `x` is the lower and `y` the upper limit for the three tolerances, 0.1 to 100 unless the
    // attribute is set otherwise.
    Attr<vorn::Dpnt> TolRange{this, "TolRange", {.init = {0.1, 100.0}}};

    // One builder serves all three tolerances because the member pointer says which value to show
    // and store. The limits are read from `TolRange` when the range is asked for, not when the
    // field is built, which is why this needs `this` and is not static like `weight`.
    Spec tolerance(double Values::*member) {
        return {
            .range =
                [this](const Proc*) {
                    return Range{TolRange->x, TolRange->y};
                },
            .shown = [member](const Proc& proc) { return proc.current.*member; },
            .store = [member](Proc& proc, double value) { return edit::storeExactly(proc.current.*member, value); }};
    }
    // Weights have no upper limit here but must be above zero: 0.5 is accepted, while 0 and
    // negative numbers are refused.
    static Spec weight(double Values::*member) {
        return {
            .accepts = [](const Proc&, double value) { return value > 0; },
            .shown = [member](const Proc& proc) { return proc.current.*member; },
            .store = [member](Proc& proc, double value) { return edit::storeExactly(proc.current.*member, value); }};
    }

    edit::NumberFillin<Proc> TolABIf{this, "TolABIf", tolerance(&Values::tolAB)};
    edit::NumberFillin<Proc> TolCMCIf{this, "TolCMCIf", tolerance(&Values::tolCMC)};
    edit::NumberFillin<Proc> Tol2000If{this, "Tol2000If", tolerance(&Values::tol2000)};
    edit::NumberFillin<Proc> L_CMCIf{this, "L_CMCIf", weight(&Values::lCMC)};
    edit::NumberFillin<Proc> C_CMCIf{this, "C_CMCIf", weight(&Values::cCMC)};
    edit::NumberFillin<Proc> L_2000If{this, "L_2000If", weight(&Values::l2000)};
    edit::NumberFillin<Proc> C_2000If{this, "C_2000If", weight(&Values::c2000)};
    edit::NumberFillin<Proc> H_2000If{this, "H_2000If", weight(&Values::h2000)};
    // The callbacks read `itemText`, which is declared further down and does not exist yet while
    // this member is being constructed. They may therefore run only once the whole tool is built.
    vorn::ListBrowser DeltaETypIf{this, "DeltaETypIf",
                                  edit::tracingRest(*this, "DeltaETypIf",
                                                    {.onQryState = on(&etcolmeas::DeltaETypIf_onQryState),
                                                     .onSelect = on(&etcolmeas::DeltaETypIf_onSelect),
                                                     .onGetItemList = [this] { return edit::itemsOf(itemText); },
                                                     .onGetListDiff =
                                                         [this] {
                                                             // Hands over the complete list and leaves the second
                                                             // part empty; no difference to an earlier list is
                                                             // worked out.
                                                             return vorn::ListDiff{edit::itemsOf(itemText), {}};
                                                         },
                                                     .onGetStateDiff =
                                                         [this](PanelKey key) {
                                                             // Gives the pair that `DeltaETypIf_onSelect` stored,
                                                             // or an empty one when the panel has no proc.
                                                             const Proc* proc = procOf(key);
                                                             return proc ? proc->selChange : vorn::Mstr();
                                                         },
                                                     .onAbort = [this] { diagn(".DeltaETypIf_onAbort\n"); }}),
                                  vorn::startsDisabled};
    // The accessor returns a reference, so the switch reads and changes the value in
    // `proc.current` directly.
    edit::OnOffSwitch<Proc> Lamp{this, "LampIf", "LampDsp", [](Proc& proc) -> bool& { return proc.current.lamp; }};
    edit::OnOffSwitch<Proc> Horn{this, "HornIf", "HornDsp", [](Proc& proc) -> bool& { return proc.current.horn; }};

    Str itemText; ///< the formulas on offer, joined by ","

    /// The parameters of each formula, enabled while it is chosen.
    std::array<std::vector<vorn::PanelElement*>, formulas> parameters() {
        // The groups stand in the order of `Formula`, since `calculate_state` uses the same index
        // for names and groups.
        return {{{&TolABIf}, {&TolCMCIf, &L_CMCIf, &C_CMCIf}, {&Tol2000If, &L_2000If, &C_2000If, &H_2000If}}};
    }

    /// The first formula whose name is the chosen one; a list of fewer than three leaves the others without a name.
    void calculate_state(const Proc& proc) {
        // Stays without a value when no name matches. An empty optional equals no index, so every
        // group is then disabled.
        std::optional<std::size_t> chosen;
        for (std::size_t formula = 0; formula < formulas && !chosen; ++formula)
            if (proc.selected == proc.names[formula])
                chosen = formula;
        // Each element is set on every call, so the fields of the formula chosen before are
        // switched off as well. If the selection equals `names[1]`, `chosen` is 1: the three CMC
        // fields are enabled and the other five disabled. A read-only proc disables all eight.
        const auto groups = parameters();
        for (std::size_t formula = 0; formula < formulas; ++formula)
            for (vorn::PanelElement* element : groups[formula])
                element->enable(!proc.readonly() && chosen == formula, proc.sess);
    }

    int DeltaETypIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".DeltaETypIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return 0;
        diagn("etcolmeasproc_deltaetyp_state_query: %s\n", proc->selected);
        // Marks the entries equal to the current selection, comparing by name rather than by
        // position.
        vorn::fillItemStates(items, rows, [&](const Str& item) { return item == proc->selected; });
        return 0;
    }

    /// The name is taken as it comes, also one that the list does not hold.
    void DeltaETypIf_onSelect(PanelKey key, const Str& item) {
        diagn(".DeltaETypIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // The old formula has to be recorded before the next line overwrites it. Going from A to B
        // leaves the pair A, B for `onGetStateDiff`.
        proc->selChange = {proc->current.deltaEType, item};
        proc->current.deltaEType = item;
        proc->selected = item;
        // Works from `proc->selected`, so it must come after the assignment above.
        calculate_state(*proc);
        DeltaETypIf.state(key);
        user_change(key);
    }

    // Only the presence of a formula counts; tolerances and weights have no influence on the
    // state.
    static std::int16_t stateOf(const Values& values) {
        return values.deltaEType.empty() ? edit::stateSufficient : edit::stateComplete;
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etcolmeas_dm_read_qdata() arch=%s\n", archive);
        dbacccont access;
        // The order of the queries fixes the result numbers that `check_qdata` uses: methods are
        // 0, the global row is 1.
        tables::queryAll(access, archive, Method::name, Method::columns());
        return tables::queryAll(access, archive, Global::name, Global::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        const Mrcrd& methods = answer.result(0);
        // Both tables need at least one row before the job can count as complete, and one of the
        // method rows must also be active. Three inactive rows with a global row are still only
        // sufficient.
        if (methods.empty() || answer.result(1).empty())
            return edit::stateSufficient;
        return methods.contains(Method::Active, true) ? edit::stateComplete : edit::stateSufficient;
    }

    Mstr watched() const override { return {""}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etcolmeas_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        tables::queryAll(access, proc.dbname, Method::name, Method::columns());
        tables::queryAll(access, proc.dbname, Global::name, Global::columns());
        // The defaults come from the archive in `SelArch`, not from the job's own, and become
        // result 2 in `copy_edata`.
        return tables::queryAll(access, *SelArch, MethodDef::name, MethodDef::columns());
    }

    /// `CMGlobal` is taken also when neither method table has rows.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        const Mrcrd& set = answer.result(0);
        const Mrcrd& global = answer.result(1);
        const Mrcrd& defaults = answer.result(2);
        // Defaults are used only when the job has no method rows at all; a single stored row is
        // enough to ignore them. With both tables empty, the initial numbers of `Values` stay.
        if (set.empty() && defaults.empty())
            diagn(".etcolmeas_dm_copy_edata() Fail! Tables empty!\n");
        else
            takeMethods(proc, set.empty() ? defaults : set, set.empty());
        proc.globalMissing = global.empty();
        // Without a global row, lamp and horn stay on and `SettingId` keeps the value from `CMId`
        // that `get_edata` put there.
        if (!proc.globalMissing) {
            proc.current.SettingId = global.get(0, Global::SettingId);
            proc.current.horn = global.get(0, Global::HornActive);
            proc.current.lamp = global.get(0, Global::LampActive);
        }
        diagn(proc.current.deltaEType.empty() ? ".stateSufficient\n" : ".stateComplete\n");
        diagn(".etcolmeas_dm_copy_edata(DeltaETyp=%s)\n", proc.current.deltaEType);
    }

    /// A later marked row overrides an earlier one; a row of no listed formula gives no values.
    void takeMethods(Proc& proc, const Mrcrd& rows, bool fromDefaults) {
        Values& values = proc.current;
        for (const auto row : rows) {
            // Rows of either table are read through the `Method` fields, except for the marker, so
            // both tables must share these columns.
            const Str method = row[Method::Method];
            // The marker is evaluated before the name is checked, so a marked row sets the formula
            // even if it is not one of the three and supplies no numbers.
            if (fromDefaults ? row[MethodDef::Default] : row[Method::Active])
                values.deltaEType = proc.selected = method;
            if (method == proc.names[ab]) {
                // This formula has no weights, so the other columns of the row are not read.
                values.tolAB = row[Method::Tolerance];
            } else if (method == proc.names[cmc]) {
                values.tolCMC = row[Method::Tolerance];
                values.lCMC = row[Method::KL];
                values.cCMC = row[Method::KC];
            } else if (method == proc.names[de2000]) {
                values.tol2000 = row[Method::Tolerance];
                values.l2000 = row[Method::KL];
                values.c2000 = row[Method::KC];
                values.h2000 = row[Method::KH];
            } else {
                diagn(".etcolmeas_dm_copy_edata() Fail! Not allowed Delta E Type!\n");
            }
        }
    }

    void get_edata(Proc& proc, const dbacccont& answer) override {
        // Set before `copy_edata`, so that an existing global row can replace it.
        proc.current.SettingId = *CMId;
        diagn(".etcolmeas_deltaetyp_item\n");
        itemText.clear();
        for (std::size_t row = 0; row < DeltaETypList->size(); ++row) {
            const Str name = DeltaETypList->get(row, DeltaETypId);
            edit::appendItem(itemText, name);
            // The list on the panel takes all rows, but only the first three get a place in
            // `names`. Five rows give five entries to choose from and three with parameters.
            if (row < formulas)
                proc.names[row] = name;
        }
        proc.itemList = itemText;
        // Relies on the names filled above, because `takeMethods` assigns the numbers by comparing
        // with them.
        copy_edata(proc, answer);
        diagn(".etcolmeas_setup_proc()\n");
        setup_proc(proc);
        copyData(proc);
        // State and enabling are derived only now, when the formula and its values have been
        // loaded.
        proc.state = calc_state(proc);
        cb_state(proc);
        calculate_state(proc);
        answer_start(0);
    }

    bool mode_new(const Proc& proc) const override { return proc.newJob(); }
    std::int16_t calc_state(const Proc& proc) const override { return stateOf(proc.current); }

    /// Every operator action writes, also one that changes nothing.
    bool prep_ewrite(Proc&) override {
        diagn(".etcolmeas_prep_ewrite()\n");
        return true;
    }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etcolmeas_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        const Values& values = proc.current;
        Mrcrd methods(Method::columns(), formulas);
        // Columns are tolerance, KL, KC and KH; a weight that a formula does not have is written
        // as 1. A `tolAB` of 2.5 gives the row 2.5, 1, 1, 1.
        const std::array<std::array<double, 4>, formulas> parameters{
            {{values.tolAB, 1, 1, 1},
             {values.tolCMC, values.lCMC, values.cCMC, 1},
             {values.tol2000, values.l2000, values.c2000, values.h2000}}};
        // All three formulas are written, not just the chosen one, so the numbers of the inactive
        // ones are kept for a later change of formula.
        for (std::size_t formula = 0; formula < formulas; ++formula)
            methods[formula]
                .set(Method::Method, proc.names[formula])
                .set(Method::Tolerance, parameters[formula][0])
                .set(Method::KL, parameters[formula][1])
                .set(Method::KC, parameters[formula][2])
                .set(Method::KH, parameters[formula][3])
                .set(Method::Active, proc.names[formula] == values.deltaEType);
        Mrcrd global(Global::columns(), 1);
        global[0]
            .set(Global::SettingId, values.SettingId)
            .set(Global::LampActive, values.lamp)
            .set(Global::HornActive, values.horn);
        dbacccont access;
        // The method rows are replaced as a set, while the global row is written singly and
        // depends on `globalMissing`.
        tables::replaceAll(access, proc.dbname, Method::name, methods);
        return tables::writeSingle(access, proc.dbname, Global::name, global, proc.globalMissing);
    }

    // Cleared only after a successful write. If the write fails, the flag stays set and the next
    // attempt still treats the row as missing.
    void write_edata_ok(Proc& proc) override { proc.globalMissing = false; }

    // For lamp and horn only the keys take input; their displays are refreshed in
    // `update_elements` instead.
    std::vector<vorn::PanelElement*> editables() override {
        return {&TolABIf,  &TolCMCIf, &Tol2000If,   &L_CMCIf,  &C_CMCIf, &L_2000If,
                &C_2000If, &H_2000If, &DeltaETypIf, &Lamp.key, &Horn.key};
    }

    void update_elements(PanelKey key) override {
        for (vorn::StrFillin* fillin :
             {&TolABIf, &TolCMCIf, &Tol2000If, &L_CMCIf, &C_CMCIf, &L_2000If, &C_2000If, &H_2000If})
            fillin->update(key);
        DeltaETypIf.list(key);
        Lamp.display.update(key);
        Horn.display.update(key);
    }
};

} // namespace

const vorn::ApplClass class_etcolmeas = vorn::applclass<etcolmeas>("etcolmeas");
