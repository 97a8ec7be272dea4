// Module ionmerge: the standard digester output of the formulation with given acid-base values,
// from its 51 outputs and the seven acid-base values the caller supplied to it.
#include "families/merge_module.h"

namespace {

using namespace tw;

// outputs(u), u = the formulation's outputs followed by the acid-base values (58 values)
PyObject* outputs(Call& c) { return merge_outputs(c, MergeInput::ion_size, false); }

const ModuleDecl decl = merge_module(outputs);

}  // namespace

TANKWORKS_MODULE(decl)
