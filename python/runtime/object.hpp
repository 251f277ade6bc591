// Python objects and Python errors as C++ sees them: a counted reference and an exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

namespace python {

/// Thrown while a Python exception is set, which it carries to the nearest way back into the interpreter.
struct Error {};

/// Sets a Python exception and throws `Error`.
[[noreturn]] void raise(PyObject* type, const std::string& message);

/// Inside a catch block: sets the Python exception that corresponds to the one caught.
void translateException();

/// One counted reference, or none. Made and copied under the interpreter lock. It may end without the lock, and
/// even after the interpreter.
class Ref {
public:
    Ref() = default;
    /// Takes over the result of a function of Python's; throws `Error` if that has failed.
    explicit Ref(PyObject* result) : mObject(result) {
        if (!result)
            throw Error{};
    }
    static Ref to(PyObject* borrowed) { return Ref(Py_XNewRef(borrowed)); }

    Ref(const Ref& other) : mObject(Py_XNewRef(other.mObject)) {}
    Ref(Ref&& other) noexcept : mObject(other.release()) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(mObject, other.mObject);
        return *this;
    }
    ~Ref();

    PyObject* get() const { return mObject; }
    PyObject* release() { return std::exchange(mObject, nullptr); }
    explicit operator bool() const { return mObject != nullptr; }

private:
    PyObject* mObject = nullptr;
};

/// Holds the interpreter lock, whether or not this thread had it before.
class InterpreterLock {
public:
    InterpreterLock() : mState(PyGILState_Ensure()) {}
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;
    ~InterpreterLock() { PyGILState_Release(mState); }

private:
    const PyGILState_STATE mState;
};

/// The object's truth value.
bool isTrue(PyObject* object);

} // namespace python
