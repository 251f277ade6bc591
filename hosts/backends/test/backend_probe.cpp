// backend_probe NAME [throw]: uses a timer, a worker's trigger, a server port and the channel "probe" under the named
// back-end.
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/ports/test/probe_server.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <thread>
#include <wx/app.h>
#include <wx/frame.h>

namespace {

/// Asks for the window to close as a window manager does, so that SDL takes it for the user's click.
void closeLikeTheWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info{};
    // SDL_GetWindowWMInfo reads this version to learn which struct layout the caller was built
    // with, and fails if it is left unset.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = info.info.x11.window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, info.info.x11.window, False, NoEventMask, &close);
    // Xlib keeps requests in a buffer of its own; without the flush, the message could stay there
    // while the loop sleeps.
    XFlush(display);
}

// SDL calls a watch while it adds an event to its queue, so these lines appear although the
// back-end throws the queue's content away. It ignores what a watch returns.
int onSdlEvent(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT)
        std::puts("quit event");
    if (event->type != SDL_WINDOWEVENT)
        return 0;
    // The first exposure shows that the window is really on the screen, so the request to close it
    // is sent from here and not right after its creation.
    if (event->window.event == SDL_WINDOWEVENT_EXPOSED) {
        std::puts("window exposed");
        closeLikeTheWindowManager(SDL_GetWindowFromID(event->window.windowID));
    }
    if (event->window.event == SDL_WINDOWEVENT_CLOSE)
        std::puts("window closed");
    return 0;
}

void openSdlWindow() {
    SDL_AddEventWatch(onSdlEvent, nullptr);
    SDL_CreateWindow("probe", 0, 0, 64, 64, 0);
}

/// Under wxWidgets, the only top-level window. wxWidgets deletes it from its loop, some time after `Destroy`.
class ProbeFrame : public wxFrame {
public:
    explicit ProbeFrame(std::function<void()> deleted)
        : wxFrame(nullptr, wxID_ANY, "probe"), deleted_(std::move(deleted)) {}
    // Members are destroyed after this body, so the callback is still whole when it is called.
    ~ProbeFrame() override { deleted_(); }

private:
    std::function<void()> deleted_;
};

class App : public vorn::vornApp {
public:
    explicit App(bool failing) : failing_(failing) {}

private:
    void OnStartup() override {
        // The chosen back-end has already set up its toolkit here, so this test and the one for
        // `wxTheApp` tell which kind of window to open. Under the text back-end neither holds and
        // no window is made.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            openSdlWindow();
        if (wxTheApp && !failing_)
            frame_ = new ProbeFrame([this, alive = std::weak_ptr(alive_)] {
                std::puts("last frame deleted");
                if (!alive.expired())
                    startWorker();
            });
        timer_.arm(20);
    }

    // Starts the worker directly, or, if there is a frame, by way of the frame's deletion: the
    // callback given to `ProbeFrame` then calls `startWorker`. When the probe is to fail, the
    // exception leaves the main loop and `main` returns 3.
    void onTimer() {
        if (failing_)
            throw std::runtime_error("the handler failed");
        if (frame_) {
            // Clears the pointer before the frame goes, so that `frame_` never refers to a deleted
            // window.
            std::exchange(frame_, nullptr)->Destroy();
            wxWakeUpIdle(); // as a toolkit event would, so that wxWidgets deletes the frame
            return;
        }
        startWorker();
    }

    void startWorker() {
        worker_ = std::jthread([this] { event_.trigger(); });
    }

    // The port opens only if the trigger was delivered on the main thread. A client that sees
    // "probe" open therefore knows that the change of threads worked; otherwise it waits in vain.
    void onEvent() {
        if (std::this_thread::get_id() == mainThread_)
            server_.perform("open");
    }

    void onRequest(const vorn::ipcmsg& message) {
        if (message.rcvid == 0)
            return;
        const std::string_view answer = std::this_thread::get_id() == mainThread_ ? "main thread" : "another thread";
        channel_.resp(message.rcvid, answer.data(), answer.size());
    }

    const bool failing_;
    wxFrame* frame_ = nullptr; ///< until it is destroyed
    const std::thread::id mainThread_ = std::this_thread::get_id();
    ProbeServer server_{"probe"};
    vorn::ipcrcv channel_{"probe", [this](const vorn::ipcmsg& message) { onRequest(message); }};
    vorn::Timer timer_{[this] { onTimer(); }};
    vorn::kernel_event event_{[this] { onEvent(); }};
    // Declared after `event_`, so that its destructor joins the thread while the event it triggers
    // still exists.
    std::jthread worker_;
    // Being the last member, it is destroyed before the others; a frame deleted after that finds
    // the weak pointer expired and does not touch the app.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(); ///< goes first
};

} // namespace

int main(int argc, char** argv) {
    vorn::platform_setunbuffered();
    // A missing name and a back-end that cannot start, for instance for want of a display, both
    // give 2.
    if (argc < 2 || vorn::vornapp_setuif(argv[1]) < 0)
        return 2;
    try {
        // The second argument's text does not matter: its presence alone makes the timer's handler
        // throw.
        App app(argc > 2);
        app.init({.applname = "backend_probe"});
        vorn::platform_mainloop();
    } catch (const std::runtime_error& error) {
        std::puts(error.what());
        return 3;
    }
    return 0;
}
