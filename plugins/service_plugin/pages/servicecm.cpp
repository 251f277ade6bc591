// The colour-measurement page: the iris stored for each camera (`CMCamera`) beside the live iris motors, the settings
// of row 0 of `CMInspection`, the Butterworth and IR filters of `CMFilter` and the methods of `CMMethodDef`, which lies
// in the selected job's archive `SelArch`. The fields work on the loaded rows themselves. While the Butterworth
// coefficients do not sum to 1, their entries and order changes are kept and shown but not written, and a warning
// shows; the next change that makes the sum right writes all tables.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/iris.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace service {
namespace {

namespace Cam = tables::CMCamera;
namespace Insp = tables::CMInspection;
namespace Filt = tables::CMFilter;
namespace Meth = tables::CMMethodDef;

using vorn::Str;

// The filter names are the keys by which rows of the filter table are found, so they must match
// its name column exactly.
constexpr const char* butterworth = "ButterWorth";
constexpr const char* irFilter = "IR-Filter";
// The position in this list is also the index into `defaults` and the number the three method
// switches pass to makeDefault(). Reordering it means changing those switches as well.
constexpr std::array<const char*, 3> methods{"ab", "cmc", "2000"};

/// Whether K1 + K2 - K3 is 1 within the double's precision.
bool sumsToOne(double k1, double k2, double k3) {
    // Decimal fractions are rarely exact in binary, so a plain comparison would reject correct
    // entries. The tolerance admits just the nearest double on either side of 1. Coefficients 0.5,
    // 0.75 and 0.25 give exactly 1 and pass; 0.6, 0.75 and 0.25 give 1.1 and fail.
    const double sum = k1 + k2 - k3;
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    const double tolerance = std::abs(sum) > 1.0 ? epsilon * std::abs(sum) : epsilon;
    return sum == 1.0 || std::abs(sum - 1.0) < tolerance;
}

} // namespace

// The loaded table rows are the working copy, and the number fields read and change them directly.
// The flags below are copies for the switch displays, so each action has to change the flag and
// the row together.
class servicecm : public servicepage {
public:
    servicecm() : servicepage({.traceName = "servicecm", .takeTraces = false}) {}

private:
    /// A loaded row: row 0 of a table, or the first whose key column holds `key`.
    struct RowOf {
        // Holds the way to a row and not the row itself. Each use searches again, so a field made
        // once in the constructor still reaches the right row after a reload.
        PageTable* table;
        vorn::Field<Str> column{""};
        const char* key = nullptr;

        std::optional<vorn::Mrcrd::Row> find() const {
            // Without a key this means row 0. The one size check that follows covers both an empty
            // table and a key that no row holds.
            const std::size_t row = key ? table->rows.find(column, key) : 0;
            if (row >= table->rows.size())
                return std::nullopt;
            return table->rows[row];
        }
    };

    /// A switch: an activator and the display of its flag.
    struct Switch {
        // `flag` is called whenever the display is asked for its text, and `activate` does the
        // work of a click. Both work on members of the page, so the page must outlive the switch.
        Switch(servicecm* page, Str act, Str dsp, std::function<bool()> flag, std::function<void()> activate)
            : Act(page, std::move(act),
                  {.onActivate =
                       [page, activate = std::move(activate)] {
                           // Outside a permitted entry the click is refused before `activate` can
                           // change anything.
                           if (!page->acceptsEntries())
                               return -1;
                           activate();
                           // All switches are refreshed, not just this one, since a click can also
                           // turn others off, as with the methods and the two filters.
                           page->updateSwitches();
                           return 0;
                       }},
                  vorn::startsDisabled),
              Dsp(page, std::move(dsp),
                  {.onGetInfo = [] { return Str(); },
                   .onGetValue = [flag = std::move(flag)] { return onOffText(flag()); }}) {}

        vorn::Activator Act;
        vorn::StrDisplay Dsp;
    };

    // An empty column or a missing row leaves a flag at its previous value. The flags are taken
    // over before checkSum(), which depends on the Butterworth order, and the displays are
    // refreshed last.
    void take_loaded() override {
        iris.load(cameras.rows, Cam::CamId, Cam::CMIris);
        const auto inspectionRow = RowOf{&inspection}.find();
        if (inspectionRow) {
            overlay = inspectionRow->tryGet(Insp::OverlayMode).value_or(overlay);
            log = inspectionRow->tryGet(Insp::LogMode).value_or(log);
        }
        for (std::size_t method = 0; method < methods.size(); ++method)
            if (const auto row = method_(methods[method]))
                defaults[method] = row->tryGet(Meth::Default).value_or(defaults[method]);
        if (const auto row = filter(butterworth)) {
            bwActive = row->tryGet(Filt::Active).value_or(bwActive);
            bwOrder1 = row->get(Filt::Ord) == 1;
            // Kept only for order 2, because an order 1 row has had its K3 set to 0 by the order
            // switch and would overwrite the value worth remembering.
            if (!bwOrder1)
                savedK3 = row->get(Filt::K3);
        }
        if (const auto row = filter(irFilter)) {
            irActive = row->tryGet(Filt::Active).value_or(irActive);
            irOrder1 = row->get(Filt::Ord) == 1;
        }
        checkSum();
        updateFields();
        updateSwitches();
    }

    // Only the iris values are copied here; the other elements have already put their changes into
    // the loaded rows.
    void put_values() override {
        diagn(".enter_stWriteUserData()\n");
        iris.write(cameras.rows, Cam::CamId, Cam::CMIris);
    }

    // The displays of the switches are left out, as they take no entries. An element missing from
    // this list is not treated as editable by the page.
    std::vector<vorn::PanelElement*> editables() override {
        std::vector<vorn::PanelElement*> elements = iris.editables();
        for (NumberField* field : fields())
            elements.push_back(field);
        for (Switch* button : switches())
            elements.push_back(&button->Act);
        return elements;
    }

    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        iris.enable(on);
        if (on)
            diagn(bwOrder1 ? ".editmode_aktiv --> true\n" : ".editmode_aktiv --> false\n");
        // K3 belongs to the editable fields but has no meaning in order 1, so this exception has
        // to come after the base call that handles them all.
        BWK3If.enable(on && !bwOrder1);
        // Most fields show their value only during an edit, so their texts change when one starts
        // or ends.
        updateFields();
    }

    // A new number field must be added here, since both editables() and updateFields() go through
    // this list.
    std::vector<NumberField*> fields() {
        return {&NumRefIf,    &NumMeasIf, &CorrRangeIf, &MinCorrQualityIf, &MaxZoomPixIf, &MaxZoomMmIf, &HoldLampIf,
                &LCMCIf,      &CCMCIf,    &L2000If,     &C2000If,          &H2000If,      &CMTolABIf,   &CMTolCMCIf,
                &CMTol2000If, &IRK1If,    &IRK2If,      &BWK1If,           &BWK2If,       &BWK3If};
    }
    // The same holds for a new switch: without an entry here it is neither editable nor refreshed
    // after a click.
    std::vector<Switch*> switches() {
        return {&CMOverlay, &CMLog, &CMAB, &CMCMC, &CM2000, &CMBWFilter, &CMIRFilter, &CMIROrd, &CMBWOrd};
    }

    void updateFields() {
        for (NumberField* field : fields())
            field->update();
    }

    // The sum warning is refreshed along with the switches because the order switch can change it.
    void updateSwitches() {
        for (Switch* button : switches())
            button->Dsp.update();
        CMBWHeaderValIf.update();
    }

    std::optional<vorn::Mrcrd::Row> filter(const char* name) { return RowOf{&filters, Filt::Name, name}.find(); }
    std::optional<vorn::Mrcrd::Row> method_(const char* name) { return RowOf{&methodDefs, Meth::Method, name}.find(); }

    // In order 1 K3 counts as 0 whatever the row holds. `bwOrder1` must therefore be up to date
    // before the call. Without a Butterworth row the last result stands.
    void checkSum() {
        const auto row = filter(butterworth);
        if (!row)
            return;
        sumError = !sumsToOne(row->get(Filt::K1), row->get(Filt::K2), bwOrder1 ? 0.0 : row->get(Filt::K3));
        CMBWHeaderValIf.update();
    }

    /// A column of a loaded row. A missing row shows nothing and an entry for it changes nothing; it is still
    /// written. `duringEdit` shows the value only while an edit runs.
    template <class T>
    NumberField::Setup cell(RowOf where, vorn::Field<T> column, Parse parse, bool duringEdit,
                            std::function<std::pair<double, double>()> limits = {},
                            const Attr<vorn::Dpnt>* info = nullptr, std::function<void()> after = {}) {
        // Builds the callbacks shared by the number fields. An entry goes into the loaded row
        // first, and then either `after` decides whether to write or user_change() is called
        // directly. `writes` is false because the setter takes care of this itself.
        return {.parse = parse,
                .get =
                    [where, column] {
                        // NaN stands for a missing row, and the format callback turns it into an
                        // empty text, so it never appears as a number.
                        const auto row = where.find();
                        return row ? static_cast<double>(row->get(column)) : std::nan("");
                    },
                .set =
                    [this, where, column, after](double value) {
                        // The conversion drops any fraction when the column holds whole numbers.
                        if (auto row = where.find())
                            row->set(column, static_cast<T>(value));
                        // An `after` replaces the write instead of adding to it, so it must call
                        // user_change() itself when the tables should be written.
                        if (after)
                            after();
                        else
                            user_change();
                    },
                .limits = std::move(limits),
                .format =
                    [this, parse, duringEdit](double value) {
                        if (std::isnan(value) || (duringEdit && !editActive()))
                            return Str();
                        return parse == Parse::Decimal ? vorn::toText(value)
                                                       : vorn::toText(static_cast<std::int64_t>(value));
                    },
                .info = [info] { return info ? vorn::toText(**info) : Str(); },
                .writes = false};
    }
    // One attribute supplies both the limits and the displayed range; without it the field has
    // neither.
    NumberField::Setup inspectionCell(vorn::Field<double> column, const Attr<vorn::Dpnt>* range = nullptr) {
        return cell(RowOf{&inspection}, column, Parse::Decimal, true, range ? rangeOf(*range) : nullptr, range);
    }
    template <class T>
    NumberField::Setup wholeInspectionCell(vorn::Field<T> column, const Attr<vorn::Lpnt>* range = nullptr) {
        // The range is read through the pointer each time the limits are asked for, so a later
        // change of the attribute applies. It is not shown as info, because cell() accepts only a
        // pair of doubles for that.
        std::function<std::pair<double, double>()> limits;
        if (range)
            limits = [range] { return std::pair<double, double>((*range)->x, (*range)->y); };
        return cell(RowOf{&inspection}, column, std::is_same_v<T, std::int16_t> ? Parse::Int16 : Parse::Int32, true,
                    limits);
    }
    // Unlike the inspection values, the method values stay visible outside an edit.
    NumberField::Setup methodCell(const char* method, vorn::Field<double> column,
                                  const Attr<vorn::Dpnt>* range = nullptr) {
        return cell(RowOf{&methodDefs, Meth::Method, method}, column, Parse::Decimal, false,
                    range ? rangeOf(*range) : nullptr, range);
    }
    /// A Butterworth coefficient: written only while the coefficients sum to 1.
    NumberField::Setup butterworthCell(vorn::Field<double> column, std::function<void()> also = {}) {
        // `also` runs after the row has the new value and before the check. Starting from 0.5,
        // 0.75 and 0.25, changing K1 to 0.6 makes the sum 1.1, so the warning shows and nothing is
        // written. Setting K2 to 0.65 brings it back to 1, and both entries are written together.
        return cell(RowOf{&filters, Filt::Name, butterworth}, column, Parse::Decimal, true, {}, nullptr, [this, also] {
            if (also)
                also();
            checkSum();
            if (!sumError)
                user_change();
        });
    }

    // Exactly one flag is on afterwards. This is a choice and not a toggle: clicking the current
    // default leaves it on. A method without a row still gets its flag.
    void makeDefault(std::size_t chosen) {
        for (std::size_t method = 0; method < methods.size(); ++method) {
            defaults[method] = method == chosen;
            if (auto row = method_(methods[method]))
                row->set(Meth::Default, defaults[method]);
        }
        user_change();
    }

    /// The filter `toggled` switches; the other goes off.
    void switchFilter(const char* toggled, bool& toggledFlag, const char* other, bool& otherFlag) {
        // The new state is derived from the row and not from the flag. Switching an active filter
        // off leaves both off, so at most one filter is active at a time.
        if (auto row = filter(toggled)) {
            toggledFlag = !row->get(Filt::Active);
            row->set(Filt::Active, toggledFlag);
            // The inspection row records whether a filter is in use at all. The other filter goes
            // off in either case, so the state of the toggled one is the answer.
            if (auto settings = RowOf{&inspection}.find())
                settings->set(Insp::CMFilter, toggledFlag);
        }
        otherFlag = false;
        if (auto row = filter(other))
            row->set(Filt::Active, false);
        user_change();
    }

    void CMIROrdIf_onActivate() {
        if (auto row = filter(irFilter)) {
            // Any stored order other than 1 becomes 1, and 1 becomes 2.
            irOrder1 = row->get(Filt::Ord) != 1;
            row->set(Filt::Ord, static_cast<std::int16_t>(irOrder1 ? 1 : 2));
        }
        user_change();
    }

    void CMBWOrdIf_onActivate() {
        if (auto row = filter(butterworth)) {
            bwOrder1 = row->get(Filt::Ord) != 1;
            row->set(Filt::Ord, static_cast<std::int16_t>(bwOrder1 ? 1 : 2));
            // Order 1 stores K3 as 0, and the return to order 2 brings the remembered value back.
            // With 0.25 remembered, two clicks lead from 0.25 to 0 and back to 0.25.
            row->set(Filt::K3, bwOrder1 ? 0.0 : savedK3);
            BWK3If.enable(editActive() && !bwOrder1);
        }
        // Checked after order and K3 are in place, since a switch alone can break the sum: 0.5,
        // 0.75 and 0.25 are right in order 2, but give 1.25 in order 1. The change then stays
        // unwritten until the coefficients fit.
        checkSum();
        BWK3If.update();
        if (!sumError)
            user_change();
    }

    // Here the member leads and the row follows, so the display changes even when the inspection
    // table has no row 0.
    void invert(bool& flag, vorn::Field<bool> column) {
        flag = !flag;
        if (auto row = RowOf{&inspection}.find())
            row->set(column, flag);
        user_change();
    }

    Attr<double> MinIris{this, "MinIris", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxIris{this, "MaxIris", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<vorn::Dpnt> IRK1Range{this, "IRK1Range", {.init = {0.0, 1.0}}};
    Attr<vorn::Dpnt> IRK2Range{this, "IRK2Range", {.init = {0.0, 1.0}}};
    // Shared by the tolerance fields of all three methods.
    Attr<vorn::Dpnt> TolRange{this, "TolRange", {.init = {0.0, 100.0}}};
    Attr<vorn::Lpnt> NumRefRange{this, "NumRefRange", {.init = {0, 100}}};
    Attr<vorn::Lpnt> NumMeasRange{this, "NumMeasRange", {.init = {0, 100}}};
    Attr<vorn::Dpnt> MinCorrQualityRange{this, "MinCorrQualityRange", {.init = {0.0, 1.0}}};
    Attr<Str> SelArch{this, "SelArch", required};

    // Static, so all objects of this class share it and it survives the page that set it. It is
    // handed to `iris`.
    static inline std::int16_t lastHead = -1;
    bool overlay = false;
    bool log = false;
    // Indexed like `methods`: 0 is "ab", 1 is "cmc" and 2 is "2000".
    std::array<bool, 3> defaults{};
    bool irActive = false;
    bool bwActive = false;
    bool bwOrder1 = false;
    bool irOrder1 = false;
    // The Butterworth entries and the order switch consult this before they write, so checkSum()
    // has to run after each change to a coefficient or the order.
    bool sumError = false;
    // Stays 0 until an order 2 row has been loaded or a K3 has been entered.
    double savedK3 = 0.0;
    PageTable cameras{this, "CMCamera", tables::rdfCMCamera()};
    PageTable inspection{this, "CMInspection", tables::rdfCMInspection()};
    PageTable filters{this, "CMFilter", tables::rdfCMFilter()};
    PageTable methodDefs{this, "CMMethodDef", tables::rdfCMMethodDef(), &SelArch};
    IrisTables iris{this,
                    {"VlIrisTableIf", "CmIrisTableIf", "EditCmIrisIf"},
                    {.motorOpened = ".IMotor_cbOpen() Cam: %s, Val: %f \n",
                     .motorMoved = ".IMotor_cbPosition() Cam: %s, Val: %f \n",
                     .motorCell = ".servicecm_get_cam_imotor():  %s=%s\n",
                     .loaded = ".servicecm_get_loadeddata() OK! CamId: '%s', Iris: %lf\n",
                     .selectedCell = ".servicecm_make_str()  key=%s\n",
                     .storing = nullptr,
                     .stored = ".servicecm_set_CmIris() '%s'=%s\n"},
                    lastHead,
                    MinIris,
                    MaxIris};

    NumberField NumRefIf{this, "NumRefIf", wholeInspectionCell(Insp::GrabRef, &NumRefRange)};
    NumberField NumMeasIf{this, "NumMeasIf", wholeInspectionCell(Insp::GrabMeas, &NumMeasRange)};
    // Given no range, so the field sets no limits of its own.
    NumberField CorrRangeIf{this, "CorrRangeIf", wholeInspectionCell(Insp::CorrRange)};
    NumberField MinCorrQualityIf{this, "MinCorrQualityIf", inspectionCell(Insp::MinCorr, &MinCorrQualityRange)};
    NumberField MaxZoomPixIf{this, "MaxZoomPixIf", inspectionCell(Insp::MaxZoomPix)};
    NumberField MaxZoomMmIf{this, "MaxZoomMmIf", inspectionCell(Insp::MaxZoomMm)};
    NumberField HoldLampIf{this, "HoldLampIf", wholeInspectionCell(Insp::Holding)};
    NumberField LCMCIf{this, "LCMCIf", methodCell("cmc", Meth::KL)};
    NumberField CCMCIf{this, "CCMCIf", methodCell("cmc", Meth::KC)};
    NumberField L2000If{this, "L2000If", methodCell("2000", Meth::KL)};
    NumberField C2000If{this, "C2000If", methodCell("2000", Meth::KC)};
    NumberField H2000If{this, "H2000If", methodCell("2000", Meth::KH)};
    NumberField CMTolABIf{this, "CMTolABIf", methodCell("ab", Meth::Tolerance, &TolRange)};
    NumberField CMTolCMCIf{this, "CMTolCMCIf", methodCell("cmc", Meth::Tolerance, &TolRange)};
    NumberField CMTol2000If{this, "CMTol2000If", methodCell("2000", Meth::Tolerance, &TolRange)};
    // The IR coefficients are written immediately; the sum rule applies only to the Butterworth
    // filter.
    NumberField IRK1If{
        this, "IRK1If",
        cell(RowOf{&filters, Filt::Name, irFilter}, Filt::K1, Parse::Decimal, true, rangeOf(IRK1Range), &IRK1Range)};
    NumberField IRK2If{
        this, "IRK2If",
        cell(RowOf{&filters, Filt::Name, irFilter}, Filt::K2, Parse::Decimal, true, rangeOf(IRK2Range), &IRK2Range)};
    NumberField BWK1If{this, "BWK1If", butterworthCell(Filt::K1)};
    NumberField BWK2If{this, "BWK2If", butterworthCell(Filt::K2)};
    // An entered K3 is remembered at once, even while the sum is wrong, so that switching the
    // order back and forth restores the latest entry and not the loaded value.
    NumberField BWK3If{this, "BWK3If", butterworthCell(Filt::K3, [this] {
                           if (const auto row = filter(butterworth))
                               savedK3 = row->get(Filt::K3);
                       })};

    Switch CMOverlay{this, "CMOverlayIf", "CMOverlayDspIf", [this] { return overlay; },
                     [this] { invert(overlay, Insp::OverlayMode); }};
    Switch CMLog{this, "CMLogIf", "CMLogDspIf", [this] { return log; }, [this] { invert(log, Insp::LogMode); }};
    Switch CMAB{this, "CMABIf", "CMABDspIf", [this] { return defaults[0]; }, [this] { makeDefault(0); }};
    Switch CMCMC{this, "CMCMCIf", "CMCMCDspIf", [this] { return defaults[1]; }, [this] { makeDefault(1); }};
    Switch CM2000{this, "CM2000If", "CM2000DspIf", [this] { return defaults[2]; }, [this] { makeDefault(2); }};
    // The first filter named is the one toggled and the second the one forced off, each with its
    // own flag, so the two switches pass the same arguments in opposite order.
    Switch CMBWFilter{this, "CMBWFilterIf", "CMBWFilterDspIf", [this] { return bwActive; },
                      [this] { switchFilter(butterworth, bwActive, irFilter, irActive); }};
    Switch CMIRFilter{this, "CMIRFilterIf", "CMIRFilterDspIf", [this] { return irActive; },
                      [this] { switchFilter(irFilter, irActive, butterworth, bwActive); }};
    Switch CMIROrd{this, "CMIROrdIf", "CMIROrdDspIf", [this] { return irOrder1; }, [this] { CMIROrdIf_onActivate(); }};
    Switch CMBWOrd{this, "CMBWOrdIf", "CMBWOrdDspIf", [this] { return bwOrder1; }, [this] { CMBWOrdIf_onActivate(); }};
    // Reads as on while the sum is wrong and as off when it is right.
    vorn::StrDisplay CMBWHeaderValIf{
        this,
        "CMBWHeaderValIf",
        {.onGetInfo = [] { return Str(); }, .onGetValue = [this] { return onOffText(sumError); }}};
};

} // namespace service

const vorn::ApplClass class_servicecm = vorn::applclass<service::servicecm>("servicecm");
