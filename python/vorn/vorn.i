// The module `_vorn`: what a script needs of the framework to use the modules of interfaces.
%module(docstring="The framework for scripts: values, the main loop and the configuration interface.") vorn

%include "python/swig/conventions.i"
%include "python/swig/values.i"

%{
#include "python/vorn/services.hpp"
%}

%feature("kwargs") init;
%rename(run_until) runUntil;
%rename(read_png) readPng;
%rename(write_png) writePng;

namespace python {
void init(const Str& applname = Str(), const Str& broker = Str(), const Str& name_space = Str());
void term();
void run();
bool runUntil(PyObject* condition, double seconds);
void quit();
PyObject* readPng(PyObject* path);
void writePng(PyObject* path, PyObject* picture, bool fast = false);
}

%pythoncode "python/vorn/plain.py"
%pythoncode "python/vorn/client.py"
%pythoncode %{
import atexit
import vorn  # the generated classes name this module as those of any other do

atexit.register(term)
%}

%include "python/vorn/vorn_interfaces.i"
