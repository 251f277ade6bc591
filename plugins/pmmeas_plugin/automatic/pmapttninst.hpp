// A pattern instance: the marks of one couple of patterns of a mark array, as printed at one array instance, in the
// form a sensor is given them, and the geometry that places its window and chooses the pattern to search with.
#pragma once

#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"

#include <optional>
#include <span>

namespace pmmeas {

/// The interface records of a pattern instance's marks.
namespace SensMark {
inline constexpr vorn::Field<vorn::Str> PmId{"PmId"};
inline constexpr vorn::Field<vorn::Str> TypId{"TypId"};
inline constexpr vorn::Field<vorn::Str> PuId{"PuId"};
inline constexpr vorn::Field<vorn::Dpnt> Position{"Position"};
inline constexpr vorn::Field<vorn::Str> Role{"Role"};
inline constexpr vorn::Field<vorn::Str> Shape{"Shape"};
inline constexpr vorn::Field<vorn::Dpnt> Extension{"Extension"};
inline constexpr vorn::Field<double> Coverage{"Coverage"};

inline vorn::Rcrddscr marks() {
    return {PmId, TypId, PuId, Position};
}
inline vorn::Rcrddscr roles() {
    return {PmId, Role, Position};
}
inline vorn::Rcrddscr types() {
    return {TypId, Shape, Extension, Coverage};
}
} // namespace SensMark

class pmapttninst {
public:
    /// Keyed by (array instance, couple).
    vorn::Strpair key;
    Roles roles;
    vorn::Mstr features;
    vorn::Mrcrd marks{SensMark::marks()};
    vorn::Mrcrd markRoles{SensMark::roles()};
    vorn::Mrcrd types{SensMark::types()};

    vorn::Dpnt centre; ///< of the marks' box grown by half the largest mark, µm
    vorn::Dpnt size;
    Box alignmentBox; ///< of the alignment marks' positions
    vorn::Dpnt alignmentMean;
    double alignmentSpread = 0; ///< the root of the alignment marks' mean squared distance from their mean
    vorn::Str alignPu;          ///< the print unit of the first alignment mark

    vorn::Str measuringRole; ///< set when measuring starts
    int16_t successful = 0;  ///< samples of the current round
    int16_t failed = 0;

    /// Derives the geometry from the rows.
    void config();
    /// Whether one of its marks of `unit` has the register role, the impression role while `usage` is the impression
    /// role, or, with `withAlignment`, the alignment role.
    bool puassigned(const vorn::Str& unit, const vorn::Str& usage, bool withAlignment) const;
    /// Counts one sample, failed when bit 15 of `status` is set; whether the measurement has enough.
    bool measstate_update(int16_t status, int16_t need, int16_t limit);
};

/// The pattern of an array that a sensor searches with: the one whose alignment marks' box differs most from every
/// other pattern's, else the one whose spread does, the first on ties; none when no pattern stands out. A lone
/// pattern is its own.
std::optional<size_t> search_pattern(std::span<const pmapttninst* const> patterns);

/// What an array measures: each feature of its first pattern that all its patterns have, with the couple that the
/// array's roles give it (empty when they give none).
vorn::Mstrpair array_usage(std::span<const pmapttninst* const> patterns, const vorn::Mstrpair& roles);

} // namespace pmmeas
