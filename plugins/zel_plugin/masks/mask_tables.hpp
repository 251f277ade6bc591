// Masks and sensitivity sets in the data manager's tables: the columns, and the accesses that read and write them.
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"
#include "plugins/zel_plugin/masks/job_masks.hpp"

namespace masks {

inline constexpr const char* setTable = "ZelSensiSets";

namespace column {

inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<std::int16_t> Index{"Index"};
inline constexpr PerKind<vorn::Field<double>> Values{
    {{"FlawVal"}, {"StreakVal"}, {"RegVal"}, {"ColorVal"}, {"SporadicVal"}}};

inline constexpr vorn::Field<vorn::Drect> Rect{"Value"};
inline constexpr vorn::Field<vorn::Dpnt> Point{"Value"}; ///< an ellipse's centre or a polygon's corner
inline constexpr vorn::Field<vorn::Dpnt> MajorAxis{"MajorAxis"};
inline constexpr vorn::Field<double> Eccentric{"Eccentric"};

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
