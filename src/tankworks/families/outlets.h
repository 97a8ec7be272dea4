// The two outlets of a splitting unit (`divider`, `dewatering`): `split` returns the two halves of
// the 52-value result of the module's `outputs` as two new, independent 26-value arrays.
#pragma once

#include "../common/frame.h"
#include "../common/reactor_layout.h"

#include <cstring>

namespace tw {
namespace {

// A tuple of two new arrays holding y[0:26] and y[26:52]. The result of `outputs` is a float64
// vector of 52 values; when `outputs` has been rebound to return anything else, the halves are
// taken by the object's own slicing and `copy`.
inline PyObject* outlet_pair(const Call& c, const Ref& y) {
    constexpr Py_ssize_t n = ReactorStream::size;
    // Both outlets are allocated before the result's buffer is taken: an allocation through a
    // rebound `np` runs Python code, which must not run while that buffer is held.
    Vec first = c.result(n);
    Vec second = c.result(n);
    Py_buffer b;
    if (PyObject_GetBuffer(y.get(), &b, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) == 0) {
        const char* f = b.format ? b.format : "B";
        const bool plain = b.ndim == 1 && b.itemsize == static_cast<Py_ssize_t>(sizeof(double)) &&
                           (std::strcmp(f, "d") == 0 || std::strcmp(f, "@d") == 0 || std::strcmp(f, "=d") == 0) &&
                           b.len >= static_cast<Py_ssize_t>(2 * n * sizeof(double));
        if (plain) {
            std::memcpy(first.data(), b.buf, n * sizeof(double));
            std::memcpy(second.data(), static_cast<const char*>(b.buf) + n * sizeof(double), n * sizeof(double));
        }
        PyBuffer_Release(&b);
        if (plain) {
            Ref r1 = Ref::steal(first.release());
            Ref r2 = Ref::steal(second.release());
            return PyTuple_Pack(2, r1.get(), r2.get());
        }
    } else {
        PyErr_Clear();
    }
    Ref halves[2];
    for (Py_ssize_t k = 0; k < 2; ++k) {
        Ref slice = Ref::steal(PySlice_New(Ref::steal(PyLong_FromSsize_t(k * n)).get(),
                                           Ref::steal(PyLong_FromSsize_t((k + 1) * n)).get(), nullptr));
        Ref view = Ref::steal(PyObject_GetItem(y.get(), slice.get()));
        halves[k] = Ref::steal(PyObject_CallMethod(view.get(), "copy", nullptr));
    }
    return PyTuple_Pack(2, halves[0].get(), halves[1].get());
}

}  // namespace
}  // namespace tw
