// Runs the request broker, through which processes reach each other's ports.
#include "platform/os/signals.hpp"
#include "platform/vorn/broker/server.hpp"

#include <fmt/format.h>
#include <getopt.h>

namespace {

// The parent process sees only the low byte of the status, 255.
constexpr int failed = -1;

/// What getopt answers for --help, beside the letters.
constexpr int helpAsked = 0x100;
// The empty entry ends the list for `getopt_long`.
constexpr option longOptions[] = {{"help", no_argument, nullptr, helpAsked}, {}};

struct Options {
    std::string applname = "srbsvr";
    bool buffered = false;
    vorn::broker::ServerSettings server;
};

/// Nothing for a bad command line or --help, both answered with the usage.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int letter = 0; (letter = getopt_long(argc, argv, "a:bd:i:lp:", longOptions, nullptr)) != -1;) {
        switch (letter) {
        case 'a': options.applname = optarg; break;
        case 'b': options.buffered = true; break;
        case 'd': options.server.domain = optarg; break;
        case 'i': options.server.endpoint.host = optarg; break;
        case 'l': options.server.logPeers = false; break;
        case 'p':
            // Base 0 takes decimal, octal with a leading 0 and hexadecimal with 0x. The cast keeps
            // the low 16 bits: 70000 becomes 4464, while 65536 becomes 0 and is refused below, as
            // is text without a number, such as "abc".
            options.server.endpoint.port = static_cast<std::uint16_t>(std::strtoul(optarg, nullptr, 0));
            if (options.server.endpoint.port == 0)
                return std::nullopt;
            break;
        // Reached for --help, for an unknown letter and for a letter whose argument is missing.
        default: return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        fmt::print("{}  [-b] [-l] [-a applname] [-d domain] [-i ipaddr] [-p portnr]\n", argv[0]);
        return failed;
    }
    if (!options->buffered && std::setvbuf(stdout, nullptr, _IONBF, 0) != 0)
        return failed;
    try {
        // Declared before the watch that uses its descriptor, so that it outlives it. A
        // termination signal makes the descriptor readable, the watch quits the loop, and `main`
        // returns 0 after the server is destroyed.
        os::TerminationSignals signals;
        const vorn::Watch onSignal(signals.descriptor(), [] { vorn::loop().quit(); });
        // The callback refers to `options`, which lives until the end of `main` and so longer than
        // the server.
        const vorn::broker::Server server(options->server, [&](const std::string& line) {
            std::fputs(fmt::format("{}: {}\n", options->applname, line).c_str(), stdout);
        });
        vorn::loop().run();
    } catch (const std::exception& error) {
        // An address that is already in use ends up here.
        fmt::print(stderr, "{}: {}\n", options->applname, error.what());
        return failed;
    }
    return 0;
}
