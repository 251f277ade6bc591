// The trigger page: the trigger units of `TriggerUnit`, of which the operator selects one or more; every field shows
// the value that all selected units share and an entry goes into all of them. Pulses per format, path per pulse and
// standstill frequency are derived anew at every write, with the format length of row 0 of `ProductDscr`. A unit's
// values go into the rows of its `TrigId`; rows without a unit are written back as loaded.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"
#include "plugins/common/trigger/pulses.hpp"

#include <cmath>

namespace service {
namespace {

namespace Unit = tables::TriggerUnit;
namespace Product = tables::ProductDscr;

using vorn::Str;

// The highest mode the operator can step to, and also the one whose text stands in for modes out
// of range.
constexpr std::int16_t lastMode = 5;

// Modes 1 and 2 are the ones for which `mmPerRevol` can be edited and is shown; the trace in
// `write()` names all others repeat clock.
bool pathClock(std::int16_t mode) {
    return mode == 1 || mode == 2;
}

} // namespace

// `units` holds the working copy of each trigger unit together with its selection. The fields have
// no values of their own: they read through `shared()` and write into all units that `selected()`
// returns. Every change of selection or mode must be followed by `applyModeRule()` and an update
// of the fields affected, which `selectionChanged()` does for a selection and
// `SyncModeAct_onActivate()` for a mode. The table sees the values, and those derived from them,
// only in `write()`.
class servicetrigger : public servicepage {
public:
    servicetrigger()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "servicetrigger",
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    void take_loaded() override {
        // Read before the units are written back; 0.0 is the fallback, which `write()` treats as
        // no format length.
        formatLength = product.value(Product::FormatLength, 0.0);
        diagn(".servicetrigger_get_loadeddata()OK! FormatLength: %f\n", formatLength);
        for (const auto row : table.rows) {
            const Str id = row[Unit::TrigId];
            diagn(".servicetrigger_get_loadeddata()OK! TrigId: '%s'\n  DigitRes: %d, DigitMult: %d, DigitDiv: %d, "
                  "MmPerRevol: %f, Mode: %d, EncDir: %d, EncDirNorm: %d, EncDirRevers: %d, Simulation: %i\n  "
                  "SignalsRange: %i, StdstllSpeed: %f\n  GearEnc: %d, GearPrintCyl: %d, TeethPerRevol: %d\n",
                  id, row[Unit::DigitRes], row[Unit::DigitMult], row[Unit::DigitDiv], row[Unit::MmPerRevol],
                  row[Unit::Mode], row[Unit::EncDir] > 0, row[Unit::EncDirNorm] > 0, row[Unit::EncDirRevers] > 0,
                  row[Unit::Simulation], row[Unit::SigRange], row[Unit::StdstllSpeed], row[Unit::GearEnc],
                  row[Unit::GearPrintCyl], row[Unit::TeethPerRevol]);
            // An empty id gets no unit, so `put_values()` passes over the row.
            if (id.empty())
                continue;
            servicetrigdscr& unit = units.findOrCreate(id);
            // The right side is built completely before the assignment, so the old `selected`
            // survives while all else comes from the row. `EncDir` is only traced: `direction`
            // comes from `EncDirNorm`, and `write()` sets both columns from it.
            unit = {.selected = unit.selected,
                    .mode = row[Unit::Mode],
                    .digitRes = row[Unit::DigitRes],
                    .digitMult = row[Unit::DigitMult],
                    .digitDiv = row[Unit::DigitDiv],
                    .direction = row[Unit::EncDirNorm] > 0,
                    .reverse = row[Unit::EncDirRevers] > 0,
                    .mmPerRevol = row[Unit::MmPerRevol],
                    .simulation = row[Unit::Simulation],
                    .sigRange = row[Unit::SigRange],
                    .stdstllSpeed = row[Unit::StdstllSpeed],
                    .gearEnc = row[Unit::GearEnc],
                    .gearPrintCyl = row[Unit::GearPrintCyl],
                    .teeth = row[Unit::TeethPerRevol]};
        }
        // The selection must be cleared before the default is applied, because `toggle()` flips. A
        // default unit still selected from the previous load would otherwise be switched off by
        // the next one.
        if (resetSelection() || !DefDigitizer->empty())
            for (auto& [id, unit] : units)
                unit.selected = false;
        // The attribute goes through the same splitting as a click, so it may name several units;
        // ids without a unit have no effect.
        if (!DefDigitizer->empty())
            toggle(*DefDigitizer);
        // The list gets its items first, then `selectionChanged()` refreshes states, fields and
        // displays.
        ServSelectTrig.list();
        selectionChanged();
    }

    // If several rows share a `TrigId`, each of them gets the unit's full set of values.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (auto row : table.rows)
            if (const servicetrigdscr* unit = units.find(row[Unit::TrigId]))
                write(*unit, row);
    }

    /// Sets one column of a unit's row and traces it.
    template <class T>
    void column(vorn::Mrcrd::Row row, vorn::Field<T> field, T value) {
        row.set(field, value);
        const Str name(field.name);
        // Decided at compile time from the column's type, so each value is traced with a format
        // that fits it.
        if constexpr (std::is_same_v<T, double>)
            diagn(".enter_stWriteUserData() %s = %f: \n", name, value);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            diagn(".enter_stWriteUserData() %s = %i: \n", name, value);
        else
            diagn(".enter_stWriteUserData() %s = %d: \n", name, value);
    }

    // Writes the edited values first, then the derived ones. A derived value that cannot be
    // computed is traced as a failure and its column keeps what the row held.
    void write(const servicetrigdscr& unit, vorn::Mrcrd::Row row) {
        diagn(".enter_stWriteUserData() m_FormatLength = %f \n", formatLength);
        column(row, Unit::Mode, unit.mode);
        column(row, Unit::DigitRes, unit.digitRes);
        column(row, Unit::DigitMult, unit.digitMult);
        column(row, Unit::DigitDiv, unit.digitDiv);
        // One flag feeds both columns, so `EncDir` and `EncDirNorm` agree after every write. Flags
        // are written as 1 or 0.
        column(row, Unit::EncDir, std::int16_t{unit.direction});
        column(row, Unit::EncDirNorm, std::int16_t{unit.direction});
        column(row, Unit::EncDirRevers, std::int16_t{unit.reverse});
        column(row, Unit::MmPerRevol, unit.mmPerRevol);
        // The share of one revolution that falls to one digit: 500.0 with a resolution of 1000
        // gives 0.5. A resolution of 0 gives 0.0 instead of a division by zero.
        column(row, Unit::RevolPerDigit, unit.digitRes == 0 ? 0.0 : unit.mmPerRevol / unit.digitRes);
        column(row, Unit::Simulation, unit.simulation);
        column(row, Unit::SigRange, unit.sigRange);
        column(row, Unit::StdstllSpeed, unit.stdstllSpeed);
        column(row, Unit::GearEnc, unit.gearEnc);
        column(row, Unit::GearPrintCyl, unit.gearPrintCyl);
        column(row, Unit::TeethPerRevol, unit.teeth);
        // The count depends on the mode, so all inputs are passed and the helper sorts out which
        // ones apply. It reports the result and a fault separately, and both are looked at below.
        const trigger::Pulses pulses = trigger::pulsesPerFormat({.DigitRes = unit.digitRes,
                                                                 .DigitMult = unit.digitMult,
                                                                 .DigitDiv = unit.digitDiv,
                                                                 .MmPerRevol = unit.mmPerRevol,
                                                                 .Mode = unit.mode,
                                                                 .GearEnc = unit.gearEnc,
                                                                 .GearPrintCyl = unit.gearPrintCyl},
                                                                formatLength);
        if (pulses.fault == trigger::PulsesFault::GearPrintCylZero)
            diagn(".enter_stWriteUserData()failure - GearPrintCyl == 0\n");
        // Tests whether there is a result, not whether it is non-zero; a count of 0 would be
        // written.
        if (pulses.pulses) {
            row.set(Unit::DigPerFormat, *pulses.pulses);
            if (pathClock(unit.mode))
                diagn(".enter_stWriteUserData() Path Clock:\t %s = %d:  Digitizer = %d  DigitizerMulti = %d  "
                      "DigitizerDivisor = %d  m_FormatLength = %f  Revolution = %f\n",
                      Str(Unit::DigPerFormat.name), *pulses.pulses, unit.digitRes, unit.digitMult, unit.digitDiv,
                      formatLength, unit.mmPerRevol);
            else
                diagn(".enter_stWriteUserData() Repeat Clock:  %s = %d:  Digitizer = %d  DigitizerMulti = %d  "
                      "DigitizerDivisor = %d\n",
                      Str(Unit::DigPerFormat.name), *pulses.pulses, unit.digitRes, unit.digitMult, unit.digitDiv);
        } else
            diagn(".enter_stWriteUserData()failure - %s\n",
                  unit.mmPerRevol == 0.0 ? "Revolution == 0.0" : "DigitizerDivisor == 0");
        // Guards the division. With a standstill speed of 60 and a format length of 500 the
        // frequency is 60 * 100 / (500 * 6) = 2.0.
        if (formatLength != 0.0) {
            const double frequency = unit.stdstllSpeed * 100 / (formatLength * 6);
            row.set(Unit::StdstllSpeedFrq, frequency);
            diagn(".enter_stWriteUserData() %s = %f:  StdstllSpeed = %f  m_FormatLength = %f \n",
                  Str(Unit::StdstllSpeedFrq.name), frequency, unit.stdstllSpeed, formatLength);
        } else
            diagn(".enter_stWriteUserData()failure - m_FormatLength == 0\n");
    }

    // Includes the three mode-dependent fields, which `applyModeRule()` then restricts further.
    std::vector<vorn::PanelElement*> editables() override {
        return {&SyncModeAct, &DigitizerIf,    &DgMultiIf, &DgDivisorIf,  &TrigDirection.Act,   &TrigDirReverse.Act,
                &StopIdentIf, &Simulation.Act, &TeethIf,   &RevolutionIf, &RelationDigitizerIf, &RelationPressIf};
    }

    // The order matters: the base call switches the page's elements as a whole, and the mode rule
    // then takes back the fields that the selected modes do not have.
    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        applyModeRule();
    }

    /// The mode-dependent fields are enabled while every selected unit is in a mode that has them.
    void applyModeRule() {
        const bool on = editActive();
        // With modes 3 and 4 selected together, only `RelationDigitizerIf` is enabled: mode 3
        // lacks the press relation, and neither is a path clock. With no unit selected all three
        // conditions hold, and the page's edit state alone decides.
        RevolutionIf.enable(on && allSelected([](const servicetrigdscr& unit) { return pathClock(unit.mode); }));
        RelationDigitizerIf.enable(
            on && allSelected([](const servicetrigdscr& unit) { return unit.mode == 3 || unit.mode == 4; }));
        RelationPressIf.enable(on && allSelected([](const servicetrigdscr& unit) { return unit.mode == 4; }));
    }

    template <class Predicate>
    bool allSelected(Predicate holds) const {
        for (const auto& [id, unit] : units)
            if (unit.selected && !holds(unit))
                return false;
        // Also reached when no unit is selected, so callers get true for an empty selection.
        return true;
    }

    // The pointers lead into `units` and are meant for immediate use; they must not be kept across
    // a load, which may add units.
    std::vector<servicetrigdscr*> selected() {
        std::vector<servicetrigdscr*> chosen;
        for (auto& [id, unit] : units)
            if (unit.selected)
                chosen.push_back(&unit);
        return chosen;
    }

    // Gives the value on which all selected units agree. Two units with 500 and 500 yield 500,
    // with 500 and 1000 nothing, which the fields show as blank.
    template <class T>
    std::optional<T> shared(T servicetrigdscr::*member) {
        std::vector<T> values;
        for (const servicetrigdscr* unit : selected())
            values.push_back(unit->*member);
        return commonValue(values);
    }

    // Flips each named unit and leaves the others alone, which is how several units come to be
    // selected. It refreshes nothing, so the caller has to follow up with `selectionChanged()`.
    void toggle(const Str& text) {
        diagn(".servicetrigger_sel_itm(): %s\n", text);
        for (const Str& key : splitKeys(text)) {
            diagn(".servicetrigger_sel_itm(): Key= %s\n", key);
            // Ids that belong to no unit are skipped.
            if (servicetrigdscr* unit = units.find(key))
                unit->selected = !unit->selected;
        }
    }

    // Everything on the page depends on which units are selected, so all fields and displays are
    // refreshed here, not just the list. The fields' enabling is settled before their values are
    // updated.
    void selectionChanged() {
        applyModeRule();
        ServSelectTrig.state();
        for (vorn::StrFillin* field : {&DigitizerIf, &DgMultiIf, &DgDivisorIf, &StopIdentIf, &TeethIf, &RevolutionIf,
                                       &RelationDigitizerIf, &RelationPressIf})
            field->update();
        for (vorn::StrDisplay* display : {&TextSyncModeDsp, &TrigDirection.Dsp, &TrigDirReverse.Dsp, &Simulation.Dsp})
            display->update();
    }

    void ServSelectTrig_onQryValue(const vorn::Mstr& keys, vorn::Mrcrd& answer) const {
        for (const Str& key : keys)
            if (units.contains(key))
                answer.append()
                    .set(vorn::ItemName, key)
                    .set(vorn::Field<Str>{"JobName"}, key)
                    .set(vorn::Field<Str>{"JobState"}, "IconName");
    }

    Str TextSyncModeDsp_onGetValue() {
        const std::optional<std::int16_t> mode = shared(&servicetrigdscr::mode);
        // Remembered for `SyncModeAct_onActivate()`, which steps the modes only if the operator
        // was last shown a common one.
        modeShown = mode.has_value();
        if (!mode)
            return "T_NOTHING";
        // Modes 0 to 4 have their own text, all others share that of mode 5: a stored 7 or -1 is
        // shown as `T_SER_SYNC_MODE_5`.
        return "T_SER_SYNC_MODE_" +
               vorn::toText(static_cast<std::int64_t>(*mode >= 0 && *mode < lastMode ? *mode : lastMode));
    }

    /// Steps the mode of every selected unit, 0 to 5 and round; without one shared mode they all go to 0.
    int SyncModeAct_onActivate() {
        diagn(".SyncModeAct_onActivate\n");
        if (!acceptsEntries())
            return -1;
        // The optional is tested for presence, so a shared mode of 0 counts as shared. The
        // decision is made once, before the loop begins to change the modes it rests on.
        const bool step = modeShown && shared(&servicetrigdscr::mode);
        // With a shared mode, 2 becomes 3 and 5 goes round to 0, as does anything above 5. Units
        // in modes 1 and 4 have none in common and both go to 0, so the next press steps them
        // together.
        for (servicetrigdscr* unit : selected())
            unit->mode =
                step ? static_cast<std::int16_t>(unit->mode >= lastMode ? 0 : unit->mode + 1) : std::int16_t{0};
        // Its value query also renews `modeShown`, on which the next press depends.
        TextSyncModeDsp.update();
        // The new mode decides which of the three fields below are enabled and whether they show a
        // value.
        applyModeRule();
        for (vorn::StrFillin* field : {&RevolutionIf, &RelationDigitizerIf, &RelationPressIf})
            field->update();
        user_change();
        return 0;
    }

    /// A field of a member that all selected units share: whole numbers within the limits cut toward zero, decimals
    /// within the limits as they are. `shows` tells when the field shows its value.
    template <class T>
    NumberField::Setup field(T servicetrigdscr::*member, std::function<std::pair<double, double>()> limits,
                             std::function<bool(double)> accepts = {}, std::function<bool()> shows = {}) {
        // Every member type but double counts as whole; this one flag picks both the parsing and
        // the display.
        constexpr bool whole = !std::is_same_v<T, double>;
        return {.parse = std::is_same_v<T, std::int16_t> ? Parse::Int16
                         : whole                         ? Parse::Int32
                                                         : Parse::Decimal,
                .get =
                    [this, member, shows] {
                        // NaN stands for nothing to show: either the units differ or `shows` says
                        // that the selected modes do not have this value.
                        const std::optional<T> value = shared(member);
                        return value && (!shows || shows()) ? static_cast<double>(*value) : std::nan("");
                    },
                .set =
                    [this, member](double value) {
                        // The cast drops the fraction for whole members, 12.9 becoming 12, and
                        // changes nothing for doubles.
                        for (servicetrigdscr* unit : selected())
                            unit->*member = static_cast<T>(value);
                    },
                .limits = std::move(limits),
                .accepts = std::move(accepts),
                .format =
                    [](double value) {
                        // Has to come before the cast below, since converting NaN to an integer is
                        // undefined.
                        if (std::isnan(value))
                            return Str();
                        // Decimals are shown with three places, 0.5 as 0.500.
                        return whole ? vorn::toText(static_cast<std::int64_t>(value)) : fixedText(value, 3);
                    }};
    }

    // The attributes are held by reference and read at each call, so a changed limit takes effect
    // without rebuilding the field. Their fractions are cut, so a maximum of 99.9 limits entries
    // to 99.
    std::function<std::pair<double, double>()> wholeLimits(const Attr<double>& min, const Attr<double>& max) {
        return [&min, &max] { return std::pair<double, double>(std::trunc(*min), std::trunc(*max)); };
    }

    /// A unit's pulses are multiplied or divided, never both.
    bool multiplierFits(double value) {
        // A multiplier above its minimum is taken only if the divisor of every selected unit is at
        // its own minimum. With both minimums at 1, a multiplier of 4 is refused while one
        // selected unit has divisor 2, but 1 is accepted. A multiplier of 3 is refused in any
        // case.
        return value != 3 && (value <= std::trunc(*MinDgMulti) || allSelected([this](const servicetrigdscr& unit) {
                                  return unit.digitDiv <= std::trunc(*MinDgDivisor);
                              }));
    }
    bool divisorFits(double value) {
        // The same rule seen from the divisor, without an excluded number. To change a unit from
        // multiplying to dividing, the multiplier must first go back to its minimum.
        return value <= std::trunc(*MinDgDivisor) ||
               allSelected([this](const servicetrigdscr& unit) { return unit.digitMult <= std::trunc(*MinDgMulti); });
    }

    // Serves the item list as well as the state and value diffs, so each refresh covers all units.
    vorn::Mstr itemList() const {
        diagn(".servicetrigger_build_itemlist\n");
        return units.keys();
    }

    // Binds a toggle to one flag of the selected units. The getter returns an empty optional when
    // they differ, and switching sets all of them to the same state.
    Toggle::Setup flag(bool servicetrigdscr::*member, const char* getTrace) {
        return {.get = [this, member] { return shared(member); },
                .set =
                    [this, member](bool on) {
                        for (servicetrigdscr* unit : selected())
                            unit->*member = on;
                    },
                .getTrace = getTrace,
                .activationTrace = true};
    }

    // If set, each load replaces the operator's selection by these units; if empty, the selection
    // survives unless `resetSelection()` clears it.
    Attr<Str> DefDigitizer{this, "DefDigitizer"};
    // The limit attributes stand before the fields because the field setups keep references to
    // them. By default they admit only 0 to 1, so the panel has to set the real limits.
    Attr<double> MinDigitizer{this, "MinDigitizer", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxDigitizer{this, "MaxDigitizer", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinDgMulti{this, "MinDgMulti", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxDgMulti{this, "MaxDgMulti", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinDgDivisor{this, "MinDgDivisor", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxDgDivisor{this, "MaxDgDivisor", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinStopIdent{this, "MinStopIdent", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxStopIdent{this, "MaxStopIdent", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    // This pair limits `RelationDigitizerIf`; the next one, `MinGearDenom` and `MaxGearDenom`,
    // limits `RelationPressIf`.
    Attr<double> MinGearNum{this, "MinGearNum", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxGearNum{this, "MaxGearNum", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinGearDenom{this, "MinGearDenom", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxGearDenom{this, "MaxGearDenom", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinDgOutDiv{this, "MinDgOutDiv", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxDgOutDiv{this, "MaxDgOutDiv", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinTeeth{this, "MinTeeth", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxTeeth{this, "MaxTeeth", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};

    // Loads add or overwrite units but never remove one; a unit whose row is gone stays listed,
    // and nothing is written for it.
    vorn::objctreg<Str, servicetrigdscr> units;
    // One length for all units, taken over at load and used at every write.
    double formatLength = 0.0;
    bool modeShown = false; ///< the mode display last showed one shared mode
    PageTable table{this, "TriggerUnit", tables::rdfTriggerUnit()};
    // Only read, for the format length; `put_values()` does not touch it.
    PageTable product{this, "ProductDscr", tables::rdfProductDscr()};

    vorn::Activator SyncModeAct{
        this, "SyncModeAct", {.onActivate = on(&servicetrigger::SyncModeAct_onActivate)}, vorn::startsDisabled};
    // The getter has a side effect, as it records in `modeShown` what was shown.
    vorn::StrDisplay TextSyncModeDsp{
        this,
        "TextSyncModeDsp",
        {.onGetInfo = [] { return Str(); }, .onGetValue = on(&servicetrigger::TextSyncModeDsp_onGetValue)}};
    NumberField DigitizerIf{this, "DigitizerIf",
                            field(&servicetrigdscr::digitRes, wholeLimits(MinDigitizer, MaxDigitizer))};
    // The extra check runs against the divisors of the units selected at the time of the entry.
    NumberField DgMultiIf{this, "DgMultiIf",
                          field(&servicetrigdscr::digitMult, wholeLimits(MinDgMulti, MaxDgMulti),
                                [this](double value) { return multiplierFits(value); })};
    NumberField DgDivisorIf{this, "DgDivisorIf",
                            field(&servicetrigdscr::digitDiv, wholeLimits(MinDgDivisor, MaxDgDivisor),
                                  [this](double value) { return divisorFits(value); })};
    // Works on the flag that `write()` puts into both `EncDir` and `EncDirNorm`.
    Toggle TrigDirection{this, "TrigDirectionAct", "TrigDirectionDsp",
                         flag(&servicetrigdscr::direction, "servicetrigger_GetTrigDirection")};
    Toggle TrigDirReverse{this, "TrigDirReverseAct", "TrigDirReverseDsp",
                          flag(&servicetrigdscr::reverse, "servicetrigger_GetTrigDirReverse")};
    // Has no limits, but refuses 0, with which `write()` could not derive the pulses of a path
    // clock. The field stays blank unless all selected units are in mode 1 or 2.
    NumberField RevolutionIf{
        this, "RevolutionIf",
        field(
            &servicetrigdscr::mmPerRevol, {}, [](double value) { return value != 0.0; },
            [this] { return allSelected([](const servicetrigdscr& unit) { return pathClock(unit.mode); }); })};
    // Takes the limits uncut, unlike the whole-number fields, because this member is a decimal.
    NumberField StopIdentIf{this, "StopIdentIf",
                            field(&servicetrigdscr::stdstllSpeed, minMax(MinStopIdent, MaxStopIdent))};
    // Unlike a list with a single current item, a click here adds a unit to the selection or takes
    // it out.
    vorn::ListBrowser ServSelectTrig{
        this,
        "ServSelectTrig",
        {.onQryState =
             [this](const vorn::Mstr& keys, vorn::Mrcrd& answer) {
                 for (const Str& key : keys)
                     if (const servicetrigdscr* unit = units.find(key))
                         answer.append().set(vorn::ItemName, key).set(vorn::ItemState, std::int16_t{unit->selected});
             },
         .onQryValue = [this](const vorn::Mstr& keys, const Str&,
                              vorn::Mrcrd& answer) { ServSelectTrig_onQryValue(keys, answer); },
         .onSelect =
             [this](const Str& text) {
                 diagn(".ServSelectTrig_onSelect\n");
                 // The flags are flipped first, since `selectionChanged()` computes everything
                 // from them.
                 toggle(text);
                 selectionChanged();
             },
         .onSelectAll =
             [this](bool all) {
                 diagn(".ServSelectTrig_onSelectAll\n");
                 diagn(".servicetrigger_select_all():\n");
                 // Sets the flags directly instead of flipping them, so the result does not depend
                 // on the earlier selection.
                 for (auto& [id, unit] : units)
                     unit.selected = all;
                 selectionChanged();
             },
         .onGetItemList = [this] { return itemList(); },
         .onGetListDiff = [] { return vorn::ListDiff{}; },
         .onGetStateDiff = [this] { return itemList(); },
         .onGetValueDiff = [this] { return itemList(); }}};
    Toggle Simulation{this, "SimulationAct", "SimulationDsp",
                      flag(&servicetrigdscr::simulation, "servicetrigger_GetSimulation")};
    // The condition for showing the value repeats the one in `applyModeRule()` that enables the
    // field; the two have to change together, or the field could be open for entry yet blank.
    NumberField RelationDigitizerIf{
        this, "RelationDigitizerIf", field(&servicetrigdscr::gearEnc, wholeLimits(MinGearNum, MaxGearNum), {}, [this] {
            return allSelected([](const servicetrigdscr& unit) { return unit.mode == 3 || unit.mode == 4; });
        })};
    // Shown for mode 4 only, again matching `applyModeRule()`. A selection of modes 3 and 4 shows
    // the digitizer relation but leaves this field blank.
    NumberField RelationPressIf{
        this, "RelationPressIf",
        field(&servicetrigdscr::gearPrintCyl, wholeLimits(MinGearDenom, MaxGearDenom), {},
              [this] { return allSelected([](const servicetrigdscr& unit) { return unit.mode == 4; }); })};
    // Open in every mode, so it needs neither an extra check nor a condition for showing.
    NumberField TeethIf{this, "TeethIf", field(&servicetrigdscr::teeth, wholeLimits(MinTeeth, MaxTeeth))};
};

} // namespace service

const vorn::ApplClass class_servicetrigger = vorn::applclass<service::servicetrigger>("servicetrigger");
