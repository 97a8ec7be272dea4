// Module tankoverflow: routes a storage tank's inflow into the tank or through its bypass.
#include "common/frame.h"
#include "kernels/bypass.h"

namespace {

using namespace tw;

// outputs(u, vol)
PyObject* outputs(Call& c) {
    Vec u = c.vec(0, BypassInput::size);
    Vec y = c.result(BypassOutputs::size);
    bypass_outputs(u, c.num(1), y);
    return y.release();
}

// Block.__init__(self, vol)
PyObject* block_init(Call& c) {
    c.set_attr(c.arg(0), "vol", to_float(c.arg(1)).get());
    return none();
}

// Block.outputs(self, u)
PyObject* block_outputs(Call& c) { return c.forward("outputs", {param(1), self_attr("vol")}); }

const ModuleDecl decl{
    {
        {"outputs", {obj("u"), num("vol")}, outputs},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__", {obj("self"), obj("vol")}, block_init},
            {"outputs", {obj("self"), obj("u")}, block_outputs},
        },
        {},
    },
    {"outputs", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
