/*
 * Builds the camera calls that are the same for every back-end from the virtual feature calls by
 * name, and spells out a transport as text. setWindow() reads its result back through window(),
 * which is how a rounded value comes to light.
 */
#include "platform/grabber/camera.hpp"

namespace grabber {

int32_t Camera::sensorWidth() {
    return static_cast<int32_t>(getInteger(hasFeature("SensorWidth") ? "SensorWidth" : "WidthMax"));
}

PixelFormat Camera::pixelFormat() {
    const std::string name = getText("PixelFormat");
    if (name == "BGR8" || name == "BGR8Packed")
        return PixelFormat::Bgr8;
    return name == "RGB8" || name == "RGB8Packed" ? PixelFormat::Rgb8 : PixelFormat::Other;
}

Window Camera::window() {
    const auto read = [this](const char* name) { return static_cast<int32_t>(getInteger(name)); };
    // A camera without OffsetX counts as offset 0, so setWindow() touches that feature only when a
    // nonzero offset is wanted.
    return {.xOffset = hasFeature("OffsetX") ? read("OffsetX") : 0, .width = read("Width"), .height = read("Height")};
}

void Camera::setWindow(const Window& wanted) {
    if (window().xOffset != 0)
        setInteger("OffsetX", 0); // the old offset would limit the new width
    setInteger("Width", wanted.width);
    // The offset follows the width, since a window still at full width leaves no room for one.
    if (wanted.xOffset != 0)
        setInteger("OffsetX", wanted.xOffset);
    setInteger("Height", wanted.height);
    // The features are already written here, so a throw leaves the camera with the rounded window.
    if (window() != wanted)
        throw Error(ErrorCode::Feature, "setWindow", "the camera rounded the window");
}

const char* toString(Transport transport) {
    switch (transport) {
    case Transport::GigEVision: return "GigEVision";
    case Transport::USB3Vision: return "USB3Vision";
    default: return "Fake";
    }
}

} // namespace grabber
