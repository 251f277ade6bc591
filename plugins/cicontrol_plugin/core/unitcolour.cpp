/*
 * Finds a print unit's colour in two lookups, from the unit's form row to a colour identifier and
 * from there to the colour row, and gives the caller's fallback if either fails.
 */
#include "plugins/cicontrol_plugin/core/unitcolour.hpp"

#include "plugins/cicontrol_plugin/tables.hpp"

namespace cicontrol {

vorn::rgb24 unitColour(const vorn::Mrcrd& printForm, const vorn::Mrcrd& printColor, const vorn::Str& puId,
                       vorn::rgb24 fallback) {
    namespace Form = tables::CiPrintFormDef;
    namespace Colour = tables::PrintColorDef;
    const auto form = printForm[printForm.find(Form::PuId, puId)];
    if (!form)
        return fallback;
    const auto colour = printColor[printColor.find(Colour::ColorId, vorn::Str(form[Form::ColorId]))];
    return colour ? colour[Colour::Value] : fallback;
}

} // namespace cicontrol
