// Module fromdigester: a digester stream (with the digester's pH and the temperature to return)
// converted into a water-line stream by COD, nitrogen and charge bookkeeping.
#include "families/interface_module.h"
#include "common/reactor_layout.h"
#include "kernels/interfaces.h"

namespace {

using namespace tw;

// outputs(u, par): u at least 35 values, par at least 23; a new ReactorStream.
const ModuleDecl decl = interface_module::declaration(
    interface_module::outputs<FromDigesterInput::size, ReactorStream::size, digester_to_reactor_stream>);

}  // namespace

TANKWORKS_MODULE(decl)
