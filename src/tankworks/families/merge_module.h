// The module layer shared by the two digester output assemblers (`ionmerge`, `ionhydromerge`):
// one function `outputs(u)` and a class `Block` without state whose method forwards to it. The
// two modules differ only in the input length and in whether the input carries dissolved hydrogen.
#pragma once

#include "../common/frame.h"
#include "../common/digester_layout.h"
#include "../kernels/merge.h"

namespace tw {

// outputs(u): u holds exactly n values; returns a new DigesterOutputs vector.
inline PyObject* merge_outputs(Call& c, Py_ssize_t n, bool with_hydrogen) {
    Vec u = c.vec(0, n);
    Vec y = c.result(DigesterOutputs::size);
    merge_digester_outputs(u, with_hydrogen, y);
    return y.release();
}

// Block.outputs(self, u): the module function `outputs`, looked up at the call.
inline PyObject* merge_block_outputs(Call& c) { return c.forward("outputs", {param(1)}); }

// The module's declaration around its `outputs` body.
inline ModuleDecl merge_module(Body outputs) {
    return {
        {{"outputs", {obj("u")}, outputs}},
        {"Block", nullptr, {{"outputs", {obj("self"), obj("u")}, merge_block_outputs}}, {}},
        {"outputs", "Block"},
    };
}

}  // namespace tw
