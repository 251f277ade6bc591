// The module `_pcoord`: the watch on coordinated processes for scripts.
%module(docstring="Clients and servers of the watch on coordinated processes.") pcoord

%include "python/swig/module.i"
%include "python/pcoord/pcoord_interfaces.i"

%{
#include "ifaces/copman_ifc/icopctrl.hpp"
%}

// The levels of a process, which a status row holds in `Level`.
%constant int16 lvNone = icopctrl::Level::lvNone;
%constant int16 lvSusp = icopctrl::Level::lvSusp;
%constant int16 lvRun = icopctrl::Level::lvRun;
