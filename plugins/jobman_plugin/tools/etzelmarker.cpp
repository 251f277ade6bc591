/*
 * Edits five on/off flags kept in one row of `ZelMarkerParam`, with a panel switch for each. The
 * start read goes through `read_edata` and `copy_edata` into `current`, which the switches change
 * in place and `write_edata` stores back as a whole row. `noRow` carries the outcome of the start
 * read to `mode_new` until `write_edata_ok` clears it. Rows changed elsewhere arrive through
 * `copy_udata`, and `update_kept` refreshes the state and the displays.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using vorn::Field;
using vorn::Str;

constexpr const char* ZelMarkerParam = "ZelMarkerParam";
constexpr Field<bool> RegisterActive{"RegisterActive"};
constexpr Field<bool> StreakActive{"StreakActive"};
constexpr Field<bool> ColourActive{"ColourActive"};
constexpr Field<bool> FlawActive{"FlawActive"};
constexpr Field<bool> SporadicActive{"SporadicActive"};

struct etzelmarkerproc : edit::editproc {
    // Member order matters: `takeRows` and `copy_edata` fill this struct by position, and as all
    // members are bool, a swapped pair would compile and silently exchange two switches.
    struct Values {
        bool reg = false;
        bool streak = false;
        bool colour = false;
        bool flaw = false;
        bool sporadic = false;
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    bool noRow = true; ///< the start read found no row
};

/// Which defect classes of the inspection fire the defect marker: five switches in the one row of
/// `ZelMarkerParam`. A job without a row takes the `Def...Active` attributes and is written at its start; another
/// client's change is shown and written with the next toggle.
class etzelmarker : public edit::edittool<etzelmarkerproc> {
public:
    etzelmarker() : edittool("etzelmarker") {}

private:
    using Proc = etzelmarkerproc;
    using Values = Proc::Values;

    // These five are only the starting point in `copy_edata`; a row found in the table overrides
    // all of them together.
    Attr<bool> DefRegActive{this, "DefRegActive"};
    Attr<bool> DefStrkActive{this, "DefStrkActive"};
    Attr<bool> DefColActive{this, "DefColActive"};
    Attr<bool> DefFlwActive{this, "DefFlwActive"};
    Attr<bool> DefSprdActive{this, "DefSprdActive"};

    // Each lambda returns a reference into `proc.current`, not a copy, so that the switch can
    // change the very value `write_edata` stores.
    edit::OnOffSwitch<Proc> Reg{this, "MarkerRegActIf", "MarkerRegDspIf",
                                [](Proc& proc) -> bool& { return proc.current.reg; }};
    edit::OnOffSwitch<Proc> Strk{this, "MarkerStrkActIf", "MarkerStrkDspIf",
                                 [](Proc& proc) -> bool& { return proc.current.streak; }};
    edit::OnOffSwitch<Proc> Col{this, "MarkerColActIf", "MarkerColDspIf",
                                [](Proc& proc) -> bool& { return proc.current.colour; }};
    edit::OnOffSwitch<Proc> Flw{this, "MarkerFlwActIf", "MarkerFlwDspIf",
                                [](Proc& proc) -> bool& { return proc.current.flaw; }};
    edit::OnOffSwitch<Proc> Sprd{this, "MarkerSprdActIf", "MarkerSprdDspIf",
                                 [](Proc& proc) -> bool& { return proc.current.sporadic; }};

    /// The last row wins; without rows the values stay.
    void takeRows(Proc& proc, const Mrcrd& rows) {
        for (const auto row : rows) {
            proc.current = {row[RegisterActive], row[StreakActive], row[ColourActive], row[FlawActive],
                            row[SporadicActive]};
            // `copy_udata` comes through here too, so this trace line also appears for updates,
            // despite the name it prints.
            diagn(".etzelmarker_dm_copy_edata() %d %d %d %d %d\n", int(proc.current.reg), int(proc.current.streak),
                  int(proc.current.colour), int(proc.current.flaw), int(proc.current.sporadic));
        }
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etzelmarker_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        return tables::queryAll(access, archive, ZelMarkerParam, tables::ZelMarkerParamColumns());
    }

    // An archive without a row still counts as sufficient, since `copy_edata` can fill the values
    // from the attributes; one row or more makes it complete.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        return answer.result(0).empty() ? edit::stateSufficient : edit::stateComplete;
    }

    Mstr watched() const override { return {ZelMarkerParam}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etzelmarker_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        return tables::queryAll(access, proc.dbname, ZelMarkerParam, tables::ZelMarkerParamColumns());
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override {
        diagn(".etzelmarker_get_edata()\n");
        // The defaults must go in before `takeRows`, which leaves `current` alone when there are
        // no rows; otherwise a job without a row would start with its previous values.
        proc.current = {*DefRegActive, *DefStrkActive, *DefColActive, *DefFlwActive, *DefSprdActive};
        const Mrcrd& rows = answer.result(0);
        proc.noRow = rows.empty();
        if (proc.noRow)
            diagn(".etzelmarker_dm_copy_edata() empty\n");
        takeRows(proc, rows);
    }

    bool mode_new(const Proc& proc) const override { return proc.noRow; }

    // Each combination of the switches is valid, all five off included, so the values are not
    // looked at.
    std::int16_t calc_state(const Proc&) const override { return edit::stateSufficient; }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etzelmarker_dm_write_edata() tan=%ld arch=%s Size:%i\n", proc.tan, proc.dbname, 1);
        // All five flags are written even if one was toggled; the other four come from `current`,
        // which is why `copy_udata` has to keep it up to date.
        const Values& values = proc.current;
        Mrcrd row(tables::ZelMarkerParamColumns(), 1);
        row[0]
            .set(RegisterActive, values.reg)
            .set(StreakActive, values.streak)
            .set(ColourActive, values.colour)
            .set(FlawActive, values.flaw)
            .set(SporadicActive, values.sporadic);
        dbacccont access;
        return tables::replaceAll(access, proc.dbname, ZelMarkerParam, row);
    }

    void write_edata_ok(Proc& proc) override {
        diagn(".etzelmarker_dm_write_edata_ok()\n");
        // From here on the job has its row, so `mode_new` stops reporting it as new.
        proc.noRow = false;
    }

    bool update_supp() const override { return true; }

    // Unlike `copy_edata` this sets no defaults first and leaves `noRow` as it is, so an empty
    // update changes nothing.
    void copy_udata(Proc& proc, const dbacccont& answer) override {
        diagn(".etzelmarker_dm_copy_udata() \n");
        takeRows(proc, answer.result(0));
    }

    void update_kept(Proc& proc) override {
        update_state(proc);
        update_elements(proc.sess);
    }

    // A further switch has to be added here and in `update_elements`, as the two lists are kept
    // separately.
    std::vector<vorn::PanelElement*> editables() override {
        return {&Reg.key, &Strk.key, &Col.key, &Flw.key, &Sprd.key};
    }

    void update_elements(PanelKey key) override {
        for (vorn::StrDisplay* display : {&Reg.display, &Strk.display, &Col.display, &Flw.display, &Sprd.display})
            display->update(key);
    }
};

} // namespace

const vorn::ApplClass class_etzelmarker = vorn::applclass<etzelmarker>("etzelmarker");
