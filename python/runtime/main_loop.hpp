// The framework's main loop as a script runs it.
#pragma once

#include "python/runtime/object.hpp"

namespace python {

/// Ports and the loop belong to the first thread that uses either. On any other this is false, with a RuntimeError
/// set.
bool requireLoopThread();

/// Whether the main loop is inside a pass, so that the caller is a handler or runs beside one.
bool isDispatching();

// Both let other Python threads run while they wait, and end with the exception of a signal (Ctrl-C).

/// Until `vorn::loop().quit()`.
void run();
/// True as soon as `condition()` holds; false after `seconds`.
bool runUntil(PyObject* condition, double seconds);

} // namespace python
