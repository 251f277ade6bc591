// Preparing a position of the automatic list once its data are loaded: test noise and drift on the camera centres,
// each camera's iris from the stored iris values, and the preset lists of the position's camera.
#pragma once

#include "ifaces/vistral_ifc/ipreset.hpp"
#include "plugins/dov_plugin/auto/preset_geometry.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dovgeometry {

/// The columns of the position data that the preparation reads and writes.
namespace CameraDef {
inline constexpr vorn::Field<vorn::Str> SrcKey{"SrcKey"};
inline constexpr vorn::Field<vorn::Drect> CamRect{"CamRect"}; ///< tool coordinates once converted
inline constexpr vorn::Field<double> Iris{"Iris"};
inline constexpr vorn::Field<double> Focus{"Focus"};
} // namespace CameraDef

namespace FlashDef {
inline constexpr vorn::Field<vorn::Str> SrcKey{"SrcKey"};
inline constexpr vorn::Field<vorn::Str> Name{"Name"};
inline constexpr vorn::Field<double> Intensity{"Intensity"};
} // namespace FlashDef

/// The preset and range rows are those that the camera presets take.
namespace Preset = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

/// Uniform values of 0 to 32767, seeded once per owner.
class NoiseSource {
public:
    static constexpr int32_t maxValue = 32767;
    explicit NoiseSource(uint32_t seed = std::random_device{}()) : engine_(seed) {}
    int32_t next() { return std::uniform_int_distribution<int32_t>(0, maxValue)(engine_); }

private:
    std::minstd_rand engine_;
};

/// Amplitudes up to this add no noise.
inline constexpr double noiseThreshold = 0.1;

/// Moves every camera centre by r 2 a / 32767 - a on each axis (x, then y, per record), a value from -a to +a;
/// nothing when neither amplitude is above the threshold. Width and height are kept.
void addNoise(vorn::Mrcrd& cameras, double noiseX, double noiseY, NoiseSource& source);

/// Moves every camera centre by `offset` on both axes, then grows `offset` by 1, so each prepared position lies one
/// unit further off than the one before.
void addDrift(vorn::Mrcrd& cameras, double& offset);

/// The camera's key followed by "!" and the name of each of its flashes brighter than 0.5, in flash order.
std::string irisKey(const vorn::Mrcrd& flashes, std::string_view srcKey);

/// Where one camera's iris came from.
struct IrisChoice {
    vorn::Str srcKey;
    std::optional<vorn::Str> found; ///< the stored key whose iris the camera took; none when it kept its own
    double iris = 0.0;

    bool operator==(const IrisChoice&) const = default;
};

/// Gives every camera the stored iris of its iris key, else of its plain key; a camera with neither keeps its iris.
/// One choice per camera, in order.
std::vector<IrisChoice> setIris(vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes, const vorn::Mrcrd& dovCamera);

/// The names of the five preset dimensions, in the order of the positions list.
struct PresetDims {
    vorn::Str trav, trig, zoom, iris, focus;
};

/// The positions list of the camera `srcKey`: traverse and trigger at its rectangle's centre, the largest zoom that
/// still shows the rectangle (a missing field of view counts as 0 by 0), iris and focus. Empty without that camera.
vorn::Mrcrd presetPositions(const vorn::Mrcrd& cameras, std::string_view srcKey, const PresetDims& dims,
                            const vorn::Mrcrd& viewSizes);

/// The flashes list of the camera `srcKey`: its flashes' names and intensities, in flash order.
vorn::Mrcrd presetFlashes(const vorn::Mrcrd& flashes, std::string_view srcKey);

/// Clips every preset to the range of its `Dim` (raised to `Min`, then lowered to `Max`); a preset without a range is
/// kept. Returns the dimensions that had none.
std::vector<vorn::Str> clipToRanges(vorn::Mrcrd& presets, const vorn::Mrcrd& ranges);

/// The part of the sheet that the positions list shows: traverse, trigger and zoom as `resultRect` takes them, 0, 0 and
/// 1 where the list lacks them.
vorn::Drect presetResultRect(const vorn::Mrcrd& positions, const PresetDims& dims, Directions directions,
                             double sheetOffsX, vorn::Dpnt viewSize, double rectFact);

} // namespace dovgeometry
