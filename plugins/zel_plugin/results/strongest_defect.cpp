#include "plugins/zel_plugin/results/strongest_defect.hpp"

#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"

bool StrongestDefect::findimage(const izelresult::Result& result, double formatHeight) {
    return findimage(result.DefectBeg.empty() ? result.DefectUpd : result.DefectBeg, result.Format, formatHeight);
}

bool StrongestDefect::findimage(const vorn::Mrcrd& defects, std::int32_t format, double formatHeight) {
    bool newPicture = false;
    double best = -1;
    for (const auto defect : defects) {
        const double magnitude = defect[izelresult::Defect::Magnitude];
        owner_->diagn(".zeldefectview_findimage magnitude_new = %f  magnitude = %f\n", magnitude, best);
        if (!(magnitude > best))
            continue;
        const Sighting sighting = sightingOf(defect, format);
        best = magnitude;
        pickedClass_ = vorn::toText(defect[izelresult::Defect::Class]);
        time_ = vorn::toText(vorn::localNow().time);
        position_ = vorn::toText(format * formatHeight / 1000);
        if (!sighting.image.empty()) {
            pictured_ = sighting;
            picturedClass_ = pickedClass_;
            newPicture = true;
        }
    }
    return newPicture;
}

vorn::Str StrongestDefect::info(const vorn::Str& defectClass) const {
    // The elements joined by commas as in a list's text form, but without the escapes that let that form read back:
    // on the panel they would only show as backslashes in the time. No element can hold a comma.
    return time_ + ',' + defectClass + ',' + position_;
}
