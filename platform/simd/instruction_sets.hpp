// The instruction sets that the vector kernels choose from at run time. The environment variable VORN_SIMD caps
// them at one by name, so that any machine can run, test and measure the code that lesser machines take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace simd {

/// The names that VORN_SIMD takes, best first; the last is the plain code that every machine runs.
std::vector<std::string> instructionSetNames();

/// The best instruction set that the kernels may take on this machine, under the cap.
std::string instructionSet();

/// Lets the kernels take `name` and those below it, never a better one; matched without regard to case. Returns
/// false, and changes nothing, where no instruction set is called so. An empty name lifts the cap.
bool capInstructionSets(std::string_view name);

namespace detail {
bool environmentApplied();
}

/// Makes each library whose kernels include this header load this one, and with it VORN_SIMD, before they run.
[[maybe_unused]] inline const bool environmentApplied = detail::environmentApplied();

} // namespace simd
