#include "plugins/colmeas_plugin/analysis/field_colours.hpp"

#include "platform/vorn/images/statistics.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace colmeas {

namespace {

using Rgb = std::array<double, 3>; // red, green, blue means

/// One field in one picture.
struct PictureField {
    vorn::Str key; ///< PictId followed by FieldId
    vorn::Str fieldId;
    vorn::Str pictId;
    Rgb mean{};
    bool active = false;
    double distanceSum = 0;
};

double distance(const Rgb& p, const Rgb& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

Rgb areaMean(const vorn::Mrcrd& images, const vorn::Str& pictId, const vorn::Lrect& area) {
    namespace I = tables::ImagesDef;
    const size_t row = images.find(I::PictId, pictId);
    if (row >= images.size())
        return {};
    vorn::rgbmeanop mean;
    vorn::image_analyze(mean, images.get(row, I::Picture), area);
    return {mean.red(), mean.green(), mean.blue()};
}

// Each picture-field object's sum of distances to the same field in every picture.
void distanceSums(std::vector<PictureField>& objects, const std::vector<vorn::Str>& fieldIds,
                  const vorn::Mrcrd& images) {
    const auto find = [&](const vorn::Str& pict, const vorn::Str& field) -> PictureField* {
        for (PictureField& o : objects)
            if (o.pictId == pict && o.fieldId == field)
                return &o;
        return nullptr;
    };
    for (const vorn::Str& field : fieldIds)
        for (size_t p = 0; p < images.size(); ++p) {
            PictureField* own = find(images.get(p, tables::ImagesDef::PictId), field);
            if (!own)
                continue;
            own->distanceSum = 0;
            for (size_t q = 0; q < images.size(); ++q)
                if (const PictureField* other = find(images.get(q, tables::ImagesDef::PictId), field))
                    own->distanceSum += distance(own->mean, other->mean);
        }
}

// Drops the field's object of the largest distance sum above 0 (the first of equal ones), except `kept`.
PictureField* dropFarthest(std::vector<PictureField>& objects, const vorn::Str& field, const PictureField* kept) {
    PictureField* farthest = nullptr;
    for (PictureField& o : objects)
        if (o.fieldId == field && &o != kept && o.distanceSum > 0 &&
            (!farthest || o.distanceSum > farthest->distanceSum))
            farthest = &o;
    if (farthest)
        farthest->active = false;
    return farthest;
}

void choose(std::vector<PictureField>& objects, const std::vector<vorn::Str>& fieldIds, PictureChoice choice) {
    for (PictureField& o : objects)
        o.active = choice != PictureChoice::Full;
    if (choice == PictureChoice::Half) {
        for (const vorn::Str& field : fieldIds)
            if (const PictureField* first = dropFarthest(objects, field, nullptr))
                dropFarthest(objects, field, first);
    } else if (choice == PictureChoice::Full) {
        for (const vorn::Str& field : fieldIds) {
            PictureField* nearest = nullptr;
            for (PictureField& o : objects)
                if (o.fieldId == field && o.distanceSum < 1000.0 && (!nearest || o.distanceSum < nearest->distanceSum))
                    nearest = &o;
            // With every sum at 1000 or more no picture stands out: all of them are averaged.
            for (PictureField& o : objects)
                if (o.fieldId == field)
                    o.active = nearest ? &o == nearest : true;
        }
    }
}

} // namespace

PictureChoice pictureChoice(bool on, const vorn::Str& type) {
    if (!on)
        return PictureChoice::All;
    if (type == "half")
        return PictureChoice::Half;
    if (type == "full")
        return PictureChoice::Full;
    return PictureChoice::All;
}

vorn::Mrcrd measureFields(const vorn::Mrcrd& images, const vorn::Mrcrd& fields, PictureChoice choice) {
    namespace F = tables::FieldsDef;
    std::vector<PictureField> objects;
    std::vector<vorn::Str> fieldIds;
    for (size_t row = 0; row < fields.size(); ++row) {
        const vorn::Str fieldId = fields.get(row, F::FieldId), pictId = fields.get(row, F::PictId);
        const Rgb mean = areaMean(images, pictId, fields.get(row, F::Area));
        const vorn::Str key = pictId + fieldId;
        auto same = std::find_if(objects.begin(), objects.end(), [&](const PictureField& o) { return o.key == key; });
        if (same == objects.end())
            objects.push_back({key, fieldId, pictId, mean});
        else
            same->mean = mean;
        if (std::find(fieldIds.begin(), fieldIds.end(), fieldId) == fieldIds.end())
            fieldIds.push_back(fieldId);
    }
    if (images.size() < 3)
        choice = PictureChoice::All;
    else
        distanceSums(objects, fieldIds, images);
    choose(objects, fieldIds, choice);

    namespace R = tables::ResultsDef;
    vorn::Mrcrd result(tables::rdfResultsDef());
    for (const vorn::Str& field : fieldIds) {
        Rgb sum{};
        int count = 0;
        for (const PictureField& o : objects)
            if (o.fieldId == field && o.active) {
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += o.mean[c];
                ++count;
            }
        Rgb mean{};
        for (size_t c = 0; c < 3; ++c)
            mean[c] = count ? sum[c] / count : 0.0;
        const Lab lab = xyzToLab(rgbToXyz(mean[0], mean[1], mean[2]));
        const auto byte = [](double v) { return uint8_t(std::floor(v + 0.5)); };
        result.append()
            .set(R::FieldId, field)
            .set(R::Act_RGB, vorn::rgb(byte(mean[0]), byte(mean[1]), byte(mean[2])))
            .set(R::Act_L, lab.L)
            .set(R::Act_a, lab.a)
            .set(R::Act_b, lab.b);
    }
    return result;
}

} // namespace colmeas
