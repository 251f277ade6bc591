// Masks and sensitivity sets in the data manager's tables: the columns, and the accesses that read and write them.
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"
#include "plugins/zel_plugin/masks/job_masks.hpp"
#include "plugins/zel_plugin/tables.hpp"

namespace masks {

inline constexpr const char* setTable = "ZelSensiSets";

/// The columns that several of the tables share, and those that the masks' code names by their meaning.
namespace column {

inline constexpr auto Id = tables::ZelSensiSets::Id;
inline constexpr auto Index = tables::ZelSensiSets::Index;
inline constexpr PerKind<vorn::Field<double>> Values{{tables::ZelSensiSets::FlawVal, tables::ZelSensiSets::StreakVal,
                                                      tables::ZelSensiSets::RegVal, tables::ZelSensiSets::ColorVal,
                                                      tables::ZelSensiSets::SporadicVal}};

inline constexpr auto Rect = tables::RectCoord::Value;
inline constexpr auto Point = tables::ElipsCoord::Value; ///< an ellipse's centre or a polygon's corner
inline constexpr auto MajorAxis = tables::ElipsCoord::MajorAxis;
inline constexpr auto Eccentric = tables::ElipsCoord::Eccentric;

} // namespace column

vorn::Rcrddscr setColumns();
vorn::Rcrddscr rectColumns();

std::vector<zelsensidscr> setsOf(const vorn::Mrcrd& rows);

/// What the seven tables hold.
struct MaskTables {
    std::vector<zelsensidscr> sets;
    std::vector<zelmaskdscr> masks;
    vorn::Mrcrd defaults; ///< the rows of `ZelSensiDefs`
    bool hasVersion = false;

    /// The access that reads them.
    static dbacccont query(const Str& sysArch, const Str& selArch);
    /// From that access, once it is answered.
    static MaskTables of(const dbacccont& answer);
};

/// The values of the row `id` of `ZelSensiDefs`; zeros where there is none.
PerKind<double> defaultValues(const vorn::Mrcrd& defaults, const Str& id);

/// Adds the accesses that replace all masks and sets of the archive.
void writeMasks(dbacccont& access, const Str& archive, const JobMasks& job);
/// Adds the access that leaves the version as the one row of `ZelGlobal`.
void writeVersion(dbacccont& access, const Str& archive, std::int32_t version, bool hasVersion);

} // namespace masks
