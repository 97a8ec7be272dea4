// Module flowlag: a whole water-line stream delayed by a first-order lag, held as loads.
#include "common/frame.h"
#include "common/reactor_layout.h"
#include "kernels/lags.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NX = ReactorStream::size;

// init_state(XINIT): the values are taken as loads already.
PyObject* init_state(Call& c) {
    return c.copy_of(c.vec(0, NX), NX).release();
}

// outputs(x)
PyObject* outputs(Call& c) {
    Vec x = c.vec(0, NX);
    Vec y = c.result(NX);
    loads_to_stream(x, y);
    return y.release();
}

// rhs(x, u, timeconst)
PyObject* rhs(Call& c) {
    Vec x = c.vec(0, NX);
    Vec u = c.vec(1, NX);
    Vec dx = c.result(NX);
    load_lag_rhs(x, u, c.num(2), dx);
    return dx.release();
}

// Block.__init__(self, XINIT, timeconst)
PyObject* block_init(Call& c) {
    PyObject* self = c.arg(0);
    c.set_attr(self, "x", c.call("init_state", {c.arg(1)}).get());
    c.set_attr(self, "timeconst", to_float(c.arg(2)).get());
    return none();
}

// Block.outputs(self)
PyObject* block_outputs(Call& c) { return c.forward("outputs", {self_attr("x")}); }

// Block.rhs(self, u)
PyObject* block_rhs(Call& c) { return c.forward("rhs", {self_attr("x"), param(1), self_attr("timeconst")}); }

const ModuleDecl decl{
    {
        {"init_state", {obj("XINIT")}, init_state},
        {"outputs", {obj("x")}, outputs},
        {"rhs", {obj("x"), obj("u"), num("timeconst")}, rhs},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__", {obj("self"), obj("XINIT"), obj("timeconst")}, block_init},
            {"outputs", {obj("self")}, block_outputs},
            {"rhs", {obj("self"), obj("u")}, block_rhs},
        },
        {},
    },
    {"init_state", "outputs", "rhs", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
