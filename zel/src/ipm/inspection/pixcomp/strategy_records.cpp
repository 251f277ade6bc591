/*
 * Translates in both directions between the client's record lists and the engine's structs. On the
 * way out, reference information, defects and images become rows, and an absent section or an
 * empty defect list becomes a list without rows. On the way in, CameraFrame cuts each mask at the
 * ends of the format while it is still in millimetres and then converts the pieces to pixels.
 * Apart from one descriptor that is built once, nothing is kept between calls.
 */
#include "zel/src/ipm/inspection/pixcomp/strategy_records.hpp"

#include "ifaces/zel_ifc/iipmstrategy.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ipm::inspection::pixcomp {
namespace {

using namespace iipmstrategy;
using vorn::Drect;
using vorn::Mrcrd;

/// The pieces of `area` on a format that runs from -length / 2 to length / 2 and then repeats.
std::vector<Drect> wrapRound(const std::string& logName, const Drect& area, double length) {
    // With length 50 an area from -25 to 25 stays whole, since only what lies strictly beyond an
    // end is split. Only y wraps; x passes through unchanged.
    const double half = length / 2;
    const auto split = [&](const char* reason, const Drect& first, const Drect& second) {
        ZEL_LOG(DEBUG) << logName << ".product2camera() (" << reason << ")  ori=" << area << " dr1=" << first
                       << " dr2=" << second;
        return std::vector{first, second};
    };
    // With length 50, -30 to -20 becomes -25 to -20 and, as fmod(-30 + 25 + 50, 50) - 25 = 20,
    // also 20 to 25. The added length keeps the argument of fmod from going negative for a start
    // up to one length beyond the end.
    if (area.y0 < -half)
        return split("drect.top() < -F/2", {area.x0, -half, area.x1, area.y1},
                     {area.x0, std::fmod(area.y0 + half + length, length) - half, area.x1, half});
    // With length 50, 15 to 27.5 becomes 15 to 25 and, as fmod(27.5 + 25, 50) - 25 = -22.5, also
    // -25 to -22.5.
    if (area.y1 > half)
        return split("drect.bottom() > F/2", {area.x0, area.y0, area.x1, half},
                     {area.x0, -half, area.x1, std::fmod(area.y1 + half, length) - half});
    return {area};
}

} // namespace

Mrcrd toRcrd(const impl::ReferenceInfoStruct& info, int32_t startPos) {
    Mrcrd record(rdfReferenceInfo());
    record.append()
        .set(ReferenceInfo::State, int16_t(info.State))
        .set(ReferenceInfo::DefaultSet, info.DefaultSet)
        .set(ReferenceInfo::NominalSet, info.NominalSet)
        .set(ReferenceInfo::StartPos, startPos);
    return record;
}

Mrcrd getDefectsRcrd(const std::vector<impl::DefectsStruct>& defects) {
    Mrcrd record(rdfDefect());
    // Rows keep the order of the engine's list. The mask shares of a defect are a list nested in
    // its row.
    for (const auto& defect : defects) {
        Mrcrd membership(rdfMembership());
        for (const auto& part : defect.Membership)
            membership.append().set(Membership::MaskId, part.MaskId).set(Membership::Area, part.Area);
        record.append()
            .set(Defect::Rect, defect.Rect)
            .set(Defect::Center, defect.Center)
            .set(Defect::Area, defect.Area)
            .set(Defect::ContourHori, defect.ContourHori)
            .set(Defect::ContourVert, defect.ContourVert)
            .set(Defect::ContourDiag, defect.ContourDiag)
            .set(Defect::Contrast, defect.Contrast)
            .set(Defect::Textured, defect.Textured)
            .set(Defect::Membership, membership);
    }
    return record;
}

Mrcrd getRcrd(const impl::ReferenceResStruct& reference) {
    // The names here and in the set() calls below have to agree, and clients read the columns by
    // the same names.
    static const vorn::Rcrddscr descriptor(
        "NumLearned:int16,LearnMin:image,LearnMax:image,LearnRef:image,ExtMin:image,ExtMax:image,ExtRef:image");
    Mrcrd record(descriptor);
    record.append()
        .set("NumLearned", reference.NumLearned)
        .set("LearnMin", reference.LearnMin)
        .set("LearnMax", reference.LearnMax)
        .set("LearnRef", reference.LearnRef)
        .set("ExtMin", reference.ExtMin)
        .set("ExtMax", reference.ExtMax)
        .set("ExtRef", reference.ExtRef);
    return record;
}

Mrcrd getRcrd(const std::optional<impl::SectionImage>& section, const vorn::Rcrddscr& descriptor) {
    Mrcrd record(descriptor);
    if (section)
        record.append().set(RefimageRes::Image, section->Image).set(RefimageRes::ImgScale, section->ImgScale);
    return record;
}

Mrcrd findMasks(const Mrcrd& masks, const vorn::Mstr& ids) {
    Mrcrd found(rdfMask());
    for (const auto& id : ids) {
        // An id that `masks` lacks gives a row that tests false; it is left out without an error,
        // so the answer can be shorter than `ids`.
        if (const auto row = masks[masks.find(Mask::Id, id)])
            found.append(row);
    }
    return found;
}

vorn::Lrect CameraFrame::product2camera(const Drect& section) const {
    return toVornRect(transform.product2camera(ipmId, toRectangle(normalize(section)), false, true, false));
}

impl::Masks CameraFrame::product2camera(const Mrcrd& masks) const {
    impl::Masks converted;
    // Each row gives one mask, in the same order, even if it cannot be converted: it then keeps
    // its id and label but has an empty Contour, and a warning is logged.
    for (const auto row : masks) {
        impl::Mask mask{
            .Id = row[Mask::Id], .Type = row[Mask::Type], .Label = row[Mask::Label], .ZOrder = row[Mask::ZOrder]};
        // Only the first rectangle of the contour is read.
        const auto area = row[Mask::Contour].tryGet(0, Rect::Rect);
        if (mask.Type == MaskType::Rect && area) {
            // The split comes before the conversion, because the wrap is defined on the format's
            // length in millimetres. wrapRound() sees the area as sent, not normalized, so it
            // relies on y0 being the smaller end.
            for (const Drect& piece : wrapRound(logName, *area, transform.formatLength()))
                mask.Contour.push_back(product2camera(piece));
        } else {
            ZEL_LOG(WARNING) << logName << ".product2camera() invalid Type or empty Contour";
        }
        converted.push_back(std::move(mask));
    }
    return converted;
}

} // namespace zel::ipm::inspection::pixcomp
