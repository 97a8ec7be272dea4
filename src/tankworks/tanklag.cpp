// Module tanklag (also built as acidlag): a first-order lag of one value. The module name comes
// from the build, so this one source serves both modules.
#include "common/frame.h"
#include "kernels/lags.h"

namespace {

using namespace tw;

// init_state(xinit)
PyObject* init_state(Call& c) {
    Vec x = c.result(1);
    x[0] = c.num(0);
    return x.release();
}

// outputs(x): a new array holding the state.
PyObject* outputs(Call& c) {
    return c.copy_of(c.vec(0, 1), 1).release();
}

// rhs(x, u, timeconst)
PyObject* rhs(Call& c) {
    Vec x = c.vec(0, 1);
    Vec u = c.vec(1, 1);
    Vec dx = c.result(1);
    scalar_lag_rhs(x, u, c.num(2), dx);
    return dx.release();
}

// Block.__init__(self, xinit, timeconst)
PyObject* block_init(Call& c) {
    PyObject* self = c.arg(0);
    Ref xinit = to_float(c.arg(1));
    c.set_attr(self, "x", c.call("init_state", {xinit.get()}).get());
    c.set_attr(self, "timeconst", to_float(c.arg(2)).get());
    return none();
}

// Block.outputs(self)
PyObject* block_outputs(Call& c) { return c.forward("outputs", {self_attr("x")}); }

// Block.rhs(self, u)
PyObject* block_rhs(Call& c) { return c.forward("rhs", {self_attr("x"), param(1), self_attr("timeconst")}); }

const ModuleDecl decl{
    {
        {"init_state", {num("xinit")}, init_state},
        {"outputs", {obj("x")}, outputs},
        {"rhs", {obj("x"), obj("u"), num("timeconst")}, rhs},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__", {obj("self"), obj("xinit"), obj("timeconst")}, block_init},
            {"outputs", {obj("self")}, block_outputs},
            {"rhs", {obj("self"), obj("u")}, block_rhs},
        },
        {},
    },
    {"init_state", "outputs", "rhs", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
