// How the functions of every module take their arguments and report failure. A module includes this first.

%begin %{
#include "python/swig/names.hpp"
%}

typedef signed char int8;
typedef short int16;
typedef int int32;
typedef long long int64;
typedef unsigned char uint8;
typedef unsigned short uint16;
typedef unsigned int uint32;
typedef unsigned long long uint64;
typedef unsigned int bool_t;

%define %guarded(statement...)
    try {
        statement
    } catch (...) {
        python::translateException();
        SWIG_fail;
    }
%enddef

%exception { %guarded($action) }

// Pointers. A deleted object is never taken for None, nor None for an object.

%define %pointer_argument(takesNone, deletes)
    if (!python::convertPointer($input, {"$symname", $argnum, "$type", $descriptor, takesNone, deletes}, pointer))
        SWIG_fail;
    $1 = static_cast<$ltype>(pointer);
%enddef

%typemap(in) SWIGTYPE* (void* pointer) { %pointer_argument(true, false) }

// Destructors may get None, and may run on the garbage collector's thread. The `_setres` and `_result` functions
// need no acceptor.
%typemap(in) SWIGTYPE* self (void* pointer), const SWIGTYPE* self (void* pointer) {
    constexpr bool deletes = $disown != 0;
    constexpr std::string_view name = "$symname";
    constexpr bool takesNone = deletes || name.ends_with("_setres") || name.ends_with("_result");
    %pointer_argument(takesNone, deletes)
    if (!deletes && std::is_base_of_v<vorn::Port, $*ltype> && !python::requireLoopThread())
        SWIG_fail;
}

// None fits an overload's reference, and is then refused as for any other function.
%typecheck(SWIG_TYPECHECK_POINTER) const SWIGTYPE& { $1 = SWIG_IsOK(SWIG_ConvertPtr($input, nullptr, $descriptor, 0)); }

// None is no value: where a flag, a number or a text is expected it is refused like a deleted object.

%define %refuse_none()
    if ($input == Py_None) {
        PyErr_Format(PyExc_ValueError, "None in method '%s', argument %d of type '%s'", "$symname", $argnum, "$type");
        SWIG_fail;
    }
%enddef

%define %number_argument(T...)
%typemap(in, noblock=1, fragment=SWIG_AsVal_frag(T)) T (T value, int status = 0) {
    %refuse_none()
    status = SWIG_AsVal(T)($input, &value);
    if (!SWIG_IsOK(status))
        %argument_fail(status, "$type", $symname, $argnum);
    $1 = value;
}
%enddef

%number_argument(signed char)
%number_argument(unsigned char)
%number_argument(short)
%number_argument(unsigned short)
%number_argument(int)
%number_argument(unsigned int)
%number_argument(long)
%number_argument(unsigned long)
%number_argument(long long)
%number_argument(unsigned long long)
%number_argument(float)
%number_argument(double)

// Any other object is a flag, by its truth value.

%typemap(in) bool {
    %refuse_none()
    const int truth = PyObject_IsTrue($input);
    if (truth < 0)
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
    $1 = truth != 0;
}

// Texts and pairs cross in their plain form.

%define %plain_value(T, convert)
%feature("novaluewrapper") T;
%typemap(in) const T& (T value) {
    %refuse_none()
    %guarded(value = python::convert($input);)
    $1 = &value;
}
%typemap(out) T { %guarded($result = python::toPlain<T>($1).release();) }
%enddef

%plain_value(Str, textArgument)
%plain_value(Strpair, textPairArgument)
%plain_value(Dpair, fromPlain<Dpair>)
%plain_value(Lpair, fromPlain<Lpair>)
%plain_value(Spair, fromPlain<Spair>)

// None fits too, and is then refused by name rather than as no overload.
%typecheck(SWIG_TYPECHECK_STRING) const Str& { $1 = PyUnicode_Check($input) || $input == Py_None; }

%init %{
    try {
        python::keepTypeTable();
    } catch (const python::Error&) {
        return nullptr;
    }
%}
