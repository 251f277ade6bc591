// The framework's values in Python. Each has a plain form (numbers, texts, tuples, lists); the larger ones cross the
// ports wrapped in pointer objects. All functions need the interpreter lock and throw `Error`.
#pragma once

#include "platform/vorn/values/record.hpp"
#include "python/runtime/object.hpp"

namespace python {

/// The two record lists that some requests answer with.
template <class T>
struct Pair {
    T first;
    T second;
};

/// The name of a type that has a pointer object; null for the others.
template <class T>
inline constexpr const char* pointerType = nullptr;
// clang-format off
template <> inline constexpr const char* pointerType<vorn::Str>      = "Str *";
template <> inline constexpr const char* pointerType<vorn::Strpair>  = "Strpair *";
template <> inline constexpr const char* pointerType<vorn::Lpnt>     = "Lpnt *";
template <> inline constexpr const char* pointerType<vorn::Lrect>    = "Lrect *";
template <> inline constexpr const char* pointerType<vorn::Dpnt>     = "Dpnt *";
template <> inline constexpr const char* pointerType<vorn::Drect>    = "Drect *";
template <> inline constexpr const char* pointerType<vorn::Mstr>     = "Mstr *";
template <> inline constexpr const char* pointerType<vorn::Mstrpair> = "Mstrpair *";
template <> inline constexpr const char* pointerType<vorn::Mrcrd>    = "Mrcrd *";
template <> inline constexpr const char* pointerType<vorn::Rcrddscr> = "Rcrddscr *";
template <> inline constexpr const char* pointerType<vorn::mdata>    = "Mdata *";
template <> inline constexpr const char* pointerType<vorn::image>    = "Image *";
// clang-format on

template <class T>
Ref toPlain(const T& value);

/// Takes the plain form, or a pointer object of the type.
template <class T>
T fromPlain(PyObject* object);

/// Each row is a dictionary by column name, which may leave columns out, or a sequence in the columns' order.
vorn::Mrcrd recordList(PyObject* columns, PyObject* rows);

/// A text argument of a module function: a `str`, up to its first NUL.
vorn::Str textArgument(PyObject* object);
/// The same for a tuple of two texts.
vorn::Strpair textPairArgument(PyObject* object);

/// What a handler receives: the plain form of numbers, texts and pairs, and a wrapped copy of anything else.
template <class T>
Ref handlerArgument(const T& value);

/// What a handler has returned, in the same forms. Integers are cut to their width.
template <class T>
void handlerResult(PyObject* object, T& value);

} // namespace python
