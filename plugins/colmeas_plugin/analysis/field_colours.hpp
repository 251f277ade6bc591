// The colour of each measuring field over a set of pictures: the mean RGB of its area in every picture, an optional
// choice of pictures per field by how far each lies from the others, the mean of the chosen ones and its L*a*b*.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace vorn {
class applobjct;
}

namespace colmeas {

/// How the pictures of a field are chosen before they are averaged.
enum class PictureChoice {
    All,  ///< every picture
    Half, ///< all but the two that lie farthest from the others
    Full, ///< only the one that lies nearest to the others
    Other ///< a choice of a type that is neither: every picture, once the distances are known
};

/// The choice that `MedianFiltOn` and `MedianFiltTyp` name: none while off, "half" or "full", else `Other`.
PictureChoice pictureChoice(bool on, const vorn::Str& type);

/// One `ResultsDef` row per distinct FieldId of `fields` (`FieldsDef`), in their first order, measured in the
/// pictures of `images` (`ImagesDef`). A field whose picture is missing measures black. With fewer than three
/// pictures every picture is used, whatever the choice. `tracer`, when given, traces each step.
vorn::Mrcrd measureFields(const vorn::Mrcrd& images, const vorn::Mrcrd& fields, PictureChoice choice,
                          const vorn::applobjct* tracer = nullptr);

} // namespace colmeas
