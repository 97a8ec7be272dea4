// Module digesterhydro: the anaerobic digester (ADM1) with the hydrogen ion, the ion forms and the
// dissolved hydrogen given in the input; its outputs feed the dissolved-hydrogen solver.
#include "families/digester_module.h"
#include "kernels/digester.h"

namespace {
using Module = tw::DigesterModule<tw::DigesterHydroInput::size, tw::DigesterHydroOutputs::size,
                                  tw::digester_outputs_external_ph_h2, tw::digester_rhs_external_ph_h2>;
}

TANKWORKS_MODULE(Module::decl())
