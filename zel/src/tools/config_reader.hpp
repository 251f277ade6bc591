// Reads the labels that a program needs from the top of its configuration file, before any group.
#pragma once

#include "zel/src/tools/cfgfile.hpp"

#include <algorithm>
#include <limits>

namespace zel::tools {

/// `addLabel` for each label, `read` once, then `get`. Asking for a label that was not added, or for a
/// bool that is none, ends the process with status 1.
class ConfigReader {
public:
    static constexpr int missingLabel = -1;
    static constexpr int missingFile = -2;

    void addLabel(std::string label) { mEntries.push_back({std::move(label), {}}); }

    /// Returns 0, missingLabel or missingFile.
    [[nodiscard]] int read(const std::string& fileName);

    /// The label's index, or -1. Letter case counts here, unlike in the file.
    int findLabel(std::string_view label) const;

    const std::string& getString(std::string_view label) const;

    /// Integers are decimal; text that is no number gives 0. A signed one is read as a 32-bit number, which stops
    /// at its limits, and then cut to T: 70000 gives the int16_t 4464.
    template <class T>
    T get(std::string_view label) const {
        if constexpr (std::same_as<T, bool>)
            return getBool(label);
        else if constexpr (std::signed_integral<T> && sizeof(T) <= sizeof(int32_t))
            return static_cast<T>(std::clamp<long long>(cfgfile::convert<long long>(getString(label), 10),
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
        else
            return cfgfile::convert<T>(getString(label), 10);
    }

private:
    struct Entry {
        std::string label;
        std::string value;
    };

    /// Ends the process if the label was not added.
    Entry& entryOf(std::string_view label) const;
    bool getBool(std::string_view label) const;

    mutable std::vector<Entry> mEntries; ///< get<bool> leaves the text that it read in lower case
};

} // namespace zel::tools
