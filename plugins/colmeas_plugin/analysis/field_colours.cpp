/*
 * Turns measuring fields into one colour row each: a row of fields gives a mean RGB in its
 * picture, kept as a PictureField, the optional filter compares the same field across the pictures
 * and marks the objects to use, and the marked ones are averaged and converted to L*a*b*.
 * measureFields drives these steps over one shared vector. distanceSums has to run before choose,
 * because the half and full choices read the sums it leaves in the objects.
 */
#include "plugins/colmeas_plugin/analysis/field_colours.hpp"

#include "platform/vorn/images/statistics.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace colmeas {

namespace {

using Rgb = std::array<double, 3>; // red, green, blue means

/// Writes a trace line through the object that asked, if any.
struct Tracer {
    // Null switches tracing off.
    const vorn::applobjct* object;
    template <class... Values>
    void operator()(std::string_view format, const Values&... values) const {
        if (object)
            object->diagn(format, values...);
    }
};

/// One field in one picture.
struct PictureField {
    vorn::Str key; ///< PictId followed by FieldId
    vorn::Str fieldId;
    vorn::Str pictId;
    Rgb mean{};
    bool active = false;
    // Stays 0 when no filter runs; a small sum means that the object agrees with the other
    // pictures.
    double distanceSum = 0;
};

double distance(const Rgb& p, const Rgb& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

/// Nothing when no picture has that PictId.
std::optional<Rgb> areaMean(const vorn::Mrcrd& images, const vorn::Str& pictId, const vorn::Lrect& area) {
    namespace I = tables::ImagesDef;
    const size_t row = images.find(I::PictId, pictId);
    if (row >= images.size())
        return std::nullopt;
    vorn::rgbmeanop mean;
    vorn::image_analyze(mean, images.get(row, I::Picture), area);
    return Rgb{mean.red(), mean.green(), mean.blue()};
}

// Each picture-field object's sum of distances to the same field in every picture.
void distanceSums(std::vector<PictureField>& objects, const std::vector<vorn::Str>& fieldIds,
                  const vorn::Mrcrd& images) {
    // A field need not have been measured in each picture, so a missing pair gives null and the
    // callers skip it.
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
            // Starting from 0 keeps a second row with the same PictId from adding to the first
            // row's total.
            own->distanceSum = 0;
            // The object meets itself here too, which adds 0. With red means of 10, 12, 11 and 40
            // and equal green and blue the sums are 33, 31, 31 and 87.
            for (size_t q = 0; q < images.size(); ++q)
                if (const PictureField* other = find(images.get(q, tables::ImagesDef::PictId), field))
                    own->distanceSum += distance(own->mean, other->mean);
        }
}

// Drops the field's object of the largest distance sum above 0 (the first of equal ones), except `kept`.
PictureField* dropFarthest(std::vector<PictureField>& objects, const vorn::Str& field, const PictureField* kept) {
    PictureField* farthest = nullptr;
    // Objects with a sum of 0 are left in: they equal the others or were not compared with any. Of
    // the sums 33, 31, 31 and 87 the 87 goes.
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
        // The sums are not renewed between the two drops. The first object is passed on as kept
        // because dropFarthest does not look at active and would pick it again. In the example 87
        // and then 33 go, and 12 and 11 average to 11.5.
        for (const vorn::Str& field : fieldIds)
            if (const PictureField* first = dropFarthest(objects, field, nullptr))
                dropFarthest(objects, field, first);
    } else if (choice == PictureChoice::Full) {
        for (const vorn::Str& field : fieldIds) {
            PictureField* nearest = nullptr;
            // Of equal sums the earlier object wins: in the example both 12 and 11 have 31, and 12
            // is taken.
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
    return PictureChoice::Other;
}

vorn::Mrcrd measureFields(const vorn::Mrcrd& images, const vorn::Mrcrd& fields, PictureChoice choice,
                          const vorn::applobjct* tracer) {
    namespace F = tables::FieldsDef;
    const Tracer trace{tracer};
    // The helpers work with pointers into this vector; they stay valid because it no longer grows
    // once the loop below is done.
    std::vector<PictureField> objects;
    std::vector<vorn::Str> fieldIds;
    trace(".cmanalyse_calculate_rgb_value()\n");
    for (size_t row = 0; row < fields.size(); ++row) {
        const vorn::Str fieldId = fields.get(row, F::FieldId), pictId = fields.get(row, F::PictId);
        trace(".cmanalyse_calculate_rgb_value()FieldID:%s\n", fieldId);
        const vorn::Str key = pictId + fieldId;
        const std::optional<Rgb> found = areaMean(images, pictId, fields.get(row, F::Area));
        if (found)
            trace(".cmanalyse_calculate_rgb_value(): %s color:%f:%f:%f \n", key, (*found)[0], (*found)[1], (*found)[2]);
        else
            trace(".cmanalyse_calculate_rgb_value(): PictId not found! Skip Id!\n");
        // A missing picture still makes an object, with mean 0, so that its field keeps a result
        // row.
        const Rgb mean = found.value_or(Rgb{});
        // A repeated pair of PictId and FieldId overwrites the earlier mean, so the last row wins
        // and the pair counts once in the average.
        auto same = std::find_if(objects.begin(), objects.end(), [&](const PictureField& o) { return o.key == key; });
        if (same == objects.end())
            objects.push_back({key, fieldId, pictId, mean});
        else
            same->mean = mean;
        if (std::find(fieldIds.begin(), fieldIds.end(), fieldId) == fieldIds.end())
            fieldIds.push_back(fieldId);
    }
    // Two pictures are equally far from each other, so distances could not tell which one is off.
    if (choice == PictureChoice::All || images.size() < 3) {
        trace(".cmanalyse_set_nofilt()\n");
        choice = PictureChoice::All;
    } else {
        trace(".cmanalyse_calculate_medianfilt()\n");
        distanceSums(objects, fieldIds, images);
        trace(".cmanalyse_calculate_medianfilt()6\n");
        if (choice == PictureChoice::Half)
            trace(".cmanalyse_set_medianhalf()\n");
        else if (choice == PictureChoice::Full)
            trace(".cmanalyse_set_medianfull()\n");
    }
    choose(objects, fieldIds, choice);
    trace(".cmanalyse_active_pict()\n");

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
        // Without an active object the mean is 0 instead of a division by zero.
        for (size_t c = 0; c < 3; ++c)
            mean[c] = count ? sum[c] / count : 0.0;
        trace(".cmanalyse_calculate_rgb_sum(): %s color:%f:%f:%f count:%i\n", field, mean[0], mean[1], mean[2], count);
        trace(".cmanalyse_transform_rgb_xyz_Lab()\n");
        trace(".cmanalyse_transform_rgb_xyz_Lab()R:%f G:%f B:%f\n", mean[0], mean[1], mean[2]);
        const Xyz xyz = rgbToXyz(mean[0], mean[1], mean[2]);
        trace(".cmanalyse_transform_rgb_xyz_Lab()X:%f Y:%f Z:%f\n", xyz.X, xyz.Y, xyz.Z);
        const Lab lab = xyzToLab(xyz);
        trace(".cmanalyse_transform_rgb_xyz_Lab()L:%f a:%f b:%f\n", lab.L, lab.a, lab.b);
        trace(".cmanalyse_copy_to_result(): %s color:%f:%f:%f LAB:%f:%f:%f\n", field, mean[0], mean[1], mean[2], lab.L,
              lab.a, lab.b);
        // Rounds halves up, so 11.5 is stored as 12. L*a*b* comes from the unrounded means and may
        // differ slightly from what Act_RGB would give.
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
