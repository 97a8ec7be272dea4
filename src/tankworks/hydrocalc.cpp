// Module hydrocalc: the dissolved hydrogen of a digester solved from the steady hydrogen balance
// instead of integrated. The block holds the current estimate; `update` overwrites it in place.
#include "common/frame.h"
#include "common/digester_layout.h"
#include "kernels/hydrogen.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NU = DigesterHydroOutputs::size;
constexpr Py_ssize_t NP = DigesterParameters::size - 1;  // the gas-outlet coefficient is not used
constexpr Py_ssize_t NDIM = 1;                           // the liquid volume

// init_state(XINIT)
PyObject* init_state(Call& c) {
    Vec x = c.result(1);
    x[0] = c.num(0);
    return x.release();
}

// outputs(x)
PyObject* outputs(Call& c) {
    return c.copy_of(c.vec_at_least(0, 1), 1).release();
}

// update(x, u, par, dim): solves into x[0] of the array the check of x returned (the caller's own
// array when it already is a contiguous float64 vector) and returns that array.
PyObject* update(Call& c) {
    Vec x = c.vec_at_least(0, 1);
    Vec u = c.vec_at_least(1, NU);
    Vec p = c.vec_at_least(2, NP);
    Vec dim = c.vec_at_least(3, NDIM);
    // The solution must reach the array that is returned: a read-only array cannot take it.
    if (!x.writable()) {
        PyErr_SetString(PyExc_ValueError, "assignment destination is read-only");
        throw PyError{};
    }
    hydrogen_balance_solve(x, u, p, dim);
    return x.release();
}

// solve(u, XINIT, par, dim): update(init_state(XINIT), u, par, dim), returning the new state.
PyObject* solve(Call& c) {
    Ref x = c.call("init_state", {new_float(c.num(1)).get()});
    c.call("update", {x.get(), c.arg(0), c.arg(2), c.arg(3)});
    return x.release();
}

// Block.__init__(self, XINIT, par, dim)
PyObject* block_init(Call& c) {
    PyObject* self = c.arg(0);
    c.set_attr(self, "x", c.call("init_state", {to_float(c.arg(1)).get()}).get());
    c.store_prefix_copy(self, "par", c.arg(2), NP, "par must contain at least 99 values");
    c.store_prefix_copy(self, "dim", c.arg(3), NDIM, "dim must contain at least 1 value");
    return none();
}

// Block.outputs(self)
PyObject* block_outputs(Call& c) {
    Ref x = c.attr(c.arg(0), "x");
    return c.call("outputs", {x.get()}).release();
}

// Block.update(self, u): returns the block's own x, solved in place.
PyObject* block_update(Call& c) {
    PyObject* self = c.arg(0);
    Ref x = c.attr(self, "x");
    Ref par = c.attr(self, "par");
    Ref dim = c.attr(self, "dim");
    return c.call("update", {x.get(), c.arg(1), par.get(), dim.get()}).release();
}

const ModuleDecl decl{
    {
        {"init_state", {num("XINIT")}, init_state},
        {"outputs", {obj("x")}, outputs},
        {"update", {obj("x"), obj("u"), obj("par"), obj("dim")}, update},
        {"solve", {obj("u"), num("XINIT"), obj("par"), obj("dim")}, solve},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__", {obj("self"), obj("XINIT"), obj("par"), obj("dim")}, block_init},
            {"outputs", {obj("self")}, block_outputs},
            {"update", {obj("self"), obj("u")}, block_update},
        },
        {},
    },
    {"init_state", "outputs", "update", "solve", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
