// Keeps a program's logs within a disk. Once a regular file that a log writes to has reached `logFileLimit()`, the
// file is moved to `<file>.1`, replacing the one before, and the log goes on in a new file of the name; so a log
// takes at most twice the limit. Output to a terminal or a pipe is left alone: whatever reads it bounds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace os {

/// The size at which a log file is begun anew, in bytes: 64 MiB, or the number of bytes that the environment
/// variable VORN_LOG_LIMIT gives. A value that is not a positive number is named on standard error once.
std::uint64_t logFileLimit();

/// Counts what one log writes to a file that it opened itself. The size is asked of the file every 64th of the
/// limit, since others may write to the same file (standard error, a second log). The caller serialises the calls
/// for one stream.
class LogRotation {
public:
    /// After `bytes` were written to `stream`, which was opened as `fileName` for writing.
    void wrote(std::FILE* stream, const std::string& fileName, std::size_t bytes);

private:
    std::uint64_t unmeasured_ = 0;
};

/// Sends what the program writes to standard output and standard error, through `printf`, `std::cout`, the logs
/// or any other part of the C and C++ libraries, on as it comes: standard output line by line, standard error
/// unbuffered. When a stream goes to a regular file, every byte written through it counts toward that file's bound,
/// and both streams share one count when they go to the same file; a program that shares the file with others (one
/// redirection of a shell) follows the new file that one of them has begun. A standard stream that is closed is opened
/// on /dev/null first, so that its number stays its own. Every program of the tree runs it before `main`; it is not for
/// a library that is loaded into someone else's process.
void keepStandardStreams();

} // namespace os
