// The life of a framework process: `vornapp_setuif` if it wants a toolkit, `vornApp::init`, `platform_mainloop`.
// All of it happens on the main thread.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

/// What the process was started with; empty where nothing was given.
struct AppSettings {
    std::string applname;
    std::string cfgname;
    std::string moduledir;
    /// Processes see only the addresses of their own namespace.
    std::string nameSpace;
    /// The broker as host:port; if empty, VORN_BROKER, else 127.0.0.1:49152.
    std::string srbsvr;
};

/// The base of a program's application object.
class vornApp {
public:
    /// The application that the framework runs, from its `init` until it is destroyed.
    static vornApp* instance;

    vornApp() = default;
    vornApp(const vornApp&) = delete;
    vornApp& operator=(const vornApp&) = delete;
    /// Stops the framework (`kernel_abort`) if this is its application.
    virtual ~vornApp();

    /// Makes this object `instance` and returns 0. Reports on standard error and returns -1 if there is an
    /// application already, or the broker's address is malformed. The broker need not be running.
    int init(AppSettings settings);
    /// The same; each text may be null.
    int init(const char* applname, const char* cfgname, const char* moduledir, const char* nameSpace,
             const char* srbsvr);
    const AppSettings& settings() const { return settings_; }

    /// Called by `platform_mainloop` before the first event.
    virtual void OnStartup();
    /// Called by `platform_mainloop` after the last event, unless an exception ended it.
    virtual void OnShutdown();
    /// Called after `OnShutdown` when the process has lost its terminal (SIGHUP). Ends it with status 0.
    virtual void OnExit();

private:
    AppSettings settings_;
};

/// Loads a user-interface back-end ("text", "sdl", "gtk", "wx", or its file name such as "vorn_gtk.dll") and
/// starts its toolkit. Reports and returns -1 if that fails, or one is chosen already.
int vornapp_setuif(std::string_view name);
/// The short name of the chosen back-end ("gtk" however it was named), or empty if none is chosen.
std::string vornapp_getuif();
/// Another name for `vornapp_setuif`, by which programs without a `vornApp` of their own call it.
inline int platform_setuif(std::string_view name) {
    return vornapp_setuif(name);
}

/// Calls `OnStartup`, runs the loop (under the back-end, if one is chosen) until SIGINT, SIGTERM or
/// `loop().quit()`, and calls `OnShutdown`. An exception from any handler passes to the caller.
void platform_mainloop();

/// Makes standard output unbuffered; negative on failure.
int platform_setunbuffered();

/// Leaves the broker, shuts the toolkit down and forgets the application.
void kernel_abort();

} // namespace vorn
