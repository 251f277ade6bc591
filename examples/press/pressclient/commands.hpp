// The sub-commands of pressclient. Each takes its arguments after the sub-command's name, prints its findings as
// plain lines of tab-separated fields, and throws `Refused` with a sentence for the operator when the press does not
// do what was asked.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <chrono>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pressclient {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Arguments = std::span<const std::string>;

struct Command {
    const char* name;
    const char* usage; ///< the arguments, as the help shows them
    const char* does;
    std::size_t arguments; ///< how many it takes at least
    std::function<void(Arguments)> run;
};

/// Every sub-command, in the order of the help.
std::span<const Command> commands();

/// How long pressclient waits for an answer of the press, at the press's own pace.
inline constexpr std::chrono::milliseconds answerTime = std::chrono::seconds(20);

/// How many times longer than at the press's own pace every wait of pressclient lasts, for a press that runs slower:
/// the environment variable PRESSCLIENT_PATIENCE, 1 without it. Throws `Refused` if it is not a number above 0.
double patience();

/// `time`, at the press's own pace, lengthened by the patience.
std::chrono::milliseconds patient(std::chrono::milliseconds time);

/// Runs the loop until `done` holds; false if it still does not after `limit` lengthened by the patience.
[[nodiscard]] bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

/// Runs the loop until `done` holds; throws `Refused` naming `what` if it does not within `limit` lengthened by the
/// patience.
void await(const std::string& what, const std::function<bool()>& done, std::chrono::milliseconds limit = answerTime);

/// Runs the loop for `time` lengthened by the patience, while the press comes to rest.
void pause(std::chrono::milliseconds time);

/// Prints one line of tab-separated fields.
void line(const std::vector<std::string>& fields);

/// A number from the command line; throws `Refused` naming `what` if the text is none.
double number(const std::string& text, const std::string& what);

/// A number as the printed lines and the panel's fill-ins show it.
std::string text(double value);

// By file: the job manager, the service pages and the store.
void jobs(Arguments);
void transfer(Arguments);
void release(Arguments);
void dtftransfer(Arguments);
void jobedit(Arguments);
void service(Arguments);
void table(Arguments);
void panelEdits(Arguments);
void show(Arguments);
// The web video.
void gotoPosition(Arguments);
void quickstore(Arguments);
void steprepeat(Arguments);
void look(Arguments);
// The barcode verification.
void barcodes(Arguments);
// The colour measurement.
void colourReference(Arguments);
void colours(Arguments);
// The register control.
void registerControl(Arguments);
// The sheet inspection.
void sheetPositions(Arguments);
void sheetAuto(Arguments);
void sheetResults(Arguments);

} // namespace pressclient
