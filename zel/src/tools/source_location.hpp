// A place in the source, for helpers that log or time on behalf of their caller.
#pragma once

namespace zel::tools {

/// Stands in for std::source_location, which the Clang of our fuzzers and linters lacks.
struct SourceLocation {
    const char* file;
    int line;

    static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return {file, line};
    }
};

} // namespace zel::tools
