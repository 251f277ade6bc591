// What is printed: five lanes of juice labels, each a front and a back, with a bar code on each back, and below the
// backs the colour patches of the print units and their register marks; and the defects and faults that can be
// planted on them. The two rows differ and so do the lanes, so that neither the line means nor the column means repeat
// within a sheet.
//
// Three print units print the labels: PU1 the black (texts, bar codes), PU2 each lane's own ink (the bands and the
// name) and PU3 each lane's fruit colours (picture, tints and table), both from ducts split by lane. PU1 is the key
// unit: the register marks of the other two are measured against its alignment marks.
#pragma once

#include "examples/press/labelweb/canvas.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace labelweb {

inline constexpr int laneCount = 5;
inline constexpr std::array<std::string_view, 3> printUnits{"PU1", "PU2", "PU3"};

/// Where the press prints differently from the plates as they should be.
struct Faults {
    struct Unit {
        double moveX = 0, moveY = 0; ///< mm, to the right and down the web
        double thinning = 0;         ///< share of the unit's ink that is missing, 0 to 1
    };
    std::array<Unit, printUnits.size()> units;
    std::optional<int> damagedCode; ///< the lane, from 0, whose bar code is damaged
    std::optional<int> laneDefect;  ///< the lane, from 0, with a lasting defect on its front
};

/// A part of the print that a function of the press measures, where it is printed (moves included), in sheet units.
struct Element {
    std::string_view kind; ///< "lane", "mark", "patch", "barcode" or a fault: "damaged code", "lane defect"
    std::string name;      ///< the mark's id, the bar code's digits
    std::string_view unit; ///< the print unit, if one prints it alone
    int lane = -1;         ///< from 0; -1 for none
    Box place;
};

/// The register marks, as the print-mark measurement's pattern places them: µm from the pattern's origin, 2 mm across.
struct RegisterMark {
    std::string_view id;
    std::string_view unit;
    double x, y;
};
std::span<const RegisterMark> registerMarks();
inline constexpr double registerMarkDiameter = 2500; ///< µm

/// Throws if the fonts are not installed, or std::invalid_argument for a fault that names no lane or thins by more
/// than all.
std::vector<Element> paintLabels(Canvas& canvas, const Faults& faults = {});

struct Defect {
    std::string_view kind;
    int expectedClass; ///< a ZelDefectClass, from the defect's third picture on
    Box place;
    void (*paint)(Canvas& canvas, const Box& place);
};

std::span<const Defect> defects();

} // namespace labelweb
