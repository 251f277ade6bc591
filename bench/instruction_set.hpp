// The instruction set that a benchmark's vector kernels ran on, printed among its figures, since VORN_SIMD or the
// machine may have chosen a lesser one than the figures elsewhere were measured on.
#pragma once

#include "platform/simd/instruction_sets.hpp"

#include <fmt/format.h>

#include <string_view>

namespace bench {

inline void printInstructionSet(std::string_view benchmark) {
    fmt::print("{}_instruction_set {}\n", benchmark, simd::instructionSet());
}

} // namespace bench
