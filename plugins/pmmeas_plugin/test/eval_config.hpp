// The configuration of the evaluation that the tests of the evaluation and of the sensor share.
#pragma once

#include <string>

namespace test {

/// The section of an evaluation at "eval", for a sample job with the roles of `sample::Job`.
inline const std::string evalConfig = R"(
        [pmeval.eval]
        spEval = "eval"
        Threshold = 0.8
        FiltRi = 0.2
        FiltRa = 0.2
        ZoomTol = 0.05
        SyncTol = 300
        xClipSize = 2000
        yClipSize = 2000
        RoleAlignment = "Alignment"
        RoleRegister = "Register"
        RoleImpression = "Impression"
        RoleSubstrat = "Substrat"
)";

} // namespace test
