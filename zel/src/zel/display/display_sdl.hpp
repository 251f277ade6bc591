// The display's window: shows a picture centred on black, mirrored on request and corrected by a gamma table.
// SDL's video subsystem must be running; the framework's back-end starts and ends it.
#pragma once

#include "platform/pixkit/plane.hpp"

#include <array>
#include <string>

union SDL_Event;

namespace zel::display {

struct WindowSettings {
    int posX = 0; ///< on the desktop
    int posY = 0;
    int width = 0; ///< a negative width or height asks for the full screen
    int height = 0;
    bool noFrame = true;
    std::string title;
    std::string icon; ///< a BMP file; one that cannot be read is passed over
};

struct Flips {
    bool leftRight = false;
    bool topBottom = false;
};

using GammaTable = std::array<uint8_t, 256>;

/// A gamma that is not positive changes nothing.
GammaTable gammaTable(double gamma);

/// Clears a screen of blue, green, red and perhaps a fourth byte, and copies into its middle a picture that fits.
void drawCentred(const boost::gil::bgr8c_view_t& picture, const ::pixkit::Plane& screen, Flips flips,
                 const GammaTable& gamma);

class DisplaySDL {
public:
    DisplaySDL() = default;
    DisplaySDL(const DisplaySDL&) = delete;
    DisplaySDL& operator=(const DisplaySDL&) = delete;
    ~DisplaySDL();

    /// Opens the window, or gives the open one these settings; it is black afterwards. Throws std::runtime_error.
    void initScreen(const WindowSettings& settings);
    /// Holds from the next picture on.
    void setGamma(double gamma) { mGammaTable = gammaTable(gamma); }
    /// Returns 0, or -1 after logging why the window keeps what it shows.
    int copyBlitView(const boost::gil::bgr8c_view_t& view, Flips flips);

private:
    void openWindow(const WindowSettings& settings);
    static int repaintIfExposed(void* self, SDL_Event* event);

    /// Not a pointer, because SDL's shut-down destroys the window and may come first.
    uint32_t mWindowId = 0;
    GammaTable mGammaTable = gammaTable(1);
};

} // namespace zel::display
