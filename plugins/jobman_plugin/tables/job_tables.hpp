// The tables of a job archive, the selection archive and the machine configuration that the edit tools read and
// write, with the columns that they use. The converters copy the same tables into the machine configuration.
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"

namespace tables {

using vorn::Field;
using vorn::Rcrddscr;
using vorn::Str;

/// The job's customer and comment; one row. The job manager's session writes the name and the date of the last print.
namespace JobDscr {
inline constexpr const char* name = "JobDscr";
inline constexpr Field<Str> Customer{"Customer"};
inline constexpr Field<Str> Comment{"Comment"};
inline Rcrddscr columns() {
    return {Customer, Comment};
}
} // namespace JobDscr

/// How the impressions lie on the format; one row. `AutoTimer` is in ms.
namespace PrintImpress {
inline constexpr const char* name = "PrintImpress";
inline constexpr Field<Str> AutoTyp{"AutoTyp"};
inline constexpr Field<std::int32_t> NumX{"NumX"};
inline constexpr Field<std::int32_t> NumY{"NumY"};
inline constexpr Field<double> OffsetX{"OffsetX"};
inline constexpr Field<double> OffsetY{"OffsetY"};
inline constexpr Field<double> BoundLeft{"BoundLeft"};
inline constexpr Field<double> BoundRight{"BoundRight"};
inline constexpr Field<double> ChaWidth{"ChaWidth"};
inline constexpr Field<std::int32_t> AutoTimer{"AutoTimer"};
inline Rcrddscr columns() {
    return {AutoTyp, NumX, NumY, OffsetX, OffsetY, BoundLeft, BoundRight, ChaWidth, AutoTimer};
}
} // namespace PrintImpress

/// The print format, in mm; one row.
namespace ProductDscr {
inline constexpr const char* name = "ProductDscr";
inline constexpr Field<double> FormatLength{"FormatLength"};
inline constexpr Field<double> FormatWidth{"FormatWidth"};
inline constexpr Field<std::int16_t> xRepeat{"xRepeat"};
inline constexpr Field<std::int16_t> yRepeat{"yRepeat"};
inline Rcrddscr format() {
    return {FormatLength, FormatWidth};
}
inline Rcrddscr columns() {
    return {FormatLength, FormatWidth, xRepeat, yRepeat};
}
} // namespace ProductDscr

/// The colour difference of the colour measurement: one row for each of the three formulas, `Active` on the job's.
namespace CMMethodSet {
inline constexpr const char* name = "CMMethodSet";
inline constexpr Field<Str> Method{"Method"};
inline constexpr Field<double> Tolerance{"Tolerance"};
inline constexpr Field<double> KL{"KL"};
inline constexpr Field<double> KC{"KC"};
inline constexpr Field<double> KH{"KH"};
inline constexpr Field<bool> Active{"Active"};
inline Rcrddscr columns() {
    return {Method, Tolerance, KL, KC, KH, Active};
}
} // namespace CMMethodSet

/// The defaults of `CMMethodSet` in the selection archive; `Default` marks the formula of a new job.
namespace CMMethodDef {
inline constexpr const char* name = "CMMethodDef";
inline constexpr Field<bool> Default{"Default"};
inline Rcrddscr columns() {
    using namespace CMMethodSet;
    return {Method, Tolerance, KL, KC, KH, Default};
}
} // namespace CMMethodDef

/// The colour measurement's setting of the job; one row.
namespace CMGlobal {
inline constexpr const char* name = "CMGlobal";
inline constexpr Field<Str> SettingId{"SettingId"};
inline constexpr Field<bool> HornActive{"HornActive"};
inline constexpr Field<bool> LampActive{"LampActive"};
inline Rcrddscr columns() {
    return {SettingId, HornActive, LampActive};
}
} // namespace CMGlobal

/// The alarm levels of an inspection's setting of the job, the horn and lamp that sound them, and after how many
/// errors in a row one is reported; each setting table has them under the same names.
namespace Alarming {
inline constexpr Field<double> WarnLevVal{"WarnLevVal"};
inline constexpr Field<Str> WarnLevId{"WarnLevId"};
inline constexpr Field<double> ErrLevVal{"ErrLevVal"};
inline constexpr Field<Str> ErrLevId{"ErrLevId"};
inline constexpr Field<bool> HornActive{"HornActive"};
inline constexpr Field<bool> LampActive{"LampActive"};
inline constexpr Field<std::int16_t> ErrRepVal{"ErrRepVal"};
inline constexpr Field<Str> ErrRepId{"ErrRepId"};
} // namespace Alarming

/// The barcode verification's setting of the job; one row. The converter also reads `GenRepVal` and `GenRepId`.
namespace BcGlobal {
using namespace Alarming;
inline constexpr const char* name = "BcGlobal";
inline constexpr Field<Str> SettingId{"SettingId"};
inline constexpr Field<bool> Overlay{"Overlay"};
inline constexpr Field<Str> BarcodeId{"BarcodeId"};
inline Rcrddscr columns() {
    return {SettingId,  WarnLevVal, WarnLevId, ErrLevVal, ErrLevId, HornActive,
            LampActive, Overlay,    ErrRepVal, ErrRepId,  BarcodeId};
}
} // namespace BcGlobal

/// A list of choices in the selection archive, chained by `Prev` and `Next`; the first and the last entry name
/// themselves. `Default` marks the choice of a job that has none.
namespace Catalogue {
inline constexpr Field<Str> Id{"Id"};
inline constexpr Field<Str> Prev{"Prev"};
inline constexpr Field<Str> Next{"Next"};
inline constexpr Field<bool> Default{"Default"};
template <class Value>
Rcrddscr columns(Field<Value> value) {
    return {Id, value, Prev, Next, Default};
}
} // namespace Catalogue

/// The barcode's quality levels.
namespace BcLevel {
inline constexpr const char* name = "BcLevel";
inline constexpr Field<double> Value{"Value"};
inline Rcrddscr columns() {
    return Catalogue::columns(Value);
}
} // namespace BcLevel

/// The barcode's error reports.
namespace BcErrorRep {
inline constexpr const char* name = "BcErrorRep";
inline constexpr Field<std::int16_t> Value{"Value"};
inline Rcrddscr columns() {
    return Catalogue::columns(Value);
}
} // namespace BcErrorRep

/// How the job is printed; one row. `Konter` is the print side, `ProdOffsX` the product's offset across the web (mm,
/// negative from the GS side).
namespace PrintProcess {
inline constexpr const char* name = "PrintProcess";
inline constexpr Field<Str> Konter{"Konter"};
inline constexpr Field<double> ProdOffsX{"ProdOffsX"};
inline constexpr Field<Str> ProdSideAss{"ProdSideAss"};
inline constexpr Field<Str> Cam1Side{"Cam1Side"};
inline constexpr Field<Str> Cam2Side{"Cam2Side"};
inline constexpr Field<std::int16_t> ProdDir{"ProdDir"};
inline Rcrddscr columns() {
    return {Konter, ProdOffsX, ProdSideAss, Cam1Side, Cam2Side, ProdDir};
}
} // namespace PrintProcess

/// The reference mark's position from the format's centre, in the orientation of the camera or sensor `SensId`; one
/// row.
namespace PrintRef {
inline constexpr const char* name = "PrintRef";
inline constexpr Field<double> RefPosX{"RefPosX"};
inline constexpr Field<double> RefPosY{"RefPosY"};
inline constexpr Field<Str> SensId{"SensId"};
inline Rcrddscr columns() {
    return {RefPosX, RefPosY, SensId};
}
} // namespace PrintRef

/// The job's mark sensor; one row.
namespace SensMarkAttr {
inline constexpr const char* name = "SensMarkAttr";
inline constexpr Field<Str> SId{"SId"};
inline constexpr Field<bool> AMRDir{"AMRDir"};
inline constexpr Field<Str> MarkTyp{"MarkTyp"};
inline constexpr Field<Str> MatTyp{"MatTyp"};
inline constexpr Field<double> GateWidthMM{"GateWidthMM"};
inline Rcrddscr columns() {
    return {SId, AMRDir, MarkTyp, MatTyp, GateWidthMM};
}
} // namespace SensMarkAttr

/// The lengths of a mark's five units, in µm: of the job's mark by `Id`, and in the selection archive the defaults
/// of each mark by `GrpId`.
namespace SensMarkDscr {
inline constexpr const char* name = "SensMarkDscr";
inline constexpr Field<Str> Id{"Id"};
inline constexpr Field<Str> GrpId{"GrpId"};
inline constexpr Field<Str> UnitId{"UnitId"};
inline constexpr Field<std::int32_t> Length{"Length"};
inline Rcrddscr columns() {
    return {Id, UnitId, Length};
}
inline Rcrddscr defaults() {
    return {GrpId, UnitId, Length};
}
} // namespace SensMarkDscr

/// The machine's cameras with the orientation of their axes, +1 or -1.
namespace Camera {
inline constexpr const char* name = "Camera";
inline constexpr Field<Str> Id{"Id"};
inline constexpr Field<std::int16_t> xDir{"xDir"};
inline constexpr Field<std::int16_t> yDir{"yDir"};
inline Rcrddscr columns() {
    return {Id, xDir, yDir};
}
} // namespace Camera

/// The machine's coordinate transforms; the edit tools read only the display direction.
namespace CoTransf {
inline constexpr const char* name = "CoTransf";
inline constexpr Field<Str> TrfId{"TrfId"};
inline constexpr Field<Str> Id{"Id"};
inline constexpr Field<Str> Dim{"Dim"};
inline constexpr Field<std::int16_t> Direction{"Direction"};
inline constexpr const char* displayDirection = "[]\nTrfId Id Dim\nDsplDirTop camTop D";
inline Rcrddscr columns() {
    return {TrfId, Id, Dim, Direction};
}
} // namespace CoTransf

/// The offset along the web (mm) from each camera or sensor of the trigger control to the reference.
namespace TriggerCtrl {
inline constexpr const char* name = "TriggerCtrl";
inline constexpr Field<Str> CamId{"CamId"};
inline constexpr Field<double> ProdOffsY{"ProdOffsY"};
inline Rcrddscr columns() {
    return {CamId, ProdOffsY};
}
} // namespace TriggerCtrl

/// The distances along the web (mm) from a mark sensor to the cameras and sensors.
namespace AMRCamDist {
inline constexpr const char* name = "AMRCamDist";
inline constexpr Field<Str> AMRId{"AMRId"};
inline constexpr Field<Str> CamId{"CamId"};
inline constexpr Field<double> SensCamDist{"SensCamDist"};
inline constexpr Field<double> SensCamDistRevers{"SensCamDistRevers"};
inline Rcrddscr columns() {
    return {AMRId, CamId, SensCamDist, SensCamDistRevers};
}
} // namespace AMRCamDist

/// The job's chosen value of a unit, as a name with a numerator and a denominator; the edit tools keep the unit
/// "format".
namespace ValueTransf {
inline constexpr const char* name = "ValueTransf";
inline constexpr const char* unit = "format";
inline constexpr const char* format = "[]\nUnit\nformat";
inline constexpr Field<Str> Unit{"Unit"};
inline constexpr Field<Str> Value{"Value"};
inline constexpr Field<double> Numerator{"Numerator"};
inline constexpr Field<double> Denominator{"Denominator"};
inline Rcrddscr columns() {
    return {Unit, Value, Numerator, Denominator};
}
} // namespace ValueTransf

/// The values on offer for each unit in the selection archive; `Default` marks that of a job without a choice.
namespace ValueSpecification {
inline constexpr const char* name = "ValueSpecification";
inline constexpr Field<bool> Default{"Default"};
inline Rcrddscr columns() {
    using namespace ValueTransf;
    return {Unit, Value, Numerator, Denominator, Default};
}
} // namespace ValueSpecification

/// The job's intensity of each illumination of the inspection.
namespace IllumDscr {
inline constexpr const char* name = "IllumDscr";
inline constexpr Field<Str> Id{"Id"};
inline constexpr Field<Str> Name{"Name"};
inline constexpr Field<double> Intensity{"Intensity"};
inline Rcrddscr columns() {
    return {Id, Name, Intensity};
}
} // namespace IllumDscr

/// The job's inspection resolution and the cameras that take part, their ids joined by ","; one row.
namespace InspResol {
inline constexpr const char* name = "InspResol";
inline constexpr Field<double> ResolVal{"ResolVal"};
inline constexpr Field<Str> ResolId{"ResolId"};
inline constexpr Field<Str> CamInspect{"CamInspect"};
inline Rcrddscr columns() {
    return {ResolVal, ResolId, CamInspect};
}
} // namespace InspResol

/// The flashes of the cameras: in a job each flash with the intensity that it fires with, 1 or 0; in the selection
/// archive each flash with its combination type and whether it fires by default.
namespace FlashAutoScan {
inline constexpr const char* name = "FlashAutoScan";
inline constexpr Field<Str> FlashId{"FlashId"};
inline constexpr Field<Str> CamId{"CamId"};
inline constexpr Field<double> FlashIntensity{"FlashIntensity"};
inline constexpr Field<std::int32_t> TypId{"TypId"};
inline constexpr Field<bool> Default{"Default"};
inline Rcrddscr columns() {
    return {FlashId, CamId, FlashIntensity};
}
inline Rcrddscr offered() {
    return {FlashId, CamId, TypId, Default};
}
} // namespace FlashAutoScan

/// The inspection's resolutions, in mm per pixel.
namespace DovResolution {
inline constexpr const char* name = "DovResolution";
inline constexpr Field<double> Value{"Value"};
inline Rcrddscr columns() {
    return Catalogue::columns(Value);
}
} // namespace DovResolution

/// The sheet inspection's settings of a job: `DovGlobal` and `DovSettings` one row each, `DovParam` the chosen
/// parameter set, `DovFilter` its filters; the selection archive offers the sets in `DovSets`, with their parameters
/// and filters in `DovSetsParam` and `DovSetsFilter`.
namespace Dov {
using namespace Alarming;
inline constexpr Field<Str> SettingId{"SettingId"};
inline constexpr Field<bool> GlobalActive{"GlobalActive"};
inline constexpr Field<bool> AutoIspActive{"AutoIspActive"};
inline constexpr Field<std::int16_t> AutoDelayVal{"AutoDelayVal"};
inline constexpr Field<Str> AutoDelayId{"AutoDelayId"};
inline constexpr Field<std::int16_t> SensVal{"SensVal"};
inline constexpr Field<Str> SensId{"SensId"};
inline constexpr Field<Str> SetId{"SetId"};
inline constexpr Field<Str> SetName{"SetName"};
inline constexpr Field<double> SensitivityGain{"SensitivityGain"};
inline constexpr Field<std::int16_t> JitterW{"JitterW"};
inline constexpr Field<std::int16_t> JitterH{"JitterH"};
inline constexpr Field<std::int16_t> RefSize{"RefSize"};
inline constexpr Field<std::int16_t> VerifyCnt{"VerifyCnt"};
inline constexpr Field<bool> RegFluc{"RegFluc"};
inline constexpr Field<double> RegFlucDist{"RegFlucDist"};
inline constexpr Field<double> AdjLumRng{"AdjLumRng"};
inline constexpr Field<Str> Filter{"Filter"};
inline constexpr Field<Str> Descr{"Descr"};
inline constexpr Field<double> Contrast{"Contrast"};
inline constexpr Field<double> Gain{"Gain"};
inline constexpr Field<std::int16_t> Width{"Width"};
inline constexpr Field<std::int16_t> Height{"Height"};
inline constexpr Field<bool> Default{"Default"};
inline constexpr Field<bool> Enable{"Enable"};
inline Rcrddscr globalColumns() {
    return {SettingId, GlobalActive, AutoIspActive, AutoDelayVal, AutoDelayId, WarnLevVal, WarnLevId,
            ErrLevVal, ErrLevId,     HornActive,    LampActive,   ErrRepVal,   ErrRepId};
}
inline Rcrddscr settingsColumns() {
    return {SettingId, SensVal, SensId};
}
inline Rcrddscr paramColumns() {
    return {SetId, SetName, SensitivityGain, JitterW, JitterH, RefSize, VerifyCnt, RegFluc, RegFlucDist, AdjLumRng};
}
inline Rcrddscr filterColumns() {
    return {SetId, Filter, Descr, Contrast, Gain, Width, Height};
}
inline Rcrddscr setsColumns() {
    return {SetId, Default, Enable};
}
} // namespace Dov

/// Adds the query of all rows of one table.
inline dbacccont& queryAll(dbacccont& access, const Str& archive, const char* table, const Rcrddscr& columns) {
    return access.query({archive, table}, idatabase::AllRows, columns);
}

/// Adds the write of a table that holds one row: an insert where the last read found none, else an update of all rows.
inline dbacccont& writeSingle(dbacccont& access, const Str& archive, const char* table, const vorn::Mrcrd& row,
                              bool insert) {
    return insert ? access.insert({archive, table}, row) : access.update({archive, table}, idatabase::AllRows, row);
}

/// Adds the accesses that leave exactly `rows` in a table.
inline dbacccont& replaceAll(dbacccont& access, const Str& archive, const char* table, const vorn::Mrcrd& rows) {
    return access.erase({archive, table}, idatabase::AllRows).insert({archive, table}, rows);
}

} // namespace tables
