/*
 * Carries calls from the C++ side into Python handlers and keeps Python errors from escaping into
 * the caller. A Script remembers an owner and a handler; its call takes the interpreter lock, puts
 * the owner in front of the arguments and invokes the named method. Ordinary errors are printed on
 * the spot. KeyboardInterrupt and SystemExit are kept aside until raiseInterrupt throws them
 * again.
 */
#include "python/runtime/bridge.hpp"

#include "python/runtime/pointer.hpp"

namespace python {
namespace {

/// Guarded by the interpreter lock.
Ref interrupt;

// SystemExit has to be sorted out before printing, because PyErr_PrintEx would end the process on
// it.
void reportError() {
    if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) && !PyErr_ExceptionMatches(PyExc_SystemExit))
        return PyErr_PrintEx(0); // sys.last_traceback would keep the handler and its arguments alive
    PyObject *type, *exception, *traceback;
    PyErr_Fetch(&type, &exception, &traceback);
    // A fetched error may still be a bare type with a value; raiseInterrupt needs a real instance
    // to find its class.
    PyErr_NormalizeException(&type, &exception, &traceback);
    interrupt = Ref(exception);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
}

// Does nothing when the interpreter is not running, so a caller must preset the result it wants
// for that case.
template <class Action>
void inInterpreter(Action action) {
    if (!Py_IsInitialized())
        return;
    const InterpreterLock lock;
    try {
        action();
    } catch (...) {
        translateException();
        reportError();
    }
}

/// Owns a handle on the client, so it stays harmless however long the script keeps it.
Ref contextObject(const vorn::cltpctxt& client) {
    // Ownership passes to the Python object after its creation has succeeded; until then the
    // unique_ptr frees the handle.
    auto handle = std::make_unique<vorn::cltpctxt>(client.context());
    try {
        Ref object = owningPointer(handle.get(), "cltpctxt *");
        handle.release();
        return object;
    } catch (const Error&) {
        raise(PyExc_RuntimeError, "ut_attachreq(): unable to create 'cltpctxt' proxy!");
    }
}

} // namespace

template <>
Ref handlerArgument(const vorn::cltpctxt& client) {
    return client && client.data<Ref>() ? client.data<Ref>() : Ref::to(Py_None);
}

template <>
Ref handlerArgument(const Ref& object) {
    return object;
}

Ref tupleOf(std::initializer_list<Argument> values) {
    Ref tuple(PyTuple_New(std::ssize(values)));
    Py_ssize_t index = 0;
    // PyTuple_SET_ITEM takes over the reference, hence the release.
    for (const Argument& value : values)
        PyTuple_SET_ITEM(tuple.get(), index++, value.convert().release());
    return tuple;
}

// The owner is a borrowed pointer, so the script does not keep it alive; the handler is a counted
// reference. An owner whose type allows no weak reference is never reported as gone.
struct Script::Objects {
    PyObject* owner;
    Ref ownerWatch; ///< a weak reference, where the owner's type allows one
    Ref handler;

    bool ownerHasGone() const { return ownerWatch && PyWeakref_GetObject(ownerWatch.get()) != owner; }
};

Script::Script(PyObject* owner, PyObject* handler) {
    const Ref watch = PyType_SUPPORTS_WEAKREFS(Py_TYPE(owner)) ? Ref(PyWeakref_NewRef(owner, nullptr)) : Ref();
    mObjects = std::make_shared<Objects>(Objects{owner, watch, Ref::to(handler)});
}

void Script::call(const char* method, std::initializer_list<Argument> arguments,
                  const std::function<void(PyObject*)>& takeResult) const {
    inInterpreter([&] {
        if (!mObjects || mObjects->ownerHasGone())
            return;
        // The tuple also holds a reference to the owner, which keeps it alive during the call.
        const Ref owner(PyTuple_Pack(1, mObjects->owner));
        const Ref tuple(PySequence_Concat(owner.get(), tupleOf(arguments).get()));
        const Ref function(PyObject_GetAttrString(mObjects->handler.get(), method));
        const Ref result(PyObject_CallObject(function.get(), tuple.get()));
        if (takeResult)
            takeResult(result.get());
    });
}

void raiseInterrupt() {
    if (const Ref exception = std::move(interrupt)) {
        PyErr_SetObject(PyExceptionInstance_Class(exception.get()), exception.get());
        throw Error{};
    }
}

// Accepts a client when the handler returns True itself. An exception or a result that is no bool,
// such as 1, is reported within call and leaves accepted false.
std::function<bool(const vorn::cltpctxt&)> ut_attachreq(Script script) {
    return [script = std::move(script)](const vorn::cltpctxt& client) {
        bool accepted = false;
        inInterpreter([&] {
            const Ref context = contextObject(client);
            script.call("attachreq", {context}, [&](PyObject* result) {
                if (!PyBool_Check(result))
                    raise(PyExc_TypeError, "return value is 'bool'!");
                accepted = result == Py_True;
            });
            // Kept with the client, so that handlerArgument later passes the script this same
            // object instead of None.
            if (accepted)
                client.data<Ref>() = context;
        });
        return accepted;
    };
}

} // namespace python
