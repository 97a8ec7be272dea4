// The vector check `_as_f64_1d`, result allocation and the loading of NumPy's C-level interface.
// This is the only source that uses NumPy's C API.
#include "frame.h"
#include "frame_internal.h"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cstring>

namespace tw {

struct VecAccess {
    // A vector over an ndarray that already is one-dimensional, native float64 and C-contiguous.
    static Vec from_ndarray(Ref obj) {
        auto* a = reinterpret_cast<PyArrayObject*>(obj.get());
        Vec v;
        v.size_ = PyArray_DIM(a, 0);
        v.writable_ = PyArray_ISWRITEABLE(a);
        set_data(v, static_cast<double*>(PyArray_DATA(a)));
        v.obj_ = std::move(obj);
        return v;
    }

    // A vector over any object exporting a one-dimensional C-contiguous buffer of doubles.
    static Vec from_buffer(Ref obj) {
        Vec v;
        v.view_.reset(new Py_buffer);
        if (PyObject_GetBuffer(obj.get(), v.view_.get(), PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) {
            v.view_.reset();
            throw PyError{};
        }
        v.obj_ = std::move(obj);  // released after the buffer (see ~Vec)
        Py_buffer& b = *v.view_;
        if (b.ndim != 1) raise_dims(b.ndim);
        const char* f = b.format ? b.format : "B";
        if (b.itemsize != sizeof(double) || !(std::strcmp(f, "d") == 0 || std::strcmp(f, "=d") == 0 ||
                                               std::strcmp(f, "@d") == 0 ||
                                               (PY_LITTLE_ENDIAN && std::strcmp(f, "<d") == 0) ||
                                               (!PY_LITTLE_ENDIAN && std::strcmp(f, ">d") == 0))) {
            PyErr_Format(PyExc_ValueError, "Buffer dtype mismatch, expected 'double' but got '%s'", f);
            throw PyError{};
        }
        v.size_ = b.shape ? b.shape[0] : b.len / static_cast<Py_ssize_t>(sizeof(double));
        v.writable_ = !b.readonly;
        set_data(v, static_cast<double*>(b.buf));
        return v;
    }

    // Whatever `np.ascontiguousarray` or `np.empty` returned, taken as a 1-D buffer of doubles.
    static Vec from_object(Ref obj) {
        if (PyArray_Check(obj.get())) {
            auto* a = reinterpret_cast<PyArrayObject*>(obj.get());
            if (PyArray_NDIM(a) != 1) raise_dims(PyArray_NDIM(a));
            if (PyArray_TYPE(a) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(a) && PyArray_IS_C_CONTIGUOUS(a))
                return from_ndarray(std::move(obj));
        }
        return from_buffer(std::move(obj));
    }

    // Kernels read doubles through double*: misaligned memory is mirrored in an aligned copy.
    static void set_data(Vec& v, double* p) {
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(double) == 0) {
            v.data_ = p;
            return;
        }
        v.aligned_.reset(new double[v.size_ > 0 ? v.size_ : 1]);
        std::memcpy(v.aligned_.get(), static_cast<void*>(p), static_cast<size_t>(v.size_) * sizeof(double));
        v.target_ = p;
        v.data_ = v.aligned_.get();
    }

    [[noreturn]] static void raise_dims(int ndim) {
        PyErr_Format(PyExc_ValueError, "Buffer has wrong number of dimensions (expected %d, got %d)", 1, ndim);
        throw PyError{};
    }
};

Vec::Vec(Vec&& o) noexcept { *this = std::move(o); }

Vec& Vec::operator=(Vec&& o) noexcept {
    if (this != &o) {
        if (view_) PyBuffer_Release(view_.get());
        view_ = std::move(o.view_);
        obj_ = std::move(o.obj_);
        aligned_ = std::move(o.aligned_);
        data_ = o.data_;
        size_ = o.size_;
        writable_ = o.writable_;
        target_ = o.target_;
        o.data_ = nullptr;
        o.target_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

Vec::~Vec() {
    if (view_) PyBuffer_Release(view_.get());
}

void Vec::sync() {
    if (target_ != nullptr && writable_)
        std::memcpy(static_cast<void*>(target_), aligned_.get(), static_cast<size_t>(size_) * sizeof(double));
}

PyObject* Vec::release() {
    sync();
    if (view_) {
        PyBuffer_Release(view_.get());
        view_.reset();
    }
    data_ = nullptr;
    return obj_.release();
}

static bool is_plain_vector(PyObject* o) {
    if (!PyArray_CheckExact(o)) return false;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    return PyArray_NDIM(a) == 1 && PyArray_TYPE(a) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(a) &&
           PyArray_IS_C_CONTIGUOUS(a) && PyArray_ISALIGNED(a);
}

// `np.ascontiguousarray(o, dtype=np.float64)`; the object itself when the module's `np` is still
// NumPy and o already is a contiguous float64 vector, which is what that call would return.
static Vec as_contiguous(const FunctionObject* f, PyObject* o) {
    Ref np = lookup_global(f, TW_NAME("np"));
    if (np.get() == f->numpy && is_plain_vector(o)) return VecAccess::from_ndarray(Ref::borrow(o));
    Ref func = Ref::steal(PyObject_GetAttr(np.get(), intern("ascontiguousarray")));
    Ref f64 = Ref::steal(PyObject_GetAttr(np.get(), intern("float64")));
    Ref kw = Ref::steal(PyTuple_Pack(1, intern("dtype")));
    PyObject* argv[2] = {o, f64.get()};
    return VecAccess::from_object(Ref::steal(PyObject_Vectorcall(func.get(), argv, 1, kw.get())));
}

Vec Call::check_vector(PyObject* o, Py_ssize_t n, const char* name, bool at_least) const {
    Vec v = as_contiguous(f_, o);
    revalidate();  // the conversion may have run Python code
    if (at_least ? v.size() < n : v.size() != n) {
        PyErr_Format(PyExc_ValueError, "%s must be a 1D float64 array of length %s%zd", name,
                     at_least ? "at least " : "", n);
        throw PyError{};
    }
    hold(v, name);
    return v;
}

// The ndarray that owns the memory of a (the end of its chain of ndarray bases).
static PyArrayObject* memory_owner(PyArrayObject* a) {
    while (PyArray_BASE(a) != nullptr && PyArray_Check(PyArray_BASE(a)))
        a = reinterpret_cast<PyArrayObject*>(PyArray_BASE(a));
    return a;
}

void Call::hold(const Vec& v, const char* name) const {
    PyObject* o = v.object();
    if (o == nullptr || !PyArray_Check(o)) return;
    if (nheld_ == max_held) {
        PyErr_SetString(PyExc_SystemError, "tankworks: more vectors in one call than max_held");
        throw PyError{};
    }
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    Held h{Py_NewRef(o), PyArray_DATA(a), PyArray_DIM(a, 0), o, nullptr, 0, name};
    if (PyArray_BASE(a) != nullptr) {  // a view: the memory may belong to another array
        PyArrayObject* root = memory_owner(a);
        h.root = reinterpret_cast<PyObject*>(root);
        h.root_data = PyArray_DATA(root);
        h.root_bytes = static_cast<Py_ssize_t>(PyArray_NBYTES(root));
    }
    held_[nheld_++] = h;
}

void Call::revalidate() const {
    for (int i = 0; i < nheld_; ++i) {
        const Held& h = held_[i];
        auto* a = reinterpret_cast<PyArrayObject*>(h.array);
        bool same = PyArray_NDIM(a) == 1 && PyArray_DATA(a) == h.data && PyArray_DIM(a, 0) == h.size;
        if (same && h.root != h.array) {
            auto* root = reinterpret_cast<PyArrayObject*>(h.root);
            same = PyArray_DATA(root) == h.root_data &&
                   static_cast<Py_ssize_t>(PyArray_NBYTES(root)) == h.root_bytes;
        }
        if (!same) {
            PyErr_Format(PyExc_ValueError, "%s was resized during the call", h.name);
            throw PyError{};
        }
    }
}

Call::~Call() {
    for (int i = 0; i < nheld_; ++i) Py_DECREF(held_[i].array);
}

Vec Call::copy_of(const Vec& v, Py_ssize_t n) const {
    Vec r = result(n);
    std::memcpy(r.data(), v.data(), static_cast<size_t>(n) * sizeof(double));
    return r;
}

Vec Call::vec(int i, Py_ssize_t n) const { return check_vector(args_[i], n, f_->decl->params[i].name, false); }

Vec Call::vec_at_least(int i, Py_ssize_t n) const {
    return check_vector(args_[i], n, f_->decl->params[i].name, true);
}

// `np.empty(n, dtype=np.float64)` through a module `np` that is no longer NumPy.
static Vec empty_through(PyObject* np, Py_ssize_t n) {
    Ref empty = Ref::steal(PyObject_GetAttr(np, intern("empty")));
    Ref f64 = Ref::steal(PyObject_GetAttr(np, intern("float64")));
    Ref size = Ref::steal(PyLong_FromSsize_t(n));
    Ref kw = Ref::steal(PyTuple_Pack(1, intern("dtype")));
    PyObject* argv[2] = {size.get(), f64.get()};
    return VecAccess::from_object(Ref::steal(PyObject_Vectorcall(empty.get(), argv, 1, kw.get())));
}

Vec Call::result(Py_ssize_t n) const {
    Ref np = lookup_global(f_, TW_NAME("np"));
    const bool numpy = np.get() == f_->numpy;
    npy_intp dims[1] = {n};
    Vec v = numpy ? VecAccess::from_ndarray(Ref::steal(PyArray_SimpleNew(1, dims, NPY_DOUBLE)))
                  : empty_through(np.get(), n);
    if (!numpy) {
        if (v.size() != n || !v.writable()) {
            PyErr_Format(PyExc_ValueError, "np.empty did not return a writable array of %zd values", n);
            throw PyError{};
        }
        hold(v, "result");  // that `np.empty` may keep the array it returned
    }
    revalidate();  // an allocation can run a finaliser, `np.empty` any code
    return v;
}

void import_numpy_api() {
    if (_import_array() >= 0) return;
    // Replace the error, keeping the underlying one as the context of the ImportError.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb != nullptr && value != nullptr) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    PyErr_SetString(PyExc_ImportError, "numpy._core.multiarray failed to import");
    PyObject *type2, *value2, *tb2;
    PyErr_Fetch(&type2, &value2, &tb2);
    PyErr_NormalizeException(&type2, &value2, &tb2);
    if (value != nullptr) PyException_SetContext(value2, value);  // steals value
    PyErr_Restore(type2, value2, tb2);
    throw PyError{};
}

}  // namespace tw
