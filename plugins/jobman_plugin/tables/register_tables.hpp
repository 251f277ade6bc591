// The register control's tables of a job: the mark array (`PmArray`) and its instances on the format (`PmArrayInst`),
// its pattern (`PmPattern`), marks (`PmMark`) and mark types (`PmType`); and the assignment of the print units: the
// impression set of each print form (`ImpForm`, chosen from `AIImpressionSets`) and the key unit (`RegGlobal`).
#pragma once

#include "plugins/jobman_plugin/tables/job_tables.hpp"

#include <array>

namespace tables {

using vorn::Dpnt;

/// The register; `GpAMRDist` the AMR distances with their directions as signs, `PmDynRef` the marks that may become
/// the compare mark.
namespace PmArray {
inline constexpr const char* name = "PmArray";
inline constexpr Field<Str> PaId{"PaId"};
inline constexpr Field<Str> Name{"Name"};
inline constexpr Field<Dpnt> GpAMRDist{"GpAMRDist"};
inline constexpr Field<vorn::Mstr> PmDynRef{"PmDynRef"};
inline Rcrddscr columns() {
    return {PaId, Name};
}
inline Rcrddscr all() {
    return {PaId, Name, GpAMRDist, PmDynRef};
}
} // namespace PmArray

namespace PmArrayInst {
inline constexpr const char* name = "PmArrayInst";
inline constexpr Field<Str> PiId{"PiId"};
inline constexpr Field<Str> PaId{"PaId"};
inline constexpr Field<Str> SensId{"SensId"};
inline constexpr Field<Dpnt> Position{"Position"};
inline constexpr Field<std::int16_t> Direction{"Direction"};
inline constexpr Field<Str> IllumId{"IllumId"};
/// One pair: the mark type and the instance's role.
inline constexpr Field<vorn::Mstrpair> Role{"Role"};
inline Rcrddscr columns() {
    return {PiId, PaId, SensId, Position, Direction, IllumId};
}
inline Rcrddscr all() {
    return {PiId, PaId, SensId, Position, Direction, IllumId, Role};
}
} // namespace PmArrayInst

namespace PmPattern {
inline constexpr const char* name = "PmPattern";
inline constexpr Field<Str> PpId{"PpId"};
inline constexpr Field<Str> PaId{"PaId"};
inline constexpr Field<Str> PmId{"PmId"};
inline constexpr Field<Str> Role{"Role"};
inline Rcrddscr columns() {
    return {PpId, PaId, PmId, Role};
}
} // namespace PmPattern

/// A mark; `Position` in µm.
namespace PmMark {
inline constexpr const char* name = "PmMark";
inline constexpr Field<Str> PmId{"PmId"};
inline constexpr Field<Str> TypId{"TypId"};
inline constexpr Field<Str> PgId{"PgId"};
inline constexpr Field<Dpnt> Position{"Position"};
inline Rcrddscr columns() {
    return {PmId, TypId, PgId, Position};
}
} // namespace PmMark

namespace PmUsage {
inline constexpr const char* name = "PmUsage";
inline constexpr Field<Str> PpId{"PpId"};
inline constexpr Field<Str> PaId{"PaId"};
inline constexpr Field<Str> Feature{"Feature"};
inline constexpr Field<Str> Couple{"Couple"};
inline Rcrddscr columns() {
    return {PpId, PaId, Feature, Couple};
}
} // namespace PmUsage

/// Which camera each mark sensor belongs to.
namespace PmSensor {
inline constexpr const char* name = "PmSensor";
inline constexpr Field<Str> SensId{"SensId"};
inline constexpr Field<Str> CamId{"CamId"};
inline Rcrddscr columns() {
    return {SensId, CamId};
}
} // namespace PmSensor

/// The materials with their illumination sets; `Default` the material of a job that names none on offer.
namespace IllumSets {
inline constexpr const char* name = "IllumSets";
inline constexpr Field<Str> IllumId{"IllumId"};
inline constexpr Field<Str> MatName{"MatName"};
inline constexpr Field<bool> Default{"Default"};
inline Rcrddscr columns() {
    return {IllumId, MatName, Default};
}
} // namespace IllumSets

namespace PmType {
inline constexpr const char* name = "PmType";
inline constexpr Field<Str> Shape{"Shape"};
inline constexpr Field<Str> TypId{"TypId"};
inline constexpr Field<double> Coverage{"Coverage"};
inline constexpr Field<Dpnt> Extension{"Extension"};
inline Rcrddscr columns() {
    return {Shape, TypId, Coverage, Extension};
}
} // namespace PmType

/// The impression values of a set, in the order of their columns.
namespace Impression {
inline constexpr Field<double> PDZ{"PDZ"};
inline constexpr Field<double> PRW{"PRW"};
inline constexpr Field<double> AniloxFwd{"AniloxFwd"};
inline constexpr Field<double> AniloxRev{"AniloxRev"};
inline constexpr Field<double> PrintcylFwd{"PrintcylFwd"};
inline constexpr Field<double> PrintcylRev{"PrintcylRev"};
inline constexpr std::array<Field<double>, 6> values{PDZ, PRW, AniloxFwd, AniloxRev, PrintcylFwd, PrintcylRev};
inline constexpr Field<Str> Descr{"Descr"};
} // namespace Impression

namespace ImpForm {
inline constexpr const char* name = "ImpForm";
inline constexpr Field<Str> ImpId{"ImpId"};
inline constexpr Field<Str> PfId{"PfId"};
inline Rcrddscr columns() {
    using namespace Impression;
    return {ImpId, Descr, PDZ, PRW, AniloxFwd, AniloxRev, PrintcylFwd, PrintcylRev, PfId};
}
} // namespace ImpForm

namespace AIImpressionSets {
inline constexpr const char* name = "AIImpressionSets";
inline constexpr Field<Str> SetId{"SetId"};
inline constexpr Field<bool> Default{"Default"};
inline Rcrddscr columns() {
    using namespace Impression;
    return {SetId, Descr, PDZ, PRW, AniloxFwd, AniloxRev, PrintcylFwd, PrintcylRev, Default};
}
} // namespace AIImpressionSets

namespace RegGlobal {
inline constexpr const char* name = "RegGlobal";
inline constexpr Field<Str> KeyUnit{"KeyUnit"};
inline Rcrddscr columns() {
    return {KeyUnit};
}
} // namespace RegGlobal

} // namespace tables
