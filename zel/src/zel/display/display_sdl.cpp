/*
 * Keeps one SDL window and copies BGR pictures into its surface row by row, without a renderer.
 * initScreen() has to come first: it creates the window on its first call and stores only the
 * window's id, which later calls turn back into a window. copyBlitView() checks size and depth,
 * lets drawCentred() write the pixels through the gamma table, and then presents the surface. An
 * event watch presents the same surface again when the window is uncovered between pictures.
 */
#include "zel/src/zel/display/display_sdl.hpp"

#include "zel/src/tools/log.hpp"

#include <SDL.h>

namespace zel::display {
namespace {

namespace gil = boost::gil;

[[noreturn]] void failToOpen(const char* reason) {
    ZEL_LOG(ERROR) << "DisplaySDL::initScreen() failed: " << reason;
    throw std::runtime_error("SDL_SetVideoMode() failed");
}

void setIcon(SDL_Window* window, const std::string& file) {
    if (SDL_Surface* icon = SDL_LoadBMP(file.c_str())) {
        SDL_SetWindowIcon(window, icon);
        // SDL keeps its own copy of the icon, so the surface can go at once.
        SDL_FreeSurface(icon);
    }
}

template <class Pixel>
::pixkit::Plane pixelsOf(const SDL_Surface& surface) {
    // Rows are stepped by the surface's pitch, because a row may end in padding bytes.
    return gil::interleaved_view(surface.w, surface.h, static_cast<Pixel*>(surface.pixels), surface.pitch);
}

// A sourceStep of -3 mirrors a row: with a width of 2, source points at byte 3, and x = 1 then
// reads from byte 0. The channels within a pixel keep their order.
template <int ScreenBytes>
void copyRow(const uint8_t* source, int sourceStep, uint8_t* target, int width, const GammaTable& gamma) {
    for (int x = 0; x < width; ++x, target += ScreenBytes) {
        for (int channel = 0; channel < 3; ++channel)
            target[channel] = gamma[source[x * sourceStep + channel]];
        if constexpr (ScreenBytes == 4)
            target[3] = 0xFF;
    }
}

} // namespace

GammaTable gammaTable(double gamma) {
    // A NaN also fails this comparison and so gets the exponent 1.
    const double exponent = gamma > 0 ? 1 / gamma : 1;
    GammaTable table;
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(std::pow(i / 255.0, exponent) * 255);
    return table;
}

void drawCentred(const gil::bgr8c_view_t& picture, const ::pixkit::Plane& screen, Flips flips,
                 const GammaTable& gamma) {
    // Only the pixels are cleared, not the padding after them.
    for (int y = 0; y < screen.height; ++y)
        std::fill_n(screen.row(y), screen.width * screen.channels, 0);

    const ::pixkit::ConstPlane source = flips.topBottom ? ::pixkit::upside_down(picture) : picture;
    // Needs a picture no larger than the screen, or the offsets turn negative. An odd remainder
    // goes to the right or the bottom: 79 columns on 100 give left = 10 and leave 11 free on the
    // other side.
    const int left = (screen.width - source.width) / 2, top = (screen.height - source.height) / 2;
    const int firstColumn = flips.leftRight ? source.width - 1 : 0;
    const auto copy = screen.channels == 4 ? copyRow<4> : copyRow<3>;
    for (int y = 0; y < source.height; ++y)
        copy(source.row(y) + 3 * firstColumn, flips.leftRight ? -3 : 3, screen.row(top + y) + left * screen.channels,
             source.width, gamma);
}

DisplaySDL::~DisplaySDL() {
    // The lookup gives null if no window was opened or SDL has already destroyed it. The watch
    // holds this object's address, so it must not outlive the object.
    if (SDL_Window* window = SDL_GetWindowFromID(mWindowId)) {
        SDL_DelEventWatch(repaintIfExposed, this);
        SDL_DestroyWindow(window);
    }
}

void DisplaySDL::openWindow(const WindowSettings& settings) {
    const char* current = SDL_GetCurrentVideoDriver();
    // The driver name is null while SDL's video is not running, and a string_view must not be
    // built from null.
    const std::string_view driver = current ? current : "";
    // SDL's last resort, with which the program would run and show nothing.
    if (driver == "offscreen" && !SDL_GetHint(SDL_HINT_VIDEODRIVER))
        failToOpen("there is no screen");
    // X11 takes finished pixels directly; SDL would else start OpenGL to pass them on.
    if (driver == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // Hidden at first, so that initScreen() can apply border, mode and size before anything is
    // seen.
    SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), settings.posX, settings.posY, settings.width,
                                          settings.height, SDL_WINDOW_HIDDEN);
    if (!window)
        failToOpen(SDL_GetError());
    mWindowId = SDL_GetWindowID(window);
    SDL_AddEventWatch(repaintIfExposed, this);
}

void DisplaySDL::initScreen(const WindowSettings& settings) {
    if (mWindowId == 0)
        openWindow(settings);
    SDL_Window* window = SDL_GetWindowFromID(mWindowId);
    const bool fullScreen = settings.width < 0 || settings.height < 0;
    SDL_SetWindowTitle(window, settings.title.c_str());
    setIcon(window, settings.icon);
    SDL_SetWindowBordered(window, settings.noFrame ? SDL_FALSE : SDL_TRUE);
    // The value 0 also brings a window back from full screen, which has to happen before its new
    // size is set.
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullScreen)
        SDL_SetWindowSize(window, settings.width, settings.height);
    SDL_SetWindowPosition(window, settings.posX, settings.posY);
    SDL_ShowWindow(window);

    // A change of size makes an earlier surface invalid, so it is fetched only now and again for
    // each picture.
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen)
        failToOpen(SDL_GetError());
    SDL_FillRect(screen, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    ZEL_LOG(STARTUP) << "DisplaySDL::initScreen() BytesPerPixel=" << +screen->format->BytesPerPixel;
}

int DisplaySDL::copyBlitView(const gil::bgr8c_view_t& view, Flips flips) {
    SDL_Window* window = SDL_GetWindowFromID(mWindowId);
    SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!screen) {
        ZEL_LOG(WARNING) << "DisplaySDL::copyBlitView() No screen surface";
        return -1;
    }
    // All checks come before the first write, so a refused picture leaves the old one whole. An
    // equal size is accepted.
    if (view.width() > screen->w || view.height() > screen->h) {
        ZEL_LOG(ERROR) << "DisplaySDL::copyBlitView() View is bigger than screen";
        return -1;
    }
    const int depth = screen->format->BytesPerPixel;
    if (depth != 3 && depth != 4) {
        ZEL_LOG(ERROR) << "DisplaySDL::copyBlitView() unknown colour depth";
        return -1;
    }
    if (SDL_LockSurface(screen) < 0) {
        ZEL_LOG(ERROR) << "DisplaySDL::copyBlitView() Can't lock screen: " << SDL_GetError();
        return -1;
    }
    drawCentred(view, depth == 4 ? pixelsOf<gil::bgra8_pixel_t>(*screen) : pixelsOf<gil::bgr8_pixel_t>(*screen), flips,
                mGammaTable);
    SDL_UnlockSurface(screen);
    if (SDL_UpdateWindowSurface(window) < 0) {
        ZEL_LOG(ERROR) << "DisplaySDL::copyBlitView() Can't present screen: " << SDL_GetError();
        return -1;
    }
    return 0;
}

/// While the press stands no picture comes, and an uncovered window would stay blank.
int DisplaySDL::repaintIfExposed(void* self, SDL_Event* event) {
    const uint32_t id = static_cast<DisplaySDL*>(self)->mWindowId;
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED &&
        event->window.windowID == id)
        SDL_UpdateWindowSurface(SDL_GetWindowFromID(id));
    // SDL ignores the return value of an event watch.
    return 0;
}

} // namespace zel::display
