// The layouts of the tables that the converters carry from a job into the machine configuration, and of the machine's
// own tables that they read, where the edit tools' header (job_tables.hpp) does not have them. A converter reads and
// writes the columns given here; a machine table's other columns, which other readers use, are reset by its erase and
// insert.
#pragma once

#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace tables {

// Copied as they stand.
inline Rcrddscr ZelMarkerParamColumns() {
    return Rcrddscr("RegisterActive:bool,StreakActive:bool,ColourActive:bool,FlawActive:bool,SporadicActive:bool");
}
inline Rcrddscr ZelSensiSetsColumns() {
    return Rcrddscr("Id:string,Name:string,FlawVal:double,FlawActive:bool,StreakVal:double,StreakActive:bool,"
                    "RegVal:double,RegActive:bool,ColorVal:double,ColorActive:bool,SporadicVal:double,"
                    "SporadicActive:bool,WorkState:int16,Index:int16");
}
inline Rcrddscr ZelMaskSetsColumns() {
    return Rcrddscr("Id:string,Type:int16,ZOrder:int16,Index:int16,Contour:string,SensiId:string");
}
inline Rcrddscr ElipsCoordColumns() {
    return Rcrddscr("Id:string,Value:dpnt,MajorAxis:dpnt,Eccentric:double");
}
inline Rcrddscr RectCoordColumns() {
    return Rcrddscr("Id:string,Value:drect");
}
inline Rcrddscr PolyCoordColumns() {
    return Rcrddscr("Id:string,Value:dpnt,Index:int16,RefId:string");
}
inline Rcrddscr IllumDscrColumns() {
    return Rcrddscr("Id:string,Name:string,Intensity:double");
}
inline Rcrddscr PrintColorColumns() {
    return Rcrddscr("ColorId:string,ColorName:string,Value:rgb24");
}

/// A print form: the print unit `PuId` prints colour `ColorId` on side `ProdSide`.
namespace PrintForm {
inline constexpr const char* name = "PrintForm";
inline constexpr Field<Str> PfId{"PfId"};
inline constexpr Field<Str> ProdSide{"ProdSide"};
inline constexpr Field<Str> ColorId{"ColorId"};
inline constexpr Field<Str> PuId{"PuId"};
inline Rcrddscr columns() {
    return {PfId, ProdSide, ColorId, PuId};
}
/// The print form of the print unit at `position` (from 1) of a tool's `PrintList`: "PfId1", "PfId2", ...
inline Str formOf(std::size_t position) {
    return "PfId" + std::to_string(position);
}
} // namespace PrintForm

/// The print forms that the print-mark assignment uses.
namespace PmgrpPform {
inline constexpr const char* name = "PmgrpPform";
inline constexpr Field<Str> PfId{"PfId"};
inline constexpr Field<Str> PiId{"PiId"};
inline constexpr Field<Str> PgId{"PgId"};
inline Rcrddscr columns() {
    return {PfId, PiId, PgId};
}
} // namespace PmgrpPform

/// The flash of the automatic scan of each camera, beside the inspection's resolution.
namespace InspResol {
inline Rcrddscr FlashAutoScan() {
    return tables::FlashAutoScan::columns();
}
} // namespace InspResol

/// The quantities of a catalogue (`Catalogue`) in the selection archive, with their `Name`.
namespace Choices {
inline constexpr Field<Str> Name{"Name"};
template <class Value>
Rcrddscr columns(Field<Value> value) {
    return {Catalogue::Id, Name, value, Catalogue::Prev, Catalogue::Next, Catalogue::Default};
}
inline constexpr Field<double> Real{"Value"};
inline constexpr Field<std::int16_t> Whole{"Value"};
} // namespace Choices

/// The machine's row of the job in production; `MachId` tells the machines that share the archive apart.
namespace SysGlobal {
inline constexpr const char* name = "SysGlobal";
inline constexpr Field<Str> MachId{"MachId"};
inline constexpr Field<Str> JobName{"JobName"};
inline constexpr Field<Str> Customer{"Customer"};
inline constexpr Field<Str> Comment{"Comment"};
inline constexpr Field<vorn::ymddate> LastPrint{"LastPrint"};
inline Rcrddscr job() {
    return {JobName, Customer, Comment, LastPrint};
}
} // namespace SysGlobal

} // namespace tables
