// Reads the labels that a program needs from the top of its configuration file, before any group.
#pragma once

#include "zel/src/tools/cfgfile.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace zel::tools {

/// `addLabel` for each label, `read` once, then `get`. Asking for a label that was not added, or for a
/// bool that is none, ends the process with status 1. Faults name the file and the label's line.
class ConfigReader {
public:
    static constexpr int missingLabel = -1;
    static constexpr int missingFile = -2;

    void addLabel(std::string label) { mEntries.push_back({std::move(label), {}}); }

    /// Returns 0, missingLabel or missingFile.
    [[nodiscard]] int read(const std::string& fileName);
    /// Warns, with file and line, of each label before the first group that is neither added nor `othersRead`:
    /// files may carry the keys of other versions.
    void warnUnknownLabels(std::span<const std::string_view> othersRead = {}) const;

    /// "file:line" of the label's value, or "file" before `read` has found it.
    std::string where(std::string_view label) const;

    /// The label's index, or -1. Letter case counts here, unlike in the file.
    int findLabel(std::string_view label) const;

    const std::string& getString(std::string_view label) const;

    /// Integers are decimal; text that is no number gives 0. A number beyond T's range throws ZelException.
    template <class T>
    T get(std::string_view label) const {
        if constexpr (std::same_as<T, bool>)
            return getBool(label);
        else if constexpr (std::integral<T>)
            return static_cast<T>(getInteger(label, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            return cfgfile::convert<T>(getString(label), 10);
    }

private:
    struct Entry {
        std::string label;
        std::string value;
        size_t line = 0; ///< 0 until it is found
    };

    /// Ends the process if the label was not added.
    Entry& entryOf(std::string_view label) const;
    bool getBool(std::string_view label) const;
    /// The value if it lies from `lowest` to `highest`; as a 64-bit pattern, which T takes back.
    uint64_t getInteger(std::string_view label, long long lowest, unsigned long long highest) const;

    mutable std::vector<Entry> mEntries; ///< get<bool> leaves the text that it read in lower case
    std::string mFileName;
};

} // namespace zel::tools
