// Module digestmix: junction of two digester-side streams, for instance two feeds of a digester.
#include "families/combiner_module.h"
#include "common/digester_layout.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NS = DigesterStream::size;

// outputs(u): u holds two DigesterStreams back to back (exactly 66 values).
PyObject* outputs(Call& c) {
    Vec u = c.vec(0, 2 * NS);
    Vec y = c.result(NS);
    mix_digester_streams(u, y);
    return y.release();
}

const ModuleDecl decl = junction_module(outputs, combine_streams<2, NS>, 2);

}  // namespace

TANKWORKS_MODULE(decl)
