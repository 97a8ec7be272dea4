// The block module frame: everything CPython-specific that the 22 block modules share.
//
// A module source declares its functions (name, parameters, defaults, which parameters are
// numbers) and its block class in a `tw::ModuleDecl`, writes one small body per function, and
// ends with TANKWORKS_MODULE(decl). Bodies receive already-bound and converted arguments in a
// `tw::Call`; they never parse. A body reports failure by throwing `tw::PyError` after a Python
// exception has been set (the frame's helpers do this), and the frame turns it into a NULL return
// at the call boundary, so bodies read as straight-line code.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tw {

// Thrown once a Python exception is set; caught where the call returns to the interpreter.
struct PyError {};

// Throws PyError when p is NULL (an exception is then set); returns p otherwise.
inline PyObject* check(PyObject* p) {
    if (p == nullptr) throw PyError{};
    return p;
}

// An owned (strong) reference, released when it goes out of scope. Borrowed references stay
// plain PyObject* pointers.
class Ref {
public:
    Ref() = default;
    // Takes over a new reference; NULL means an exception is set.
    static Ref steal(PyObject* p) { return Ref(check(p)); }
    // Takes a new reference to a borrowed object.
    static Ref borrow(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            PyObject* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            Py_XDECREF(old);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const { return p_; }
    PyObject* release() {
        PyObject* p = p_;
        p_ = nullptr;
        return p;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit Ref(PyObject* p) : p_(p) {}
    PyObject* p_ = nullptr;
};

// A one-dimensional, C-contiguous float64 vector: the array that the vector check returned, or a
// result allocated through `np`. data() stays valid as long as the Vec lives.
class Vec {
public:
    Vec() = default;
    Vec(Vec&&) noexcept;
    Vec& operator=(Vec&&) noexcept;
    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;
    ~Vec();

    double* data() const { return data_; }
    Py_ssize_t size() const { return size_; }
    double& operator[](Py_ssize_t i) const { return data_[i]; }
    operator const double*() const { return data_; }
    operator double*() const { return data_; }

    // The array object itself (borrowed) and a new reference to it.
    PyObject* object() const { return obj_.get(); }
    Ref ref() const { return Ref::borrow(obj_.get()); }
    // Gives the array to the caller (after copying back values written into an aligned copy).
    PyObject* release();
    // True when writes through data() reach the array object.
    bool writable() const { return writable_; }
    // Makes writes through data() visible in the array object (needed only when the object's
    // memory was misaligned and the kernel worked on an aligned copy).
    void sync();

private:
    friend struct VecAccess;
    Ref obj_;
    double* data_ = nullptr;
    Py_ssize_t size_ = 0;
    bool writable_ = false;
    std::unique_ptr<Py_buffer> view_;     // held while a non-ndarray buffer is in use
    std::unique_ptr<double[]> aligned_;   // private aligned copy of misaligned memory
    double* target_ = nullptr;            // the misaligned memory that aligned_ mirrors
};

// How a parameter is converted after binding.
enum class Kind : std::uint8_t {
    Object,  // passed on as it is (vectors are tested by the body)
    Number,  // converted to a C double
    Int32,   // converted to a 32-bit C int through __int__
};

enum class Default : std::uint8_t { Required, None, Float };

struct Param {
    const char* name;
    Kind kind = Kind::Object;
    Default def = Default::Required;
    double value = 0.0;
};

// Parameter constructors for the declaration tables.
inline Param obj(const char* name) { return {name, Kind::Object, Default::Required, 0.0}; }
inline Param num(const char* name) { return {name, Kind::Number, Default::Required, 0.0}; }
inline Param int32(const char* name) { return {name, Kind::Int32, Default::Required, 0.0}; }
inline Param opt_none(const char* name) { return {name, Kind::Object, Default::None, 0.0}; }
inline Param opt_float(const char* name, double v) { return {name, Kind::Object, Default::Float, v}; }

class Call;
using Body = PyObject* (*)(Call&);

// One value a method hands on to a module function: an attribute of the instance, read at the
// call, or one of the method's own arguments.
struct Forwarded {
    const char* attr;  // nullptr: the method's argument `index`
    int index;
};
inline Forwarded self_attr(const char* name) { return {name, 0}; }
inline Forwarded param(int index) { return {nullptr, index}; }

struct FunctionDecl {
    const char* name;
    std::vector<Param> params;  // a method's list starts with "self"
    Body body;
};

struct Alias {
    const char* name;    // class attribute
    const char* target;  // method it is bound to
};

struct ClassDecl {
    const char* name;
    const char* doc;  // nullptr: no docstring
    std::vector<FunctionDecl> methods;
    std::vector<Alias> aliases;
};

struct ModuleDecl {
    std::vector<FunctionDecl> functions;  // in source order
    ClassDecl cls;
    std::vector<const char*> all;  // __all__
};

struct FunctionObject;  // the interpreter-level function object (frame.cpp)

// The bound and converted arguments of one call, and the helpers a body needs.
class Call {
public:
    // Bound argument i (borrowed); for a method, argument 0 is self.
    PyObject* arg(int i) const { return args_[i]; }
    bool is_none(int i) const { return args_[i] == Py_None; }
    // Number parameter i converted to a C double / a C int.
    double num(int i) const { return scalars_[i].num; }
    int i32(int i) const { return scalars_[i].i32; }

    // The vector check on argument i under the parameter's own name: exactly n values.
    Vec vec(int i, Py_ssize_t n) const;
    // The at-least form: at least n values; the whole array is returned.
    Vec vec_at_least(int i, Py_ssize_t n) const;
    // The vector check on any object under a given name.
    Vec check_vector(PyObject* o, Py_ssize_t n, const char* name, bool at_least) const;
    // A new float64 result vector of n values, allocated through `np`.
    Vec result(Py_ssize_t n) const;
    // A new float64 result vector holding the first n values of v.
    Vec copy_of(const Vec& v, Py_ssize_t n) const;

    // A module-level name looked up now (falling back to the builtins); NameError when absent.
    Ref global(const char* name) const;
    // Looks a module-level name up now and calls it with positional arguments.
    Ref call(const char* name, std::initializer_list<PyObject*> args) const;
    // A method's whole body when it hands on to a module function: looks the function `name` up
    // now, then reads the listed attributes of self (argument 0) in order, and returns the
    // function's result for the listed values, e.g. {self_attr("x"), param(1), self_attr("par")}.
    PyObject* forward(const char* name, std::initializer_list<Forwarded> args) const;
    // Calls `np.<fn>(o, dtype=np.float64)`, `np` looked up now.
    Ref np_call(const char* fn, PyObject* o) const;
    // Stores the first n values of `value` as the attribute `name` of `self` in an array of the
    // object's own: the attribute is first set to np.ascontiguousarray(value, dtype=np.float64);
    // a result that is not one-dimensional or is shorter than n raises ValueError `message`
    // (the attribute keeps that array); otherwise the attribute becomes a copy of its first n values.
    void store_prefix_copy(PyObject* self, const char* name, PyObject* value, Py_ssize_t n,
                           const char* message) const;

    // Attribute access with the interpreter's own errors.
    Ref attr(PyObject* o, const char* name) const;
    void set_attr(PyObject* o, const char* name, PyObject* value) const;

    static constexpr int max_params = 16;

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();

private:
    friend struct CallAccess;
    Call(FunctionObject* f, PyObject** args) : f_(f), args_(args) {}

    // Arrays whose memory a Vec of this call points into. Python code that runs during the call
    // (a later conversion, an allocation that triggers a finaliser, an attribute lookup) could
    // resize one of them without its reference check (`resize(refcheck=False)`) and free that
    // memory; every helper that may run Python code re-validates them afterwards and raises
    // ValueError "<name> was resized during the call" instead of letting the kernel touch it.
    struct Held {
        PyObject* array;        // owned
        const void* data;       // the array's data when it was checked
        Py_ssize_t size;        // its length then
        PyObject* root;         // the array that owns the memory of a view (kept alive by it)
        const void* root_data;  // the root's data and size when the view was checked
        Py_ssize_t root_bytes;
        const char* name;
    };
    // No call checks more than five vectors; a call lives on the stack of every level of a
    // nested loop of calls, so its tables are kept small.
    static constexpr int max_held = 8;
    void hold(const Vec& v, const char* name) const;
    void revalidate() const;

    FunctionObject* f_;
    PyObject** args_;
    union Scalar {  // a parameter is a number or a 32-bit int, never both
        double num;
        int i32;
    };
    Scalar scalars_[max_params];
    mutable Held held_[max_held];
    mutable int nheld_ = 0;
};

// Conversions with the interpreter's `float` and `int` (constructors use these).
Ref to_float(PyObject* o);
Ref to_int(PyObject* o);
// A Python float made from a C double.
Ref new_float(double v);
// Returns None (new reference), the result of a constructor body.
inline PyObject* none() { Py_RETURN_NONE; }

// Per-module process-wide state: the interpreter that first created the module and the
// initialised module object. One per extension module, owned by its PyInit function.
struct ModuleState {
    std::int64_t interpreter = -1;
    PyObject* module = nullptr;
};

// The module definition of one extension module; the PyModuleDef must stay the first member, so
// that the create and execution steps find the entry from the definition they are given.
struct ModuleEntry {
    ModuleEntry(const char* name_, const char* full_name_, const ModuleDecl* decl_);
    PyModuleDef def;
    PyModuleDef_Slot slots[3];
    const char* name;       // "bioreactor"
    const char* full_name;  // "tankworks.bioreactor"
    const ModuleDecl* decl;
    ModuleState state;
};

PyObject* module_init(ModuleEntry& entry);

}  // namespace tw

#define TW_STR2(x) #x
#define TW_STR(x) TW_STR2(x)
#define TW_CAT2(a, b) a##b
#define TW_CAT(a, b) TW_CAT2(a, b)

// Defines PyInit_<name>, the only symbol a module exports. The name comes from the build
// (TANKWORKS_MODULE_NAME), so that one source can be built under two module names.
#define TANKWORKS_MODULE(decl_)                                                        \
    PyMODINIT_FUNC TW_CAT(PyInit_, TANKWORKS_MODULE_NAME)(void) {                      \
        static ::tw::ModuleEntry entry(TW_STR(TANKWORKS_MODULE_NAME),                  \
                                       "tankworks." TW_STR(TANKWORKS_MODULE_NAME), &(decl_)); \
        return ::tw::module_init(entry);                                               \
    }
