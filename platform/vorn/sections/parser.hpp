// The section parser reads the text format of table files and selections; docs/framework/sections.md has the grammar.
//
//     [Jobs]
//     Name Width
//     first\ job 1200
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn {

/// Thrown by a handler to fail the parse.
struct SectionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A data line with its escapes undone. Valid only inside the handler.
struct DataLine {
    std::span<const std::string> names;  ///< the section's names line
    std::span<const std::string> values; ///< at least one, and never more than there are names
    size_t index = 0;                    ///< 0 for the section's first data line

    /// Fails the parse when the line has no such value.
    const std::string& value(size_t position) const;
    /// Fails the parse unless the names line begins with `expected`.
    void requireNames(std::initializer_list<std::string_view> expected) const;
};

/// Fails the parse unless `names` begin with `expected`.
void requireNames(std::span<const std::string> names, std::initializer_list<std::string_view> expected);

/// Each may be left out. `cbSectEnd` comes before the next header and at the end of the text, but not after a failure.
struct SectionHandlers {
    std::function<void(std::string_view name)> cbSectBeg;
    std::function<void(const DataLine& line)> cbData;
    std::function<void()> cbSectEnd;
    /// The section's names line, so that a fault in it is told with its own line.
    std::function<void(std::span<const std::string> names)> cbNames;
};

struct ParseFailure {
    size_t line = 0; ///< counted from 1; for `cbSectEnd`, the section's header
    std::string reason;
};

/// Calls the handlers for every section of `text`, up to the first failure.
[[nodiscard]] std::optional<ParseFailure> parseSections(std::string_view text, const SectionHandlers& handlers);

/// The form in which a name or value comes back unchanged from the parser. The empty text has none.
std::string escapeField(std::string_view field);

} // namespace vorn
