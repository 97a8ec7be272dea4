// The dosing points: modules that add a dosing flow of a chemical of known concentration to one
// water-line stream. They differ only in the dosed entry of the stream and in their names, given
// by a traits type D:
//   D::dosed  the dosed entry of the ReactorStream
//   D::flow   the name of the dosing-flow argument of `combine`
//   D::conc   the name of the dose-concentration argument, constructor argument and attribute
//   D::cls    the name of the class (also bound to `Block`)
// The whole module is `dose_module<D>`.
#pragma once

#include "../common/frame.h"
#include "../common/reactor_layout.h"
#include "../kernels/hydraulics.h"

#include <cstring>

namespace tw {
namespace {

// The input of `outputs`: the dosing flow followed by the receiving stream.
constexpr Py_ssize_t dose_input_size = 1 + ReactorStream::size;

// outputs(u, <conc>)
template <class D>
PyObject* dose_outputs(Call& c) {
    Vec u = c.vec(0, dose_input_size);
    Vec y = c.result(ReactorStream::size);
    dose_stream(u, c.num(1), D::dosed, y);
    return y.release();
}

// combine(<flow>, stream, <conc>): the dosing flow and the stream are assembled into the input of
// the module's `outputs`, looked up now, which is called with the concentration as a float.
template <class D>
PyObject* dose_combine(Call& c) {
    Vec stream = c.vec(1, ReactorStream::size);
    Vec u = c.result(dose_input_size);
    u[0] = c.num(0);
    std::memcpy(u.data() + 1, stream.data(), ReactorStream::size * sizeof(double));
    Ref conc = new_float(c.num(2));
    return c.call("outputs", {u.object(), conc.get()}).release();
}

// <cls>.__init__(self, <conc>): keeps float(<conc>).
template <class D>
PyObject* dose_block_init(Call& c) {
    c.set_attr(c.arg(0), D::conc, to_float(c.arg(1)).get());
    return none();
}

// <cls>.outputs(self, u): the module's outputs(u, self.<conc>).
template <class D>
PyObject* dose_block_outputs(Call& c) {
    return c.forward("outputs", {param(1), self_attr(D::conc)});
}

// <cls>.combine(self, <flow>, stream): the module's combine(<flow>, stream, self.<conc>).
template <class D>
PyObject* dose_block_combine(Call& c) {
    return c.forward("combine", {param(1), param(2), self_attr(D::conc)});
}

template <class D>
const ModuleDecl dose_module{
    {
        {"outputs", {obj("u"), num(D::conc)}, dose_outputs<D>},
        {"combine", {num(D::flow), obj("stream"), num(D::conc)}, dose_combine<D>},
    },
    {
        D::cls,
        nullptr,
        {
            {"__init__", {obj("self"), obj(D::conc)}, dose_block_init<D>},
            {"outputs", {obj("self"), obj("u")}, dose_block_outputs<D>},
            {"combine", {obj("self"), obj(D::flow), obj("stream")}, dose_block_combine<D>},
        },
        {},
    },
    {"outputs", "combine", D::cls, "Block"},
};

}  // namespace
}  // namespace tw
