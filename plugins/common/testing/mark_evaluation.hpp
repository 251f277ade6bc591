// The configuration of a print-mark evaluation that the tests of the measurement and of the register control share.
#pragma once

#include <string>

namespace test {

/// The section of an evaluation at "eval", for jobs whose marks have the roles "Alignment", "Register", "Impression"
/// and "Substrat".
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
