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

/// Runs the loop until `done` holds; throws `Refused` naming `what` if it does not within `patience`.
void await(const std::string& what, const std::function<bool()>& done,
           std::chrono::seconds patience = std::chrono::seconds(20));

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
