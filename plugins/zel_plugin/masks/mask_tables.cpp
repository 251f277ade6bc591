/*
 * Translates between the rows of the data manager's tables and the descriptors that the mask
 * editor works with. Reading starts with the access built by query(), and of() turns its answer
 * into sets, masks with their geometry, default values and a flag for the version row. In the
 * other direction writeMasks() collects the rows of the five job tables and replaces their whole
 * contents, and writeVersion() adds the version. The enumeration Table ties this together, since
 * its values index the names, the columns, the results and the rows to be written.
 */
#include "plugins/zel_plugin/masks/mask_tables.hpp"

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/zel_ifc/izelsenspara.hpp"

namespace masks {
namespace {

using namespace column;
using idatabase::AllRows;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Rcrddscr;
namespace MaskType = izelsenspara::MaskType;

constexpr auto Name = tables::ZelSensiSets::Name;
// Indexed by Kind, so the fields must stand in the order of its enumerators, as in column::Values.
constexpr PerKind<Field<bool>> Active{{tables::ZelSensiSets::FlawActive, tables::ZelSensiSets::StreakActive,
                                       tables::ZelSensiSets::RegActive, tables::ZelSensiSets::ColorActive,
                                       tables::ZelSensiSets::SporadicActive}};
constexpr auto State = tables::ZelSensiSets::WorkState;
constexpr auto Type = tables::ZelMaskSets::Type;
constexpr auto ZOrder = tables::ZelMaskSets::ZOrder;
constexpr auto Contour = tables::ZelMaskSets::Contour;
constexpr auto SensiId = tables::ZelMaskSets::SensiId;
constexpr auto RefId = tables::PolyCoord::RefId;
constexpr auto Version = tables::ZelGlobal::Version;

/// In the order of the accesses. Those before `Global` make up a job.
enum Table { Sets, Masks, Ellipses, Rects, Polygons, Global, Defaults, tableCount };
// Indexed by Table; a name out of order would pair a table with the columns of another.
constexpr std::array<const char*, tableCount> tableNames{setTable,    "ZelMaskSets", "ElipsCoord",  "RectCoord",
                                                         "PolyCoord", "ZelGlobal",   "ZelSensiDefs"};

Rcrddscr columnsOf(int table) {
    switch (table) {
    case Sets: return tables::rdfZelSensiSets();
    case Masks: return tables::rdfZelMaskSets();
    case Ellipses: return tables::rdfElipsCoord();
    case Rects: return tables::rdfRectCoord();
    case Polygons: return tables::rdfPolyCoord();
    case Global: return tables::rdfZelGlobal();
    // Defaults ends up here: of its rows only the Id and the five values are read.
    default: return {Id, Values[Flaw], Values[Streak], Values[Reg], Values[Color], Values[Sporadic]};
    }
}

// A type without a coordinate table gives nullopt, and its masks are then read and written without
// geometry.
std::optional<Table> coordinateTable(std::int16_t maskType) {
    switch (maskType) {
    case MaskType::Rect: return Rects;
    case MaskType::Ellipse: return Ellipses;
    case MaskType::Polygon: return Polygons;
    default: return std::nullopt;
    }
}

/// The rows of each contour: all corners of a polygon, otherwise the last row of its name.
using ContourRows = std::map<std::pair<Table, Str>, std::vector<std::size_t>>;

ContourRows contourRows(const dbacccont& answer) {
    ContourRows rows;
    // Assignment lets a later row replace an earlier one of the same name, whereas the corners of
    // a polygon are appended below and keep the order of their rows. The table is part of the key,
    // so a rectangle and an ellipse may bear the same name.
    for (const Table table : {Rects, Ellipses})
        for (const auto row : answer.result(table))
            rows[{table, row[Id]}] = {row.index()};
    for (const auto row : answer.result(Polygons))
        rows[{Polygons, row[RefId]}].push_back(row.index());
    return rows;
}

std::vector<zelmaskdscr> masksOf(const dbacccont& answer) {
    ContourRows contours = contourRows(answer);
    std::vector<zelmaskdscr> masks;
    for (const auto row : answer.result(Masks)) {
        // The background, with number 0, starts hidden. `changed` keeps its default, so a mask
        // just read counts as sent.
        zelmaskdscr mask{.Id = row[Id],
                         .SensiId = row[SensiId],
                         .Contour = row[Contour],
                         .Type = row[Type],
                         .Index = row[Index],
                         .ZOrder = row[ZOrder],
                         .visible = row[Index] != 0};
        // For a contour without rows, operator[] adds an empty list, so no row is selected; this
        // is why `contours` cannot be const.
        if (const auto table = coordinateTable(mask.Type))
            mask.geometry = answer.result(*table).select(contours[{*table, mask.Contour}]);
        masks.push_back(std::move(mask));
    }
    return masks;
}

PerKind<double> valuesOf(Mrcrd::ConstRow row) {
    PerKind<double> values{};
    for (const Kind kind : kinds)
        values[kind] = row[Values[kind]];
    return values;
}

void appendSet(Mrcrd& rows, const zelsensidscr& set) {
    const auto row = rows.append();
    row.set(Id, set.Id).set(Name, set.Name).set(State, std::int16_t(set.workState)).set(Index, set.Index);
    for (const Kind kind : kinds)
        row.set(Values[kind], set.values[kind]).set(Active[kind], set.active[kind]);
}

void appendMask(Mrcrd& rows, const zelmaskdscr& mask) {
    const auto row = rows.append();
    row.set(Id, mask.Id).set(Type, mask.Type).set(ZOrder, mask.ZOrder).set(Index, mask.Index);
    row.set(Contour, mask.Contour).set(SensiId, mask.SensiId);
}

} // namespace

Rcrddscr setColumns() {
    return tables::rdfZelSensiSets();
}

Rcrddscr rectColumns() {
    return tables::rdfRectCoord();
}

std::vector<zelsensidscr> setsOf(const Mrcrd& rows) {
    std::vector<zelsensidscr> sets;
    for (const auto row : rows) {
        zelsensidscr set{.Id = row[Id], .Name = row[Name], .values = valuesOf(row), .Index = row[Index]};
        for (const Kind kind : kinds)
            set.active[kind] = row[Active[kind]];
        // Only the numbers 1 and 2 are taken over; another one in the table, such as 7, leaves the
        // set Free.
        if (const WorkState state{row[State]}; state == WorkState::ValuesOnly || state == WorkState::Locked)
            set.workState = state;
        sets.push_back(std::move(set));
    }
    return sets;
}

dbacccont MaskTables::query(const Str& sysArch, const Str& selArch) {
    dbacccont access;
    // The accesses are added in the order of Table, because of() picks the results by the same
    // numbers. Only the defaults come from selArch.
    for (int table = 0; table < tableCount; ++table)
        access.query({table == Defaults ? selArch : sysArch, tableNames[table]}, AllRows, columnsOf(table));
    return access;
}

MaskTables MaskTables::of(const dbacccont& answer) {
    // The version itself is not taken over, only whether its row exists; writeVersion() needs that
    // to choose between update and insert.
    return {setsOf(answer.result(Sets)), masksOf(answer), answer.result(Defaults), !answer.result(Global).empty()};
}

PerKind<double> defaultValues(const Mrcrd& defaults, const Str& id) {
    return valuesOf(defaults[defaults.find(Id, id)]);
}

void writeMasks(dbacccont& access, const Str& archive, const JobMasks& job) {
    // Global is the first table outside the job, so the array has five entries and the loops end
    // with Polygons.
    std::array<Mrcrd, Global> rows;
    for (int table = 0; table < Global; ++table)
        rows[table].redef(columnsOf(table));
    for (const auto& [id, set] : job.sets())
        appendSet(rows[Sets], set);
    for (const auto& [id, mask] : job.masks()) {
        appendMask(rows[Masks], mask);
        if (const auto table = coordinateTable(mask.Type))
            rows[*table].appendAll(mask.geometry);
    }

    // The tables are emptied before the insertions, or the new rows would be erased as well.
    // Everything is only added to `access`, which the caller sends, so one access can serve
    // several archives.
    for (int table = 0; table < Global; ++table)
        access.erase({archive, tableNames[table]}, AllRows);
    for (int table = 0; table < Global; ++table)
        access.insert({archive, tableNames[table]}, rows[table]);
}

// `hasVersion` must tell whether the row is there now: inserting beside an existing one would
// leave two.
void writeVersion(dbacccont& access, const Str& archive, std::int32_t version, bool hasVersion) {
    Mrcrd row(columnsOf(Global));
    row.append().set(Version, version);
    if (hasVersion)
        access.update({archive, tableNames[Global]}, AllRows, row);
    else
        access.insert({archive, tableNames[Global]}, row);
}

} // namespace masks
