/*
 * Makes and reads SWIG's pointer objects through the type table that the generated modules share.
 * Types are looked up by name on each call, so a module that knows the type must have been loaded
 * before.
 */
#include "python/runtime/pointer.hpp"

#include <swigpyrun.h>

namespace python {
namespace {

swig_type_info* typeNamed(const char* name) {
    swig_type_info* const type = SWIG_TypeQuery(name);
    if (!type)
        raise(PyExc_RuntimeError, std::string("no module has the type '") + name + "'");
    return type;
}

bool refuse(PyObject* exception, const char* reason, const Parameter& parameter) {
    PyErr_Format(exception, "%sin method '%s', argument %d of type '%s'", reason, parameter.function, parameter.number,
                 parameter.declaredType);
    return false;
}

} // namespace

void keepTypeTable() {
    const Ref runtime(PyImport_ImportModule("swig_runtime_data" SWIG_RUNTIME_VERSION));
    // Gives up the reference without returning it, so the capsule with the table is never
    // destroyed.
    Ref(PyObject_GetAttrString(runtime.get(), SWIGPY_CAPSULE_ATTR_NAME)).release();
}

Ref owningPointer(void* object, const char* type) {
    return Ref(SWIG_NewPointerObj(object, typeNamed(type), SWIG_POINTER_OWN));
}

void* pointerIn(PyObject* object, const char* type) {
    void* pointer = nullptr;
    return SWIG_IsOK(SWIG_ConvertPtr(object, &pointer, typeNamed(type), 0)) ? pointer : nullptr;
}

Loan::Loan(void* object, const char* type) : mPointer(SwigPyObject_New(object, typeNamed(type), 0)) {}

Loan::~Loan() {
    // Instances that the script has kept share this one pointer object, so emptying it reaches
    // them all.
    reinterpret_cast<SwigPyObject*>(mPointer.get())->ptr = nullptr;
}

Ref Loan::pointer() const {
    const swig_type_info* const type = reinterpret_cast<SwigPyObject*>(mPointer.get())->ty;
    auto* const registered = static_cast<SwigPyClientData*>(type->clientdata);
    // Each call makes a new instance around the same pointer object. Without a registered class,
    // the script gets the bare pointer object.
    return registered ? Ref(SWIG_Python_NewShadowInstance(registered, mPointer.get())) : mPointer;
}

bool convertPointer(PyObject* argument, const Parameter& parameter, void*& pointer) {
    if (!SWIG_IsOK(SWIG_ConvertPtr(argument, &pointer, parameter.type, 0)))
        return refuse(PyExc_TypeError, "", parameter);
    // None converts to null without an error, and so does an emptied pointer object.
    if (!pointer)
        return (argument == Py_None && parameter.takesNone) ||
               refuse(PyExc_ValueError, "invalid null reference ", parameter);
    // Ownership is taken last, so an argument refused above keeps its object.
    if (parameter.deletes && !SWIG_IsOK(SWIG_ConvertPtr(argument, &pointer, parameter.type, SWIG_POINTER_RELEASE)))
        return refuse(PyExc_ValueError, "borrowed object ", parameter);
    return true;
}

} // namespace python
