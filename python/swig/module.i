// The beginning of a module of interfaces, such as `_zel`.

%include "python/swig/conventions.i"
%import(module="vorn") "python/swig/values.i"

// The values' classes, and with them their destructors, come from there; also for a script that takes the flat
// functions alone.
%init %{
    if (PyObject* const framework = PyImport_ImportModule("vorn"))
        Py_DECREF(framework);
    else
        return nullptr;
%}

%rename(void_dummy) voidPointer;
%typemap(out) void* voidPointer { $result = SwigPyObject_New($1, $descriptor, 0); }
%inline %{
void* voidPointer(int address) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(address));
}
%}
