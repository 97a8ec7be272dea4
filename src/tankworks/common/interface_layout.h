// Index constants of the model interfaces' vectors: InterfaceParameters (shared by intodigester
// and fromdigester) and the two interface inputs, IntoDigesterInput and FromDigesterInput.
#pragma once

namespace tw {

// Parameters of both interfaces (23 values). Nitrogen contents in g N per g COD, fractions
// dimensionless, temperatures in kelvin.
namespace InterfaceParameters {
constexpr int unused = 0;   // read by neither interface
constexpr int N_aa = 1;     // amino acids and proteins
constexpr int N_xc = 2;     // composites (and, returning, the substrate made from digester biomass and inerts)
constexpr int N_bm = 3;     // biomass
constexpr int N_xi = 4;     // particulate inerts
constexpr int N_si_as = 5;  // soluble inerts of the activated-sludge side
constexpr int N_si_ad = 6;  // soluble inerts of the digester side
constexpr int f_li_xs = 7;  // lipid share of the substrate not turned into proteins
constexpr int f_li_bm = 8;  // lipid share of the degradable biomass not turned into proteins
constexpr int f_deg_bm_as = 9;   // degradable fraction of activated-sludge biomass
constexpr int f_deg_xi_as = 10;  // share of activated-sludge inerts that the digester degrades
constexpr int f_deg_bm_ad = 11;  // degradable fraction of digester biomass
constexpr int f_deg_xi_ad = 12;  // share of digester inerts that the activated-sludge side degrades
constexpr int R = 13;            // gas constant, bar m3/(kmol K)
constexpr int T_base = 14;       // K
constexpr int T_op = 15;         // digester operating temperature, K
constexpr int pK_w_base = 16;
constexpr int pK_a_va = 17, pK_a_bu = 18, pK_a_pro = 19, pK_a_ac = 20;  // no temperature correction
constexpr int pK_a_co2_base = 21;
constexpr int pK_a_IN_base = 22;
constexpr int size = 23;
}  // namespace InterfaceParameters

// Input of intodigester: a ReactorStream followed by the receiving digester's pH.
namespace IntoDigesterInput {
constexpr int pH = 26;
constexpr int size = 27;
}  // namespace IntoDigesterInput

// Input of fromdigester: a DigesterStream, the digester's pH and the returned stream's temperature.
namespace FromDigesterInput {
constexpr int pH = 33;
constexpr int TEMP_OUT = 34;  // degC
constexpr int size = 35;
}  // namespace FromDigesterInput

}  // namespace tw
