// Keeps a program's log within a disk. Once the regular file that a log writes to has reached `logFileLimit`, the
// file is moved to `<file>.1`, replacing the one before, and the log goes on in a new file of the name; so a log
// takes at most twice the limit. Output to a terminal or a pipe is left alone: whatever reads it bounds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace os {

/// The size at which a log file is begun anew, in bytes.
inline constexpr std::uint64_t logFileLimit = 64 << 20;

/// Counts what one log writes to its stream. The size is asked of the file every megabyte, since others may write to
/// the same file (standard error, a second log). The caller serialises the calls for one stream.
class LogRotation {
public:
    /// After `bytes` were written to `stream`, which was opened as `fileName`. For standard output the name is
    /// looked up, since whoever started the program opened the file; its standard error goes along when it was
    /// sent to the same file.
    void wrote(std::FILE* stream, const std::string& fileName, std::size_t bytes);

private:
    std::uint64_t unmeasured_ = 0;
};

/// For a program whose log is its standard output: counts what it wrote there. Any thread may call it.
void wroteToStandardOutput(std::size_t bytes);

} // namespace os
