// imgserver: drives the web video cameras, composes their images with the client's pictures on the monitors and
// serves its client over a channel of the transport (docs/programs/imgserver.md).

#include "imgserver/gtk_screen.hpp"
#include "imgserver/server.hpp"
#include "imgserver/trace.hpp"
#include "platform/vorn/app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace imgserver {
namespace {

// Its value is compared as a whole with the names that grabber::toString gives, so spelling and
// case must match exactly.
constexpr char transportVariable[] = "VORN_IMGSERVER_TRANSPORT";

/// getopt answers --help as -h.
constexpr option longOptions[] = {{"help", no_argument, nullptr, 'h'}, {}};

// What the command line can change. The initial values hold for a start without arguments and for
// each option left out.
struct Options {
    std::string channel = zurovo::defaultChannel;
    std::string zelPort = "zel_liveimg";
    int level = 0;
    bool showMarks = false;
    bool withParams = false;
    bool buffered = false;
};

// The `%-13s` fields take the option column in order, so a new line needs its argument at the same
// place. The default names are written into the text and must be changed together with those in
// `Options`.
void printHelp() {
    std::printf("\nImage Server\n"
                "Driver for camera frame grabber and image view distribution.\n"
                "\n"
                "imgserver [-h] [-n name] [-m portname] [-v] [-p] [-s] [-b]\n"
                "\n"
                "Options:\n"
                " %-13sThis help text\n"
                " %-13sChannel name for communication (default: \"zur-ovo\")\n"
                " %-13sPort name for zel-liveimg (default: \"zel_liveimg\")\n"
                " %-13sBe verbose\n"
                " %-13sAllow setting of camera parameters\n"
                " %-13sPrint '.' or ':' for each showed image\n"
                " %-13sSet stdout to buffered mode\n\n",
                "-h", "-n chnname", "-m portname", "-v[v]...", "-p", "-s", "-b");
}

/// Nothing when the program must end; `status` then holds its exit code.
std::optional<Options> parse(int argc, char** argv, int& status) {
    Options options;
    if (argc < 2)
        return options;
    // getopt prints its own message for an unknown option or a missing argument, which leaves only
    // the exit code to the default case.
    opterr = 1;
    // A colon marks a letter that takes an argument. Each `-v` adds one, so `-vv` and `-v -v` both
    // give level 2.
    for (int option; (option = getopt_long(argc, argv, "spbhm:n:v", longOptions, nullptr)) != -1;) {
        switch (option) {
        case 'h':
            printHelp();
            status = 0;
            return std::nullopt;
        case 'n': options.channel = optarg; break;
        case 'm': options.zelPort = optarg; break;
        case 'v': ++options.level; break;
        case 'p': options.withParams = true; break;
        case 's': options.showMarks = true; break;
        case 'b': options.buffered = true; break;
        default: status = 1; return std::nullopt;
        }
    }
    return options;
}

/// The transport that the environment names; nothing for an empty value. Throws for an unknown one.
std::optional<grabber::Transport> transportFromEnvironment() {
    // Unset and empty differ: without the variable the GigE Vision transport is used, while an
    // empty value yields no transport, and the manager then searches no network camera.
    const char* value = std::getenv(transportVariable);
    if (!value)
        return grabber::Transport::GigEVision;
    const std::string text = value;
    if (text.empty())
        return std::nullopt;
    for (const auto transport :
         {grabber::Transport::GigEVision, grabber::Transport::USB3Vision, grabber::Transport::Fake})
        if (text == grabber::toString(transport))
            return transport;
    throw std::invalid_argument(fmt::format("{}: unknown transport \"{}\"", transportVariable, text));
}

// Ties the server's parts to the life of the application. The server works with references to the
// channel, the screen and the camera system, so all three must outlive it.
class ImgserverApp final : public vorn::vornApp {
public:
    ImgserverApp(Options options, std::optional<grabber::Transport> transport, std::unique_ptr<grabber::System> system)
        : options_(std::move(options)), transport_(transport), system_(std::move(system)) {}

    void OnStartup() override {
        // The trace window comes first, so it is there for what the server traces while it is
        // built. Serving starts last, because the handler dereferences `server_`.
        installTraceWindow();
        channel_ = std::make_unique<IpcChannel>(options_.channel);
        server_ = std::make_unique<Server>(
            *channel_, screen_, ManagerSettings{*system_, transport_, options_.withParams, options_.zelPort});
        channel_->serve([this](const vorn::ipcmsg& message) { server_->requests().onMessage(message); });
    }

    void OnShutdown() override {
        // Takes down in reverse: the handler goes first because it uses `server_`, then the server
        // because it refers to the channel. The channel is null when startup did not get as far as
        // making it.
        if (channel_)
            channel_->serve({});
        server_.reset();
        channel_.reset();
    }

private:
    Options options_;
    std::optional<grabber::Transport> transport_;
    std::unique_ptr<grabber::System> system_;
    GtkScreen screen_;
    std::unique_ptr<IpcChannel> channel_;
    std::unique_ptr<Server> server_;
};

int run(int argc, char** argv) {
    int status = 0;
    const auto options = parse(argc, argv, status);
    if (!options)
        return status;
    std::optional<grabber::Transport> transport;
    // A wrong transport name ends the program with code 1 before the user interface or the camera
    // system is set up.
    try {
        transport = transportFromEnvironment();
    } catch (const std::invalid_argument& error) {
        trace::print("{}", error.what());
        return 1;
    }
    // Without `-b` standard output is unbuffered, so the marks of `-s`, which mostly come without
    // a line end, show at once.
    if (!options->buffered && vorn::platform_setunbuffered() < 0)
        return 1;
    trace::print("debug_construct");
    trace::setLevel(options->level);
    trace::setShowMarks(options->showMarks);
    if (vorn::platform_setuif("gtk") < 0)
        return 1;
    auto system = grabber::makeAravisSystem();
    system->setErrorPrinting(false);
    ImgserverApp app(*options, transport, std::move(system));
    if (app.init("imgserver", nullptr, nullptr, nullptr, nullptr) != 0)
        return 1;
    try {
        vorn::platform_mainloop();
    } catch (const std::exception& error) { // such as a channel name that cannot be an address
        trace::print("imgserver: {}", error.what());
        return 1;
    }
    return 0;
}

} // namespace
} // namespace imgserver

int main(int argc, char** argv) {
    // An exit handler also runs when code elsewhere calls exit, not just when main returns.
    std::atexit([] {
        std::fputs("<<<<<<<<<<<< EXIT >>>>>>>>>>>>\n", stdout);
        std::fflush(stdout);
    });
    return imgserver::run(argc, argv);
}
