// The defect that the panel shows on its own: the strongest one of the latest result that had any.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/zel_plugin/results/descriptors.hpp"

class StrongestDefect {
public:
    /// Traces in the name of `owner`.
    explicit StrongestDefect(const vorn::applobjct* owner) : owner_(owner) {}
    void clear() { *this = StrongestDefect(owner_); }

    /// Picks from the result's new defects or, if it has none, from the updated ones.
    bool findimage(const izelresult::Result& result, double formatHeight);
    /// Goes through `defects` and takes each that is stronger than those before it; true if one of these has an image.
    bool findimage(const vorn::Mrcrd& defects, std::int32_t format, double formatHeight);

    /// The latest pick that had an image.
    const Sighting& pictured() const { return pictured_; }
    const vorn::Str& picturedClass() const { return picturedClass_; }
    /// The class of the latest pick, with or without image.
    const vorn::Str& pickedClass() const { return pickedClass_; }

    /// The latest pick's time of day, `defectClass`, and the pick's position on the web in metres, as the operator
    /// reads them: "08:01:17,4,12.0384".
    vorn::Str info(const vorn::Str& defectClass) const;

private:
    const vorn::applobjct* owner_;
    Sighting pictured_;
    vorn::Str picturedClass_;
    vorn::Str pickedClass_;
    vorn::Str time_;
    vorn::Str position_;
};
