// Runs a test body once for every instruction set that the kernels were compiled for and this machine has, so that
// the variants that other machines pick are checked here too.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace pixkit::testing {

/// `body()` under each instruction set in turn; afterwards the best one is chosen again.
template <class Body>
void forEachInstructionSet(Body body) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace pixkit::testing
