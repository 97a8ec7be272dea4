// Module ionhydromerge: the standard digester output of the formulation with given acid-base
// values and dissolved hydrogen, from its first 51 outputs, the seven acid-base values and the
// dissolved hydrogen solved by `hydrocalc`.
#include "families/merge_module.h"

namespace {

using namespace tw;

// outputs(u), u = the formulation's first 51 outputs, the acid-base values, the dissolved
// hydrogen (59 values)
PyObject* outputs(Call& c) { return merge_outputs(c, MergeInput::hydro_size, true); }

const ModuleDecl decl = merge_module(outputs);

}  // namespace

TANKWORKS_MODULE(decl)
