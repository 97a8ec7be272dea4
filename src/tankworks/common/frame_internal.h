// Declarations shared by the frame's own sources; module sources do not include this.
#pragma once

#include "frame.h"

namespace tw {

// The interpreter-level function object behind every module function and method.
struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const FunctionDecl* decl;
    int nparams;
    int nreq;                               // parameters without a default
    PyObject* name;                         // __name__
    PyObject* qualname;                     // __qualname__
    PyObject* module;                       // __module__
    PyObject* defaults;                     // __defaults__: a tuple, or None
    PyObject* globals;                      // the module's namespace
    PyObject* builtins;                     // the builtins' namespace
    PyObject* numpy;                        // the NumPy module imported at initialisation
    PyObject* param_names[Call::max_params];  // interned
};

// An interned str for a string literal, kept for the life of the process (borrowed).
PyObject* intern(const char* s);

// The same, looked up once per call site: for the names every call uses.
#define TW_NAME(s) ([]() -> PyObject* { static PyObject* const name_ = ::tw::intern(s); return name_; }())

// A module-level name of f's module, falling back to the builtins; NameError when absent.
Ref lookup_global(const FunctionObject* f, PyObject* name);

// Loads NumPy's C-level array interface; ImportError "numpy._core.multiarray failed to import"
// (with the underlying error as its context) when it cannot be loaded.
void import_numpy_api();

}  // namespace tw
