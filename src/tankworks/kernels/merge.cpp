// Assembly of the standard digester output from a formulation's outputs and the acid-base values
// (and dissolved hydrogen) that the caller supplied to it.
#include "merge.h"

#include <cmath>

#include "../common/digester_layout.h"

namespace tw {

void merge_digester_outputs(const double* u, bool with_hydrogen, double* y) {
    namespace O = DigesterOutputs;
    namespace M = MergeInput;
    // The components, flow, temperature and all five carried values pass through unchanged; the
    // formulation itself already carries its inflow's values there.
    for (int k = 0; k < O::pH; ++k) y[k] = u[k];
    if (with_hydrogen) y[DigesterStream::S_h2] = u[M::S_h2];

    // The digester's own acid-base values (33-42) are replaced by those the caller supplied.
    y[O::pH] = -std::log10(u[M::S_H_ion]);
    y[O::S_H_ion] = u[M::S_H_ion];
    for (int k = 0; k < 4; ++k) y[O::S_va_ion + k] = u[M::S_va_ion + k];
    y[O::S_hco3_ion] = u[M::S_hco3_ion];
    y[O::S_co2] = u[DigesterStream::S_IC] - u[M::S_hco3_ion];  // inorganic carbon less bicarbonate
    y[O::S_nh3] = u[M::S_nh3];
    y[O::S_nh4_ion] = u[DigesterStream::S_IN] - u[M::S_nh3];   // inorganic nitrogen less free ammonia

    // The gas phase, its pressures and the gas flow.
    for (int k = O::S_gas_h2; k < O::size; ++k) y[k] = u[k];
}

}  // namespace tw
