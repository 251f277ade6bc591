// The recent defects as the defect browser lists them: one row per defect, with a cell each for its first, its worst
// and its last sighting.
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/zel_plugin/results/descriptors.hpp"

/// The largest size within `box` that has the proportions of `size`, in which 0 counts as 1.
vorn::Lpnt thumbnailSize(vorn::Lpnt size, vorn::Lpnt box);

class DefectList {
public:
    /// Room is made before a defect is added, so the list holds one more than `maxErr`.
    void configure(std::size_t maxErr, vorn::Lpnt thumbnailBox);

    // Each takes a row of `izelresult::Defect`, and is false if it passes it over: a known id cannot begin, and an
    // unknown one cannot be updated.
    bool begin(vorn::Mrcrd::ConstRow defect, std::int32_t format);
    bool update(vorn::Mrcrd::ConstRow defect, std::int32_t format);
    bool end(const vorn::Str& id);

    /// Lists only the present defects from now on and keeps them, with as much room again for those that follow.
    void freeze();
    void thaw();
    void clear();

    vorn::Mstr items() const;
    /// The listed defects that were updated or have ended since the last call.
    vorn::Mstr takeChanged();

    /// A cell's name is the defect's id, a point and the column from 1 to 3. Null if there is no such cell.
    const Sighting* cell(const vorn::Str& name) const;

    /// Answers a value query for "ItemTable", "ImageTable" or "RectTable"; false for another table.
    bool describe(const vorn::Mstr& items, const vorn::Str& table, vorn::Dpnt formatSize, vorn::Mrcrd& rows) const;

private:
    bool listed(const zeldefectdscr& defect) const { return defect.marked || !m_marked; }
    void dscrchecklist();
    Sighting withThumbnail(Sighting sighting) const;

    std::size_t maxErr_ = 0;
    vorn::Lpnt thumbnailBox_{1, 1};
    bool m_marked = false;
    vorn::objctreg<vorn::Str, zeldefectdscr> dscrReg;
};
