/*
 * Translates between the record lists a client sends or receives and rows of the database tables,
 * without touching the database: callers read and write the rows and pass the selection texts on.
 * The two sides are joined by the source key, which is a camera's id for a live camera and a
 * number written as text for a master. A store needs PositionNumbers rebuilt from the table
 * beforehand. Storing and releasing both work on the caller's copy of the reference counts, so a
 * refused or failed request leaves the real ones as they were.
 */
#include "plugins/vistral_plugin/positions/position_tables.hpp"

#include <cerrno>
#include <cstdlib>

using vorn::Mrcrd;
using vorn::Str;

const vorn::Rcrddscr& sourcesWithoutPicture() {
    using namespace tables::VlSource;
    // A load reads the picture column only when pictures are wanted, so rows with this layout
    // serve the other lists.
    static const vorn::Rcrddscr columns{SrcId, SrcTyp, CamId, PrintSide, CamRect, Iris};
    return columns;
}

const vorn::Rcrddscr& MastRefCntDef::descriptor() {
    static const vorn::Rcrddscr columns{SrcId, RefCnt};
    return columns;
}

namespace {

namespace Camera = iposdata::VlCamera;
namespace Flash = iposdata::VlFlash;
namespace View = iposdata::ViewBuf;
namespace Picture = iposdata::ImgBuf;
namespace Thumb = iposdata::ThumbBuf;
namespace Dscr = iposdata::DscrDef;
using PosData::SrcKey;

// Typed like the SrcTyp column, so that it can be compared with and stored in it directly.
constexpr auto camera = std::int16_t(SourceType::Camera);
constexpr auto master = std::int16_t(SourceType::Master);

/// Counts one more view of the master; false when it has no count and `create` is not set.
bool countView(Mrcrd& counts, std::int32_t srcId, bool create) {
    // When nothing matches, find gives an index past the last row, and the row taken there tests
    // as false.
    if (auto entry = counts[counts.find(MastRefCntDef::SrcId, srcId)]) {
        entry.set(MastRefCntDef::RefCnt, entry[MastRefCntDef::RefCnt] + 1);
        return true;
    }
    // The view being counted is the first one, so the entry starts at 1 and not at 0.
    if (create)
        counts.append().set(MastRefCntDef::SrcId, srcId).set(MastRefCntDef::RefCnt, 1);
    return create;
}

/// Where the next row of a list sized in advance goes; rows that no view fills are dropped at the end.
struct Filling {
    Mrcrd& rows;
    std::size_t limit;

    // The limit is the length of the client's list. With one camera row and two views of that
    // camera, the first view adds the source row and the second finds the list full, so the shared
    // source is written once.
    bool full() const { return rows.size() >= limit; }
};

} // namespace

// Both maxima start from 0, so an empty table makes the next position and source number 1. Camera
// views with positions 4 and 7 and sources 9 and 3 give 7 and 9, and the next store takes 8 and
// 10.
void PositionNumbers::rebuild(const Mrcrd& views, bool smartMode) {
    posIdMax = 0;
    srcId = 0;
    for (const auto view : views) {
        if (view[VlView::SrcTyp] != camera)
            continue;
        posIdMax = std::max(posIdMax, view[VlView::PosId]);
        srcId = std::max(srcId, view[VlView::SrcId]);
    }
    if (!smartMode)
        return;
    // Cleared first, since a second rebuild would otherwise add the same views again. Each master
    // view counts once: two positions that each show master 5 in one view give it a count of 2.
    refCounts.clear();
    for (const auto view : views)
        if (view[VlView::SrcTyp] == master)
            countView(refCounts, view[VlView::SrcId], true);
}

std::optional<std::int32_t> numberOf(const Str& text) {
    // strtol turns an empty text into 0 and stops at its end, which the test below would accept as
    // a number.
    if (text.empty())
        return std::nullopt;
    // strtol sets errno on overflow but does not reset it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 0);
    // A long can be wider than 32 bits, so the range is tested besides errno. "12a" is refused
    // because reading stops at the a; leading blanks are skipped by strtol, but trailing ones are
    // refused.
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return std::int32_t(number);
}

std::optional<PositionRows> convert_data_store(const PositionSet& set, const Mrcrd& printSides, bool smartMode,
                                               PositionNumbers& numbers, Mrcrd& counts, const vorn::applobjct& tracer) {
    // Callers take the new position's number from posIdMax after the call, so it has to be raised
    // exactly once for each store.
    const std::int32_t posId = ++numbers.posIdMax;
    ++numbers.srcId;
    // Changes below go to this copy only; a refusal halfway through the views therefore needs no
    // undoing.
    counts = numbers.refCounts;
    const auto fail = [&](const char* trace) -> std::optional<PositionRows> {
        tracer.diagn(trace);
        return std::nullopt;
    };
    // Views, cameras and flashes are compulsory; pictures, thumbnail and descriptor may be empty.
    if (set.views.empty())
        return fail(".ERROR: no Viewdata received \n");
    if (set.cameras.empty())
        return fail(".ERROR: no CamData received \n");
    if (set.flashes.empty())
        return fail(".ERROR: no VlFlash data received \n");

    PositionRows rows;
    // The descriptor row is written even when the client sent none; it then holds the position's
    // number without a key or usage from the client.
    auto dscr = rows.descriptors.append().set(VlPosDscr::PosId, posId);
    if (!set.descriptor.empty())
        dscr.set(VlPosDscr::PosKey, set.descriptor[0][Dscr::PosKey])
            .set(VlPosDscr::Usage, set.descriptor[0][Dscr::Usage]);

    Filling sources{rows.sources, set.cameras.size()};
    Filling flashes{rows.flashes, set.flashes.size()};
    // With one camera, the camera views share one source number. With more, each camera view uses
    // up a number: if the current one is 10, three such views get 10, 11 and 12.
    const bool manyCameras = set.cameras.size() > 1;
    // An id listed in printSides is a configured camera. Finding nothing is no error in itself:
    // the view loop takes it as the sign of a master.
    const auto printSideOf = [&](const Str& id) -> std::optional<Str> {
        const auto row = printSides[printSides.find(PSDef::Id, id)];
        return row ? std::optional(row[PSDef::PrintSide]) : std::nullopt;
    };
    // Flash rows carry the source's number and type in place of the client's key, which is how a
    // load finds the camera again.
    const auto addFlashes = [&](const Str& key, std::int32_t srcId, std::int16_t type) {
        for (const auto flash : set.flashes)
            if (flash[SrcKey] == key && !flashes.full())
                flashes.rows.append()
                    .set(VlFlash::SrcId, srcId)
                    .set(VlFlash::SrcTyp, type)
                    .set(VlFlash::Name, flash[Flash::Name])
                    .set(VlFlash::Intensity, flash[Flash::Intensity]);
    };

    for (const auto view : set.views) {
        const Str key = view[SrcKey];
        const auto printSide = printSideOf(key);
        std::int32_t srcId = numbers.srcId;
        std::int16_t type = camera;
        if (!printSide) {
            type = master;
            // Without a new picture the view shows a master stored earlier, and its key is that
            // master's number as text: "37" gives source 37, and a text that is no number gives 0.
            if (!smartMode || set.pictures.empty()) {
                const auto stored = numberOf(key);
                srcId = stored.value_or(0);
                // In smart mode such a master must already have a count, since a missing entry
                // means that no stored view shows it; the whole set is then refused.
                if (smartMode && !countView(counts, srcId, false)) {
                    tracer.diagn(".posman_inc_refcnt()  SrcId=%ld not found\n", srcId);
                    return std::nullopt;
                }
            } else {
                // A new picture becomes a master under the current source number, and its count
                // begins with this view.
                countView(counts, srcId, true);
            }
        }
        rows.views.append()
            .set(VlView::PosId, posId)
            .set(VlView::SrcId, srcId)
            .set(VlView::SrcTyp, type)
            .set(VlView::ViewName, view[View::ViewName])
            .set(VlView::PrevView, view[View::PrevView])
            .set(VlView::NextView, view[View::NextView])
            .set(VlView::SrcRect, view[View::SrcRect])
            .set(VlView::DstRect, view[View::DstRect]);

        if (type == camera) {
            for (const auto cam : set.cameras)
                if (cam[SrcKey] == key && !sources.full())
                    sources.rows.append()
                        .set(VlSource::SrcId, srcId)
                        .set(VlSource::SrcTyp, camera)
                        .set(VlSource::CamId, key)
                        .set(VlSource::PrintSide, *printSide)
                        .set(VlSource::CamRect, cam[Camera::CamRect])
                        .set(VlSource::Iris, cam[Camera::Iris])
                        .set(VlSource::Grabed, false);
            addFlashes(key, srcId, camera);
            if (manyCameras)
                ++numbers.srcId;
            continue;
        }
        // The source row of an earlier master is already in the table, so only the view row is
        // added.
        if (!smartMode || set.pictures.empty())
            continue;
        for (const auto picture : set.pictures) {
            const Str takenBy = picture[SrcKey];
            // A picture's key names the camera that took it, which has to be a configured one. The
            // new row takes camera id and print side from there, but rectangle and iris from the
            // camera row that has the view's own key.
            const auto pictureSide = printSideOf(takenBy);
            if (!pictureSide)
                return fail(".ERROR: no PrintSide from vlcamdata \n");
            for (const auto cam : set.cameras)
                if (cam[SrcKey] == key && !sources.full())
                    sources.rows.append()
                        .set(VlSource::SrcId, srcId)
                        .set(VlSource::SrcTyp, master)
                        .set(VlSource::CamId, takenBy)
                        .set(VlSource::PrintSide, *pictureSide)
                        .set(VlSource::CamRect, cam[Camera::CamRect])
                        .set(VlSource::Iris, cam[Camera::Iris])
                        .set(VlSource::Pict, picture[Picture::Pict])
                        .set(VlSource::Grabed, true);
            tracer.diagn(".Picture stored\n");
            addFlashes(key, srcId, master);
            if (manyCameras)
                ++numbers.srcId;
        }
    }
    // The last row of the client's list is the one kept. Type 0 is also what the thumbnail
    // selections ask for.
    if (!set.thumbnail.empty())
        rows.thumbnails.append()
            .set(VlThumbData::KeyId, posId)
            .set(VlThumbData::Type, 0)
            .set(VlThumbData::Thumbnail, set.thumbnail[set.thumbnail.size() - 1][Thumb::Thumbnail]);
    return rows;
}

// The lists are filled one after another, so those finished before a failure keep their new rows
// although the result is -1.
int convert_data_load(const PositionRows& rows, const PositionQuery& query, const vorn::applobjct& tracer) {
    if (rows.views.empty()) {
        tracer.diagn(".ERROR: no VlView data received \n");
        return -1;
    }
    // Number and type together identify a source; a master with the same number must not be taken
    // for the camera.
    const auto cameraOf = [&](std::int32_t srcId) -> std::optional<Str> {
        for (const auto source : rows.sources)
            if (source[VlSource::SrcId] == srcId && source[VlSource::SrcTyp] == camera)
                return source[VlSource::CamId];
        return std::nullopt;
    };
    if (query.views.wanted()) {
        Mrcrd& views = *query.views;
        views.clear();
        for (const auto view : rows.views) {
            // The reverse of the store: a camera view gets the camera's id, and a view of master
            // 37 gets "37", which numberOf reads back when the position is stored again.
            Str key;
            if (view[VlView::SrcTyp] == camera) {
                const auto found = cameraOf(view[VlView::SrcId]);
                if (!found)
                    return -1;
                key = *found;
            } else {
                key = std::to_string(view[VlView::SrcId]);
            }
            views.append()
                .set(SrcKey, key)
                .set(View::ViewName, view[VlView::ViewName])
                .set(View::PrevView, view[VlView::PrevView])
                .set(View::NextView, view[VlView::NextView])
                .set(View::SrcRect, view[VlView::SrcRect])
                .set(View::DstRect, view[VlView::DstRect]);
        }
    }
    if (query.cameras.wanted()) {
        Mrcrd& cameras = *query.cameras;
        cameras.clear();
        for (const auto source : rows.sources)
            if (source[VlSource::SrcTyp] == camera)
                cameras.append()
                    .set(SrcKey, source[VlSource::CamId])
                    .set(Camera::CamRect, source[VlSource::CamRect])
                    .set(Camera::Iris, source[VlSource::Iris]);
    }
    // Needs source rows read with the full layout, as the narrow one has no picture column.
    if (query.pictures.wanted()) {
        Mrcrd& pictures = *query.pictures;
        pictures.clear();
        for (const auto source : rows.sources)
            if (source[VlSource::SrcTyp] == master)
                pictures.append()
                    .set(SrcKey, std::to_string(source[VlSource::SrcId]))
                    .set(Picture::Pict, source[VlSource::Pict])
                    .set(PosData::CamName, source[VlSource::CamId]);
    }
    if (query.descriptor.wanted()) {
        Mrcrd& descriptor = *query.descriptor;
        descriptor.clear();
        for (const auto row : rows.descriptors)
            descriptor.append()
                .set(Dscr::PosId, row[VlPosDscr::PosId])
                .set(Dscr::PosKey, row[VlPosDscr::PosKey])
                .set(Dscr::Usage, row[VlPosDscr::Usage]);
    }
    if (query.flashes.wanted()) {
        Mrcrd& flashes = *query.flashes;
        flashes.clear();
        for (const auto flash : rows.flashes) {
            // Flashes are returned for camera sources only, and a row whose number belongs to no
            // camera among the sources read fails the load.
            const auto found = cameraOf(flash[VlFlash::SrcId]);
            if (!found)
                return -1;
            flashes.append()
                .set(SrcKey, *found)
                .set(Flash::Name, flash[VlFlash::Name])
                .set(Flash::Intensity, flash[VlFlash::Intensity]);
        }
    }
    if (query.thumbnail.wanted()) {
        // A position without a thumbnail still loads with result 0, and the client's list is left
        // untouched.
        if (rows.thumbnails.empty()) {
            tracer.diagn(".WARNING: no Thumbnail data received \n");
        } else {
            Mrcrd& thumbnail = *query.thumbnail;
            thumbnail.clear();
            thumbnail.resize(rows.thumbnails.size());
            thumbnail.set(0, Thumb::Thumbnail, rows.thumbnails[0][VlThumbData::Thumbnail]);
        }
    }
    return 0;
}

namespace selection {

// A selection has a line with brackets, a line of column names and then a line for each row
// wanted; position 7 gives the lines "[]", "PosId" and "7".
Str position(std::int32_t posId) {
    return "[]\nPosId\n" + std::to_string(posId);
}

Str thumbnailRead(std::int32_t posId) {
    return "[]\nKeyId Type\n" + std::to_string(posId) + " 0";
}

Str thumbnailErase(std::int32_t posId) {
    return "[]\nKeyId Type\n " + std::to_string(posId) + " 0\n";
}

// One line for each view, number before type: camera source 3 and master 5 give "3 0" and "5 1".
Str sourcesOfViews(const Mrcrd& views) {
    Str text = "[]\nSrcId SrcTyp ";
    for (const auto view : views)
        text += "\n" + std::to_string(view[VlView::SrcId]) + " " + std::to_string(view[VlView::SrcTyp]);
    return text;
}

// Type comes before number here, the other way round than in sourcesOfViews, and addMaster relies
// on that order.
Str cameraSources(const Mrcrd& views) {
    Str text = "[]\nSrcTyp SrcId";
    std::optional<std::int32_t> last;
    for (const auto view : views) {
        // A source is compared with the one before it, so views of 3, 3 and 4 give two lines. The
        // first camera view gets through because an empty optional equals no number.
        if (view[VlView::SrcTyp] != camera || view[VlView::SrcId] == last)
            continue;
        last = view[VlView::SrcId];
        text += "\n0 " + std::to_string(*last);
    }
    return text;
}

// The 1 is the master type in the first column, so this fits only a text that names SrcTyp before
// SrcId.
void addMaster(Str& selection, std::int32_t srcId) {
    selection += "\n1 " + std::to_string(srcId);
}

} // namespace selection

void releaseMasters(const Mrcrd& views, Mrcrd& counts, Str& erase, const vorn::applobjct& tracer) {
    // Counting goes by view and not by position: a position that shows master 5 in two views
    // lowers a count of 3 to 1, and the master stays.
    for (const auto view : views) {
        if (view[VlView::SrcTyp] != master)
            continue;
        const std::int32_t srcId = view[VlView::SrcId];
        const std::size_t entry = counts.find(MastRefCntDef::SrcId, srcId);
        // With no count there is nothing that would keep the master, so it is erased along with
        // the position.
        if (entry >= counts.size()) {
            tracer.diagn(".posman_dec_refcnt()  SrcId=%ld not found\n", srcId);
            selection::addMaster(erase, srcId);
            continue;
        }
        const std::int32_t left = counts.get(entry, MastRefCntDef::RefCnt) - 1;
        tracer.diagn(".posman_dec_refcnt()  SrcId=%ld RefCnt=%ld \n", srcId, left);
        counts.set(entry, MastRefCntDef::RefCnt, left);
        if (left <= 0) {
            // The entry goes together with the source, so that an entry in the counts always
            // stands for a master still shown.
            counts.erase(entry);
            selection::addMaster(erase, srcId);
        }
    }
}

void answerStore(iposdata::Server& port, const vorn::cltpctxt& client, int code) {
    client.respond(code);
    if (code != 0)
        port.cbStoreFault(client);
    else
        port.cbStoreOk(client);
}
