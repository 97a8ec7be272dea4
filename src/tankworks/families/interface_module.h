// The module layer shared by the two model interfaces, intodigester and fromdigester: a stateless
// conversion `outputs(u, par)` and a `Block` that keeps its own copy of the interface parameters.
// The modules differ only in their input and result lengths and in the conversion kernel.
#pragma once

#include "../common/frame.h"
#include "../common/interface_layout.h"

namespace tw {
namespace interface_module {

using Conversion = void (*)(const double* u, const double* par, double* y);

constexpr Py_ssize_t NP = InterfaceParameters::size;

// outputs(u, par): both vectors checked in the at-least form (the values after the first NU and
// NP are ignored), a new result of NY values filled by the conversion.
template <Py_ssize_t NU, Py_ssize_t NY, Conversion convert>
PyObject* outputs(Call& c) {
    Vec u = c.vec_at_least(0, NU);
    Vec par = c.vec_at_least(1, NP);
    Vec y = c.result(NY);
    convert(u, par, y);
    return y.release();
}

// Block.__init__(self, par): the block's own copy of the first 23 parameters.
inline PyObject* block_init(Call& c) {
    c.store_prefix_copy(c.arg(0), "par", c.arg(1), NP, "par must contain at least 23 values");
    return none();
}

// Block.outputs(self, u): the module function `outputs`, looked up now, on the block's parameters.
inline PyObject* block_outputs(Call& c) { return c.forward("outputs", {param(1), self_attr("par")}); }

// The declaration of an interface module around its `outputs`.
inline ModuleDecl declaration(Body outputs_body) {
    return ModuleDecl{
        {
            {"outputs", {obj("u"), obj("par")}, outputs_body},
        },
        {
            "Block",
            nullptr,
            {
                {"__init__", {obj("self"), obj("par")}, block_init},
                {"outputs", {obj("self"), obj("u")}, block_outputs},
            },
            {},
        },
        {"outputs", "Block"},
    };
}

}  // namespace interface_module
}  // namespace tw
