// Module organicdose: dosing point of an external carbon source into the fermentation products.
#include "families/dose_module.h"

namespace {
struct CarbonSource {
    static constexpr int dosed = tw::ReactorStream::SA;
    static constexpr const char* flow = "carbon_flow";
    static constexpr const char* conc = "carbon_source_conc";
    static constexpr const char* cls = "OrganicDose";
};
}  // namespace

TANKWORKS_MODULE(tw::dose_module<CarbonSource>)
