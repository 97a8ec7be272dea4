// Module intodigester: a water-line stream (with the receiving digester's pH) converted into a
// digester inflow by COD, nitrogen and charge bookkeeping.
#include "common/digester_layout.h"
#include "families/interface_module.h"
#include "kernels/interfaces.h"

namespace {

using namespace tw;

// outputs(u, par): u at least 27 values, par at least 23; a new DigesterStream.
const ModuleDecl decl = interface_module::declaration(
    interface_module::outputs<IntoDigesterInput::size, DigesterStream::size, reactor_to_digester_stream>);

}  // namespace

TANKWORKS_MODULE(decl)
