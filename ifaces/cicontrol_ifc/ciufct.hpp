// The names of a print unit's functions, which are switched, measured and adjusted one by one.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::string_view ciuImp = "ciuImp";
/// Register: the side and length position, then the width and skew deformation.
inline constexpr std::array<std::string_view, 4> ciuRegisterFunctions{"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef"};

/// 0 for the impression function, else -1.
constexpr int ciufct_impfct(std::string_view name) {
    return name == ciuImp ? 0 : -1;
}

/// The index of a register function, else -1.
constexpr int ciufct_regfct(std::string_view name) {
    for (std::size_t index = 0; index < ciuRegisterFunctions.size(); ++index)
        if (name == ciuRegisterFunctions[index])
            return static_cast<int>(index);
    return -1;
}

/// The devices that a manual adjustment moves: the register functions' own, in function order, and the anilox and
/// print-cylinder motors of the left and right side.
inline constexpr std::array<std::string_view, 4> ciuRegisterDevices{"ciuSPosAdj", "ciuLPosAdj", "ciuSDefAdj",
                                                                    "ciuLDefAdj"};
inline constexpr std::string_view ciuAnlxLAdj = "ciuAnlxLAdj";
inline constexpr std::string_view ciuAnlxRAdj = "ciuAnlxRAdj";
inline constexpr std::string_view ciuPcylLAdj = "ciuPcylLAdj";
inline constexpr std::string_view ciuPcylRAdj = "ciuPcylRAdj";
