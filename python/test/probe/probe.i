// A second module of interfaces, for the tests.
%module probe

%include "python/swig/module.i"
%include "python/test/probe/probe_interfaces.i"
