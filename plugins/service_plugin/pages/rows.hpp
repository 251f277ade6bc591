// The row records of the list pages: what a page keeps of each row of its lists while the operator edits, under the
// row's key in a registry (`vorn::objctreg`), and the video page's grab channels. A load fills a record from the
// loaded rows and leaves its selection as it was; a write puts it back into the rows of its key.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/image.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace service {

/// A barcode camera: its iris motor's last known position, the stored iris and the direction corrections.
struct servicebccamdscr {
    double motor = 0.0;
    double iris = 0.0;
    bool xDirCorr = false;
    bool yDirCorr = false;
};

/// A camera of the iris tables, under its id, or an iris motor, under its channel name: the motor's position (of a
/// motor) and the stored iris (of a camera).
struct servicedovcamdscr {
    double motor = 0.0;
    double iris = 0.0;
};
/// The colour-measurement cameras share the iris tables of the sheet-inspection cameras.
using servicecmcamdscr = servicedovcamdscr;

/// A sensitivity set of the sheet inspection; its first parameter row's numbers in the order of the parameter table's
/// rows 1 to 8, and its filters.
struct servicedovsetdscr {
    struct Filter {
        vorn::Str descr;
        double width = 0;
        double height = 0;
        double contrast = 0;
        double gain = 0;
    };

    bool selected = false;
    bool isDefault = false;
    bool enabled = false;
    vorn::Str type;
    vorn::Str name;
    std::optional<std::array<double, 8>> params;
    std::map<int, Filter> filters; ///< by filter number, 1 to 3
};

/// A traverse; lengths in mm, the motor's position in its units (`scale` per mm).
struct servicetravdscr {
    bool dirCalib = false;
    bool dirWork = false;
    double scale = 1.0;
    double motor = 0.0;
    double loadedZero = 0.0;
    double zero = 0.0;
    double length = 0.0;

    /// The motor's place in mm; without a scale, the zero point as loaded.
    double place() const { return scale == 0.0 ? loadedZero : motor / scale + loadedZero; }
};

/// A print mark of the current register field: its type, position (0.1 mm) and whether it is compared.
struct servicemarkdscr {
    vorn::Str typId;
    vorn::Dpnt position;
    bool compare = false;
};

/// A register field of the selected job.
struct serviceregfielddscr {
    vorn::Str name;
    bool selected = false;
};

/// An impression set, under its set id.
struct serviceaipressuredscr {
    vorn::Str row; ///< its place in the last load, from "1"
    vorn::Str descr;
    bool selected = false;
    bool isDefault = false;
    double prw = 0.0;
    double pdz = 0.0;

    /// The set in one line, for the trace: " 3 : [paper] prw=100.000000 pdz=80.000000 default", the row in brackets
    /// while selected.
    vorn::Str text() const;
};

/// A sensor's (or camera's) distance to a camera, in both web directions.
struct servicesenscamdscr {
    vorn::Str amrId;
    vorn::Str camId;
    bool dirNorm = true;
    bool dirRev = true;
    double distNormal = 0.0;
    double distReverse = 0.0;
    std::size_t row = 0; ///< of the buffer it was loaded from

    double signedNormal() const { return dirNorm ? distNormal : -distNormal; }
    double signedReverse() const { return dirRev ? distReverse : -distReverse; }
};

/// A camera's trigger direction.
struct servicetrigctrldscr {
    bool direction = true;
    std::size_t row = 0; ///< of the buffer it was loaded from
};

/// A mark sensor of the video page.
struct servicesensdscr {
    bool inverted = false;
};

/// A print unit's pivot motor; the flags are on for a stored 1 (or any value of 0 and more).
struct servicescdscr {
    double pivotMot = 0.0;
    double pivotPu = 0.0;
    bool motDir = true;
    bool motSide = true;
};

/// The longitudinal and the side register motor of a print unit.
struct servicemotdscr {
    bool dirLong = false;
    double speedLong = 0.0;
    bool dirSide = false;
    double speedSide = 0.0;
};

/// The web length before a print unit (mm).
struct servicewlpudscr {
    double delayDist = 0.0;
};

/// A trigger unit, as the trigger page edits it; the directions are on for a stored value above 0.
struct servicetrigdscr {
    bool selected = false;
    std::int16_t mode = 0;
    std::int32_t digitRes = 0;
    std::int16_t digitMult = 0;
    std::int16_t digitDiv = 0;
    bool direction = false; ///< `EncDirNorm`, written to `EncDir` too
    bool reverse = false;   ///< `EncDirRevers`
    double mmPerRevol = 0.0;
    bool simulation = false;
    std::int16_t sigRange = 0;
    double stdstllSpeed = 0.0;
    std::int16_t gearEnc = 0;
    std::int16_t gearPrintCyl = 0;
    std::int16_t teeth = 0;
};

/// A web-length camera: its distances from the rows of guide "frontside" (normal) and of any other guide (reverse).
struct servicewlcamdscr {
    vorn::Str webguide;
    double normal = 0.0;
    double reverse = 0.0;
};

/// A camera of the video page, and the two flags as loaded.
struct servicecamdscr {
    bool imagePos = false; ///< turned by half a turn
    bool transfExists = false;
    bool pressDir = true; ///< the normal press direction
    bool loadedImagePos = false;
    bool loadedPressDir = true;
};

/// A grab channel of the video page: its state and the image it delivered last.
struct svgrabchn {
    enum State : std::int32_t { Idle = 0, Requested = 1, Accepted = 2 };

    std::int32_t state = Idle;
    vorn::image image;
};

} // namespace service
