#include "platform/simd/instruction_sets.hpp"

// The kernels that ask for the newest AVX-512 variant set this too; the names must cover every set any of them has.
#define HWY_WANT_AVX3_DL
#include <hwy/targets.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace simd {
namespace {

/// The compiled instruction sets, best (lowest bit) first.
std::vector<int64_t> compiledTargets() {
    std::vector<int64_t> targets;
    for (int64_t left = HWY_TARGETS; left != 0; left &= left - 1)
        targets.push_back(left & -left);
    return targets;
}

/// Applies VORN_SIMD before any kernel runs. A name that is not known stops the program: measuring or testing
/// another instruction set than the one asked for would mislead.
const bool applied = [] {
    const char* name = std::getenv("VORN_SIMD");
    if (name == nullptr || capInstructionSets(name))
        return true;
    std::fputs(fmt::format("VORN_SIMD={} names no instruction set; it takes one of {}\n", name,
                           fmt::join(instructionSetNames(), ", "))
                   .c_str(),
               stderr);
    std::exit(2);
}();

} // namespace

bool detail::environmentApplied() {
    return applied;
}

std::vector<std::string> instructionSetNames() {
    std::vector<std::string> names;
    for (const int64_t target : compiledTargets())
        names.emplace_back(hwy::TargetName(target));
    return names;
}

std::string instructionSet() {
    // Asking detects the machine anew and, in this Highway, points dispatch at the uncapped best until told again.
    const int64_t supported = hwy::SupportedTargets();
    hwy::GetChosenTarget().Update(supported);
    const int64_t usable = supported & HWY_TARGETS;
    return hwy::TargetName(usable & -usable);
}

bool capInstructionSets(std::string_view name) {
    if (name.empty()) {
        hwy::DisableTargets(0);
        return true;
    }
    for (const int64_t target : compiledTargets()) {
        const std::string_view known = hwy::TargetName(target);
        if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0) {
            // Every better set has a lower bit.
            hwy::DisableTargets(target - 1);
            return true;
        }
    }
    return false;
}

} // namespace simd
