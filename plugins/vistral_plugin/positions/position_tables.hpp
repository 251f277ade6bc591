// How a camera position is kept in the job database: five tables, and the six record lists of one position request
// (the position's data set), with the conversions between the two, the allocation of new numbers and the reference
// counts of master pictures that several positions show.
#pragma once

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <optional>

namespace VlView = tables::VlView;
namespace VlSource = tables::VlSource;
namespace VlFlash = tables::VlFlash;
namespace VlThumbData = tables::VlThumbData;
namespace VlPosDscr = tables::VlPosDscr;

/// Answers a store request of `client` with `code`, then calls it back with StoreOk, or StoreFault unless `code` is 0.
void answerStore(iposdata::Server& port, const vorn::cltpctxt& client, int code);

/// `VlSource` without the picture, for reads that do not want it.
const vorn::Rcrddscr& sourcesWithoutPicture();

namespace PSDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"}; ///< a configured camera
inline constexpr vorn::Field<vorn::Str> PrintSide{"PrintSide"};
} // namespace PSDef

namespace MastRefCntDef {
inline constexpr vorn::Field<std::int32_t> SrcId{"SrcId"};
inline constexpr vorn::Field<std::int32_t> RefCnt{"RefCnt"}; ///< views that show the master source
const vorn::Rcrddscr& descriptor();
} // namespace MastRefCntDef

/// The columns of the data set that the position servers read and write; the lists are the clients' own.
namespace PosData {
inline constexpr vorn::Field<vorn::Str> SrcKey{"SrcKey"};
inline constexpr vorn::Field<vorn::Str> CamName{"CamName"}; ///< of a picture: the camera that took it
} // namespace PosData

enum class SourceType : std::int16_t { Camera = 0, Master = 1 };

/// The six lists of one store, in their order.
struct PositionSet {
    vorn::Mrcrd cameras, flashes, views, pictures, thumbnail, descriptor;
};

/// Rows of the five tables, in the order in which they are written.
struct PositionRows {
    vorn::Mrcrd views{tables::rdfVlView()};
    vorn::Mrcrd sources{tables::rdfVlSource()};
    vorn::Mrcrd flashes{tables::rdfVlFlash()};
    vorn::Mrcrd thumbnails{tables::rdfVlThumbData()};
    vorn::Mrcrd descriptors{tables::rdfVlPosDscr()};
};

/// The numbers given so far and, in smart mode, how many views show each master source.
struct PositionNumbers {
    std::int32_t posIdMax = 0;
    std::int32_t srcId = 0; ///< the current source number
    vorn::Mrcrd refCounts{MastRefCntDef::descriptor()};

    /// From the whole `VlView` table: the largest numbers of camera views, and the reference counts.
    void rebuild(const vorn::Mrcrd& views, bool smartMode);
};

/// A text read as an integer with the base its prefix gives: "12", "0x0C" and "014" are all 12. Nothing unless the
/// whole text is a number.
std::optional<std::int32_t> numberOf(const vorn::Str& text);

/// Turns a data set into table rows. The new position's number and the current source number are taken first, also
/// when the set is then refused; `numbers.refCounts` changes only in `counts`, which the caller adopts once the rows
/// have been written. Nothing when the set is refused, with the reason traced.
std::optional<PositionRows> convert_data_store(const PositionSet& set, const vorn::Mrcrd& printSides, bool smartMode,
                                               PositionNumbers& numbers, vorn::Mrcrd& counts,
                                               const vorn::applobjct& tracer);

/// The lists that a query asks for; a list left out is not wanted.
struct PositionQuery {
    vorn::Out<vorn::Mrcrd> cameras, flashes, views, pictures, thumbnail, descriptor;
};

/// Fills the wanted lists from the rows read for one position; -1 when a view or a flash has no source.
int convert_data_load(const PositionRows& rows, const PositionQuery& query, const vorn::applobjct& tracer);

/// The selection strings of the data manager, literally as the tables expect them.
namespace selection {
vorn::Str position(std::int32_t posId);
vorn::Str thumbnailRead(std::int32_t posId);
vorn::Str thumbnailErase(std::int32_t posId);
/// The sources that the views show.
vorn::Str sourcesOfViews(const vorn::Mrcrd& views);
/// The camera sources of the views, each once; their flashes are selected alike.
vorn::Str cameraSources(const vorn::Mrcrd& views);
/// Adds a master source to a selection of `cameraSources`.
void addMaster(vorn::Str& selection, std::int32_t srcId);
} // namespace selection

/// Lowers the reference count of every master source that the position's views show; appends to `erase` each that is
/// then unused or has no count. `counts` is the caller's copy.
void releaseMasters(const vorn::Mrcrd& views, vorn::Mrcrd& counts, vorn::Str& erase, const vorn::applobjct& tracer);
