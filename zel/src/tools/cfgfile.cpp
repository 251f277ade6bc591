/*
 * Parses configuration text by moving a reading position through lines that were split and
 * stripped of comments beforehand. Group searches set where the current group starts, label
 * searches run from there to the next header, and value reads continue from the label found last.
 * These levels share the next line, the unread rest of the current line and a flag that tells
 * whether values may follow, so a search at one level gives up unread values.
 */
#include "zel/src/tools/cfgfile.hpp"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <fstream>
#include <sstream>

namespace zel::tools {
namespace {

constexpr size_t maxLineLength = 255;

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == text.npos ? "" : std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::ranges::equal(a, b, {}, lower, lower);
}

/// A doubled quote closes and reopens its section, so it needs no case of its own.
size_t findUnquoted(std::string_view text, std::string_view separators) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && separators.find(text[i]) != separators.npos)
            return i;
    }
    return text.npos;
}

} // namespace

// A directory can open as a stream on Linux and would then pass for an empty file, hence the
// separate test.
std::optional<cfgfile> cfgfile::open(const std::filesystem::path& path) {
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ignored))
        return std::nullopt;
    return cfgfile((std::ostringstream() << in.rdbuf()).str());
}

cfgfile::cfgfile(std::string_view text) {
    std::istringstream in{std::string(text)};
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.ends_with('\r'))
            line.pop_back();
        // An overlong line is cut into pieces that count as lines of their own but share one line
        // number: 600 characters give pieces from 0, 255 and 510. The comment test applies to the
        // start of a piece, and an empty line yields none.
        for (size_t start = 0; start < line.size(); start += maxLineLength) {
            if (line[start] != '#') {
                mLines.push_back(line.substr(start, maxLineLength));
                mLineNumbers.push_back(number);
            }
        }
    }
}

// The locale is passed to the call, so "1.5" is read alike everywhere and the process's own locale
// stays untouched.
double cfgfile::toDouble(const std::string& text) {
    // A window toolkit may have chosen a locale with a decimal comma.
    static const locale_t plain = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, plain);
}

void cfgfile::reset() {
    mGroupStart = 0;
    rewind();
}

void cfgfile::rewind() {
    mNextLine = mGroupStart;
    mInValues = false;
}

bool cfgfile::readLine(bool stopAtGroup) {
    if (mNextLine == mLines.size() || (stopAtGroup && mLines[mNextLine].starts_with('[')))
        return false;
    mRest = mLines[mNextLine++];
    return true;
}

// Cuts the text before the first unquoted separator off the unread rest. From " a $ b ;" the first
// call with "$;" returns "a" and leaves " b ;"; the second returns "b" and, having met ';', ends
// the values. Without a separator nothing changes.
std::optional<std::string> cfgfile::takeUpTo(std::string_view separators) {
    const size_t end = findUnquoted(mRest, separators);
    if (end == mRest.npos)
        return std::nullopt;
    std::string text = trimmed(std::string_view(mRest).substr(0, end));
    mInValues = mRest[end] != ';';
    mRest.erase(0, end + 1);
    return text;
}

std::optional<std::string> cfgfile::next_group() {
    rewind();
    while (readLine(false)) {
        const std::string line = trimmed(mRest);
        if (const size_t end = line.find(']'); line.starts_with('[') && end != line.npos) {
            // The group starts below its header, so that rewind() does not meet the header and
            // stop there.
            mGroupStart = mNextLine;
            return trimmed(line.substr(1, end - 1));
        }
    }
    return std::nullopt;
}

// Searches from the top, so the first of several equal names wins. After a failed search the last
// group of the file is the current one.
std::optional<std::string> cfgfile::seek_group(std::string_view name) {
    reset();
    auto group = next_group();
    while (group && !sameName(*group, name))
        group = next_group();
    return group;
}

// Takes at most one label from a line, since every attempt reads a new one; lines without ':' or
// '=' are skipped.
std::optional<std::string> cfgfile::next_label() {
    mInValues = false;
    while (readLine(true))
        if (auto label = takeUpTo(":="))
            return label;
    return std::nullopt;
}

std::optional<std::string> cfgfile::seek_label(std::string_view label) {
    rewind();
    auto found = next_label();
    while (found && !sameName(*found, label))
        found = next_label();
    return found;
}

std::optional<std::string> cfgfile::next_str() {
    while (mInValues) {
        if (auto value = takeUpTo("$;"))
            return value;
        // Values may go on over several lines up to the next header, but each must end in '$' or
        // ';' on its own line.
        mInValues = readLine(true);
    }
    return std::nullopt;
}

// Position 2 reads three values and returns the third; a negative position reads nothing.
std::optional<std::string> cfgfile::seek_str(int position) {
    if (position < 0)
        return std::nullopt;
    auto value = next_str();
    while (value && position-- > 0)
        value = next_str();
    return value;
}

} // namespace zel::tools
