// The configuration of an automatic print-mark measurement that the tests of the measurement and of the register
// control share: its sensor, its ports and figures, and the marks of a job whose key unit PU1 prints four alignment
// marks and PU2 three register marks. Each test adds the web monitors of its units and the rest of its job.
#pragma once

#include <string>

namespace test {

/// The sensor at "sensor" on the camera preset "camera", the grabber "grab" and the evaluation "eval". The margin is
/// wide enough for the camera to stay at zoom 1, which shows 10 pixels per mm.
inline const std::string sensorConfig = R"(
    [pmsens.sens]
    spSensor = "sensor"
    scpPreset = "camera"
    scpGrab = "grab"
    scpEval = "eval"
    ViewSize = [75.2, 57.2]
    MeasMargin = [50, 50]
    DimX = "X"
    DimY = "Y"
    DimZ = "Z"
    DimI = "I"
    IllumCfg = [{IllumId = "day", Iris = 4, Flash = "F1", FlashIntensity = 80}]
)";

/// The measurement "auto", served at "auto" and "meas", with the process coordination and the web drive; its web
/// monitors follow.
inline const std::string automaticPorts = R"(
    [pmauto.auto]
    spAuto = "auto"
    spMeas = "meas"
    scpCopctrl = "copctrl"
    scpWebdrive = "webdrive")";

/// After the web monitors: the sensor "sensor1", 900 × 500 mm sheets, the samples and the roles of the marks.
inline const std::string automaticFigures = R"(
    mcpSensor = [["sensor1", "sensor"]]
    SheetW = 900.0
    SheetH = 500.0
    SamplesReg = 3
    SamplesMax = 5
    MeasProc = "PmAuto"
    RoleAlignment = "Alignment"
    RoleRegister = "Register"
    RoleImpression = "Impression"
    RoleSubstrat = "Substrat")";

/// The pattern PP1 of the array PA1: PU1's alignment marks A1 to A4 and PU2's register marks B1 to B3, without the
/// closing bracket, so that further rows may follow.
inline const std::string keyAndRegisterPatterns = R"(
    PmPatternCfg = [
        {PpId = "PP1", PaId = "PA1", PmId = "A1", Role = "Alignment"},
        {PpId = "PP1", PaId = "PA1", PmId = "A2", Role = "Alignment"},
        {PpId = "PP1", PaId = "PA1", PmId = "A3", Role = "Alignment"},
        {PpId = "PP1", PaId = "PA1", PmId = "A4", Role = "Alignment"},
        {PpId = "PP1", PaId = "PA1", PmId = "B1", Role = "Register"},
        {PpId = "PP1", PaId = "PA1", PmId = "B2", Role = "Register"},
        {PpId = "PP1", PaId = "PA1", PmId = "B3", Role = "Register"})";

/// Those marks, in µm: A1 to A4 of the group G1 over 20 × 8 mm, B1 to B3 of G2 from 30 mm across; again open.
inline const std::string keyAndRegisterMarks = R"(
    PmMarkCfg = [
        {PmId = "A1", TypId = "reg", PgId = "G1", Position = [0.0, 0.0]},
        {PmId = "A2", TypId = "reg", PgId = "G1", Position = [20000.0, 0.0]},
        {PmId = "A3", TypId = "reg", PgId = "G1", Position = [0.0, 8000.0]},
        {PmId = "A4", TypId = "reg", PgId = "G1", Position = [6000.0, 3000.0]},
        {PmId = "B1", TypId = "reg", PgId = "G2", Position = [30000.0, 0.0]},
        {PmId = "B2", TypId = "reg", PgId = "G2", Position = [34000.0, 0.0]},
        {PmId = "B3", TypId = "reg", PgId = "G2", Position = [32000.0, 4000.0]})";

} // namespace test
