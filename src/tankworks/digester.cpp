// Module digester: the anaerobic digester (ADM1) with the ion forms and the gas phase as states and
// the hydrogen ion from the charge balance.
#include "families/digester_module.h"
#include "kernels/digester.h"

namespace {
using Module = tw::DigesterModule<tw::DigesterStream::size, tw::DigesterOutputs::size, tw::digester_outputs,
                                  tw::digester_rhs>;
}

TANKWORKS_MODULE(Module::decl())
