// Assembly of the standard digester output (DigesterOutputs, 51 values) for the digester
// formulations whose hydrogen ion and ion forms, and possibly dissolved hydrogen, are given by the
// caller rather than integrated.
#pragma once

namespace tw {

// The assemblers' input: the formulation's outputs (0-50, DigesterOutputs layout) followed by the
// seven acid-base values and, for the formulation with given hydrogen, the dissolved hydrogen.
namespace MergeInput {
constexpr int outputs = 51;    // 0-50: the formulation's outputs
constexpr int S_H_ion = 51;    // hydrogen-ion concentration, kmol/m3
constexpr int S_va_ion = 52;   // 52-55: valerate, butyrate, propionate, acetate ions, kg COD/m3
constexpr int S_hco3_ion = 56; // bicarbonate, kmol C/m3
constexpr int S_nh3 = 57;      // free ammonia, kmol N/m3
constexpr int ion_size = 58;   // input of the ion formulation's assembler
constexpr int S_h2 = 58;       // dissolved hydrogen solved for the digester, kg COD/m3
constexpr int hydro_size = 59; // input of the assembler with given hydrogen
}  // namespace MergeInput

// Fills the 51 values of y from u: the components, flow, temperature and carried values and the
// gas phase are copied; pH, the ion forms, dissolved carbon dioxide and ammonium come from the
// acid-base values. With with_hydrogen, the dissolved hydrogen (y[7]) is u[58] instead of u[7].
void merge_digester_outputs(const double* u, bool with_hydrogen, double* y);

}  // namespace tw
