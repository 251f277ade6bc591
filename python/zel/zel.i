// The module `_zel`: the core interfaces for scripts.
%module(docstring="Clients and servers of the inspection's core interfaces.") zel

%include "python/swig/module.i"
%include "python/zel/zel_interfaces.i"

%nodefaultctor IZelmarkctrlSrb;
struct IZelmarkctrlSrb {};
