// Module settler: the primary clarifier, a completely mixed tank split into overflow, underflow
// and tank content by a retention-time-dependent removal efficiency.
#include "common/frame.h"
#include "common/reactor_layout.h"
#include "kernels/clarifier.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NX = ReactorStream::size;
constexpr Py_ssize_t NP = ClarifierParameters::size;

// init_state(XINIT)
PyObject* init_state(Call& c) {
    return c.copy_of(c.vec(0, NX), NX).release();
}

// outputs(x, u, xvector, par_p, vol, tempmodel, activate)
PyObject* outputs(Call& c) {
    Vec x = c.vec(0, NX);
    Vec u = c.vec(1, NX);
    Vec w = c.vec(2, NX);
    Vec p = c.vec(3, NP);
    Vec y = c.result(ClarifierOutputs::size);
    clarifier_outputs(x, u, w, p, c.num(4), c.num(5), c.num(6), y);
    return y.release();
}

// rhs(x, u, par_p, vol, tempmodel)
PyObject* rhs(Call& c) {
    Vec x = c.vec(0, NX);
    Vec u = c.vec(1, NX);
    Vec p = c.vec(2, NP);
    Vec dx = c.result(NX);
    clarifier_derivatives(x, u, p, c.num(3), c.num(4), dx);
    return dx.release();
}

// Block.__init__(self, XINIT, xvector, par_p, vol, tempmodel=0.0, activate=1.0). The weights and
// parameters are kept as given (no copy when already contiguous float64, no length test here:
// outputs and rhs test them at each call).
PyObject* block_init(Call& c) {
    PyObject* self = c.arg(0);
    c.set_attr(self, "x", c.call("init_state", {c.arg(1)}).get());
    c.set_attr(self, "xvector", c.np_call("ascontiguousarray", c.arg(2)).get());
    c.set_attr(self, "par_p", c.np_call("ascontiguousarray", c.arg(3)).get());
    c.set_attr(self, "vol", to_float(c.arg(4)).get());
    c.set_attr(self, "tempmodel", to_float(c.arg(5)).get());
    c.set_attr(self, "activate", to_float(c.arg(6)).get());
    return none();
}

// Block.outputs(self, u)
PyObject* block_outputs(Call& c) {
    return c.forward("outputs", {self_attr("x"), param(1), self_attr("xvector"), self_attr("par_p"),
                                 self_attr("vol"), self_attr("tempmodel"), self_attr("activate")});
}

// Block.rhs(self, u)
PyObject* block_rhs(Call& c) {
    return c.forward("rhs", {self_attr("x"), param(1), self_attr("par_p"), self_attr("vol"), self_attr("tempmodel")});
}

const ModuleDecl decl{
    {
        {"init_state", {obj("XINIT")}, init_state},
        {"outputs",
         {obj("x"), obj("u"), obj("xvector"), obj("par_p"), num("vol"), num("tempmodel"), num("activate")},
         outputs},
        {"rhs", {obj("x"), obj("u"), obj("par_p"), num("vol"), num("tempmodel")}, rhs},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__",
             {obj("self"), obj("XINIT"), obj("xvector"), obj("par_p"), obj("vol"),
              opt_float("tempmodel", 0.0), opt_float("activate", 1.0)},
             block_init},
            {"outputs", {obj("self"), obj("u")}, block_outputs},
            {"rhs", {obj("self"), obj("u")}, block_rhs},
        },
        {},
    },
    {"init_state", "outputs", "rhs", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
