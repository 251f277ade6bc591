// The back-end for programs with SDL windows. It discards SDL's events, the quit event too; a window that must
// know of them uses SDL_AddEventWatch.
#include "hosts/backends/backend.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdio>

namespace {

/// Waits for the framework and the window system at once. SDL_WaitEvent cannot: it takes no descriptor, and
/// wakes a thousand times a second while there is no window.
class Waiter {
public:
    explicit Waiter(int framework) { poller_.add(framework, os::Readiness::Readable, 0); }

    void wait() {
        discardEvents();
        poller_.wait(pollInterval_);
    }

private:
    void discardEvents() {
        for (SDL_PumpEvents(); SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); SDL_PumpEvents())
            for (SDL_Event event; SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;)
                if (event.type == SDL_WINDOWEVENT && !watching_)
                    watchWindowSystem(SDL_GetWindowFromID(event.window.windowID));
    }

    /// SDL reveals its connection only through a window.
    void watchWindowSystem(SDL_Window* window) {
        if (!window)
            return;
        watching_ = true;
        SDL_SysWMinfo info{};
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            poller_.add(ConnectionNumber(info.info.x11.display), os::Readiness::Readable, 0);
        else
            pollInterval_ = std::chrono::milliseconds(20);
    }

    os::Poller poller_;
    bool watching_ = false;
    std::optional<std::chrono::milliseconds> pollInterval_;
};

} // namespace

int apprcv_init() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        std::puts("apprcv_init(): SDL_Init failed");
        return -1;
    }
    std::puts("apprcv_init(): SDL_Init done");
    return 0;
}

int apprcv_mainloop() {
    std::puts("apprcv_mainloop(): SDL_WaitEvent");
    vorn::LoopAdapter adapter;
    Waiter waiter(adapter.descriptor());
    while (adapter.dispatch())
        waiter.wait();
    adapter.rethrow();
    return 0;
}

void apprcv_term() {
    SDL_Quit();
    std::puts("apprcv_term(): SDL_Quit done");
}
