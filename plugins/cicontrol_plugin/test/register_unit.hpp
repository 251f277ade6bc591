// The objects of a host with one real print unit: its register and impression evaluations, its register drive over the
// motors "mside", "mlength" and "mskew", and the unit "pu2" serving "unit2", which measures through "meas" and
// registers against PU1.
#pragma once

#include <string>

namespace test {

inline std::string registerUnitConfig(const std::string& puId = "PU2") {
    return R"(
        [ciregeval.regeval]
        DeadBandPosS = 80
        spEval = "regeval"
        [ciimpeval.impeval]
        spEval = "impeval"
        [ciadjust.adjust2]
        ScMotorSide = 1
        DefLGain = 1
        scpMotposS = "mside"
        scpMotposL = "mlength"
        scpMotdefL = "mskew"
        spAdjust = "adjust2"
        [ciunit.pu2]
        PuId = ")" +
           puId + R"("
        RefPu = "PU1"
        UsageReg = "reg"
        UsageImp = "imp"
        scpMeas = "meas"
        scpRegeval = "regeval"
        scpImpeval = "impeval"
        scpRegadj = "adjust2"
        spUnit = "unit2"
)";
}

} // namespace test
