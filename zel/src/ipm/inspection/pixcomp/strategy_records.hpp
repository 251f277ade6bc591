// Converts between the record lists of the strategy interface and the values of the engine.
#pragma once

#include "platform/vorn/values/record.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/records.hpp"
#include "zel/src/zel/transform_coordinates.hpp"

#include <optional>

namespace zel::ipm::inspection::pixcomp {

/// One row. `startPos` is the first format to which the information applies.
vorn::Mrcrd toRcrd(const impl::ReferenceInfoStruct& info, int32_t startPos);
vorn::Mrcrd getDefectsRcrd(const std::vector<impl::DefectsStruct>& defects);
/// One row of the number of formats learned and the six images.
vorn::Mrcrd getRcrd(const impl::ReferenceResStruct& reference);
/// No row or one of `descriptor`, which has the columns "Image" and "ImgScale".
vorn::Mrcrd getRcrd(const std::optional<impl::SectionImage>& section, const vorn::Rcrddscr& descriptor);

/// The first mask of each id that `masks` has, in the order of `ids`.
vorn::Mrcrd findMasks(const vorn::Mrcrd& masks, const vorn::Mstr& ids);

/// Product millimetres to the pixels of one channel's format image.
struct CameraFrame {
    /// All zero for a section outside the channel.
    vorn::Lrect product2camera(const vorn::Drect& section) const;
    /// A mask that reaches beyond one end of the format goes on at the other.
    impl::Masks product2camera(const vorn::Mrcrd& masks) const;

    const std::string& logName;
    const TransformCoordinates& transform;
    const std::string& ipmId;
};

} // namespace zel::ipm::inspection::pixcomp
