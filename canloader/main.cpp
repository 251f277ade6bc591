// canloader: downloads, uploads, erases, compares and resets the programs of CANopen nodes, scans the bus for
// nodes and reads or writes single objects (docs/programs/canloader.md).

#include "canloader/link.hpp"
#include "canloader/operations.hpp"
#include "canloader/options.hpp"
#include "canloader/signals.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    using namespace canloader;
    // Unbuffered, so that what a signal's handler writes follows what was printed before it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    signals::install();
    // `-?` is no option of the tool, but where a user looks for its help first.
    if (argc <= 1 || (argc == 2 && std::string_view(argv[1]) == "-?")) {
        printUsage();
        return 0;
    }
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("\nUnknown option", stdout);
        return 1;
    }
    if (options->help) {
        printUsage();
        return 0;
    }
    std::fputs("\n", stdout);
    if (!options->anyOperation()) {
        std::puts("You didn't choose any operation!");
        std::fputs("Please type \"canloader\" without any Parameter to see the syntax and the options", stdout);
        return 1;
    }
    signals::takeUp();
    const auto link = Link::open(options->hardware, options->bitRate);
    if (!link) {
        signals::takeUp();
        std::fputs("\nConnection can not be initialised.\n", stdout);
        return 1;
    }
    const bool done = runOperations(*link, *options);
    link->close();
    if (!done)
        return 1;
    std::fputs("\n", stdout);
    signals::takeUp();
    return 0;
}
