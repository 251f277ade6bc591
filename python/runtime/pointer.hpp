// SWIG's pointer objects, for the code outside the generated wrappers. Types go by their names in the table that
// all modules share, such as "Mrcrd *".
#pragma once

#include "python/runtime/object.hpp"

struct swig_type_info;

namespace python {

/// Lets the type table outlive the interpreter's modules. Otherwise objects that go late in the shutdown find
/// their destructors gone.
void keepTypeTable();

/// Hands `object` to Python, as an instance of the type's class where one is registered.
Ref owningPointer(void* object, const char* type);

/// Null for None, for a deleted object and for anything of another type.
void* pointerIn(PyObject* object, const char* type);

/// Lends Python an object that stays ours. Once this ends, whatever the script has kept counts as deleted.
class Loan {
public:
    Loan(void* object, const char* type);
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    ~Loan();

    Ref pointer() const;

private:
    Ref mPointer;
};

/// A pointer parameter of a module function.
struct Parameter {
    const char* function;
    int number;
    const char* declaredType;
    swig_type_info* type;
    bool takesNone;
    /// The function destroys the object, so the pointer object must own it, and is emptied.
    bool deletes;
};

/// False, with a Python exception set, if the argument is of another type, deleted, or an unwanted None.
bool convertPointer(PyObject* argument, const Parameter& parameter, void*& pointer);

} // namespace python
