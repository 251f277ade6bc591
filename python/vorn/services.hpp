// The free functions of `_vorn`, besides those that run the main loop.
#pragma once

#include "python/runtime/object.hpp"

namespace python {

/// Lets the script's ports reach other processes; the arguments are those of `vorn::RemoteSettings`.
void init(const std::string& applname = {}, const std::string& broker = {}, const std::string& nameSpace = {});
/// Sends off what is still waiting and leaves the broker. `init` may follow again.
void term();
/// Ends `run`. On any thread.
void quit();

/// A colour picture in its plain form, whatever the file holds.
PyObject* readPng(PyObject* path);
void writePng(PyObject* path, PyObject* picture, bool fast = false);

} // namespace python
