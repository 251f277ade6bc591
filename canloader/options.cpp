#include "canloader/options.hpp"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace canloader {

namespace {

/// What getopt answers for --help, beside the letters.
constexpr int helpAsked = 0x100;
constexpr option longOptions[] = {{"help", no_argument, nullptr, helpAsked}, {}};

/// A number in decimal, 0x hexadecimal or 0 octal, as the C library reads it.
uint32_t automatic(const char* text, char** end = nullptr) {
    return static_cast<uint32_t>(std::strtoll(text, end, 0));
}

uint32_t decimal(const char* text) {
    return static_cast<uint32_t>(std::atoi(text));
}

/// "first[,second]": the second is nothing without a comma.
std::pair<uint32_t, std::optional<uint32_t>> pair(const char* text) {
    char* end = nullptr;
    const uint32_t first = automatic(text, &end);
    if (*end != ',')
        return {first, std::nullopt};
    return {first, automatic(end + 1)};
}

} // namespace

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int letter; (letter = ::getopt_long(argc, argv, "b:cdef:h:i:n:x:g:p:rsuaw:", longOptions, nullptr)) != -1;) {
        switch (letter) {
        case helpAsked: options.help = true; break;
        case 's': options.scan = true; break;
        case 'u': options.upload = true; break;
        case 'e': options.erase = true; break;
        case 'd': options.download = true; break;
        case 'c': options.compare = true; break;
        case 'r': options.reset = true; break;
        case 'a': // also turns an earlier -w into a read
            options.objectAccess = true;
            options.writeLength = 0;
            break;
        case 'w': {
            const auto [value, length] = pair(optarg);
            options.objectAccess = true;
            options.writeValue = value;
            options.writeLength = length.value_or(1);
            break;
        }
        case 'b': options.bitRate = std::atoi(optarg); break;
        case 'f': options.file = optarg; break;
        case 'h': options.hardware = optarg; break;
        case 'i': options.format = optarg; break;
        case 'n':
            options.node = automatic(optarg);
            options.nodeGiven = true;
            break;
        case 'p':
            options.program = decimal(optarg);
            options.subIndexGiven = true;
            break;
        case 'x': {
            const auto [index, subIndex] = pair(optarg);
            options.index = static_cast<uint16_t>(index);
            options.indexGiven = true;
            options.program = subIndex.value_or(0);
            options.subIndexGiven = options.subIndexGiven || subIndex.has_value();
            break;
        }
        case 'g':
            options.type = decimal(optarg);
            options.typeGiven = true;
            break;
        default: return std::nullopt; // getopt has said why
        }
    }
    return options;
}

void printUsage() {
    struct Item {
        const char* text;
        bool lineEnd = true;
    };
    static constexpr Item items[] = {
        {"\nSyntax:", false},
        {"\tcanloader [-s] [-u] [-e] [-d] [-c] [-r] [-f filepath] [-n node-nr.]"},
        {"\t        [-p program-nr.] [-i input-file-format] [-h hardware]"},
        {"\t        [-b baud-rate]", false},
        {"\n\nOptions:"},
        {"\t-s: Scan CANopen devices in net\n"},
        {"\t-a: Retrieves specific information from Object Directory"},
        {"\t     -> is to be used in combination with parameter n, x and g"},
        {"\t     -> example: canloader -a -n0x41 -x0x2510,2 -g0 \n"},
        {"\t-w: Write specific information to Object Directory (value,length)"},
        {"\t     -> is to be used in combination with parameter n, x and g"},
        {"\t     -> example: canloader -w0x1234,2 -n0x41 -x0x2512,0 -g1 \n"},
        {"\t-u: Upload a program from a CANopen device"},
        {"\t     -> Node-nr. filepath and program-nr. should be typed!\n"},
        {"\t-e: Erase a program on CANopen device"},
        {"\t     -> Node-nr. and program-nr. should be typed!\n"},
        {"\t-d: Download a program to a CANopen device"},
        {"\t     -> Node-nr. filepath and program-nr. should be typed!\n"},
        {"\t-c: Compare a program that is located on your computer"},
        {"\t    with another one on a CANopen device"},
        {"\t     -> Node-nr. filepath and program-nr. should be typed!\n"},
        {"\t-r: Reset CANopen device(s)"},
        {"\t     -> Node-nr. = 0 : Reset all nodes"},
        {"\t     -> 0<Node-nr.<128 : Reset node-nr.\n"},
        {"\t-b: Baudrate -> should be followed from an integer as the baudrate(Kbps)\n"},
        {"\t-f: Filepath -> should be followed from a string as the file path\n"},
        {"\t-h: Hardware : Device or Net name to connect"},
        {"\t    If PISO Hardware is used : A decimal number of 2 digits"},
        {"\t                               1. Digit : Board number"},
        {"\t                               2. Digit : Port number"},
        {"\t    If PEAK Hardware is used : \"PCI1\" - first PCI channel"},
        {"\t                               \"PCI2\" - second PCI channel"},
        {"\t                               \"USB1\" - first USB-Dongle Interface"},
        {"\t                               \"USB2\" - second USB-Dongle Interface"},
        {"\t     -> default -> Windows(PISO) : \"01\" (BoardNr=0, PortNr=1)"},
        {"\t                -> Windows(PEAK) : automatic detection"},
        {"\t                -> QNX           : \"/dev/can1\"\n"},
        {"\t-i: Input-file-format to download or compare -> hex | srec | bin"},
        {"\t     -> hex: hexrecord, srec: srecord, bin: binary\n"},
        {"\t-n: Node-nr. -> should be followed from an integer as the node-nr."},
        {"\t     -> 0<Node-nr.<128\n"},
        {"\t-p: Program-nr. -> should be followed from an integer as the program-nr"},
        {"\t     -> 0<Program-nr.<255\n"},
        {"\t-x: Object-Index (index,subindex)."},
        {"\t     -> is only to be used with parameter a\n"},
        {"\t-g: Type. "},
        {"\t     -> is only to be used with parameter a"},
        {"\t     -> 0 = STRING, 1 = UINT, 2 = INT"},
    };
    static_assert(std::size(items) == 48);
    for (const Item& item : items) {
        std::fputs(item.text, stdout);
        if (item.lineEnd)
            std::fputc('\n', stdout);
    }
}

} // namespace canloader
