// Module digesterion: the anaerobic digester (ADM1) with the hydrogen ion and the ion forms given
// in the input (a DigesterStream followed by the seven acid-base values).
#include "families/digester_module.h"
#include "kernels/digester.h"

namespace {
using Module = tw::DigesterModule<tw::DigesterIonInput::size, tw::DigesterOutputs::size,
                                  tw::digester_outputs_external_ph, tw::digester_rhs_external_ph>;
}

TANKWORKS_MODULE(Module::decl())
