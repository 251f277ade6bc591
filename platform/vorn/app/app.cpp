/*
 * Keeps the framework's state for the process in one Kernel: the back-end, the signal watch and
 * the remote ports. vornapp_setuif fills in the first and vornApp::init the other two, and
 * kernel_abort empties all three. platform_mainloop runs the loop between the application's
 * OnStartup and OnShutdown. Handlers may take the application away while it runs, so `instance` is
 * looked up afresh after each step.
 */
#include "platform/vorn/app/app.hpp"

#include "platform/os/signals.hpp"
#include "platform/vorn/app/backend.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/remote/remote_ports.hpp"

#include <cstdio>
#include <iostream>

namespace vorn {

namespace {

/// Ends the main loop when a signal asks for it.
class SignalWatch {
public:
    bool hungUp() const { return hungUp_; }

private:
    void onSignal() {
        // Any signal taken here ends the loop; only SIGHUP is remembered, for OnExit.
        hungUp_ = signals_.take() == SIGHUP;
        loop().quit();
    }

    bool hungUp_ = false;
    os::TerminationSignals signals_;
    // Declared after `signals_`, whose descriptor it watches: it is made later and destroyed
    // earlier.
    Watch watch_{signals_.descriptor(), [this] { onSignal(); }};
};

/// What the framework holds for the process.
struct Kernel {
    std::optional<Backend> backend;
    std::optional<SignalWatch> signals;
    std::optional<RemotePorts> remotePorts;
};

/// Never destroyed: `exit` may be called anywhere, also from inside a toolkit.
Kernel& kernel() {
    static Kernel& instance = *new Kernel;
    return instance;
}

int failure(std::string_view function, std::string_view reason) {
    std::cerr << function << ": " << reason << std::endl;
    return -1;
}

} // namespace

vornApp* vornApp::instance = nullptr;

// An application whose init was refused is not `instance`, so its end leaves the running one
// alone.
vornApp::~vornApp() {
    if (instance == this)
        kernel_abort();
}

int vornApp::init(AppSettings settings) {
    if (instance)
        return failure("vornApp::init()", "the process already has an application");
    try {
        // This comes first because it can throw: a refused address leaves no application
        // registered, and init can be called again.
        kernel().remotePorts.emplace(RemoteSettings{settings.srbsvr, settings.applname, settings.nameSpace});
    } catch (const std::invalid_argument& error) {
        return failure("vornApp::init()", error.what());
    }
    kernel().signals.emplace();
    // Moved only now, since the remote ports above are made from its texts.
    settings_ = std::move(settings);
    instance = this;
    return 0;
}

int vornApp::init(const char* applname, const char* cfgname, const char* moduledir, const char* nameSpace,
                  const char* srbsvr) {
    // A std::string must not be made from a null pointer, so null becomes the empty text.
    const auto text = [](const char* given) { return given ? given : ""; };
    return init({text(applname), text(cfgname), text(moduledir), text(nameSpace), text(srbsvr)});
}

void vornApp::OnStartup() {
    std::cout << "vornApp::OnStartup()" << std::endl;
}

void vornApp::OnShutdown() {
    std::cout << "vornApp::OnShutdown()" << std::endl;
}

void vornApp::OnExit() {
    // std::exit does not destroy the Kernel, so the toolkit and the ports must be released here.
    kernel_abort();
    std::exit(0);
}

int vornapp_setuif(std::string_view name) {
    if (kernel().backend)
        return failure("vornapp_setuif()", "a back-end is chosen already");
    try {
        // If the constructor throws, the optional stays empty, and another back-end can still be
        // chosen.
        kernel().backend.emplace(name);
    } catch (const std::runtime_error& error) {
        return failure("vornapp_setuif()", error.what());
    }
    return 0;
}

std::string vornapp_getuif() {
    return kernel().backend ? kernel().backend->name() : std::string();
}

void platform_mainloop() {
    // A program that never called init gets its signal handling here.
    if (!kernel().signals)
        kernel().signals.emplace();
    if (vornApp::instance)
        vornApp::instance->OnStartup();

    if (kernel().backend)
        kernel().backend->run();
    else
        loop().run();

    if (!vornApp::instance)
        return;
    vornApp::instance->OnShutdown();
    // OnShutdown may have called kernel_abort, which also empties `signals`; testing `instance`
    // first keeps it from being used then.
    if (vornApp::instance && kernel().signals->hungUp())
        vornApp::instance->OnExit();
}

// C allows setvbuf only before other operations on the stream, so call this before anything is
// printed.
int platform_setunbuffered() {
    return std::setvbuf(stdout, nullptr, _IONBF, 0) == 0 ? 0 : -1;
}

// `instance` is cleared first, so a later destructor of the application does not come back here.
// Repeated calls find everything empty and change nothing.
void kernel_abort() {
    vornApp::instance = nullptr;
    kernel().remotePorts.reset();
    kernel().backend.reset();
    kernel().signals.reset();
}

} // namespace vorn
