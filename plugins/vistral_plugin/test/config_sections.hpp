// Sections of a host's configuration that many tests of this plug-in share: the job's main list, its positions, the
// position preset, the format position and a display mode. Each begins and ends with a line break, so that they join
// with the sections around them.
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

/// The format position of cam1 at "format", in the job of the coordinator "coord", over the camera preset "camprst".
inline const std::string formatPositionSection = R"(
            [qposformat.format]
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            DimIris = "iris"
            CamId = "cam1"
            SheetOffsX = 100
            SheetW = 200
            SheetH = 100
            scpCoord = "coord"
            scpCamPrst = "camprst"
            GotoActIf = "format.goto"
)";

/// The one display mode "full" of the object `object`, which shows the whole of cam1 in the view "winFull".
inline std::string fullModeSection(std::string_view object) {
    return fmt::format(R"(
            [[{}.ModeCfg]]
            ModeName = "full"
            ViewName = "winFull"
            PrevView = "winFull"
            NextView = "winFull"
            SrcKey = "cam1"
            SrcRect = [0, 0, 1, 1]
            DstRect = [0, 0, 1, 1]
)",
                       object);
}
