// Index constants of the digester-side vectors: DigesterStream, DigesterState, DigesterOutputs,
// DigesterHydroOutputs, AcidBaseValues, DigesterParameters, DigesterDimensions. Symbols follow the
// Anaerobic Digestion Model No. 1.
#pragma once

namespace tw {

// A digester-side stream (33 values): the 26 model components, flow, temperature and the five
// carried values of the water line.
namespace DigesterStream {
constexpr int S_su = 0;    // monosaccharides, kg COD/m3
constexpr int S_aa = 1;    // amino acids
constexpr int S_fa = 2;    // long-chain fatty acids
constexpr int S_va = 3;    // total valerate
constexpr int S_bu = 4;    // total butyrate
constexpr int S_pro = 5;   // total propionate
constexpr int S_ac = 6;    // total acetate
constexpr int S_h2 = 7;    // dissolved hydrogen
constexpr int S_ch4 = 8;   // dissolved methane
constexpr int S_IC = 9;    // inorganic carbon, kmol C/m3
constexpr int S_IN = 10;   // inorganic nitrogen, kmol N/m3
constexpr int S_I = 11;    // soluble inerts
constexpr int X_xc = 12;   // composites
constexpr int X_ch = 13;   // carbohydrates
constexpr int X_pr = 14;   // proteins
constexpr int X_li = 15;   // lipids
constexpr int X_su = 16;   // sugar degraders
constexpr int X_aa = 17;   // amino-acid degraders
constexpr int X_fa = 18;   // long-chain-fatty-acid degraders
constexpr int X_c4 = 19;   // valerate and butyrate degraders
constexpr int X_pro = 20;  // propionate degraders
constexpr int X_ac = 21;   // acetate degraders
constexpr int X_h2 = 22;   // hydrogen degraders
constexpr int X_I = 23;    // particulate inerts
constexpr int S_cat = 24;  // cations, kmol/m3
constexpr int S_an = 25;   // anions, kmol/m3
constexpr int components = 26;
constexpr int Q = 26;        // flow rate, m3/d
constexpr int TEMP = 27;     // temperature, degC
constexpr int CARRIED = 28;  // first of the five carried values
constexpr int carried = 5;
constexpr int size = 33;
}  // namespace DigesterStream

// The digester's state (42 values): the 26 components in the liquid, six ion forms, three gas-phase
// concentrations and seven reserved entries.
namespace DigesterState {
constexpr int S_va_ion = 26;    // kg COD/m3
constexpr int S_bu_ion = 27;
constexpr int S_pro_ion = 28;
constexpr int S_ac_ion = 29;
constexpr int S_hco3_ion = 30;  // kmol C/m3
constexpr int S_nh3 = 31;       // kmol N/m3
constexpr int S_gas_h2 = 32;    // kg COD/m3 of head space
constexpr int S_gas_ch4 = 33;   // kg COD/m3 of head space
constexpr int S_gas_co2 = 34;   // kmol C/m3 of head space
constexpr int RESERVED = 35;    // 35-41: derivative always 0
constexpr int size = 42;
}  // namespace DigesterState

// The digester's outputs (51 values): 0-32 in DigesterStream layout, then the acid-base and gas values.
namespace DigesterOutputs {
constexpr int pH = 33;
constexpr int S_H_ion = 34;
constexpr int S_va_ion = 35;
constexpr int S_bu_ion = 36;
constexpr int S_pro_ion = 37;
constexpr int S_ac_ion = 38;
constexpr int S_hco3_ion = 39;
constexpr int S_co2 = 40;
constexpr int S_nh3 = 41;
constexpr int S_nh4_ion = 42;
constexpr int S_gas_h2 = 43;
constexpr int S_gas_ch4 = 44;
constexpr int S_gas_co2 = 45;
constexpr int p_gas_h2 = 46;
constexpr int p_gas_ch4 = 47;
constexpr int p_gas_co2 = 48;
constexpr int P_gas = 49;
constexpr int q_gas = 50;
constexpr int size = 51;
}  // namespace DigesterOutputs

// The outputs of the formulation with given hydrogen, followed by the inflow's dissolved hydrogen.
namespace DigesterHydroOutputs {
constexpr int S_h2_in = 51;
constexpr int size = 52;
}  // namespace DigesterHydroOutputs

// Acid-base values supplied by the driver (7 values).
namespace AcidBaseValues {
constexpr int S_H_ion = 0;  // kmol/m3
constexpr int S_va_ion = 1;
constexpr int S_bu_ion = 2;
constexpr int S_pro_ion = 3;
constexpr int S_ac_ion = 4;
constexpr int S_hco3_ion = 5;
constexpr int S_nh3 = 6;
constexpr int size = 7;
}  // namespace AcidBaseValues

// Input of the formulation with given acid-base values: a DigesterStream followed by the
// AcidBaseValues (40 values).
namespace DigesterIonInput {
constexpr int ACID_BASE = 33;  // first of the AcidBaseValues
constexpr int size = 40;
}  // namespace DigesterIonInput

// Input of the formulation with given acid-base values and hydrogen: a DigesterIonInput followed
// by the dissolved hydrogen in the digester (41 values).
namespace DigesterHydroInput {
constexpr int S_h2 = 40;  // kg COD/m3
constexpr int size = 41;
}  // namespace DigesterHydroInput

namespace DigesterDimensions {
constexpr int V_liq = 0;
constexpr int V_gas = 1;
constexpr int size = 2;
}  // namespace DigesterDimensions

// The digester's parameters (100 values).
namespace DigesterParameters {
constexpr int f_sI_xc = 0, f_xI_xc = 1, f_ch_xc = 2, f_pr_xc = 3, f_li_xc = 4;
constexpr int N_xc = 5, N_I = 6, N_aa = 7;
constexpr int C_xc = 8, C_sI = 9, C_ch = 10, C_pr = 11, C_li = 12, C_xI = 13, C_su = 14, C_aa = 15;
constexpr int f_fa_li = 16, C_fa = 17;
constexpr int f_h2_su = 18, f_bu_su = 19, f_pro_su = 20, f_ac_su = 21;
constexpr int N_bac = 22;
constexpr int C_bu = 23, C_pro = 24, C_ac = 25, C_bac = 26;
constexpr int Y_su = 27;
constexpr int f_h2_aa = 28, f_va_aa = 29, f_bu_aa = 30, f_pro_aa = 31, f_ac_aa = 32;
constexpr int C_va = 33;
constexpr int Y_aa = 34, Y_fa = 35, Y_c4 = 36, Y_pro = 37;
constexpr int C_ch4 = 38;
constexpr int Y_ac = 39, Y_h2 = 40;
constexpr int k_dis = 41, k_hyd_ch = 42, k_hyd_pr = 43, k_hyd_li = 44;
constexpr int K_S_IN = 45;
constexpr int k_m_su = 46, K_S_su = 47, pH_UL_aa = 48, pH_LL_aa = 49;
constexpr int k_m_aa = 50, K_S_aa = 51;
constexpr int k_m_fa = 52, K_S_fa = 53, K_I_h2_fa = 54;
constexpr int k_m_c4 = 55, K_S_c4 = 56, K_I_h2_c4 = 57;
constexpr int k_m_pro = 58, K_S_pro = 59, K_I_h2_pro = 60;
constexpr int k_m_ac = 61, K_S_ac = 62, K_I_nh3 = 63, pH_UL_ac = 64, pH_LL_ac = 65;
constexpr int k_m_h2 = 66, K_S_h2 = 67, pH_UL_h2 = 68, pH_LL_h2 = 69;
constexpr int k_dec_su = 70, k_dec_aa = 71, k_dec_fa = 72, k_dec_c4 = 73, k_dec_pro = 74, k_dec_ac = 75,
              k_dec_h2 = 76;
constexpr int R = 77, T_base = 78, T_op = 79;
constexpr int pK_w_base = 80, pK_a_va = 81, pK_a_bu = 82, pK_a_pro = 83, pK_a_ac = 84, pK_a_co2_base = 85,
              pK_a_IN_base = 86;
constexpr int k_A_B_va = 87, k_A_B_bu = 88, k_A_B_pro = 89, k_A_B_ac = 90, k_A_B_co2 = 91, k_A_B_IN = 92;
constexpr int P_atm = 93, kLa = 94;
constexpr int p_h2o_base = 95, K_H_co2_base = 96, K_H_ch4_base = 97, K_H_h2_base = 98;
constexpr int k_p = 99;
constexpr int size = 100;
}  // namespace DigesterParameters

}  // namespace tw
