/*
 * Looks up a fixed list of labels in a configuration file, keeps their text with the line it came
 * from, and converts it on request. Reading fills the entries that the getters later search, so
 * labels must be added first. Missing files and labels are reported to the caller, whereas a wrong
 * request or a bad bool ends the process and an integer out of range throws.
 */
#include "zel/src/tools/config_reader.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace zel::tools {

namespace {

bool sameLabel(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::ranges::equal(a, b, {}, lower, lower);
}

} // namespace

// Stops at the first missing label: entries before it have their new values, those after it keep
// what they had. A file that cannot be opened changes nothing.
int ConfigReader::read(const std::string& fileName) {
    auto file = cfgfile::open(fileName);
    if (!file) {
        ZEL_LOG(ERROR) << "ConfigReader::read() ERROR: can't open <" << fileName << ">, function canceled !!";
        return missingFile;
    }
    mFileName = fileName;
    for (Entry& entry : mEntries) {
        entry.line = 0;
        const bool found = file->seek_label(entry.label).has_value();
        // Taken before the value is read, because the value may stand on a later line than its
        // label.
        const size_t line = file->line();
        const auto value = found ? file->next() : std::nullopt;
        if (!value) {
            ZEL_LOG(ERROR) << fileName << ": ConfigReader::read(): can't find Label <" << entry.label << ">!!";
            return missingLabel;
        }
        ZEL_LOG(INFO) << "ConfigReader::read(): " << entry.label << "=" << *value;
        entry.value = *value;
        entry.line = line;
    }
    return 0;
}

// Parses the file again from the top, and does nothing if it can no longer be opened.
void ConfigReader::warnUnknownLabels(std::span<const std::string_view> othersRead) const {
    auto file = cfgfile::open(mFileName);
    if (!file)
        return;
    // Each label's values are passed over, so that a value that holds ':' or '=' is not taken for a label.
    while (const auto label = file->next_label()) {
        const size_t line = file->line();
        const auto known = [&](std::string_view read) { return sameLabel(read, *label); };
        if (std::ranges::none_of(mEntries, known, &Entry::label) && std::ranges::none_of(othersRead, known))
            ZEL_LOG(WARNING) << mFileName << ":" << line << ": ConfigReader::read(): unknown Label <" << *label
                             << ">, ignored";
        while (file->next()) {
        }
    }
}

std::string ConfigReader::where(std::string_view label) const {
    const Entry& entry = entryOf(label);
    return entry.line == 0 ? mFileName : fmt::format("{}:{}", mFileName, entry.line);
}

// The sign picks the parser, so that both ends of the 64-bit range fit. "-5" for an int becomes
// the pattern of -5, which the cast in get() restores; "300" for a uint8_t exceeds 255 and throws.
// "-1" for an unsigned type falls below 0 and throws, where strtoull would have wrapped it to a
// huge number.
uint64_t ConfigReader::getInteger(std::string_view label, long long lowest, unsigned long long highest) const {
    const std::string& text = getString(label);
    // The conversions set errno on overflow but do not clear it. For 64-bit types it is the sole
    // sign of overflow, as the result is then clamped to a limit that passes the comparison.
    errno = 0;
    // Text that is no number gives 0.
    const bool negative = text.starts_with('-');
    const long long below = negative ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    const unsigned long long above = negative ? 0 : std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || (negative && below < lowest) || (!negative && above > highest))
        throw ZelException(fmt::format("{}: ConfigReader::get<...>({}) value={} is out of the range {} to {}.",
                                       where(label), label, text, lowest, highest));
    return negative ? static_cast<uint64_t>(below) : above;
}

int ConfigReader::findLabel(std::string_view label) const {
    const auto found = std::ranges::find(mEntries, label, &Entry::label);
    if (found != mEntries.end())
        return static_cast<int>(found - mEntries.begin());
    ZEL_LOG(ERROR) << "ConfigReader::findLabel() " << label << " not found.";
    return -1;
}

// Hands out a writable entry from a const method, which getBool() uses to change the text in
// place.
ConfigReader::Entry& ConfigReader::entryOf(std::string_view label) const {
    const int index = findLabel(label);
    if (index < 0)
        exitProcess(1);
    return mEntries[index];
}

const std::string& ConfigReader::getString(std::string_view label) const {
    return entryOf(label).value;
}

// A label that was added but not yet read holds empty text, which ends the process here too.
bool ConfigReader::getBool(std::string_view label) const {
    std::string& text = entryOf(label).value;
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    ZEL_LOG(ERROR) << where(label) << ": ConfigReader::get<...>(" << label << ") value=" << text << "  ERROR.";
    exitProcess(1);
}

} // namespace zel::tools
