/*
 * Converts what passes between a port and a script's handlers. `handlerArgument` makes the objects
 * that a method receives, and `handlerResult` reads what a getter returns. Types with a SWIG
 * pointer type travel wrapped, except for the two text types, and the others as plain values.
 * Results must pass an `accept` overload, which is stricter about types than `fromPlain`.
 * `PORT_VALUE` instantiates both directions for each type and supplies the words for the
 * complaint.
 */
#include "python/runtime/values.hpp"

#include "python/runtime/pointer.hpp"

#include <fmt/core.h>

#include <memory>

namespace python {
namespace {

using namespace vorn;

template <class T>
constexpr bool travelsWrapped = pointerType<T> != nullptr && !std::is_same_v<T, Str> && !std::is_same_v<T, Strpair>;

// A list of two texts does not count, although `fromPlain` would read one.
bool isTextPair(PyObject* object) {
    return PyTuple_Check(object) && PyTuple_GET_SIZE(object) == 2 && PyUnicode_Check(PyTuple_GET_ITEM(object, 0)) &&
           PyUnicode_Check(PyTuple_GET_ITEM(object, 1));
}

template <class T>
bool unwrap(PyObject* object, T& value) {
    const void* const wrapped = pointerIn(object, pointerType<T>);
    if (wrapped)
        value = *static_cast<const T*>(wrapped);
    return wrapped != nullptr;
}

// Leaves `value` alone and sets no exception if the type is wrong, so that `handlerResult` can
// word the complaint. An `Error` from the conversion itself passes through.
template <class T>
bool acceptPlain(bool acceptable, PyObject* object, T& value) {
    if (acceptable)
        value = fromPlain<T>(object);
    return acceptable;
}

// Each `accept` is false for a result of the wrong type.

bool accept(PyObject* object, bool& value) {
    return acceptPlain(PyBool_Check(object), object, value);
}

// Whole numbers will do as well, and so will True and False, because Python's bool is a kind of
// int.
bool accept(PyObject* object, double& value) {
    return acceptPlain(PyFloat_Check(object) || PyLong_Check(object), object, value);
}

template <std::integral T>
bool accept(PyObject* object, T& value) {
    // 64-bit results are checked for range by `fromPlain`. Narrower ones keep just their low bits:
    // 300 becomes 44 as a `uint8_t`, and -1 becomes 65535 as a `uint16_t`.
    if (sizeof(T) == sizeof(int64_t) || !PyLong_Check(object))
        return acceptPlain(PyLong_Check(object), object, value);
    value = static_cast<T>(PyLong_AsUnsignedLongLongMask(object));
    return true;
}

template <class T>
bool accept(PyObject* object, BasicPair<T>& pair) {
    // The format has to match the type of the fields, since `PyArg_ParseTuple` writes through
    // their addresses. If it fails, `handlerResult` replaces its exception.
    const char* const format = std::is_same_v<T, double> ? "dd" : std::is_same_v<T, int32_t> ? "ii" : "hh";
    return PyTuple_Check(object) && PyArg_ParseTuple(object, format, &pair.first, &pair.second);
}

bool accept(PyObject* object, Strpair& pair) {
    return acceptPlain(isTextPair(object), object, pair);
}

// A text goes out as a plain str, but may come back as either a str or a wrapped `Str`.
bool accept(PyObject* object, Str& text) {
    return acceptPlain(PyUnicode_Check(object), object, text) || unwrap(object, text);
}

template <class T>
requires travelsWrapped<T>
bool accept(PyObject* object, T& value) {
    return unwrap(object, value);
}

/// The names of a type in the complaint about a wrong result.
struct Wanted {
    const char* getter;
    const char* result;
};

// Empty unless `PORT_VALUE` specialises it.
template <class T>
constexpr Wanted wanted{};

} // namespace

Str textArgument(PyObject* object) {
    if (!PyUnicode_Check(object))
        raise(PyExc_TypeError, "Str: need a 'string'!");
    const Str text = fromPlain<Str>(object);
    // Ends the text at its first null character, so "ab\0cd" gives "ab". Without one, `find`
    // returns `npos` and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

Strpair textPairArgument(PyObject* object) {
    if (!isTextPair(object))
        raise(PyExc_TypeError, "Strpair: need a 2-tupel of string!");
    return fromPlain<Strpair>(object);
}

template <class T>
Ref handlerArgument(const T& value) {
    if constexpr (travelsWrapped<T>) {
        // The handler gets a copy that Python owns, so it may keep it after the call. Until the
        // pointer object exists, the `unique_ptr` deletes the copy if an exception is thrown;
        // releasing it earlier would leak, and not at all would delete it twice.
        auto copy = std::make_unique<T>(value);
        Ref pointer = owningPointer(copy.get(), pointerType<T>);
        copy.release();
        return pointer;
    } else {
        return toPlain(value);
    }
}

template <class T>
void handlerResult(PyObject* object, T& value) {
    if (!accept(object, value))
        raise(PyExc_TypeError, fmt::format("ut_get{}(): return value is {}!", wanted<T>.getter, wanted<T>.result));
}

// The specialisation must come before the instantiation of `handlerResult`, which uses it.
#define PORT_VALUE(T, getter, result)                                                                                  \
    namespace {                                                                                                        \
    template <>                                                                                                        \
    constexpr Wanted wanted<T>{getter, result};                                                                        \
    }                                                                                                                  \
    template Ref handlerArgument(const T&);                                                                            \
    template void handlerResult(PyObject*, T&);

// clang-format off
PORT_VALUE(bool,     "Bool",     "'bool'")
PORT_VALUE(double,   "Double",   "'float'")
PORT_VALUE(int8_t,   "Int8",     "'integer'")
PORT_VALUE(uint8_t,  "Uint8",    "'integer'")
PORT_VALUE(int16_t,  "Int16",    "'integer'")
PORT_VALUE(uint16_t, "Uint16",   "'integer'")
PORT_VALUE(int32_t,  "Int32",    "'integer'")
PORT_VALUE(uint32_t, "Uint32",   "'integer'")
PORT_VALUE(int64_t,  "Int64",    "'long integer'")
PORT_VALUE(uint64_t, "Uint64",   "'long integer'")
PORT_VALUE(Dpair,    "Dpair",    "2-tupel of numeric")
PORT_VALUE(Lpair,    "Lpair",    "2-tupel of numeric")
PORT_VALUE(Spair,    "Spair",    "2-tupel of numeric")
PORT_VALUE(Strpair,  "Strpair",  "2-tupel of string")
PORT_VALUE(Str,      "String",   "'string'")
PORT_VALUE(Lpnt,     "Lpnt",     "'Lpnt'")
PORT_VALUE(Lrect,    "Lrect",    "'Lrect'")
PORT_VALUE(Dpnt,     "Dpnt",     "'Dpnt'")
PORT_VALUE(Drect,    "Drect",    "'Drect'")
PORT_VALUE(Mstr,     "Mstr",     "'Mstr'")
PORT_VALUE(Mstrpair, "Mstrpair", "'Mstrpair'")
PORT_VALUE(Mrcrd,    "Mrcrd",    "'Mrcrd'")
PORT_VALUE(mdata,    "Mdata",    "'Mdata'")
PORT_VALUE(image,    "Image",    "'Image'")
// clang-format on

} // namespace python
