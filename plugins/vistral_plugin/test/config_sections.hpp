// Sections of a host's configuration that many tests of this plug-in share: the job's main list, its positions and
// the position preset. Each begins and ends with a line break, so that they join with the sections around them.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

/// The main list at "mainlist", in the job's table "VlMainList".
inline const std::string mainListSection = R"(
            [listman.mainlist]
            ListPort = "mainlist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlMainList"
)";

/// The job's positions at "posdata" over the main list, the cameras' print sides `printSides` a TOML array.
inline std::string positionsSection(std::string_view printSides) {
    return fmt::format(R"(
            [posman.positions]
            PosData = "posdata"
            DataPort = "database"
            ListPort = "mainlist"
            JobDataBase = "job1"
            PrintSideCfg = {}
)",
                       printSides);
}

/// The position preset at "preset" over the camera preset `cameraPreset` of cam1 and the mixer at "mixer"; cam1's
/// view is `viewSize`, a TOML array.
inline std::string positionPresetSection(std::string_view viewSize, std::string_view cameraPreset) {
    return fmt::format(R"(
            [vlposprst.preset]
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            DimIris = "iris"
            DimFocus = "focus"
            ViewSize = [{{Id = "cam1", ViewSize = {}}}]
            Pixer = "mixer"
            CamPrst = [["cam1", "{}"]]
            Preset = "preset"
)",
                       viewSize, cameraPreset);
}
