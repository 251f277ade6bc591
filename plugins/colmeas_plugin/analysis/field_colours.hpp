// The colour of each measuring field over a set of pictures: the mean RGB of its area in every picture, an optional
// choice of pictures per field by how far each lies from the others, the mean of the chosen ones and its L*a*b*.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace colmeas {

/// How the pictures of a field are chosen before they are averaged.
enum class PictureChoice {
    All,  ///< every picture
    Half, ///< all but the two that lie farthest from the others
    Full, ///< only the one that lies nearest to the others
};

/// The choice that `MedianFiltOn` and `MedianFiltTyp` name: "half" or "full", anything else all pictures.
PictureChoice pictureChoice(bool on, const vorn::Str& type);

/// One `ResultsDef` row per distinct FieldId of `fields` (`FieldsDef`), in their first order, measured in the
/// pictures of `images` (`ImagesDef`). A field whose picture is missing measures black. With fewer than three
/// pictures every picture is used, whatever the choice.
vorn::Mrcrd measureFields(const vorn::Mrcrd& images, const vorn::Mrcrd& fields, PictureChoice choice);

} // namespace colmeas
