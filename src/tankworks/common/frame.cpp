// Module initialisation, function objects, argument binding and class building.
#include "frame.h"
#include "frame_internal.h"

#include <structmember.h>

#include <cstring>
#include <new>
#include <string>

namespace tw {

// ---------------------------------------------------------------------------------------------
// Interned names. Each extension module links its own copy of the frame, so these are per module.

PyObject* intern(const char* s) {
    // String literals have stable addresses: a table keyed by the pointer avoids hashing the
    // text again at every call. The strings are kept for the life of the process.
    static std::vector<std::pair<const char*, PyObject*>> table;
    for (const auto& slot : table)
        if (slot.first == s) return slot.second;
    PyObject* value = check(PyUnicode_InternFromString(s));
    table.emplace_back(s, value);
    return value;
}

// ---------------------------------------------------------------------------------------------
// Function objects.

static int fn_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->defaults);
    Py_VISIT(f->globals);
    Py_VISIT(f->builtins);
    Py_VISIT(f->numpy);
    return 0;
}

static int fn_clear(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->builtins);
    Py_CLEAR(f->numpy);
    return 0;
}

static void fn_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    fn_clear(self);
    for (int i = 0; i < reinterpret_cast<FunctionObject*>(self)->nparams; ++i)
        Py_CLEAR(reinterpret_cast<FunctionObject*>(self)->param_names[i]);
    PyObject_GC_Del(self);
}

// Reading a function through an instance gives a bound method, as for functions written in Python.
static PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject* /*type*/) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

static PyObject* fn_repr(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

// Pickled by reference: the qualified name, found again in the module named by __module__.
static PyObject* fn_reduce(PyObject* self, PyObject* /*unused*/) {
    return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->qualname);
}

static PyObject* fn_get_doc(PyObject*, void*) { Py_RETURN_NONE; }

static PyMemberDef fn_members[] = {
    {"__name__", T_OBJECT, offsetof(FunctionObject, name), READONLY, nullptr},
    {"__qualname__", T_OBJECT, offsetof(FunctionObject, qualname), READONLY, nullptr},
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), READONLY, nullptr},
    {"__defaults__", T_OBJECT, offsetof(FunctionObject, defaults), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

static PyGetSetDef fn_getset[] = {
    {"__doc__", fn_get_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static PyMethodDef fn_methods[] = {
    {"__reduce__", fn_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

static PyObject* fn_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);

static PyTypeObject FunctionType = {PyVarObject_HEAD_INIT(nullptr, 0)};

static int ready_function_type() {
    if (FunctionType.tp_name != nullptr) return 0;
    PyTypeObject& t = FunctionType;
    t.tp_name = "tankworks_function";
    t.tp_basicsize = sizeof(FunctionObject);
    t.tp_dealloc = fn_dealloc;
    t.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    t.tp_repr = fn_repr;
    t.tp_call = PyVectorcall_Call;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                 Py_TPFLAGS_METHOD_DESCRIPTOR;
    t.tp_traverse = fn_traverse;
    t.tp_clear = fn_clear;
    t.tp_methods = fn_methods;
    t.tp_members = fn_members;
    t.tp_getset = fn_getset;
    t.tp_descr_get = fn_descr_get;
    return PyType_Ready(&t);
}

// ---------------------------------------------------------------------------------------------
// Argument binding.

static Py_ssize_t count_defaults(const FunctionDecl& d) {
    Py_ssize_t n = 0;
    for (const Param& p : d.params)
        if (p.def != Default::Required) ++n;
    return n;
}

// "%.200s() takes %.8s %zd positional argument%.1s (%zd given)"
static void raise_count(const FunctionObject* f, bool too_many, Py_ssize_t given) {
    const char* word;
    Py_ssize_t number;
    const char* ending;
    if (f->nreq == f->nparams) {
        word = "exactly";
        number = f->nparams;
        ending = number == 1 ? "" : "s";
    } else if (too_many) {
        word = "at most";
        number = f->nparams;
        ending = "s";
    } else {
        word = "at least";
        number = f->nreq;
        ending = number == 1 ? "" : "s";
    }
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 f->decl->name, word, number, ending, given);
}

static int find_param(const FunctionObject* f, PyObject* key) {
    for (int j = 0; j < f->nparams; ++j)
        if (f->param_names[j] == key) return j;
    for (int j = 0; j < f->nparams; ++j) {
        int eq = PyUnicode_Compare(f->param_names[j], key);
        if (eq == 0) return j;
        if (eq == -1 && PyErr_Occurred()) return -2;
    }
    return -1;
}

// Fills slots[0..nparams) with borrowed references; false with TypeError set on failure.
static bool bind(const FunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                 PyObject** slots) {
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (nargs > f->nparams) {
        raise_count(f, true, nargs);
        return false;
    }
    if (nkw == 0 && nargs < f->nreq) {
        raise_count(f, false, nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
    for (Py_ssize_t i = nargs; i < f->nparams; ++i) slots[i] = nullptr;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", f->decl->name);
            return false;
        }
        int j = find_param(f, key);
        if (j == -2) return false;
        if (j < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", f->decl->name,
                         key);
            return false;
        }
        if (slots[j] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                         f->decl->name, key);
            return false;
        }
        slots[j] = args[nargs + k];
    }
    for (Py_ssize_t j = nargs; j < f->nparams; ++j) {
        if (slots[j] != nullptr) continue;
        if (j < f->nreq) {
            raise_count(f, false, j);
            return false;
        }
        slots[j] = PyTuple_GET_ITEM(f->defaults, j - f->nreq);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scalar conversion.

static double as_double(PyObject* o) {
    if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) throw PyError{};
    return v;
}

static int long_as_int32(PyObject* v) {
    int overflow = 0;
    long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (x == -1 && PyErr_Occurred()) throw PyError{};
    if (overflow != 0 || x < INT32_MIN || x > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "value too large to convert to int");
        throw PyError{};
    }
    return static_cast<int>(x);
}

// The interpreter's __int__ protocol (not __index__): floats truncate toward zero.
static int as_int32(PyObject* o) {
    if (PyLong_Check(o)) return long_as_int32(o);
    PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
    if (nb == nullptr || nb->nb_int == nullptr) {
        PyErr_SetString(PyExc_TypeError, "an integer is required");
        throw PyError{};
    }
    Ref r = Ref::steal(nb->nb_int(o));
    if (!PyLong_CheckExact(r.get())) {
        if (!PyLong_Check(r.get())) {
            PyErr_Format(PyExc_TypeError, "__int__ returned non-int (type %.200s)", Py_TYPE(r.get())->tp_name);
            throw PyError{};
        }
        if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1,
                             "__int__ returned non-int (type %.200s).  The ability to return an "
                             "instance of a strict subclass of int is deprecated, and may be "
                             "removed in a future version of Python.",
                             Py_TYPE(r.get())->tp_name) < 0)
            throw PyError{};
    }
    return long_as_int32(r.get());
}

struct CallAccess {
    static Call make(FunctionObject* f, PyObject** slots) { return Call(f, slots); }
    static void convert(Call& c, const FunctionObject* f) {
        const std::vector<Param>& params = f->decl->params;
        for (int i = 0; i < f->nparams; ++i) {
            switch (params[i].kind) {
                case Kind::Object: break;
                case Kind::Number: c.scalars_[i].num = as_double(c.args_[i]); break;
                case Kind::Int32: c.scalars_[i].i32 = as_int32(c.args_[i]); break;
            }
        }
    }
};

static PyObject* run(FunctionObject* f, PyObject** slots) {
    Call c = CallAccess::make(f, slots);
    try {
        CallAccess::convert(c, f);
        return f->decl->body(c);
    } catch (const PyError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Nesting bound.
//
// Methods call module functions looked up by name; a module name rebound to a method (of the
// same block, another block or another module) closes a loop of C calls that no Python frame
// interrupts. It must end in RecursionError, as it would for functions written in Python, not in
// a stack overflow, and the interpreter's own bound does not come soon enough: 3.13 admits 10,000
// nested C calls, 3.11 counts them against sys.getrecursionlimit() (which scripts raise), and a
// thread's stack may be as small as threading.stack_size() allows. So the frame bounds the
// nesting of tankworks calls on each thread itself, at max_depth levels. One level (the call with
// its bound arguments, a method's forwarding, the interpreter's bound-method call) takes about
// 1.5 KiB of stack, 2 KiB under AddressSanitizer: max_depth levels end in RecursionError in a
// thread stack of 112 KiB (160 KiB under AddressSanitizer), well inside the 256 KiB a program may
// give its threads. Where the interpreter's limit is lower it still applies.
//
// Ordinary use nests at most three calls of one module (Block.combine -> combine -> outputs), so
// a module's first `shallow` levels skip all this: they are counted by a plain counter of the
// module, shared by all threads (its updates happen under the interpreter lock). Deeper calls are
// counted per thread, in a counter that every tankworks module of the process shares (kept in the
// thread state's dictionary), so that a loop through several modules is bounded as a whole; the
// first deep call of a module on a thread also counts the shallow levels below it.
constexpr int shallow = 4;
constexpr int max_depth = 64;
// The end of the RecursionError message, as the interpreter's own check words it.
static const char* const recursion_where = " while calling a tankworks function";

static int nesting = 0;               // this module's calls running, in all threads
static thread_local int own_deep = 0;  // this module's deep calls running on this thread

// The tankworks calls running deep on this thread, across modules.
static int& thread_depth() {
    static const char* const key = "tankworks.nesting";
    PyObject* dict = PyThreadState_GetDict();  // borrowed
    if (dict == nullptr) {
        PyErr_NoMemory();
        throw PyError{};
    }
    PyObject* name = TW_NAME(key);
    PyObject* held = PyDict_GetItemWithError(dict, name);  // borrowed
    if (held != nullptr) return *static_cast<int*>(PyCapsule_GetPointer(held, key));
    if (PyErr_Occurred()) throw PyError{};
    auto* counter = static_cast<int*>(PyMem_RawCalloc(1, sizeof(int)));
    if (counter == nullptr) {
        PyErr_NoMemory();
        throw PyError{};
    }
    PyObject* capsule = PyCapsule_New(counter, key, [](PyObject* c) {
        PyMem_RawFree(PyCapsule_GetPointer(c, PyCapsule_GetName(c)));
    });
    if (capsule == nullptr) PyMem_RawFree(counter);
    Ref owned = Ref::steal(capsule);  // the dictionary keeps its own reference
    if (PyDict_SetItem(dict, name, owned.get()) < 0) throw PyError{};
    return *counter;
}

// A call beyond the shallow levels: counted, or refused with RecursionError.
struct DeepCall {
    int* depth = nullptr;
    int charge = 0;

    bool enter() {
        try {
            depth = &thread_depth();
        } catch (const PyError&) {
            return false;
        }
        charge = own_deep == 0 ? shallow + 1 : 1;
        if (*depth + charge > max_depth) {
            PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", recursion_where);
            return false;
        }
        if (Py_EnterRecursiveCall(recursion_where)) return false;
        *depth += charge;
        ++own_deep;
        return true;
    }
    void leave() {
        Py_LeaveRecursiveCall();
        *depth -= charge;
        --own_deep;
    }
};

static PyObject* fn_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    PyObject* slots[Call::max_params];
    if (!bind(f, args, PyVectorcall_NARGS(nargsf), kwnames, slots)) return nullptr;
    if (++nesting <= shallow) {
        PyObject* result = run(f, slots);
        --nesting;
        return result;
    }
    DeepCall deep;
    PyObject* result = nullptr;
    if (deep.enter()) {
        result = run(f, slots);
        deep.leave();
    }
    --nesting;
    return result;
}

static Ref new_function(const FunctionDecl& d, const char* class_name, PyObject* module_name,
                        PyObject* globals, PyObject* builtins, PyObject* numpy) {
    if (d.params.size() > static_cast<size_t>(Call::max_params)) {
        PyErr_Format(PyExc_SystemError, "%s: too many parameters", d.name);
        throw PyError{};
    }
    // Binding takes the defaults from the end of the list, as Python does.
    for (size_t i = 1; i < d.params.size(); ++i) {
        if (d.params[i - 1].def != Default::Required && d.params[i].def == Default::Required) {
            PyErr_Format(PyExc_SystemError, "%s: parameter %s without a default follows one with a default",
                         d.name, d.params[i].name);
            throw PyError{};
        }
    }
    FunctionObject* f = PyObject_GC_New(FunctionObject, &FunctionType);
    if (f == nullptr) throw PyError{};
    f->vectorcall = fn_vectorcall;
    f->decl = &d;
    f->nparams = static_cast<int>(d.params.size());
    f->nreq = f->nparams - static_cast<int>(count_defaults(d));
    f->name = f->qualname = f->module = f->defaults = nullptr;
    f->globals = Py_NewRef(globals);
    f->builtins = Py_NewRef(builtins);
    f->numpy = Py_XNewRef(numpy);
    for (int i = 0; i < Call::max_params; ++i) f->param_names[i] = nullptr;
    Ref guard = Ref::steal(reinterpret_cast<PyObject*>(f));
    PyObject_GC_Track(reinterpret_cast<PyObject*>(f));

    f->module = Py_NewRef(module_name);
    f->name = check(PyUnicode_FromString(d.name));
    f->qualname = class_name ? check(PyUnicode_FromFormat("%s.%s", class_name, d.name))
                             : Py_NewRef(f->name);
    for (int i = 0; i < f->nparams; ++i) f->param_names[i] = Py_NewRef(intern(d.params[i].name));
    if (f->nreq == f->nparams) {
        f->defaults = Py_NewRef(Py_None);
    } else {
        f->defaults = check(PyTuple_New(f->nparams - f->nreq));
        for (int i = f->nreq; i < f->nparams; ++i) {
            const Param& p = d.params[i];
            PyObject* v = p.def == Default::Float ? check(PyFloat_FromDouble(p.value)) : Py_NewRef(Py_None);
            PyTuple_SET_ITEM(f->defaults, i - f->nreq, v);
        }
    }
    return guard;
}

// ---------------------------------------------------------------------------------------------
// Call helpers.

Ref lookup_global(const FunctionObject* f, PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(f->globals, name);
    if (v == nullptr && !PyErr_Occurred()) v = PyDict_GetItemWithError(f->builtins, name);
    if (v == nullptr) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        throw PyError{};
    }
    return Ref::borrow(v);
}

Ref Call::global(const char* name) const { return lookup_global(f_, intern(name)); }

// The helpers below run Python code; vectors checked earlier in the call are re-validated after it.

PyObject* Call::forward(const char* name, std::initializer_list<Forwarded> args) const {
    Ref fn = global(name);
    Ref attrs[max_params];
    PyObject* argv[max_params];
    size_t n = 0;
    for (const Forwarded& a : args) {
        if (a.attr != nullptr) {
            attrs[n] = attr(args_[0], a.attr);
            argv[n] = attrs[n].get();
        } else {
            argv[n] = args_[a.index];
        }
        ++n;
    }
    return PyObject_Vectorcall(fn.get(), argv, n, nullptr);
}

Ref Call::call(const char* name, std::initializer_list<PyObject*> args) const {
    Ref fn = global(name);
    Ref r = Ref::steal(PyObject_Vectorcall(fn.get(), args.begin(), args.size(), nullptr));
    revalidate();
    return r;
}

Ref Call::attr(PyObject* o, const char* name) const {
    Ref r = Ref::steal(PyObject_GetAttr(o, intern(name)));
    revalidate();
    return r;
}

void Call::set_attr(PyObject* o, const char* name, PyObject* value) const {
    if (PyObject_SetAttr(o, intern(name), value) < 0) throw PyError{};
    revalidate();
}

Ref Call::np_call(const char* fn, PyObject* o) const {
    Ref np = global("np");
    Ref func = Ref::steal(PyObject_GetAttr(np.get(), intern(fn)));
    Ref f64 = Ref::steal(PyObject_GetAttr(np.get(), intern("float64")));
    PyObject* argv[2] = {o, f64.get()};
    Ref kw = Ref::steal(PyTuple_Pack(1, intern("dtype")));
    Ref r = Ref::steal(PyObject_Vectorcall(func.get(), argv, 1, kw.get()));
    revalidate();
    return r;
}

void Call::store_prefix_copy(PyObject* self, const char* name, PyObject* value, Py_ssize_t n,
                             const char* message) const {
    Ref arr = np_call("ascontiguousarray", value);
    set_attr(self, name, arr.get());
    Ref ndim = Ref::steal(PyObject_GetAttr(arr.get(), intern("ndim")));
    long dims = PyLong_AsLong(ndim.get());
    if (dims == -1 && PyErr_Occurred()) throw PyError{};
    bool ok = dims == 1;
    if (ok) {  // the length is tested only on a one-dimensional array
        Ref shape = Ref::steal(PyObject_GetAttr(arr.get(), intern("shape")));
        Ref first = Ref::steal(PySequence_GetItem(shape.get(), 0));
        Py_ssize_t size = PyLong_AsSsize_t(first.get());
        if (size == -1 && PyErr_Occurred()) throw PyError{};
        ok = size >= n;
    }
    if (!ok) {
        PyErr_SetString(PyExc_ValueError, message);
        throw PyError{};
    }
    Ref stop = Ref::steal(PyLong_FromSsize_t(n));
    Ref slice = Ref::steal(PySlice_New(nullptr, stop.get(), nullptr));
    Ref head = Ref::steal(PyObject_GetItem(arr.get(), slice.get()));
    Ref copy = Ref::steal(PyObject_CallMethodNoArgs(head.get(), intern("copy")));
    set_attr(self, name, copy.get());
}

Ref to_float(PyObject* o) { return Ref::steal(PyNumber_Float(o)); }

Ref to_int(PyObject* o) { return Ref::steal(PyNumber_Long(o)); }

Ref new_float(double v) { return Ref::steal(PyFloat_FromDouble(v)); }

// ---------------------------------------------------------------------------------------------
// Module initialisation.

static ModuleEntry& entry_of(PyModuleDef* def) { return *reinterpret_cast<ModuleEntry*>(def); }

// Copies spec.<from> into the namespace as <to>; a missing attribute leaves the entry out.
static void copy_spec_attr(PyObject* spec, const char* from, PyObject* dict, const char* to, bool skip_none) {
    PyObject* v = PyObject_GetAttrString(spec, from);
    if (v == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return;
        }
        throw PyError{};
    }
    Ref value = Ref::steal(v);
    if (skip_none && v == Py_None) return;
    if (PyDict_SetItemString(dict, to, v) < 0) throw PyError{};
}

static PyObject* module_create(PyObject* spec, PyModuleDef* def) {
    ModuleEntry& e = entry_of(def);
    PyInterpreterState* interp = PyInterpreterState_Get();
    std::int64_t id = PyInterpreterState_GetID(interp);
    if (id == -1 && PyErr_Occurred()) return nullptr;
    if (e.state.interpreter == -1) {
        e.state.interpreter = id;
    } else if (e.state.interpreter != id) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one "
                        "interpreter per process.");
        return nullptr;
    }
    if (e.state.module != nullptr) return Py_NewRef(e.state.module);
    try {
        Ref name = Ref::steal(PyObject_GetAttrString(spec, "name"));
        Ref module = Ref::steal(PyModule_NewObject(name.get()));
        PyObject* dict = PyModule_GetDict(module.get());
        copy_spec_attr(spec, "loader", dict, "__loader__", false);
        copy_spec_attr(spec, "origin", dict, "__file__", false);
        copy_spec_attr(spec, "parent", dict, "__package__", false);
        copy_spec_attr(spec, "submodule_search_locations", dict, "__path__", true);
        return module.release();
    } catch (const PyError&) {
        return nullptr;
    }
}

static Ref build_class(const ClassDecl& cd, PyObject* module_name, PyObject* globals, PyObject* builtins,
                       PyObject* numpy) {
    Ref ns = Ref::steal(PyDict_New());
    if (PyDict_SetItemString(ns.get(), "__module__", module_name) < 0) throw PyError{};
    Ref qualname = Ref::steal(PyUnicode_FromString(cd.name));
    if (PyDict_SetItemString(ns.get(), "__qualname__", qualname.get()) < 0) throw PyError{};
    if (cd.doc != nullptr) {
        Ref doc = Ref::steal(PyUnicode_FromString(cd.doc));
        if (PyDict_SetItemString(ns.get(), "__doc__", doc.get()) < 0) throw PyError{};
    }
    for (const FunctionDecl& m : cd.methods) {
        Ref fn = new_function(m, cd.name, module_name, globals, builtins, numpy);
        if (PyDict_SetItemString(ns.get(), m.name, fn.get()) < 0) throw PyError{};
    }
    for (const Alias& a : cd.aliases) {
        PyObject* target = PyDict_GetItemString(ns.get(), a.target);
        if (target == nullptr || PyDict_SetItemString(ns.get(), a.name, target) < 0) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "alias of unknown method %s", a.target);
            throw PyError{};
        }
    }
    Ref bases = Ref::steal(PyTuple_New(0));
    PyObject* argv[3] = {qualname.get(), bases.get(), ns.get()};
    return Ref::steal(PyObject_Vectorcall(reinterpret_cast<PyObject*>(&PyType_Type), argv, 3, nullptr));
}

static void run_body(ModuleEntry& e, PyObject* module) {
    const ModuleDecl& decl = *e.decl;
    PyObject* dict = PyModule_GetDict(module);  // borrowed

    Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
    if (PyObject_SetAttrString(module, "__builtins__", builtins.get()) < 0) throw PyError{};

    const long runtime = Py_Version;
    const int major = static_cast<int>((runtime >> 24) & 0xff);
    const int minor = static_cast<int>((runtime >> 16) & 0xff);
    if (major != PY_MAJOR_VERSION || minor != PY_MINOR_VERSION) {
        if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                             "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                             PY_MAJOR_VERSION, PY_MINOR_VERSION, e.full_name, "does not match", major,
                             minor) < 0)
            throw PyError{};
    }

    PyObject* modules = PyImport_GetModuleDict();  // borrowed
    Ref full_name = Ref::steal(PyUnicode_FromString(e.full_name));
    int present = PyDict_Check(modules) ? PyDict_Contains(modules, full_name.get())
                                        : PySequence_Contains(modules, full_name.get());
    if (present < 0) throw PyError{};
    if (!present && PyObject_SetItem(modules, full_name.get(), module) < 0) throw PyError{};

    // import numpy as np
    Ref numpy_name = Ref::steal(PyUnicode_FromString("numpy"));
    Ref numpy = Ref::steal(PyImport_Import(numpy_name.get()));
    if (PyDict_SetItemString(dict, "np", numpy.get()) < 0) throw PyError{};
    import_numpy_api();

    PyObject* builtins_dict = PyModule_GetDict(builtins.get());
    for (const FunctionDecl& fd : decl.functions) {
        Ref fn = new_function(fd, nullptr, full_name.get(), dict, builtins_dict, numpy.get());
        if (PyDict_SetItemString(dict, fd.name, fn.get()) < 0) throw PyError{};
    }
    Ref cls = build_class(decl.cls, full_name.get(), dict, builtins_dict, numpy.get());
    if (PyDict_SetItemString(dict, decl.cls.name, cls.get()) < 0) throw PyError{};
    if (std::strcmp(decl.cls.name, "Block") != 0 && PyDict_SetItemString(dict, "Block", cls.get()) < 0)
        throw PyError{};

    Ref all = Ref::steal(PyList_New(0));
    for (const char* n : decl.all) {
        Ref s = Ref::steal(PyUnicode_FromString(n));
        if (PyList_Append(all.get(), s.get()) < 0) throw PyError{};
    }
    if (PyDict_SetItemString(dict, "__all__", all.get()) < 0) throw PyError{};
    Ref test = Ref::steal(PyDict_New());
    if (PyDict_SetItemString(dict, "__test__", test.get()) < 0) throw PyError{};
}

static int module_exec(PyObject* module) {
    PyModuleDef* def = PyModule_GetDef(module);
    if (def == nullptr) return -1;
    ModuleEntry& e = entry_of(def);
    if (e.state.module != nullptr) {
        if (e.state.module == module) return 0;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", e.name);
        return -1;
    }
    e.state.module = Py_NewRef(module);
    try {
        run_body(e, module);
        return 0;
    } catch (const PyError&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    }
    Py_CLEAR(e.state.module);
    if (!PyErr_Occurred()) PyErr_Format(PyExc_ImportError, "init %s", e.full_name);
    return -1;
}

ModuleEntry::ModuleEntry(const char* name_, const char* full_name_, const ModuleDecl* decl_)
    : def(), slots(), name(name_), full_name(full_name_), decl(decl_), state() {
    PyModuleDef_Base base = PyModuleDef_HEAD_INIT;
    def.m_base = base;
    def.m_name = name_;
    def.m_doc = nullptr;
    def.m_size = 0;
    def.m_methods = nullptr;
    def.m_slots = slots;
    slots[0] = {Py_mod_create, reinterpret_cast<void*>(module_create)};
    slots[1] = {Py_mod_exec, reinterpret_cast<void*>(module_exec)};
    slots[2] = {0, nullptr};
}

PyObject* module_init(ModuleEntry& entry) {
    if (ready_function_type() < 0) return nullptr;
    return PyModuleDef_Init(&entry.def);
}

}  // namespace tw
