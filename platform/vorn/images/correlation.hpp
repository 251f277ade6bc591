// Finding a pattern again: the correlation operator, which maps how well a template matches around each place,
// and the correlation object, which teaches a pattern model from one picture and finds it in later ones.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/values/record.hpp"

#include <optional>

namespace vorn {

/// Writes, at each position of the source area, round(255 max(0, r)), r being the normalised cross-correlation of
/// the template centred there (its pixel (width / 2, height / 2) on the position) with the picture under it: each
/// channel less its mean, sums over all channels, over the template's pixels inside the picture; 0 where the
/// template or the picture under it is flat.
class rgbcorrop : public img2op {
public:
    rgbcorrop() : img2op(ImageKind::Bgr, ImageKind::Grey) {}
    /// -1, and no change, for a template that is not a colour image.
    int32_t config(const image& templ);
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    image template_;
};

/// What the correlation finds again: a patch of the taught picture, the place of its centre there and how far from
/// that place it is looked for, in pixels along x and y. Stored as one row of a record list.
struct CorrelationModel {
    image Pattern;
    Lpnt Pos;
    Dpnt Range;

    /// A model with an empty pattern defines nothing.
    bool defined() const { return !Pattern.empty(); }

    /// The columns of model rows: `Pattern` image, `Pos` lpnt, `Range` dpnt.
    static const Rcrddscr& descriptor();
    /// One row with this model.
    Mrcrd rows() const;
    /// The model of a row; nothing when the row or a column is missing or of another type.
    static std::optional<CorrelationModel> fromRows(const Mrcrd& rows, size_t row = 0);

    bool operator==(const CorrelationModel&) const = default;
};

/// The fixed settings of a correlation, in the order of its parameter record.
struct CorrelationParameters {
    int32_t Subpixel = 1;        ///< 1 refines the peak from its neighbours, 0 gives whole pixels
    int32_t HalfWidth = 15;      ///< teach cuts a pattern of (2 HalfWidth + 1) x (2 HalfHeight + 1) pixels
    int32_t HalfHeight = 15;     ///<
    double RangePercent = 100.0; ///< correlate searches this share of the model's range, in percent
    double MaxTeachCorr = 0.8;   ///< teach takes a patch only if nothing else in its range matches it this well
    double MinCorr = 0.75;       ///< the quality that callers ask of a match; correlate itself refuses none

    /// The record's columns, in order: `Subpixel`, `HalfWidth`, `HalfHeight` int32, `RangePercent`,
    /// `MaxTeachCorr`, `MinCorr` double.
    static const Rcrddscr& descriptor();
    /// From the first row; nothing when a column is missing or of another type, or a half size is negative.
    static std::optional<CorrelationParameters> fromRows(const Mrcrd& rows);
};

/// Where a correlation found its model, relative to the model's place, and how well it matched there.
struct CorrelationResult {
    Dpnt offset;
    double quality;
};

/// Teaches and finds a pattern model in colour pictures. Both calls finish before they return.
class Correlation {
public:
    explicit Correlation(CorrelationParameters parameters = {}) : parameters_(parameters) {}

    const CorrelationParameters& parameters() const { return parameters_; }
    const CorrelationModel& model() const { return model_; }
    /// -1, and no change, for a model that is defined but has no colour pattern.
    int32_t setModel(const CorrelationModel& model);

    /// Cuts from `picture` the patch whose best match within `range` pixels away from its own peak (the connected
    /// hill around its place where it matches at `MaxTeachCorr` or more, up to a third of the pattern's size away) is
    /// the lowest, among the patches of most contrast on a grid of half-pattern steps, and makes it the model. -1, and
    /// the model unchanged, for a picture that is not colour or too small, or when every patch is flat or matches away
    /// from its peak at `MaxTeachCorr` or more.
    int32_t teach(const image& picture, double range);

    /// Looks for the model within its range around its place. Nothing when no model is defined, the picture is
    /// not colour, or the range lies wholly outside the picture.
    std::optional<CorrelationResult> correlate(const image& picture) const;

    /// Ends a running teach or correlate; both finish in their call, so there is nothing to end.
    void stop() {}

private:
    CorrelationParameters parameters_;
    CorrelationModel model_;
};

} // namespace vorn
