// The module layer shared by the three digester blocks (digester, digesterion, digesterhydro):
// init_state, outputs, rhs and the class Block. The formulations differ only in the length of the
// input u, the length of the outputs and the two kernels; a module source names those and ends
// with TANKWORKS_MODULE(DigesterModule<...>::decl()).
#pragma once

#include "../common/digester_layout.h"
#include "../common/frame.h"

namespace tw {

using DigesterKernel = void (*)(const double* x, const double* u, const double* p, const double* dim,
                                double* result);

template <Py_ssize_t NU, Py_ssize_t NY, DigesterKernel OUTPUTS, DigesterKernel RHS>
struct DigesterModule {
    static constexpr Py_ssize_t NX = DigesterState::size;
    static constexpr Py_ssize_t NP = DigesterParameters::size;
    static constexpr Py_ssize_t ND = DigesterDimensions::size;

    // init_state(XINIT): a new state holding the first 42 values.
    static PyObject* init_state(Call& c) {
        return c.copy_of(c.vec_at_least(0, NX), NX).release();
    }

    // The kernels read the first values of each vector (at-least checks, in the order x, u, par, dim).
    template <Py_ssize_t N, DigesterKernel KERNEL>
    static PyObject* apply(Call& c) {
        Vec x = c.vec_at_least(0, NX);
        Vec u = c.vec_at_least(1, NU);
        Vec p = c.vec_at_least(2, NP);
        Vec dim = c.vec_at_least(3, ND);
        Vec r = c.result(N);
        KERNEL(x, u, p, dim, r);
        return r.release();
    }

    // Block.__init__(self, XINIT, par, dim): the state from init_state, own copies of the first
    // 100 parameters and the first 2 dimensions.
    static PyObject* block_init(Call& c) {
        PyObject* self = c.arg(0);
        c.set_attr(self, "x", c.call("init_state", {c.arg(1)}).get());
        c.store_prefix_copy(self, "par", c.arg(2), NP, "par must contain at least 100 values");
        c.store_prefix_copy(self, "dim", c.arg(3), ND, "dim must contain at least 2 values");
        return none();
    }

    // Block.outputs(self, u) and Block.rhs(self, u): the module function looked up now, applied
    // to the block's x, u and the block's par and dim.
    template <const char* const* NAME>
    static PyObject* forward(Call& c) {
        return c.forward(*NAME, {self_attr("x"), param(1), self_attr("par"), self_attr("dim")});
    }

    static constexpr const char* outputs_name = "outputs";
    static constexpr const char* rhs_name = "rhs";

    static const ModuleDecl& decl() {
        static const ModuleDecl d{
            {
                {"init_state", {obj("XINIT")}, init_state},
                {"outputs", {obj("x"), obj("u"), obj("par"), obj("dim")}, apply<NY, OUTPUTS>},
                {"rhs", {obj("x"), obj("u"), obj("par"), obj("dim")}, apply<NX, RHS>},
            },
            {
                "Block",
                nullptr,
                {
                    {"__init__", {obj("self"), obj("XINIT"), obj("par"), obj("dim")}, block_init},
                    {"outputs", {obj("self"), obj("u")}, forward<&outputs_name>},
                    {"rhs", {obj("self"), obj("u")}, forward<&rhs_name>},
                },
                {},
            },
            {"init_state", "outputs", "rhs", "Block"},
        };
        return d;
    }
};

}  // namespace tw
