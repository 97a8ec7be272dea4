// Module divider: divides one water-line stream into two outlets of the same composition, by a
// fraction or by a flow, as the rule `type` says.
#include "common/frame.h"
#include "families/outlets.h"
#include "common/reactor_layout.h"
#include "kernels/hydraulics.h"

#include <cstring>

namespace {

using namespace tw;
constexpr Py_ssize_t NS = ReactorStream::size;
constexpr Py_ssize_t NU = NS + 1;  // the inflow followed by the control value

// outputs(u, type)
PyObject* outputs(Call& c) {
    Vec u = c.vec(0, NU);
    Vec y = c.result(2 * NS);
    split_flow(u, c.i32(1), y);
    return y.release();
}

// split(stream, control, type): the module's outputs on the inflow and control, as two outlets.
PyObject* split(Call& c) {
    Vec stream = c.vec(0, NS);
    Vec u = c.result(NU);
    std::memcpy(u.data(), stream.data(), NS * sizeof(double));
    u[NS] = c.num(1);
    Ref type = Ref::steal(PyLong_FromLong(c.i32(2)));
    Ref y = c.call("outputs", {u.object(), type.get()});
    return outlet_pair(c, y);
}

// Divider.__init__(self, type): keeps int(type).
PyObject* block_init(Call& c) {
    c.set_attr(c.arg(0), "type", to_int(c.arg(1)).get());
    return none();
}

// Divider.outputs(self, u)
PyObject* block_outputs(Call& c) { return c.forward("outputs", {param(1), self_attr("type")}); }

// Divider.split(self, stream, control)
PyObject* block_split(Call& c) { return c.forward("split", {param(1), param(2), self_attr("type")}); }

const ModuleDecl decl{
    {
        {"outputs", {obj("u"), int32("type")}, outputs},
        {"split", {obj("stream"), num("control"), int32("type")}, split},
    },
    {
        "Divider",
        nullptr,
        {
            {"__init__", {obj("self"), obj("type")}, block_init},
            {"outputs", {obj("self"), obj("u")}, block_outputs},
            {"split", {obj("self"), obj("stream"), obj("control")}, block_split},
        },
        {},
    },
    {"outputs", "split", "Divider", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
