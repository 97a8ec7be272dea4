// Module dewatering: divides digested sludge into dewatered sludge of a set dry-solids content and
// reject water, so that a set share of the particulate load ends in the sludge.
#include "common/frame.h"
#include "families/outlets.h"
#include "common/reactor_layout.h"
#include "kernels/hydraulics.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NS = ReactorStream::size;
constexpr Py_ssize_t NP = 2;  // dry-solids content and solids capture, percent

// outputs(u, par)
PyObject* outputs(Call& c) {
    Vec u = c.vec(0, NS);
    Vec par = c.vec(1, NP);
    Vec y = c.result(2 * NS);
    dewater(u, par, y);
    return y.release();
}

// split(stream, par): the module's outputs, as two outlets (sludge, reject water).
PyObject* split(Call& c) {
    Ref y = c.call("outputs", {c.arg(0), c.arg(1)});
    return outlet_pair(c, y);
}

// Block.__init__(self, par): keeps its own copy of the first two values.
PyObject* block_init(Call& c) {
    c.store_prefix_copy(c.arg(0), "par", c.arg(1), NP, "par must contain at least two values");
    return none();
}

// Block.outputs(self, u)
PyObject* block_outputs(Call& c) { return c.forward("outputs", {param(1), self_attr("par")}); }

// Block.split(self, stream)
PyObject* block_split(Call& c) { return c.forward("split", {param(1), self_attr("par")}); }

const ModuleDecl decl{
    {
        {"outputs", {obj("u"), obj("par")}, outputs},
        {"split", {obj("stream"), obj("par")}, split},
    },
    {
        "Block",
        nullptr,
        {
            {"__init__", {obj("self"), obj("par")}, block_init},
            {"outputs", {obj("self"), obj("u")}, block_outputs},
            {"split", {obj("self"), obj("stream")}, block_split},
        },
        {},
    },
    {"outputs", "split", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
