#include "canloader/operations.hpp"

#include "canloader/records.hpp"
#include "canloader/signals.hpp"
#include "canloader/transfers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string_view>
#include <variant>

namespace canloader {

namespace {

constexpr uint32_t requestBase = 0x600;
constexpr uint32_t nmtId = 0;
constexpr uint8_t nmtResetNode = 0x81;
constexpr uint16_t deviceTypeIndex = 0x1000;

void say(const char* text) {
    std::fputs(text, stdout);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// The bytes of a binary file, or nothing when it cannot be read, after the cause on standard error.
std::optional<Image> readBinary(const std::string& path) {
    std::string failure;
    const auto text = readWholeFile(path, failure);
    if (!text) {
        fmt::print(stderr, "canloader: {}\n", failure);
        return std::nullopt;
    }
    return Image(std::vector<uint8_t>(text->begin(), text->end()));
}

class Run {
public:
    Run(Link& link, const Options& options) : link_(link), o_(options) {}

    bool scan();
    bool objectAccess();
    bool upload();
    bool erase();
    bool download();
    bool compare();
    bool reset();

private:
    uint8_t node() const { return static_cast<uint8_t>(o_.node); }
    uint8_t program() const { return static_cast<uint8_t>(o_.program); }
    bool checkProgramAndNode() const;
    bool checkFile() const;
    bool checkFormat() const;
    /// The program of the record file as one image, or nothing after the messages.
    std::optional<Image> image() const;
    /// After the checks of a download or comparison and its first lines, the bytes of its file; nothing after the
    /// messages.
    std::optional<Image> programFile(const char* title, const char* openFailure) const;

    Link& link_;
    const Options& o_;
};

bool Run::scan() {
    say("\nScanning...");
    std::vector<uint8_t> found;
    for (uint8_t node = 1; node <= 127; ++node) {
        const can::Frame request = readRequest(node, deviceTypeIndex, 0);
        if (!link_.send(request)) {
            say("\nFailure in function write_msg()");
            return false;
        }
        const signals::TransferUnderWay underWay(request.id);
        const auto answer = link_.await(request, Link::Patience::Scan);
        if (answer.outcome == Link::Outcome::Aborted) {
            say("\nFailure in function read_msg()");
            return false;
        }
        if (answer.answered())
            found.push_back(static_cast<uint8_t>(answer.frame.id - 0x580));
    }
    if (found.empty()) {
        say("\nNo devices found in the net.");
    } else {
        printNodes(link_, found);
        say("\n");
    }
    signals::pause(answerPatience);
    return true;
}

bool Run::objectAccess() {
    if (!o_.nodeGiven || !o_.indexGiven || !o_.typeGiven) {
        say("Please enter at least all of the following parameter: n, x, g ");
        return false;
    }
    if (o_.node > 127) {
        say("\nInvalid node-number! \nIt must be in this interval : 0<=node-number<128");
        return false;
    }
    if (o_.type > 2) {
        say("\nInvalid Type! \nIt must be in this interval : 0<=Type<3");
        return false;
    }
    if (o_.subIndexGiven && o_.program > 254) {
        say("\nInvalid subindex! \nIt must be in this interval : 0<subindex<255");
        return false;
    }
    can::Frame request = readRequest(node(), o_.index, program());
    const bool write = o_.writeLength >= 1 && o_.writeLength <= 4;
    if (write) {
        request.data[0] = static_cast<uint8_t>(0x23 + (4 - o_.writeLength) * 4);
        for (int i = 0; i < 4; ++i)
            request.data[4 + i] = static_cast<uint8_t>(o_.writeValue >> (8 * i));
    }
    TextSink text;
    const auto result = canloader::upload(link_, request, text);
    if (!result.ok)
        return false;
    if (!write)
        printValue(o_.type, result, text);
    return true;
}

bool Run::checkProgramAndNode() const {
    if (o_.program < 1 || o_.program > 254) {
        say("\nInvalid program-number! \nIt must be in this interval : 0<program-number<255");
        return false;
    }
    if (o_.node < 1 || o_.node > 127) {
        say("\nInvalid node-number! \nIt must be in this interval : 0<node-number<128");
        return false;
    }
    return true;
}

bool Run::checkFile() const {
    // A path that is one of these options is an option that took the place of the missing path.
    static constexpr std::array<std::string_view, 7> options{"-s", "-d", "-u", "-c", "-r", "-i", "-n"};
    if (!o_.file || std::ranges::find(options, *o_.file) != options.end()) {
        say("\nInvalid path or file name!");
        return false;
    }
    return true;
}

bool Run::checkFormat() const {
    if (o_.format != "hex" && o_.format != "srec" && o_.format != "bin") {
        say("\nInvalid file format! \"bin\", \"hex\" or \"srec\" expected!");
        return false;
    }
    return true;
}

std::optional<Image> Run::image() const {
    auto read = readImage(*o_.file, o_.format == "hex" ? RecordFormat::Hex : RecordFormat::Srec);
    if (auto* image = std::get_if<Image>(&read))
        return std::move(*image);
    const auto& error = std::get<ImageError>(read);
    if (error.kind == ImageError::Kind::Open)
        say("\nRecord file open failure!");
    else if (error.kind == ImageError::Kind::Memory)
        say("\nError! Malloc couldn't allocate required memory!");
    fmt::print(stderr, "canloader: {}\n", error.detail);
    say("\nFailure in download function!");
    return std::nullopt;
}

bool Run::upload() {
    if (!checkProgramAndNode() || !checkFile())
        return false;
    say(dashLine);
    say("\nUploading...");
    Progress::printHeader();
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(o_.file->c_str(), "wb"));
    if (!file) {
        say("\nFile open failure!");
        return false;
    }
    FileSink sink(file.get(), *o_.file);
    if (!canloader::upload(link_, readRequest(node(), programDataIndex, program()), sink).ok)
        return false;
    say("\nUpload completed!");
    say(dashLine);
    say("\n");
    signals::pause(answerPatience);
    return true;
}

bool Run::erase() {
    if (!checkProgramAndNode())
        return false;
    const can::Frame request{.id = requestBase + node(), .length = 8, .data = {0x2F, 0x51, 0x1F, program(), 4}};
    if (!link_.send(request)) {
        say("\nFailure in function write_msg()");
        return false;
    }
    const signals::TransferUnderWay underWay(request.id);
    const auto answer = link_.await(request);
    if (!answer.answered()) {
        say("\nFailure in function read_msg()");
        return false;
    }
    const auto& got = answer.frame.data;
    if (got[0] == 0x60 && got[1] == 0x51 && got[2] == 0x1F && got[3] == program())
        fmt::print("\nProgram {} is erased!\n", program());
    say("\n");
    signals::pause(answerPatience);
    return true;
}

std::optional<Image> Run::programFile(const char* title, const char* openFailure) const {
    if (!checkProgramAndNode() || !checkFile() || !checkFormat())
        return std::nullopt;
    say(dashLine);
    say(title);
    Progress::printHeader();
    if (o_.format != "bin")
        return image();
    auto bytes = readBinary(*o_.file);
    if (!bytes)
        say(openFailure);
    return bytes;
}

bool Run::download() {
    const auto bytes = programFile("\nDownloading...", "\nFile open failure!");
    if (!bytes)
        return false;
    if (bytes->size() == 0) { // a record file without data has failed already
        say("\nFile length is 0 or not valid!");
        return false;
    }
    if (!canloader::download(link_, node(), program(), *bytes))
        return false;
    say("\n");
    signals::pause(answerPatience);
    return true;
}

bool Run::compare() {
    auto bytes = programFile("\nComparing...", "\nFile open failure");
    if (!bytes)
        return false;
    CompareSink sink(std::move(*bytes));
    const bool ok = canloader::upload(link_, readRequest(node(), programDataIndex, program()), sink).ok;
    say(ok && !sink.mismatch() ? "\nData match exactly!" : "\nData don't match!");
    say(dashLine);
    say("\n");
    if (!ok)
        return false;
    signals::pause(answerPatience);
    return true;
}

bool Run::reset() {
    if (o_.node > 127) {
        say("\nInvalid Node-number!\n->to reset only one device:");
        std::puts("\ttype -n and the node-nr. of the device. \n\t\t\t\tCondition: 0 < node-nr < 128");
        std::puts("->to reset all: \t\ttype -n and 0");
        return false;
    }
    if (!link_.send({.id = nmtId, .length = 2, .data = {nmtResetNode, node()}}))
        return false;
    std::puts("\nResetting!");
    signals::pause(answerPatience);
    return true;
}

} // namespace

bool runOperations(Link& link, const Options& options) {
    Run run(link, options);
    // What no operation foresaw (memory that runs out) still fails the run, and the caller releases the channel: a
    // virtual bus is left behind only by a process that ends without doing so.
    try {
        return (!options.scan || run.scan()) && (!options.objectAccess || run.objectAccess()) &&
               (!options.upload || run.upload()) && (!options.erase || run.erase()) &&
               (!options.download || run.download()) && (!options.compare || run.compare()) &&
               (!options.reset || run.reset());
    } catch (const std::exception& error) {
        fmt::print(stderr, "canloader: {}\n", error.what());
        return false;
    }
}

} // namespace canloader
