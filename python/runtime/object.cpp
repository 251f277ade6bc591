/*
 * Carries errors between Python and C++ in both directions and gives back counted references on
 * whichever thread they end.
 */
#include "python/runtime/object.hpp"

#include <stdexcept>

namespace python {

void raise(PyObject* type, const std::string& message) {
    PyErr_Format(type, "%s", message.c_str()); // tolerates bytes that are not UTF-8
    throw Error{};
}

void translateException() {
    try {
        // Derived classes come first: `std::out_of_range` is a `logic_error`, so it becomes a
        // ValueError and not a RuntimeError.
        throw;
    } catch (const Error&) {
        // Python knows already.
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::logic_error& error) {
        PyErr_Format(PyExc_ValueError, "%s", error.what());
    } catch (const std::exception& error) {
        PyErr_Format(PyExc_RuntimeError, "%s", error.what());
    }
}

Ref::~Ref() {
    // Once the interpreter has gone, its lock cannot be taken.
    if (!mObject || !Py_IsInitialized())
        return;
    const InterpreterLock lock;
    Py_DECREF(mObject);
}

bool isTrue(PyObject* object) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0)
        throw Error{};
    return truth != 0;
}

} // namespace python
