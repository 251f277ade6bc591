// The command line of canloader: which operations it was asked for, and the node, program, file and object
// they work on (docs/programs/canloader.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace canloader {

/// The value of a number that the command line did not give.
inline constexpr uint32_t notGiven = 0xFFFF;

struct Options {
    bool scan = false;
    bool upload = false;
    bool erase = false;
    bool download = false;
    bool compare = false;
    bool reset = false;
    bool objectAccess = false; ///< -a or -w

    std::optional<std::string> file;
    std::optional<std::string> format; ///< "hex", "srec" or "bin"
    std::optional<std::string> hardware;
    int bitRate = 250; ///< kbit/s

    uint32_t node = notGiven;
    uint32_t program = notGiven; ///< also the sub-index of -a and -w
    uint32_t type = notGiven;    ///< 0 string, 1 unsigned, 2 signed
    uint16_t index = 0;
    uint32_t writeValue = 0;
    uint32_t writeLength = 0; ///< 1 to 4 bytes: -w writes; any other length reads

    bool help = false; ///< --help, which the usage answers

    bool nodeGiven = false;
    bool subIndexGiven = false;
    bool typeGiven = false;
    bool indexGiven = false;

    bool anyOperation() const { return scan || upload || erase || download || compare || reset || objectAccess; }
};

/// Nothing after the option parser's complaint about an unknown option or a missing argument.
std::optional<Options> parse(int argc, char** argv);

void printUsage();

} // namespace canloader
