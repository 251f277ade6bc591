// The parser of start-up configuration files: `label = value $ value ;` lines, optionally below
// `[group]` headers. docs/configuration-files.md has the syntax.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

/// A file with a reading position. Values are read as std::string, double or an integer type;
/// numbers follow C (0x1F, 017) and are cut to the type, and other text gives 0.
class cfgfile {
public:
    /// Empty if the file cannot be read.
    static std::optional<cfgfile> open(const std::filesystem::path& path);
    explicit cfgfile(std::string_view text);

    /// Returns to the start of the file.
    void reset();
    /// Returns to the start of the current group.
    void rewind();

    /// The number of the file's line that was read last, from 1; 0 before any.
    size_t line() const { return mNextLine == 0 ? 0 : mLineNumbers[mNextLine - 1]; }

    /// These four return the name as the file spells it; searches ignore letter case.
    std::optional<std::string> next_group();
    std::optional<std::string> seek_group(std::string_view name);
    std::optional<std::string> next_label();
    std::optional<std::string> seek_label(std::string_view label);

    /// The next value of the current label, after skipping `skip` values.
    template <class T = std::string>
    std::optional<T> next(int skip = 0) {
        const auto text = seek_str(skip);
        return text ? std::optional(convert<T>(*text)) : std::nullopt;
    }

    template <class T = std::string>
    std::vector<T> next_array(size_t capacity = SIZE_MAX) {
        std::vector<T> values;
        for (std::optional<T> value; values.size() < capacity && (value = next<T>());)
            values.push_back(*value);
        return values;
    }

    /// Value `position` of a label of the current group.
    template <class T = std::string>
    std::optional<T> get(std::string_view label, int position = 0) {
        return seek_label(label) ? next<T>(position) : std::nullopt;
    }

    /// Empty if the label is missing.
    template <class T = std::string>
    std::optional<std::vector<T>> getArray(std::string_view label, size_t capacity = SIZE_MAX) {
        return seek_label(label) ? std::optional(next_array<T>(capacity)) : std::nullopt;
    }

    template <class T = std::string>
    static std::optional<T> read(const std::filesystem::path& path, std::string_view label, int position = 0) {
        auto file = open(path);
        return file ? file->get<T>(label, position) : std::nullopt;
    }

    template <class T>
    static T convert(const std::string& text, int base = 0) {
        if constexpr (std::floating_point<T>)
            return toDouble(text);
        else if constexpr (std::integral<T>)
            return static_cast<T>(std::strtoll(text.c_str(), nullptr, base));
        else
            return text;
    }

private:
    static double toDouble(const std::string& text);
    bool readLine(bool stopAtGroup);
    std::optional<std::string> takeUpTo(std::string_view separators);
    std::optional<std::string> next_str();
    std::optional<std::string> seek_str(int position);

    std::vector<std::string> mLines;  ///< without comments and empty lines
    std::vector<size_t> mLineNumbers; ///< of each of `mLines` in the file
    size_t mGroupStart = 0;
    size_t mNextLine = 0;
    std::string mRest;      ///< of the current line
    bool mInValues = false; ///< between a label and its ';'
};

} // namespace zel::tools
