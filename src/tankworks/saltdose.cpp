// Module saltdose: dosing point of a metal salt into the metal hydroxides.
#include "families/dose_module.h"

namespace {
struct MetalSalt {
    static constexpr int dosed = tw::ReactorStream::XMeOH;
    static constexpr const char* flow = "metal_flow";
    static constexpr const char* conc = "metal_source_conc";
    static constexpr const char* cls = "SaltDose";
};
}  // namespace

TANKWORKS_MODULE(tw::dose_module<MetalSalt>)
