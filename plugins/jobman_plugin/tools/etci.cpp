/*
 * Builds the edit tool for the register (mark array) a job prints: rows of the job and the
 * catalogue become a session, the panel's controls change it, and writing turns it back into rows.
 * At the start `get_edata` creates the list items from the attributes, then `copy_edata` fills
 * them from the answer of `read_edata`, whose query order `EditQuery` mirrors. The handlers find
 * their session by panel key, so several sessions can share one tool object. Direction signs
 * gathered by `takeGeometry` decide how `instanceRows` lays out the positions and how
 * `takeInstances` reads them back. Updates from other tools reuse the same read but take only
 * geometry and AMR distances.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/number_fillin.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/items/arrayinstdscr.hpp"
#include "plugins/jobman_plugin/items/camdscr.hpp"
#include "plugins/jobman_plugin/items/materialdscr.hpp"
#include "plugins/jobman_plugin/items/patterndscr.hpp"
#include "plugins/jobman_plugin/items/registerseldscr.hpp"
#include "plugins/jobman_plugin/tables/register_tables.hpp"

#include <cmath>

namespace {

using vorn::Dpnt;
using vorn::Field;
using vorn::Mstr;
using vorn::Str;
namespace Array = tables::PmArray;
namespace Inst = tables::PmArrayInst;
namespace Pattern = tables::PmPattern;
namespace Mark = tables::PmMark;
namespace Type = tables::PmType;
namespace Usage = tables::PmUsage;
namespace Illum = tables::IllumSets;
namespace Process = tables::PrintProcess;
namespace Ref = tables::PrintRef;
namespace Sensor = tables::SensMarkAttr;
namespace Product = tables::ProductDscr;

// Column descriptions for the rows of the list attributes and the list browsers. The text is the
// column's name, so it must match the name the configuration and the panel use.
constexpr Field<Str> RegNumId{"RegNumId"};
constexpr Field<Str> Typ{"Typ"};
constexpr Field<Str> Role{"Role"};
constexpr Field<Str> SensorId{"SensorId"};
constexpr Field<Str> JobName{"JobName"};

/// "12.50": the whole part and two decimals, both truncated; 1e-6 is added first so that 3.07 shows "3.07".
Str twoDecimals(double value) {
    // The sign is taken off here and put back as text, since truncating a negative number digit by
    // digit would give negative decimals. -12.5 becomes 12.500001, splits into 12 and 50, and
    // prints as "-12.50".
    const double magnitude = std::abs(value) + 1e-6;
    const auto whole = static_cast<long long>(magnitude);
    // The remainder lies below 1, so the product stays below 100 and always fits the two digits of
    // the format.
    const auto hundredths = static_cast<int>((magnitude - static_cast<double>(whole)) * 100);
    return fmt::format("{}{}.{:02}", value < 0 ? "-" : "", whole, hundredths);
}

/// The register's pattern rows, marks, types and usages.
struct RegisterData {
    vorn::objctreg<Str, patterndscr> patterns;
    vorn::objctreg<Str, markdscr> marks;
    vorn::objctreg<Str, typedscr> types;
    vorn::objctreg<Str, usagedscr> usages;
    Str markList; ///< the marks' keys, joined by ","
};

// The state of one edit session. Distances are kept as magnitudes with a separate direction each,
// so that the fill-ins work on plain positive numbers while the direction buttons only flip a
// sign. The rows to write are derived from these fields alone, without going back to the panel.
struct etciproc : edit::editproc {
    // Empty when the job has no array row; `get_edata` then chooses a register, and
    // `writeRegister` writes only the instances as long as it stays empty.
    Str PaId;
    // Compared together with `PaId` against the catalogue: a register of the same id but another
    // name does not count as the job's.
    Str Name;
    Str IllumId;
    // Names the sensor whose camera supplies the direction signs. It starts as the first entry of
    // `SensorList` and is replaced by the sensor of the job's last instance row.
    Str SensId;
    // Distance along x between the first two instances, without a sign: `instanceRows` picks the
    // side from where the reference position lies relative to the format's centre.
    double RegDiffX = 0;
    double RegDiffY = 0;
    double AMRDiffX = 0;
    double AMRDiffY = 0;
    std::int16_t RegDiffYDir = 0; ///< 1: the second instance lies the other way along y
    // Holds 1 or -1 and multiplies the stored distance, unlike `RegDiffYDir`, which is a 0 or 1
    // switch.
    std::int16_t AMRDiffYDir = 1;
    std::int16_t AMRDiffXDir = -1;
    // 2 stands in for a missing product row here and in the ranges of the fill-ins.
    double FormatWidth = 2;
    double FormatLength = 2;
    // How many of the `instances` are printed; the others stay in the session but get no row.
    std::int16_t RegNum = 1;
    // Ids of the marks between which the compare mark may move. Reference mode can be entered only
    // while this is not empty.
    vorn::Mstr PmDynRef;
    double RefPosX = 0;
    double RefPosY = 0;
    bool AMRDir = false;
    bool groupChanged = false; ///< the next write stores the register's pattern, marks, types and usages
    // The factors below are 1 or take the opposite sign for a turned direction, so that products
    // of them replace nested cases. They are refreshed by `takeGeometry`, with the exception of
    // `camSideSign`, which an update read leaves alone.
    std::int16_t cotransfDir = 1;
    std::int16_t konterSign = 1;
    std::int16_t amrDirSign = 1;
    std::int16_t camSideSign = 1;
    std::int16_t camYDir = 1;
    // Number of mark types of the register, or a fixed 2 when `GravureSet` is on. Below 2 the job
    // is held to a single instance.
    std::int16_t TypCount = 0;
    // 0 when there is no sensor row or its mark type is "NOMARK", otherwise 1.
    std::int16_t markUsed = 0;
    bool refMode = false;
    // The first and second row of `RoleList` and the first of `PmTypList`; `instanceRows` pairs
    // the type with one of the two roles. Each is empty when its list is too short.
    Str RoleFirst;
    Str RoleSecond;
    Str RoleTyp;
    // The catalogue's first array row, the choice for a job that has no register yet.
    Str firstRegister;

    RegisterData data;
    // The offered registers by id. The `pending` flag of an item means that its row is still to be
    // reported to the list browser.
    vorn::objctreg<Str, registerseldscr> registers;
    Str registerList;
    Mstr registerChoice; ///< the register before and after the last choice
    Mstr registerChoiceLoaded;
    vorn::objctreg<Str, materialdscr> materials;
    Str materialList;
    Str materialListLoaded;
    // The last material chosen on the panel; nothing sets it from the data read, so it is empty
    // until the first choice.
    Str materialChoice;
    // One entry for each register number, created by `get_edata` whatever `RegNum` is.
    // `takeInstances` fills only entries that exist, and raising the number later needs no new
    // objects.
    vorn::objctreg<Str, arrayinstdscr> instances;
    // The numbers on offer; an item's `number` is its place in `RegNumList` counted from 1, and
    // becomes `RegNum` when chosen.
    vorn::objctreg<Str, camdscr> regNums;
    vorn::objctreg<Str, camdscr> sensors;
    // Guards against handling the same choice twice. It is cleared at the end of the start, so the
    // first choice of a session goes through whatever number it names.
    Str lastRegNum;
    Str lastRegDsp;
    bool writeAtStart = false; ///< the start chose the job's register
    /// The catalogue's rows of the edit read, for the register choices of the session.
    struct Catalogue {
        // Kept from the answer of the edit read, so that a register choice can be carried out at
        // once without another query.
        vorn::Mrcrd arrays, patterns, marks, types, usages;
    } catalogue;
};

/// The job's register control: the register (mark array) chosen from the catalogue of `SelArch` with its pattern,
/// marks, types and usages, the material, the mark sensor, the register number (how many instances of the array are
/// printed, one `PmArrayInst` row each) with the distance of the first two, the AMR distances and their directions,
/// and the compare mark in reference mode. A job without register takes the catalogue's first at its start. The
/// instances follow another tool's format, print side, reference position and sensor.
class etci : public edit::edittool<etciproc> {
public:
    etci() : edittool("etci") {}

private:
    using Proc = etciproc;

    // The order of the rows matters: the first names the number 1, the second the number 2, and
    // the ids double as the ids of the instances.
    Attr<Mrcrd> RegNumList{this, "RegNumList", {.columns = {RegNumId}}};
    Attr<Mrcrd> PmTypList{this, "PmTypList", {.columns = {Typ}}};
    Attr<Mrcrd> RoleList{this, "RoleList", {.columns = {Role}}};
    // The first row is the default sensor for a job whose instances name none of the listed ones.
    Attr<Mrcrd> SensorList{this, "SensorList", {.columns = {SensorId}}};
    // Marks of this type are the ones the register display shows, and only they can be compare
    // marks.
    Attr<Str> TypId{this, "TypId"};
    // The role that the first pattern row of a mark must have for it to be the compare mark.
    Attr<Str> AlignId{this, "AlignId"};
    // Selects, together with the camera, the row of the `CoTransf` table that supplies
    // `cotransfDir`.
    Attr<Str> Descr{this, "Descr"};
    Attr<Str> CamSideFrontAttr{this, "CamSideFrontAttr"};
    // The value of the process row's camera side that turns `camSideSign` to -1.
    Attr<Str> CamSideBackAttr{this, "CamSideBackAttr"};
    // The two camera ids that decide whether `Cam1Side` or `Cam2Side` of the process row applies.
    Attr<Str> Cam1Des{this, "Cam1Des"};
    Attr<Str> Cam2Des{this, "Cam2Des"};
    // Lower limit of the x distance, and the distance set when two or more instances are chosen.
    Attr<double> MinRegDiff{this, "MinRegDiff", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    // Part of the stored y distance that the operator does not see: the panel shows the stored
    // value less this offset.
    Attr<double> AMROffset{this, "AMROffset", {.init = 0.0, .min = -1000.0, .max = 1000.0}};
    // Switches to gravure rules: two types are assumed, the AMR distances stay editable whatever
    // the sensor's mark type is, and a register choice leaves them as they are.
    Attr<bool> GravureSet{this, "GravureSet"};

    // This text and the next belong to the tool and not to a session, because the handlers that
    // return them get no panel key. `get_edata` rebuilds both from the attributes at each start.
    Str regNumText; ///< the register numbers of `RegNumList`, joined by ","
    Str sensorText; ///< the sensors of `SensorList`

    // Reads a value from the session of a panel, or gives a default-constructed value of the same
    // type when the panel has no session. The handlers below can thus answer a query with an empty
    // list without a null check of their own.
    template <class Read>
    auto ofProc(PanelKey key, Read read) -> decltype(read(std::declval<const Proc&>())) {
        const Proc* proc = procOf(key);
        return proc ? read(*proc) : decltype(read(*proc))();
    }

    // The registers on offer. State and value differences name only the former and the new choice,
    // so a choice concerns two rows and not the whole catalogue.
    vorn::ListBrowser RegisterIf{
        this,
        "RegisterIf",
        {.onQryState = on(&etci::RegisterIf_onQryState),
         .onQryValue = on(&etci::RegisterIf_onQryValue),
         .onSelect = on(&etci::RegisterIf_onSelect),
         .onSelectAll = [](bool) {},
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.registerList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{p.registerChoice, p.registerChoiceLoaded};
                 });
             },
         .onGetStateDiff = [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return p.registerChoice; }); },
         .onGetValueDiff = [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return p.registerChoice; }); },
         .onAbort = [this] { diagn(".RegisterIf_onAbort\n"); }},
        vorn::startsDisabled};
    // The materials on offer. `materialChoice` alone makes up the state and value differences,
    // while `reportMaterials` reports from the `pending` flags.
    vorn::ListBrowser MaterialIf{
        this,
        "MaterialIf",
        {.onQryState = on(&etci::MaterialIf_onQryState),
         .onQryValue = on(&etci::MaterialIf_onQryValue),
         .onSelect = on(&etci::MaterialIf_onSelect),
         .onSelectAll = [](bool) {},
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.materialList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{edit::itemsOf(p.materialList), edit::itemsOf(p.materialListLoaded)};
                 });
             },
         .onGetStateDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.materialChoice); });
             },
         .onGetValueDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.materialChoice); });
             },
         .onAbort = [this] { diagn(".MaterialIf_onAbort\n"); }},
        vorn::startsDisabled};
    // The register numbers come from the attribute and are the same for all sessions, hence the
    // getters without a panel key; which number is selected is still session state and is answered
    // by the query handlers.
    vorn::ListBrowser RegNumIf{this,
                               "RegNumIf",
                               {.onQryState = on(&etci::RegNumIf_onQryState),
                                .onQryValue = on(&etci::RegNumIf_onQryValue),
                                .onSelect = on(&etci::RegNumIf_onSelect),
                                .onSelectAll = [this](bool) { diagn(".RegNumIf_onSelectAll\n"); },
                                .onGetItemList = [this] { return edit::itemsOf(regNumText); },
                                .onGetListDiff =
                                    [this] {
                                        return vorn::ListDiff{edit::itemsOf(regNumText), {}};
                                    },
                                .onGetStateDiff = [this] { return edit::itemsOf(regNumText); },
                                .onGetValueDiff = [this] { return edit::itemsOf(regNumText); },
                                .onAbort = [this] { diagn(".RegNumIf_onAbort\n"); }},
                               vorn::startsDisabled};
    // The sensors from `SensorList`. The value query simply returns the name asked for as the
    // camera text, while the selection is reported by the state query.
    vorn::ListBrowser SensorIf{this,
                               "SensorIf",
                               {.onQryState = on(&etci::SensorIf_onQryState),
                                .onQryValue =
                                    [this](const Mstr& items, const Str&, Mrcrd& rows) {
                                        diagn(".CamSelectIf_onQryValue\n");
                                        for (const Str& item : items)
                                            rows.append().set(vorn::ItemName, item).set(Field<Str>("Camera"), item);
                                    },
                                .onSelect = on(&etci::SensorIf_onSelect),
                                .onSelectAll = [this](bool) { diagn(".SensorIf_onSelectAll\n"); },
                                .onGetItemList = [this] { return edit::itemsOf(sensorText); },
                                .onGetListDiff =
                                    [this] {
                                        return vorn::ListDiff{edit::itemsOf(sensorText), {}};
                                    },
                                .onGetStateDiff = [this] { return edit::itemsOf(sensorText); },
                                .onGetValueDiff = [] { return Mstr(); },
                                .onAbort = [this] { diagn(".SensorIf_onAbort\n"); }},
                               vorn::startsDisabled};
    // The display of the register's marks. It can be clicked only in reference mode, as
    // `RegRefModeIf_onActivate` enables it and a completed exchange disables it again.
    vorn::ListBrowser RegDspIf{
        this,
        "RegDspIf",
        {.onQryState = [this](const Mstr&, Mrcrd&) { diagn(".RegDspIf_onQryState()\n"); },
         .onQryValue = on(&etci::RegDspIf_onQryValue),
         .onSelect = on(&etci::RegDspIf_onSelect),
         .onSelectAll = [](bool) {},
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.data.markList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{edit::itemsOf(p.data.markList), edit::itemsOf(p.data.markList)};
                 });
             },
         .onGetStateDiff =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.data.markList); }); },
         .onGetValueDiff =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.data.markList); }); },
         .onAbort = [this] { diagn(".RegDspIf_onAbort\n"); }},
        vorn::startsDisabled};

    // The upper limit follows the session's format and the lower one the configured minimum, so
    // both are worked out at each request instead of being fixed at construction.
    edit::NumberFillin<Proc> RegDiffXIf{
        this,
        "RegDiffXIf",
        {.range = [this](const Proc* proc) -> std::optional<edit::Range> {
             return edit::Range{*MinRegDiff, proc ? proc->FormatWidth : 2.0};
         },
         .shown = [](const Proc& proc) { return proc.RegDiffX; },
         .store = [](Proc& proc, double value) { return edit::storeExactly(proc.RegDiffX, value); },
         .refresh = [this](PanelKey key) { RegDiffXDsp.update(key); }}};
    edit::NumberFillin<Proc> RegDiffYIf{
        this,
        "RegDiffYIf",
        {.range = [](const Proc* proc) -> std::optional<edit::Range> {
             return edit::Range{0, proc ? proc->FormatLength : 2.0};
         },
         .shown = [](const Proc& proc) { return proc.RegDiffY; },
         .store = [](Proc& proc, double value) { return edit::storeExactly(proc.RegDiffY, value); },
         .refresh = [this](PanelKey key) { RegDiffYDsp.update(key); }}};
    edit::NumberFillin<Proc> AMRDiffXIf{this,
                                        "AMRDiffXIf",
                                        {.range = [](const Proc* proc) -> std::optional<edit::Range> {
                                             return edit::Range{0, proc ? proc->FormatWidth : 2.0};
                                         },
                                         .shown = [](const Proc& proc) { return proc.AMRDiffX; },
                                         .store =
                                             [this](Proc& proc, double value) {
                                                 diagn(".AMRDiffXIf_onSetValue: AMRDiffX:%f \n", value);
                                                 return edit::storeExactly(proc.AMRDiffX, value);
                                             },
                                         .refresh = [this](PanelKey key) { AMRDiffXDsp.update(key); }}};
    // Shows and accepts the distance without `AMROffset`. With an offset of 5 a stored 25 is shown
    // as 20, and entering 20 stores 25 again; `shown` and `store` must stay inverse to each other.
    edit::NumberFillin<Proc> AMRDiffYIf{this,
                                        "AMRDiffYIf",
                                        {.range = [](const Proc* proc) -> std::optional<edit::Range> {
                                             return edit::Range{0, proc ? proc->FormatLength : 2.0};
                                         },
                                         .shown = [this](const Proc& proc) { return proc.AMRDiffY - *AMROffset; },
                                         .store =
                                             [this](Proc& proc, double value) {
                                                 diagn(".AMRDiffYIf_onSetValue: AMRDiffY:%f \n", value + *AMROffset);
                                                 return edit::storeExactly(proc.AMRDiffY, value + *AMROffset);
                                             },
                                         .refresh = [this](PanelKey key) { AMRDiffYDsp.update(key); }}};

    vorn::StrDisplay RegNumDsp{this, "RegNumDsp", shown([](const Proc& p) { return std::to_string(p.RegNum); })};
    // Shows "1" when exactly one of the two directions is turned: -1 times 1 gives -1, whereas two
    // turned directions cancel out.
    vorn::StrDisplay PressDirDsp{
        this, "PressDirDsp", shown([](const Proc& p) { return Str(p.konterSign * p.cotransfDir == -1 ? "1" : "0"); })};
    // The distance is shown for exactly two instances; for any other number the display is blank.
    vorn::StrDisplay RegDiffXDsp{this, "RegDiffXDsp",
                                 shown([](const Proc& p) { return p.RegNum == 2 ? twoDecimals(p.RegDiffX) : Str(); })};
    vorn::StrDisplay RegDiffYDsp{this, "RegDiffYDsp",
                                 shown([](const Proc& p) { return p.RegNum == 2 ? twoDecimals(p.RegDiffY) : Str(); })};
    vorn::StrDisplay AMRDiffXDsp{this, "AMRDiffXDsp", shown([](const Proc& p) { return vorn::toText(p.AMRDiffX); })};
    // Subtracts the offset as `AMRDiffYIf` does, so that the display and the fill-in agree.
    vorn::StrDisplay AMRDiffYDsp{this, "AMRDiffYDsp",
                                 shown([this](const Proc& p) { return vorn::toText(p.AMRDiffY - *AMROffset); })};
    vorn::StrDisplay RegNameDsp{this, "RegNameDsp", shown([](const Proc& p) { return p.Name; })};
    vorn::StrDisplay RegLuxDsp{this, "RegLuxDsp", shown([](const Proc& p) { return p.IllumId; })};

    // The three direction buttons share `toggle`, which tells them apart by the name passed here;
    // a renamed element needs the same name in both places.
    vorn::Activator RegDiffYDirIf{this,
                                  "RegDiffYDirIf",
                                  {.onActivate = [this](PanelKey key) { toggle(key, "RegDiffYDirIf"); },
                                   .onAbort = [this] { diagn(".RegDiffYDirIf_onAbort\n"); }},
                                  vorn::startsDisabled};
    vorn::Activator AMRDiffYDirIf{this,
                                  "AMRDiffYDirIf",
                                  {.onActivate = [this](PanelKey key) { toggle(key, "AMRDiffYDirIf"); },
                                   .onAbort = [this] { diagn(".AMRDiffYDirIf_onAbort\n"); }},
                                  vorn::startsDisabled};
    vorn::Activator AMRDiffXDirIf{this,
                                  "AMRDiffXDirIf",
                                  {.onActivate = [this](PanelKey key) { toggle(key, "AMRDiffXDirIf"); },
                                   .onAbort = [this] { diagn(".AMRDiffXDirIf_onAbort\n"); }},
                                  vorn::startsDisabled};
    vorn::Activator RegRefModeIf{
        this,
        "RegRefModeIf",
        {.onActivate = on(&etci::RegRefModeIf_onActivate), .onAbort = [this] { diagn(".RegRefModeIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::StrDisplay RegDiffYDirDsp{this, "RegDiffYDirDsp",
                                    shown([](const Proc& p) { return edit::onOffText(p.RegDiffYDir == 1); })};
    // Shows the direction as it appears with the sensor's own direction counted in: a stored -1 is
    // "on" while `amrDirSign` is 1, and a stored 1 is "on" while it is -1. A changed sensor
    // direction thus flips the display without touching the stored value.
    vorn::StrDisplay AMRDiffYDirDsp{this, "AMRDiffYDirDsp", shown([](const Proc& p) {
                                        return edit::onOffText(p.AMRDiffYDir * p.amrDirSign == -1);
                                    })};
    vorn::StrDisplay AMRDiffXDirDsp{this, "AMRDiffXDirDsp", shown([](const Proc& p) {
                                        return edit::onOffText(p.AMRDiffXDir * p.amrDirSign == -1);
                                    })};
    vorn::StrDisplay RegRefModeDsp{this, "RegRefModeDsp",
                                   shown([](const Proc& p) { return edit::onOffText(p.refMode); })};

    /// A display of the session's value; empty for a panel without one.
    template <class Text>
    vorn::StrDisplay::Handlers shown(Text text) {
        // The text function is copied into the handler, so it outlives the call; a session is
        // looked up at each request and never held.
        return {.onGetValue = [this, text](PanelKey key) -> std::optional<Str> {
            const Proc* proc = procOf(key);
            return proc ? text(*proc) : Str();
        }};
    }

    // The enable rules.

    /// The distance of the first two instances, with two or more.
    void enableDifferences(const Proc& proc) {
        // Must run after `RegNum` is set, as it reads the new number; a single instance has no
        // partner to keep a distance from.
        const bool on = !proc.readonly() && proc.RegNum >= 2;
        RegDiffXIf.enable(on, proc.sess);
        RegDiffYIf.enable(on, proc.sess);
        RegDiffYDirIf.enable(on, proc.sess);
    }

    /// The AMR distances, where the sensor reads a mark or the press prints gravure.
    void enableAmr(const Proc& proc, bool on) {
        // By the code the distances are open while `markUsed` is 0, that is without a sensor row
        // or with "NOMARK"; with another mark type they are open only under `GravureSet`. The
        // caller's condition can only narrow this further.
        on = on && (*GravureSet || proc.markUsed == 0);
        for (vorn::PanelElement* element :
             std::initializer_list<vorn::PanelElement*>{&AMRDiffXIf, &AMRDiffYIf, &AMRDiffXDirIf, &AMRDiffYDirIf})
            element->enable(on, proc.sess);
    }

    // Without marks in `PmDynRef` no exchange could take place, as `swapCompareMark` accepts only
    // marks named there.
    void enableRefMode(const Proc& proc, bool editing) {
        RegRefModeIf.enable(editing && !proc.PmDynRef.empty(), proc.sess);
    }

    // Asks every list, fill-in and display of the panel for its contents again. It changes no
    // session data itself, so the session has to be complete before the call.
    void refreshAll(PanelKey key) {
        for (vorn::ListBrowser* list : {&RegisterIf, &MaterialIf, &RegNumIf, &SensorIf, &RegDspIf})
            list->list(key);
        for (vorn::StrFillin* fillin :
             std::initializer_list<vorn::StrFillin*>{&RegDiffXIf, &RegDiffYIf, &AMRDiffXIf, &AMRDiffYIf})
            fillin->update(key);
        for (vorn::StrDisplay* display :
             {&RegNumDsp, &PressDirDsp, &RegDiffXDsp, &RegDiffYDsp, &AMRDiffXDsp, &AMRDiffYDsp, &RegNameDsp, &RegLuxDsp,
              &RegDiffYDirDsp, &AMRDiffYDirDsp, &AMRDiffXDirDsp, &RegRefModeDsp})
            display->update(key);
    }

    // The lists.

    template <class Item>
    static void markRequested(vorn::objctreg<Str, Item>& items, const Mstr& asked) {
        // Names that are not in the registry are passed over, so a stale question from the panel
        // does no harm to the items.
        for (const Str& name : asked)
            if (Item* item = items.find(name))
                item->pending = true;
    }

    // Leaves the `pending` flags set, since the state query that reports the same items still
    // needs them and clears them there.
    void RegisterIf_onQryValue(PanelKey key, const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".RegisterIf_onQryValue\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        markRequested(proc->registers, items);
        // Rows follow the order of the registry and not that of the question; each carries its
        // item name so that the browser can assign it.
        for (const auto& [id, item] : proc->registers)
            if (item.pending)
                rows.append().set(vorn::ItemName, id).set(JobName, item.Name);
    }

    void RegisterIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".RegisterIf_onQryState()\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        markRequested(proc->registers, items);
        // Reports the asked items together with those marked by a choice, and takes the flag back
        // so that an item is not reported again without a new reason.
        for (auto& [id, item] : proc->registers)
            if (std::exchange(item.pending, false))
                rows.append().set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(item.selected));
    }

    // Unlike the registers, value and state query share one routine here, and either of them
    // clears the `pending` flags. The value query differs only in adding two empty text columns.
    void MaterialIf_onQryValue(PanelKey key, const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".MaterialIf_onQryValue\n");
        if (Proc* proc = procOf(key))
            reportMaterials(*proc, items, rows,
                            [](auto row) { row.set(JobName, Str()).set(Field<Str>("JobState"), Str()); });
    }

    void MaterialIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".MaterialIf_onQryState()\n");
        if (Proc* proc = procOf(key))
            reportMaterials(*proc, items, rows, [](auto) {});
    }

    /// As many rows as names asked are materials, for the materials to be reported, the chosen one with its state.
    template <class Fill>
    static void reportMaterials(Proc& proc, const Mstr& items, Mrcrd& rows, Fill fill) {
        // The number of rows comes from the question, their contents from the `pending` flags. If
        // three names are asked, two of them are materials and one material is pending, there are
        // two rows and only the first is filled.
        const auto asked = std::ranges::count_if(items, [&](const Str& item) { return proc.materials.contains(item); });
        rows.resize(static_cast<std::size_t>(asked));
        std::size_t row = 0;
        for (auto& [id, item] : proc.materials) {
            // The flag is taken back before the row limit is checked, and the limit keeps
            // `rows[row]` within the table when more materials are pending than were asked for.
            if (!std::exchange(item.pending, false) || row >= rows.size())
                continue;
            rows[row].set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(item.selected ? 1 : 0));
            fill(rows[row++]);
        }
    }

    /// One row for each name asked, empty where it is no item.
    static void stateRows(const vorn::objctreg<Str, camdscr>& items, const Mstr& asked, Mrcrd& rows,
                          bool valueRows = false) {
        // The row number equals the place in the question, so a name that is no item leaves its
        // row empty instead of moving the rows after it.
        rows.resize(asked.size());
        for (std::size_t row = 0; row < asked.size(); ++row)
            if (const camdscr* item = items.find(asked[row])) {
                rows[row].set(vorn::ItemName, asked[row]);
                // The value query wants the selection as an on/off text in a column of its own,
                // the state query as a number in the item state.
                if (valueRows)
                    rows[row].set(Field<Str>("State"), edit::onOffText(item->selected));
                else
                    rows[row].set(vorn::ItemState, std::int16_t(item->selected));
            }
    }

    /// With fewer than two mark types only the first register number can be chosen.
    static void onlyFirstNumber(Proc& proc) {
        // Under `GravureSet` the type count is 2, so this rule does not apply there. An empty list
        // is left alone, as it has no first item to select.
        if (proc.TypCount >= 2 || proc.regNums.empty())
            return;
        for (auto& [id, item] : proc.regNums)
            item.selected = false;
        proc.regNums.begin()->second.selected = true;
    }

    // Applies the one-type rule before answering, so that the panel shows the number the job is
    // held to even if another was selected before the register changed.
    void RegNumIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".RegNumIf_onQryState()\n");
        if (Proc* proc = procOf(key)) {
            onlyFirstNumber(*proc);
            stateRows(proc->regNums, items, rows);
        }
    }

    void RegNumIf_onQryValue(PanelKey key, const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".RegNumIf_onQryValue\n");
        if (Proc* proc = procOf(key)) {
            onlyFirstNumber(*proc);
            stateRows(proc->regNums, items, rows, true);
        }
    }

    void SensorIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".SensorIf_onQryState()\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // A single sensor leaves nothing to choose, so it is shown as selected even if no choice
        // was made.
        if (proc->sensors.size() == 1)
            proc->sensors.begin()->second.selected = true;
        stateRows(proc->sensors, items, rows);
    }

    /// The marks of the register's type, with their places in 0.1 mm.
    void RegDspIf_onQryValue(PanelKey key, const Mstr&, const Str&, Mrcrd& rows) {
        diagn(".RegDspIf_onQryValue\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        // Counted ahead of the loop because every row carries the total.
        const auto count =
            std::ranges::count_if(proc->data.marks, [&](const auto& e) { return e.second.TypId == *TypId; });
        // The product is -1 when an odd number of the three directions is turned, so two turned
        // directions cancel each other.
        const bool down = proc->amrDirSign * proc->cotransfDir * proc->konterSign == -1;
        bool select = false;
        for (const auto& [id, mark] : proc->data.marks) {
            if (mark.TypId != *TypId)
                continue;
            rows.append()
                .set(Field<Str>("RegId"), proc->PaId)
                .set(Field<Str>("RegName"), proc->Name)
                .set(Field<std::int16_t>("MarkCount"), std::int16_t(count))
                .set(Field<Str>("ItemId"), id)
                .set(Field<Str>("ItemName"), Str())
                .set(Field<Dpnt>("ItemPos"), Dpnt{mark.Position.x / 10, mark.Position.y / 10})
                .set(Field<Str>("ItemColor"), Str("150,150,150"))
                .set(Field<std::int16_t>("ItemTyp"), std::int16_t(1))
                .set(Field<std::int16_t>("ItemForm"), std::int16_t(0))
                .set(Field<bool>("Compare"), mark.compare)
                .set(Field<bool>("Select"), select)
                .set(Field<bool>("Direction"), down)
                .set(Field<std::int16_t>("RegState"), std::int16_t(0));
            // The first row is reported unselected; the rows after it are selected only when the
            // direction is turned. Two marks give false and true when turned, and false twice
            // otherwise.
            select = down;
        }
    }

    // The choices.

    void SensorIf_onSelect(PanelKey key, const Str& item) {
        diagn(".SensorIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        for (auto& [id, sensor] : proc->sensors)
            sensor.selected = id == item;
        // Every instance gets the sensor, including those beyond `RegNum`, so that a later rise of
        // the number writes the same sensor in all rows. `proc->SensId` follows because
        // `takeGeometry` finds the camera through it.
        for (auto& [id, instance] : proc->instances)
            instance.SensId = item;
        proc->SensId = item;
        SensorIf.state(key);
        user_change(key);
    }

    void MaterialIf_onSelect(PanelKey key, const Str& item) {
        diagn(".MaterialIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // Runs before the state refresh, as it sets the `pending` flag by which the material is
        // reported.
        selectMaterial(*proc, item);
        diagn(".MaterialIf_onSelect Item=%s\n", item);
        MaterialIf.state(key);
        RegLuxDsp.update(key);
        user_change(key);
    }

    // Makes the material the choice of the session and of all instances. A name that is not
    // offered leaves no material selected, but `IllumId` and the instances keep what they had.
    static void selectMaterial(Proc& proc, const Str& item) {
        proc.materialChoice = item;
        for (auto& [id, material] : proc.materials)
            material.selected = false;
        materialdscr* material = proc.materials.find(item);
        if (!material)
            return;
        // `pending` is set with the selection, so that the next query of the list reports this
        // material.
        material->selected = material->pending = true;
        proc.IllumId = item;
        for (auto& [id, instance] : proc.instances)
            instance.IllumId = item;
    }

    // Takes over the chosen number of instances, resets their distance and opens or closes the
    // controls that depend on it. The instances themselves are neither created nor deleted;
    // `instanceRows` later takes the first `RegNum` of them.
    void RegNumIf_onSelect(PanelKey key, const Str& item) {
        diagn(".RegNumIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc || item == proc->lastRegNum)
            return;
        proc->lastRegNum = item;
        for (auto& [id, number] : proc->regNums)
            number.selected = false;
        // An unknown name leaves `RegNum` as it was, with no number selected.
        if (camdscr* number = proc->regNums.find(item)) {
            number->selected = true;
            proc->RegNum = static_cast<std::int16_t>(number->number);
        }
        for (auto& [id, instance] : proc->instances)
            instance.PaId = proc->PaId;
        // Each new choice of two or more starts again from the smallest allowed x distance, and
        // the y distance is kept. A single instance has neither, so both become 0 and leave no old
        // value for a later rise.
        if (proc->RegNum >= 2) {
            proc->RegDiffX = *MinRegDiff;
        } else {
            proc->RegDiffX = proc->RegDiffY = 0;
        }
        RegNumIf.state(key);
        RegNumIf.value(key);
        for (vorn::StrDisplay* display : {&RegNumDsp, &RegDiffXDsp, &RegDiffYDsp})
            display->update(key);
        RegDiffXIf.update(key);
        RegDiffYIf.update(key);
        // Comes after the new `RegNum` and distances, which the enable rules and the refreshed
        // fill-ins read.
        enableDifferences(*proc);
        enableAmr(*proc, !proc->readonly() && !proc->PaId.empty());
        if (proc->readonly())
            RegRefModeIf.enable(false, key);
        user_change(key);
    }

    void RegisterIf_onSelect(PanelKey key, const Str& item) {
        Proc* proc = procOf(key);
        diagn(".RegisterIf_onSelect Item=%s OldItem:%s\n", item, proc ? proc->PaId : Str());
        if (!proc)
            return;
        // Choosing the job's own register again changes nothing, which keeps its edited AMR
        // distances. If the catalogue has the same id under another name, the choice goes on and
        // the job takes over the catalogue's rows.
        const registerseldscr* offered = proc->registers.find(item);
        if (item == proc->PaId && offered && offered->Name == proc->Name)
            return;
        // Has to come first: the type count and `PmDynRef` that the lines below depend on are
        // those of the new register.
        selectRegister(*proc, item);
        proc->refMode = false;
        // A register with one type cannot carry a second instance, so number and distances fall
        // back even if the job had two before.
        if (proc->TypCount < 2) {
            proc->RegDiffX = proc->RegDiffY = 0;
            proc->RegNum = 1;
        }
        const bool editing = !proc->readonly();
        // The enable rules run after `RegNum`, `PaId` and `TypCount` are settled, and before the
        // refresh, so the panel does not show controls by the rules of the former register.
        enableDifferences(*proc);
        RegNumIf.enable(editing && (*GravureSet || proc->TypCount >= 2), key);
        MaterialIf.enable(editing && !proc->PaId.empty(), key);
        enableAmr(*proc, editing && !proc->PaId.empty());
        enableRefMode(*proc, editing);
        RegisterIf.state(key);
        RegNumIf.state(key);
        RegNumIf.value(key);
        refreshAll(key);
        user_change(key);
    }

    /// The register becomes the job's, with the catalogue's pattern, marks, types and usages.
    void selectRegister(Proc& proc, const Str& item) {
        Str old;
        // Clears the selection of all and remembers the former choice, which has to be reported as
        // deselected.
        for (auto& [id, offered] : proc.registers) {
            if (offered.selected)
                old = id;
            offered.selected = false;
        }
        registerseldscr* chosen = proc.registers.find(item);
        // An id that the catalogue does not offer ends here: the selection is cleared, but the
        // job's register and its rows stay as they were.
        if (!chosen)
            return;
        chosen->selected = chosen->pending = true;
        // Both rows have to be redrawn, the former one and the new one. Going from "A" to "B"
        // gives the pair "A", "B"; without a former choice only "B" is named.
        proc.registerChoice = old.empty() ? Mstr{item} : Mstr{old, item};
        // Makes the next edit write replace the register's rows as a whole; the distance alone
        // would leave the old register's rows in the job.
        proc.groupChanged = true;
        proc.PaId = item;
        copySelectData(proc, item);
    }

    void RegRefModeIf_onActivate(PanelKey key) {
        diagn(".RegRefModeIf_onActivate\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        proc->refMode = !proc->refMode;
        // The marks can be clicked only while reference mode is on; leaving the mode by the button
        // locks them again.
        RegDspIf.enable(proc->refMode, key);
        RegRefModeDsp.update(key);
        user_change(key);
    }

    /// In reference mode another mark of `PmDynRef` becomes the compare mark: the two marks exchange their groups
    /// and their pattern rows their roles.
    void RegDspIf_onSelect(PanelKey key, const Str& item) {
        Proc* proc = procOf(key);
        diagn(".RegDspIf_onSelect Item=%s OldItem=%s\n", item, proc ? proc->lastRegDsp : Str());
        if (!proc)
            return;
        // One exchange ends the mode: the display is locked, the button is offered again and the
        // change is reported. Choosing the same mark as last time only leaves the mode, since a
        // second exchange is not wanted for a repeated click event.
        if (proc->refMode && item != proc->lastRegDsp) {
            proc->lastRegDsp = item;
            swapCompareMark(*proc, item);
            RegDspIf.enable(false, key);
            RegDspIf.state(key);
            RegDspIf.value(key);
            enableRefMode(*proc, true);
            proc->refMode = false;
            RegRefModeDsp.update(key);
            user_change(key);
            return;
        }
        proc->refMode = false;
        RegRefModeDsp.update(key);
    }

    // Moves the compare flag to the chosen mark. If A compares with group 1 and role r1, and B
    // with group 2 and role r2 is chosen, then B ends as compare mark with group 1 and role r1,
    // and A has group 2 and role r2. Marks that `PmDynRef` does not name are refused before
    // anything is changed.
    static void swapCompareMark(Proc& proc, const Str& chosen) {
        if (std::ranges::count(proc.PmDynRef, chosen) == 0)
            return;
        markdscr* target = proc.data.marks.find(chosen);
        if (!target)
            return;
        // Copied before the loop, as the old compare mark takes over this group there and the
        // target's own group is overwritten afterwards.
        const Str newGroup = target->PgId;
        Str oldMark;
        Str oldGroup;
        for (auto& [id, mark] : proc.data.marks)
            if (mark.compare && std::ranges::count(proc.PmDynRef, id) > 0) {
                mark.compare = false;
                oldMark = id;
                oldGroup = mark.PgId;
                mark.PgId = newGroup;
            }
        // Set after the loop, which would otherwise find the chosen mark as a compare mark and
        // clear its flag again.
        target->compare = true;
        target->PgId = oldGroup;
        Str oldRole;
        Str newRole;
        // Both roles are collected in a pass of their own, because the pass that writes them would
        // overwrite one before it has been read. If a mark has several pattern rows, the role of
        // the last one counts and goes to all rows of the other mark.
        for (const auto& [key, pattern] : proc.data.patterns) {
            if (pattern.PmId == oldMark)
                oldRole = pattern.Role;
            if (pattern.PmId == chosen)
                newRole = pattern.Role;
        }
        for (auto& [key, pattern] : proc.data.patterns) {
            if (pattern.PmId == oldMark)
                pattern.Role = newRole;
            else if (pattern.PmId == chosen)
                pattern.Role = oldRole;
        }
        // Groups and roles are stored in the mark and pattern rows, which only a whole write of
        // the register covers.
        proc.groupChanged = true;
    }

    // Flips the direction of one button, refreshes its display and reports the change. The
    // magnitudes stay as they are; the direction takes effect when the rows are built. The last
    // branch serves `AMRDiffXDirIf`, the remaining one of the three callers.
    void toggle(PanelKey key, std::string_view element) {
        Proc* proc = procOf(key);
        if (!proc)
            return;
        if (element == "RegDiffYDirIf") {
            diagn(".RegDiffYDirIf_onActivate\n");
            proc->RegDiffYDir = proc->RegDiffYDir == 1 ? 0 : 1;
            RegDiffYDirDsp.update(key);
        } else if (element == "AMRDiffYDirIf") {
            diagn(".AMRDiffYDirIf_onActivate\n");
            proc->AMRDiffYDir = static_cast<std::int16_t>(-proc->AMRDiffYDir);
            AMRDiffYDirDsp.update(key);
        } else {
            proc->AMRDiffXDir = static_cast<std::int16_t>(-proc->AMRDiffXDir);
            diagn(".AMRDiffXDirIf_onActivate: AMRDiffXDir:%i\n", proc->AMRDiffXDir);
            AMRDiffXDirDsp.update(key);
        }
        user_change(key);
    }

    // The data.

    enum EditQuery {
        // These values are positions in the answer, so they must follow the order of the queries
        // in `read_edata` one for one. A query added in the middle shifts every later result, and
        // the new name has to go in at the same place here.
        qRef,
        qProduct,
        qProcess,
        qTypes,
        qUsages,
        qArray,
        qPatterns,
        qMarks,
        qInstances,
        qCatPatterns,
        qCatMarks,
        qSensor,
        qPmSensor,
        qTransf,
        qCamera,
        qCatTypes,
        qCatUsages,
        qCatArray,
        qIllum
    };
    // The same agreement for `read_qdata`: one name for each query, in their order, with
    // `kInstances` first and `kUsages` last, as `check_qdata` loops from one to the other.
    enum QueryQuery { kInstances, kSensor, kArray, kPatterns, kMarks, kTypes, kUsages };

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etci_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        tables::queryAll(access, archive, Inst::name, Inst::all());
        tables::queryAll(access, archive, Sensor::name, {Sensor::SId, Sensor::AMRDir, Sensor::MarkTyp});
        tables::queryAll(access, archive, Array::name, Array::all());
        tables::queryAll(access, archive, Pattern::name, Pattern::columns());
        tables::queryAll(access, archive, Mark::name, Mark::columns());
        tables::queryAll(access, archive, Type::name, Type::columns());
        return tables::queryAll(access, archive, Usage::name, Usage::columns());
    }

    // Judges a job without opening a session. An empty table among the seven makes it invalid;
    // otherwise the first array row and the first instance row decide between complete and
    // sufficient.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        for (std::size_t table = kInstances; table <= kUsages; ++table)
            if (answer.result(table).empty())
                return edit::stateInvalid;
        return stateOf(answer.result(kArray).get(0, Array::PaId), answer.result(kInstances).get(0, Inst::IllumId));
    }

    // Shared by the query and the session, so that both judge a job alike: it is complete with a
    // register and a material, and sufficient if one is lacking.
    std::int16_t stateOf(const Str& register_, const Str& material) const {
        const bool complete = !register_.empty() && !material.empty();
        diagn(complete ? ".stateComplete\n" : ".stateSufficient\n");
        return complete ? edit::stateComplete : edit::stateSufficient;
    }

    // These are the tables from which `takeGeometry` takes the job's own values: reference
    // position, sensor attributes, format, and print direction with the camera sides.
    Mstr watched() const override { return {Ref::name, Sensor::name, Product::name, Process::name}; }

    // Collects everything a session needs in one access: the job's own rows, the catalogue from
    // `SelArch`, and sensors, camera transformations and cameras from `SysArch`. The same table is
    // read from the job and from the catalogue under different result numbers, so job and
    // catalogue rows must not be mixed up when the order is changed.
    dbacccont read_edata(const Proc& proc) override {
        diagn(".etci_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        const Str& job = proc.dbname;
        dbacccont access;
        tables::queryAll(access, job, Ref::name, {Ref::RefPosX, Ref::RefPosY});
        tables::queryAll(access, job, Product::name, {Product::FormatWidth, Product::FormatLength});
        tables::queryAll(access, job, Process::name, {Process::Konter, Process::Cam1Side, Process::Cam2Side});
        tables::queryAll(access, job, Type::name, Type::columns());
        tables::queryAll(access, job, Usage::name, Usage::columns());
        tables::queryAll(access, job, Array::name, Array::all());
        tables::queryAll(access, job, Pattern::name, Pattern::columns());
        tables::queryAll(access, job, Mark::name, Mark::columns());
        tables::queryAll(access, job, Inst::name, Inst::all());
        tables::queryAll(access, *SelArch, Pattern::name, Pattern::columns());
        tables::queryAll(access, *SelArch, Mark::name, Mark::columns());
        tables::queryAll(access, job, Sensor::name, {Sensor::SId, Sensor::AMRDir, Sensor::MarkTyp});
        tables::queryAll(access, *SysArch, tables::PmSensor::name, tables::PmSensor::columns());
        namespace T = tables::CoTransf;
        tables::queryAll(access, *SysArch, T::name, {T::Id, T::Dim, T::Direction});
        namespace C = tables::Camera;
        tables::queryAll(access, *SysArch, C::name, C::columns());
        tables::queryAll(access, *SelArch, Type::name, Type::columns());
        tables::queryAll(access, *SelArch, Usage::name, Usage::columns());
        tables::queryAll(access, *SelArch, Array::name, Array::all());
        return tables::queryAll(access, *SelArch, Illum::name, Illum::columns());
    }

    /// Format, sensor, sides and directions, and the reference position: the steps that the edit and the update
    /// read share.
    void takeGeometry(Proc& proc, const dbacccont& answer, bool withSides) {
        // The camera is looked up through the `SensId` the session holds at the time of the call,
        // and the signs after it depend on that camera. Every table may be empty; the values then
        // fall back to neutral ones.
        const Mrcrd& product = answer.result(qProduct);
        proc.FormatWidth = product.empty() ? 2.0 : product.get(0, Product::FormatWidth);
        proc.FormatLength = product.empty() ? 2.0 : product.get(0, Product::FormatLength);

        const Mrcrd& sensor = answer.result(qSensor);
        proc.AMRDir = !sensor.empty() && sensor.get(0, Sensor::AMRDir);
        // Turned into a factor once, so that the displays can multiply by it instead of testing
        // `AMRDir`.
        proc.amrDirSign = proc.AMRDir ? -1 : 1;
        proc.markUsed = sensor.empty() || sensor.get(0, Sensor::MarkTyp) == "NOMARK" ? 0 : 1;

        Str camera;
        for (const auto row : answer.result(qPmSensor))
            if (row[tables::PmSensor::SensId] == proc.SensId)
                camera = row[tables::PmSensor::CamId];

        const Mrcrd& cameras = answer.result(qCamera);
        if (cameras.empty()) {
            diagn(".etci_dm_copy_edata : Fail Camera-table empty -1 \n");
            proc.camYDir = 1;
        }
        // A camera that is not in the table leaves `camYDir` at the value it had.
        for (const auto row : cameras)
            if (row[tables::Camera::Id] == camera)
                proc.camYDir = row[tables::Camera::yDir];

        const Mrcrd& process = answer.result(qProcess);
        proc.konterSign = !process.empty() && process.get(0, Process::Konter) == "reverse" ? -1 : 1;
        // An update read passes false and keeps the side found by the edit read. With it, the side
        // is 1 unless the process row gives the back side for the camera in use; a camera that is
        // neither of the two configured ones is logged and also counts as 1.
        if (withSides) {
            proc.camSideSign = 1;
            if (!process.empty()) {
                if (camera == *Cam1Des)
                    proc.camSideSign = process.get(0, Process::Cam1Side) == *CamSideBackAttr ? -1 : 1;
                else if (camera == *Cam2Des)
                    proc.camSideSign = process.get(0, Process::Cam2Side) == *CamSideBackAttr ? -1 : 1;
                else
                    diagn(".etci_dm_copy_edata : CamID:%s not defined -1 \n", camera);
            }
        }

        // Set before the search, so that a camera without a row for this dimension counts as not
        // turned instead of keeping the sign of the former one.
        proc.cotransfDir = 1;
        namespace T = tables::CoTransf;
        for (const auto row : answer.result(qTransf))
            if (row[T::Id] == camera && row[T::Dim] == *Descr)
                proc.cotransfDir = row[T::Direction];

        const Mrcrd& ref = answer.result(qRef);
        proc.RefPosX = ref.empty() ? 0 : ref.get(0, Ref::RefPosX);
        proc.RefPosY = ref.empty() ? 0 : ref.get(0, Ref::RefPosY);
    }

    // Splits the stored signed distance into magnitude and direction; `arrayRow` multiplies them
    // together again. (-12.5, 30) becomes 12.5 with -1 and 30 with 1. A distance of 0 has no sign
    // to recover, so its direction is read as 1.
    static void takeAmr(Proc& proc, Dpnt distance) {
        proc.AMRDiffX = std::abs(distance.x);
        proc.AMRDiffY = std::abs(distance.y);
        proc.AMRDiffXDir = distance.x < 0 ? -1 : 1;
        proc.AMRDiffYDir = distance.y < 0 ? -1 : 1;
    }

    /// A mark is the compare mark when it is of the register's type and its first pattern row has the compare role.
    bool isCompare(const Mrcrd& patterns, const Str& markId, const Str& typeId) const {
        if (typeId != *TypId)
            return false;
        // The search stops at the first row of the mark, so the order of the pattern rows matters:
        // a later row with the compare role does not count.
        for (const auto row : patterns)
            if (row[Pattern::PmId] == markId)
                return row[Pattern::Role] == *AlignId;
        return false;
    }

    // Used for the job's rows and for the catalogue's. The patterns passed must come from the same
    // source as the mark, since the compare flag is derived from them.
    template <class Row>
    void createMark(RegisterData& data, const Mrcrd& patterns, const Row& row) const {
        const Str id = row[Mark::PmId];
        if (markdscr* mark = data.marks.create(id)) {
            *mark = {.PmId = id,
                     .PgId = row[Mark::PgId],
                     .TypId = row[Mark::TypId],
                     .Position = row[Mark::Position],
                     .compare = isCompare(patterns, id, row[Mark::TypId])};
            // Appended only along with a created mark, so that the list text names exactly the
            // marks in the registry.
            edit::appendItem(data.markList, id);
        }
    }

    template <class Row>
    static void createType(RegisterData& data, const Row& row) {
        if (typedscr* type = data.types.create(row[Type::TypId]))
            *type = {row[Type::TypId], row[Type::Shape], row[Type::Extension], row[Type::Coverage]};
    }

    // The key joins pattern and array id, since neither is enough alone: a pattern can be used by
    // more than one array.
    template <class Row>
    static void createUsage(RegisterData& data, const Row& row) {
        if (usagedscr* usage = data.usages.create(row[Usage::PpId] + row[Usage::PaId]))
            *usage = {row[Usage::PpId], row[Usage::PaId], row[Usage::Feature], row[Usage::Couple]};
    }

    // The key joins pattern and mark id, so that a pattern with several marks keeps one entry for
    // each: ids "P1" and "M2" give "P1M2".
    template <class Row>
    static void createPattern(RegisterData& data, const Row& row) {
        if (patterndscr* pattern = data.patterns.create(row[Pattern::PpId] + row[Pattern::PmId]))
            *pattern = {row[Pattern::PaId], row[Pattern::PmId], row[Pattern::PpId], row[Pattern::Role]};
    }

    // Turns the answer of `read_edata` into the session. The order counts: `PaId` and `Name` must
    // be known before the catalogue is marked, `TypCount` before the instances are taken, and the
    // instances' `IllumId` before the materials are matched.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        takeGeometry(proc, answer, true);
        diagn(".etci_dm_copy_edata : SensMarkAttr-Daten: amrdir:%i \n", proc.amrDirSign);

        // Cleared first, because an empty id is how `get_edata` recognises a job without register.
        proc.PaId.clear();
        proc.firstRegister.clear();
        const Mrcrd& array = answer.result(qArray);
        if (!array.empty()) {
            proc.PaId = array.get(0, Array::PaId);
            proc.Name = array.get(0, Array::Name);
            proc.PmDynRef = array.get(0, Array::PmDynRef);
            takeAmr(proc, array.get(0, Array::GpAMRDist));
        } else {
            // Without a register the visible y distance starts at 0, as the offset that the panel
            // subtracts is stored in full.
            proc.AMRDiffX = 0;
            proc.AMRDiffY = *AMROffset;
            proc.AMRDiffXDir = -1;
            proc.AMRDiffYDir = 1;
        }

        proc.data = {};
        const Mrcrd& patterns = answer.result(qPatterns);
        for (const auto row : patterns)
            createPattern(proc.data, row);
        for (const auto row : answer.result(qMarks))
            createMark(proc.data, patterns, row);
        const Mrcrd& types = answer.result(qTypes);
        for (const auto row : types)
            createType(proc.data, row);
        // Gravure counts as two types whatever the table holds, which keeps the choice of several
        // instances open.
        proc.TypCount = *GravureSet ? std::int16_t(2) : static_cast<std::int16_t>(types.size());
        for (const auto row : answer.result(qUsages))
            createUsage(proc.data, row);

        takeInstances(proc, answer.result(qInstances));

        Proc::Catalogue& catalogue = proc.catalogue;
        catalogue = {answer.result(qCatArray), answer.result(qCatPatterns), answer.result(qCatMarks),
                     answer.result(qCatTypes), answer.result(qCatUsages)};
        proc.registers.clear();
        proc.registerList.clear();
        proc.registerChoice.clear();
        // Only a register that agrees in id and name is marked as the job's. One whose name
        // differs is offered unselected, and the choice of it is then accepted by
        // `RegisterIf_onSelect`.
        for (const auto row : catalogue.arrays) {
            const Str id = row[Array::PaId];
            if (registerseldscr* offered = proc.registers.create(id)) {
                const bool used = id == proc.PaId && row[Array::Name] == proc.Name;
                *offered = {.pending = used, .selected = used, .PaId = id, .Name = row[Array::Name]};
                edit::appendItem(proc.registerList, id);
            }
        }
        if (!catalogue.arrays.empty())
            proc.firstRegister = catalogue.arrays.get(0, Array::PaId);

        proc.materials.clear();
        proc.materialList.clear();
        Str defaultMaterial;
        bool matched = false;
        // Looks for the job's material and, in the same pass, for the default. If several rows are
        // marked as default, the last one counts.
        for (const auto row : answer.result(qIllum)) {
            const Str id = row[Illum::IllumId];
            const bool used = id == proc.IllumId;
            matched = matched || used;
            if (row[Illum::Default])
                defaultMaterial = id;
            if (materialdscr* material = proc.materials.create(id)) {
                *material = {.pending = used, .selected = used, .MatName = row[Illum::MatName]};
                edit::appendItem(proc.materialList, id);
                diagn(".etciproc_create_MaterialItem sel= %i\n", int(used));
            }
        }
        // A job whose material is not on offer gets the default, and the instances take it too, so
        // that the next write stores one material throughout. With no default row the material
        // becomes empty and the state only sufficient. An empty table leaves the job's material
        // untouched.
        if (!answer.result(qIllum).empty()) {
            if (!matched)
                proc.IllumId = defaultMaterial;
            if (materialdscr* material = proc.materials.find(proc.IllumId))
                material->selected = material->pending = true;
            for (auto& [id, instance] : proc.instances)
                instance.IllumId = proc.IllumId;
        }
        stateOf(proc.PaId, proc.IllumId);
    }

    /// The instances of the job's register, and the distance of the first two.
    void takeInstances(Proc& proc, const Mrcrd& rows) {
        // The result for a job without instance rows: one instance and no distance along x.
        proc.RegNum = 1;
        proc.RegDiffX = 0;
        Str lastInstance;
        Str lastSensor;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // The distance is defined between the first two rows, so it is worked out once, when
            // the second row is reached and both can be read.
            if (row == 1) {
                const Dpnt first = rows.get(0, Inst::Position);
                const Dpnt second = rows.get(1, Inst::Position);
                // A stored distance below the minimum is raised to it: 60 becomes 100 when
                // `MinRegDiff` is 100.
                proc.RegDiffX = std::max(std::abs(second.x - first.x), *MinRegDiff);
                proc.RegDiffY = std::abs(second.y - first.y);
                // The second instance's offset along y was written turned by the camera's y direction.
                const int sign = proc.konterSign * proc.cotransfDir * proc.camYDir;
                // Inverse of the y step in `instanceRows`, which multiplies by the opposite of
                // `sign`. With sign 1 and direction 0 a distance of 5 is written as -5; reading -5
                // with sign 1 gives direction 0 again, and 5 gives 1. With sign -1 the cases
                // change places.
                proc.RegDiffYDir = second.y - first.y < 0 ? (sign == -1 ? 1 : 0) : (sign != -1 ? 1 : 0);
            }
            // Each row overwrites the value before it, so the material and the sensor of the last
            // row become those of the session.
            proc.IllumId = rows.get(row, Inst::IllumId);
            proc.SensId = lastSensor = rows.get(row, Inst::SensId);
            lastInstance = rows.get(row, Inst::PiId);
            // Fills the entries that `get_edata` created from `RegNumList`; a row whose id is not
            // in that list is not taken into the registry.
            if (arrayinstdscr* instance = proc.instances.find(lastInstance))
                *instance = {.PiId = lastInstance,
                             .PaId = rows.get(row, Inst::PaId),
                             .SensId = lastSensor,
                             .IllumId = proc.IllumId,
                             .Position = rows.get(row, Inst::Position),
                             .Direction = rows.get(row, Inst::Direction)};
        }
        // The stored number of rows counts only if the register has at least two types; otherwise
        // the job is reduced to one instance and the distances just read are dropped.
        if (!rows.empty()) {
            if (proc.TypCount <= 1) {
                proc.RegNum = 1;
                proc.RegDiffX = proc.RegDiffY = 0;
            } else {
                proc.RegNum = static_cast<std::int16_t>(rows.size());
            }
        }
        for (auto& [id, number] : proc.regNums)
            number.selected = false;
        // The register numbers and the instances share their ids, so the id of the last row also
        // names the number: with rows "1" and "2" the item "2" is selected. If there is one
        // instance, or the id is not on offer, the first number is selected.
        if (camdscr* chosen = proc.RegNum > 1 ? proc.regNums.find(lastInstance) : nullptr)
            chosen->selected = true;
        else if (!proc.regNums.empty())
            proc.regNums.begin()->second.selected = true;
        for (auto& [id, sensor] : proc.sensors)
            sensor.selected = false;
        // A sensor that is no longer listed falls back to the first one in the selection shown.
        if (camdscr* chosen = proc.sensors.find(lastSensor))
            chosen->selected = true;
        else if (!proc.sensors.empty())
            proc.sensors.begin()->second.selected = true;
    }

    /// The chosen register's rows of the catalogue become the job's.
    void copySelectData(Proc& proc, const Str& chosen) {
        // Works on the rows saved at the start and queries nothing. The job's former pattern,
        // marks, types and usages are dropped completely, so nothing of the old register is mixed
        // with the new one.
        const Proc::Catalogue& catalogue = proc.catalogue;
        for (const auto row : catalogue.arrays)
            if (row[Array::PaId] == chosen) {
                proc.PaId = chosen;
                proc.Name = row[Array::Name];
                proc.PmDynRef = row[Array::PmDynRef];
                // With gravure the distances belong to the job and survive a change of register;
                // otherwise the catalogue's replace them.
                if (!*GravureSet)
                    takeAmr(proc, row[Array::GpAMRDist]);
            }
        for (auto& [id, instance] : proc.instances)
            instance.PaId = proc.PaId;
        proc.data = {};
        // The pattern rows lead to everything else: they name the marks, and the marks name the
        // types. A register without pattern rows therefore ends with no marks, types or usages.
        for (const auto pattern : catalogue.patterns) {
            if (pattern[Pattern::PaId] != chosen)
                continue;
            for (const auto usage : catalogue.usages)
                if (usage[Usage::PaId] == chosen)
                    createUsage(proc.data, usage);
            for (const auto mark : catalogue.marks) {
                if (mark[Mark::PmId] != pattern[Pattern::PmId])
                    continue;
                createMark(proc.data, catalogue.patterns, mark);
                // Several marks may share a type, which is taken over once, since the size of this
                // registry becomes the type count.
                for (const auto type : catalogue.types)
                    if (type[Type::TypId] == mark[Mark::TypId] && !proc.data.types.contains(type[Type::TypId]))
                        createType(proc.data, type);
            }
            createPattern(proc.data, pattern);
        }
        // Taken after the loops, when the types are complete; `RegisterIf_onSelect` and the enable
        // rules decide by it whether a second instance is possible.
        proc.TypCount = *GravureSet ? std::int16_t(2) : static_cast<std::int16_t>(proc.data.types.size());
    }

    // Starts a session in three steps: the items come from the attributes, then `copy_edata` puts
    // the job's data on them, and finally the controls are enabled and the panel is filled. Items
    // must exist first, because `takeInstances` only looks them up.
    void get_edata(Proc& proc, const dbacccont& answer) override {
        proc.RoleFirst = RoleList->empty() ? Str() : RoleList->get(0, Role);
        proc.RoleSecond = RoleList->size() < 2 ? Str() : RoleList->get(1, Role);
        proc.RoleTyp = PmTypList->empty() ? Str() : PmTypList->get(0, Typ);

        sensorText.clear();
        proc.sensors.clear();
        for (std::size_t row = 0; row < SensorList->size(); ++row) {
            const Str id = SensorList->get(row, SensorId);
            // The default sensor must be set before the instances are created below, as each of
            // them starts with it.
            if (row == 0)
                proc.SensId = id;
            edit::appendItem(sensorText, id);
            if (camdscr* sensor = proc.sensors.create(id)) {
                sensor->set(id, "", 0);
                sensor->selected = row == 0;
            }
        }
        diagn(".etci_sensor_createitems:%s\n", sensorText);
        diagn(".etci_regnum_createitems\n");
        regNumText.clear();
        proc.regNums.clear();
        proc.instances.clear();
        for (std::size_t row = 0; row < RegNumList->size(); ++row) {
            const Str id = RegNumList->get(row, RegNumId);
            edit::appendItem(regNumText, id);
            if (camdscr* number = proc.regNums.create(id)) {
                // The number is the place in the list and not the text of the id, so the ids may
                // be any text.
                number->set(id, "", static_cast<std::int32_t>(row + 1));
                number->selected = row == 0;
            }
            if (arrayinstdscr* instance = proc.instances.create(id))
                *instance = {.PiId = id, .SensId = proc.SensId};
        }
        copy_edata(proc, answer);

        // A job without register takes the catalogue's first, and is written at once.
        const bool editing = !proc.readonly();
        // A read-only session is left without a register, since it must not change the job.
        // Otherwise the choice runs through the same step as one made on the panel, which also
        // sets `groupChanged` and so has the register's rows written as a whole.
        if (editing && proc.PaId.empty()) {
            selectRegister(proc, proc.firstRegister);
            proc.writeAtStart = true;
        }

        diagn(".etci_setup_proc()\n");
        // Opens or closes all elements of `editables` alike, so the narrower rules have to come
        // after it; in the reverse order it would undo them.
        enable_all(proc.sess, editing);
        enableRefMode(proc, editing);
        enableAmr(proc, editing);
        refreshAll(proc.sess);
        // The state at the start, which the list browsers hand over as the second part of their
        // list difference. Taken after `selectRegister`, so a register chosen at the start counts
        // as loaded.
        proc.materialListLoaded = proc.materialList;
        proc.registerChoiceLoaded = proc.registerChoice;
        proc.state = calc_state(proc);
        cb_state(proc);
        proc.lastRegNum.clear();
        // The enable rules are applied once more after the state has been reported, so that they
        // have the last word before the start is answered.
        enableDifferences(proc);
        enableRefMode(proc, editing);
        diagn(".etci_get_edata GravureSet:%i  Marktyp:%i \n", int(*GravureSet), proc.markUsed);
        enableAmr(proc, editing);
        answer_start(0);
    }

    // True between the automatic choice of a register and the first `write_edata`, which clears
    // the flag.
    bool mode_new(const Proc& proc) const override { return proc.writeAtStart; }
    std::int16_t calc_state(const Proc& proc) const override { return stateOf(proc.PaId, proc.IllumId); }
    /// Every choice is written, a sensor's and a compare mark's too.
    bool prep_ewrite(Proc&) override { return true; }

    /// The instances' rows: the first at the reference position, the next the distance away.
    Mrcrd instanceRows(const Proc& proc) const {
        // `s` is -1 when exactly one of the two directions is turned. The reference position is
        // first laid out on the format from its centre, and each position is later turned back by
        // the same factors, so the first instance is stored at the reference position itself.
        const std::int16_t direction = proc.AMRDir ? -1 : 1;
        const int s = proc.konterSign * proc.cotransfDir;
        const double centreX = proc.FormatWidth * 0.5;
        const double centreY = proc.FormatLength * 0.5;
        // With a format of 1000 by 700, a reference position of (100, 50) and all signs 1, this
        // gives 500 + 100 = 600 and 350 - 50 = 300.
        const double refX = centreX + proc.camSideSign * s * proc.RefPosX;
        const double refY = centreY + proc.camYDir * (-s) * proc.RefPosY;
        Mrcrd rows(Inst::all());
        // Start values outside the range of positions, so that the first row replaces both.
        double largest = -100000;
        double smallest = 100000;
        std::size_t largestRow = 0;
        std::size_t smallestRow = 0;
        int n = 0;
        for (const auto& [id, instance] : proc.instances) {
            // Takes the first `RegNum` instances in the order of the registry; the others are kept
            // for a later rise of the number.
            if (++n > proc.RegNum)
                continue;
            double x = refX;
            double y = refY;
            if (n >= 2) {
                // The second instance goes towards the centre and across it, which keeps it on the
                // format. With 600, a centre at 500 and a distance of 200 it lies at 400 and is
                // stored as -100, while the first is stored as 100. A reference at the centre
                // itself goes to the larger x.
                x = refX > centreX ? refX - proc.RegDiffX : refX + proc.RegDiffX;
                y = proc.RegDiffYDir == 0 ? refY + proc.RegDiffY : refY - proc.RegDiffY;
            }
            // Adding 0 stores a turned zero as 0, not -0.
            const Dpnt position{(x - centreX) * proc.camSideSign * s + 0.0, (y - centreY) * proc.camYDir * (-s) + 0.0};
            const double along = proc.konterSign * position.x;
            if (along > largest) {
                largest = along;
                largestRow = rows.size();
            }
            if (along < smallest) {
                smallest = along;
                smallestRow = rows.size();
            }
            rows.append()
                .set(Inst::PiId, instance.PiId)
                .set(Inst::PaId, instance.PaId)
                .set(Inst::SensId, instance.SensId)
                .set(Inst::Direction, direction)
                .set(Inst::IllumId, instance.IllumId)
                .set(Inst::Position, position);
        }
        // The sign in `along` and the choice here cancel out: in both print directions the row
        // with the largest stored x is taken. With 100 and -100 that is row 0, which gets the
        // second role, and row 1 gets the first. Rows at the same x leave it with the earlier one.
        const std::size_t second = proc.konterSign == 1 ? largestRow : smallestRow;
        // Roles can be given only after the loop above, as the outermost row is not known before
        // all positions are. A single instance gets the first role.
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (proc.RegNum < 2 && row > 0)
                break;
            const bool isSecond = proc.RegNum >= 2 && row == second;
            rows.set(row, Inst::Role, vorn::Mstrpair{{proc.RoleTyp, isSecond ? proc.RoleSecond : proc.RoleFirst}});
        }
        return rows;
    }

    // Puts magnitude and direction together again, the reverse of `takeAmr`: 12.5 with direction
    // -1 is stored as -12.5.
    Mrcrd arrayRow(const Proc& proc) const {
        Mrcrd row(Array::all(), 1);
        row[0]
            .set(Array::PaId, proc.PaId)
            .set(Array::Name, proc.Name)
            .set(Array::PmDynRef, proc.PmDynRef)
            .set(Array::GpAMRDist, Dpnt{proc.AMRDiffX * proc.AMRDiffXDir, proc.AMRDiffY * proc.AMRDiffYDir});
        return row;
    }

    /// The instances, and the register's AMR distances; after a register or compare-mark choice the register's
    /// rows too.
    dbacccont writeRegister(Proc& proc, bool whole) {
        dbacccont access;
        // The instances are replaced in every case, since their positions depend on the format and
        // the directions, which may have changed without any choice on the panel.
        tables::replaceAll(access, proc.dbname, Inst::name, instanceRows(proc));
        // Without a register there is no array row to write, so only the instances go out.
        if (proc.PaId.empty())
            return access;
        if (!whole) {
            // Updates the one column in the job's array row and leaves the rest of the register as
            // stored.
            Mrcrd distance(vorn::Rcrddscr{Array::GpAMRDist}, 1);
            distance.set(0, Array::GpAMRDist, arrayRow(proc).get(0, Array::GpAMRDist));
            return access.update({proc.dbname, Array::name}, idatabase::AllRows, distance);
        }
        Mrcrd patterns(Pattern::columns());
        for (const auto& [key, pattern] : proc.data.patterns)
            patterns.append()
                .set(Pattern::PaId, pattern.PaId)
                .set(Pattern::PmId, pattern.PmId)
                .set(Pattern::PpId, pattern.PpId)
                .set(Pattern::Role, pattern.Role);
        Mrcrd marks(Mark::columns());
        for (const auto& [key, mark] : proc.data.marks)
            marks.append()
                .set(Mark::PgId, mark.PgId)
                .set(Mark::PmId, mark.PmId)
                .set(Mark::TypId, mark.TypId)
                .set(Mark::Position, mark.Position);
        Mrcrd types(Type::columns());
        for (const auto& [key, type] : proc.data.types)
            types.append()
                .set(Type::TypId, type.TypId)
                .set(Type::Shape, type.Shape)
                .set(Type::Extension, type.Extension)
                .set(Type::Coverage, type.Coverage);
        Mrcrd usages(Usage::columns());
        for (const auto& [key, usage] : proc.data.usages)
            usages.append()
                .set(Usage::PpId, usage.PpId)
                .set(Usage::PaId, usage.PaId)
                .set(Usage::Feature, usage.Feature)
                .set(Usage::Couple, usage.Couple);
        // All five tables are emptied before the new rows go in, so that rows of the former
        // register cannot remain beside them. The erasures must stay ahead of the insertions in
        // the access.
        for (const char* table : {Pattern::name, Mark::name, Array::name, Usage::name, Type::name})
            access.erase({proc.dbname, table}, idatabase::AllRows);
        access.insert({proc.dbname, Pattern::name}, patterns)
            .insert({proc.dbname, Mark::name}, marks)
            .insert({proc.dbname, Array::name}, arrayRow(proc))
            .insert({proc.dbname, Type::name}, types)
            .insert({proc.dbname, Usage::name}, usages);
        // Cleared as soon as the access is built; the next write then stores the distance only,
        // until another register or compare mark is chosen.
        proc.groupChanged = false;
        return access;
    }

    // Clears the start flag, so that `mode_new` no longer reports a session that has been written.
    dbacccont write_edata(Proc& proc) override {
        diagn(".etci_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        proc.writeAtStart = false;
        return writeRegister(proc, proc.groupChanged);
    }

    // Another tool's format, print side, reference position or sensor.

    bool update_supp() const override { return true; }

    // Uses the full edit read, so that the positions named in `EditQuery` hold for `copy_udata` as
    // well.
    dbacccont read_udata(const Proc& proc) override {
        diagn(".etci_dm_read_udata\n");
        return read_edata(proc);
    }

    // Takes over what another tool may have changed and keeps the choices of the session: number,
    // distances between the instances, material and register stay. The positions follow the new
    // geometry when `write_udata` builds the rows.
    void copy_udata(Proc& proc, const dbacccont& answer) override {
        takeGeometry(proc, answer, false);
        const Mrcrd& array = answer.result(qArray);
        const Dpnt distance = array.empty() ? Dpnt{0, *AMROffset} : array.get(0, Array::GpAMRDist);
        // Only the magnitudes are read again; the directions remain those of the session. Without
        // an array row the defaults of `copy_edata` apply.
        proc.AMRDiffX = std::abs(distance.x);
        proc.AMRDiffY = array.empty() ? *AMROffset : std::abs(distance.y);
        enableAmr(proc, true);
        // These two displays include `amrDirSign`, which the sensor's new direction may have
        // turned.
        AMRDiffYDirDsp.update(proc.sess);
        AMRDiffXDirDsp.update(proc.sess);
    }

    bool prep_write_udata(Proc&) override { return true; }

    dbacccont write_udata(Proc& proc) override {
        diagn(".etci_dm_write_udata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        // Never writes the register's rows as a whole. A pending register or compare-mark choice
        // keeps its `groupChanged` flag and is stored by the next `write_edata`.
        return writeRegister(proc, false);
    }

    void delete_obj(Proc&) override { diagn(".etci_delete_obj()\n"); }

    // The elements that take input. A new control has to be added here to follow the common
    // enabling at the start, and in `refreshAll` to be refreshed.
    std::vector<vorn::PanelElement*> editables() override {
        return {&MaterialIf, &RegisterIf,    &RegNumIf,      &SensorIf,      &RegDiffXIf,   &RegDiffYIf, &AMRDiffXIf,
                &AMRDiffYIf, &RegDiffYDirIf, &AMRDiffYDirIf, &AMRDiffXDirIf, &RegRefModeIf, &RegDspIf};
    }

    void update_elements(PanelKey key) override { refreshAll(key); }
};

} // namespace

// The one definition outside the unnamed namespace; it ties the tool to the name "etci", the same
// text that the constructor passes to its base.
const vorn::ApplClass class_etci = vorn::applclass<etci>("etci");
