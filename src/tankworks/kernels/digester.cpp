// Anaerobic Digestion Model No. 1: one kernel for the derivatives and one for the outputs, each a
// template over the formulation, so that the three digester blocks share every formula.
//
// The derivative kernel clips the state at 0 for the kinetics (a NaN passes), corrects the
// constants to the operating temperature, takes the hydrogen ion from the charge balance, forms the
// inhibitions and the 19 process rates, the liquid-phase derivatives with dilution, the six
// acid-base rates and the gas phase. The outputs kernel repeats the temperature correction and the
// charge balance on the unclipped state and reports gas pressures and flow.
// Every formula is evaluated left to right as written, so results are reproducible bit for bit.
#include "digester.h"

#include <cmath>

#include "../common/digester_layout.h"

namespace tw {
namespace {

namespace S = DigesterStream;
namespace X = DigesterState;
namespace Y = DigesterOutputs;
namespace P = DigesterParameters;

// Where the formulation takes its quantities from.
//   acid_base_from_input: S_H = u[33], bicarbonate u[38] and free ammonia u[39] (unclipped) replace
//     the charge balance and the ion states 30 and 31; the ion derivatives 26-31 are 0; the partial
//     pressures use the unclipped gas states x[32..34] (the outflow terms keep the clipped ones).
//   h2_from_input: the dissolved hydrogen u[40] (unclipped) replaces state 7 in the inhibitions,
//     the hydrogen uptake and the hydrogen transfer; dx[7] = 0.
struct AllDifferential {
    static constexpr bool acid_base_from_input = false;
    static constexpr bool h2_from_input = false;
};
struct ExternalPh {
    static constexpr bool acid_base_from_input = true;
    static constexpr bool h2_from_input = false;
};
struct ExternalPhH2 {
    static constexpr bool acid_base_from_input = true;
    static constexpr bool h2_from_input = true;
};

constexpr int S_H_in = DigesterIonInput::ACID_BASE + AcidBaseValues::S_H_ion;        // 33
constexpr int ion_in = DigesterIonInput::ACID_BASE + AcidBaseValues::S_va_ion;       // 34
constexpr int hco3_in = DigesterIonInput::ACID_BASE + AcidBaseValues::S_hco3_ion;    // 38
constexpr int nh3_in = DigesterIonInput::ACID_BASE + AcidBaseValues::S_nh3;          // 39
constexpr int h2_in = DigesterHydroInput::S_h2;                                      // 40

inline double clip(double v) { return v < 0 ? 0.0 : v; }

// Temperature factor: fT = (1/T_base - 1/T_op) / (R*100).
inline double temperature_factor(const double* p) {
    return (1.0 / p[P::T_base] - 1.0 / p[P::T_op]) / (p[P::R] * 100.0);
}

// The water-vapour pressure; the temperature difference is scaled by 5290 directly.
inline double vapour_pressure(const double* p) {
    return p[P::p_h2o_base] * std::exp(5290.0 * (1.0 / p[P::T_base] - 1.0 / p[P::T_op]));
}

// Hydrogen ion: the positive root of S_H^2 + phi*S_H - K_w = 0, with the charge-balance term phi of the
// cations and ammonium less bicarbonate, the four acid ions (kg COD -> kmol: 64, 112, 160, 208 kg
// COD per kmol of acetate, propionate, butyrate, valerate) and the anions.
inline double hydrogen_ion(const double* c, double K_w) {
    double phi = c[S::S_IN] - c[X::S_nh3] + c[S::S_cat] - c[X::S_hco3_ion] - c[X::S_ac_ion] * 0.015625 -
                 c[X::S_pro_ion] / 112.0 - c[X::S_bu_ion] / 160.0 - c[X::S_va_ion] / 208.0 - c[S::S_an];
    return std::sqrt(phi * phi + 4.0 * K_w) * 0.5 - phi * 0.5;
}

// Hill-type pH inhibition between an upper and a lower pH limit.
inline double ph_inhibition(double S_H, double UL, double LL) {
    double K_pH = std::pow(10.0, -(UL + LL) * 0.5);
    double n = 3.0 / (UL - LL);
    double K_pH_n = std::pow(K_pH, n);
    return K_pH_n / (std::pow(S_H, n) + K_pH_n);
}

template <class F>
void rhs_kernel(const double* x, const double* u, const double* p, const double* dim, double* dx) {
    // The clipped state.
    double s[X::RESERVED];
    for (int k = 0; k < X::RESERVED; ++k) s[k] = clip(x[k]);

    const double R = p[P::R];
    const double T_op = p[P::T_op];

    // Temperature-corrected constants.
    const double fT = temperature_factor(p);
    const double K_H_h2 = p[P::K_H_h2_base] * std::exp(-4180.0 * fT);
    const double K_H_ch4 = p[P::K_H_ch4_base] * std::exp(-14240.0 * fT);
    const double K_H_co2 = p[P::K_H_co2_base] * std::exp(-19410.0 * fT);
    const double p_h2o = vapour_pressure(p);

    // From the charge balance (or the given values): hydrogen ion, bicarbonate, free ammonia.
    double S_H, S_hco3, S_nh3;
    double K_a_va = 0, K_a_bu = 0, K_a_pro = 0, K_a_ac = 0, K_a_co2 = 0, K_a_IN = 0;
    if constexpr (F::acid_base_from_input) {
        S_H = u[S_H_in];
        S_hco3 = u[hco3_in];
        S_nh3 = u[nh3_in];
    } else {
        const double K_w = std::pow(10.0, -p[P::pK_w_base]) * std::exp(55900.0 * fT);
        K_a_va = std::pow(10.0, -p[P::pK_a_va]);
        K_a_bu = std::pow(10.0, -p[P::pK_a_bu]);
        K_a_pro = std::pow(10.0, -p[P::pK_a_pro]);
        K_a_ac = std::pow(10.0, -p[P::pK_a_ac]);
        K_a_co2 = std::pow(10.0, -p[P::pK_a_co2_base]) * std::exp(7646.0 * fT);
        K_a_IN = std::pow(10.0, -p[P::pK_a_IN_base]) * std::exp(51965.0 * fT);
        S_H = hydrogen_ion(s, K_w);
        S_hco3 = s[X::S_hco3_ion];
        S_nh3 = s[X::S_nh3];
    }
    // The dissolved hydrogen seen by the kinetics and the transfer.
    double S_h2;
    if constexpr (F::h2_from_input) {
        S_h2 = u[h2_in];
    } else {
        S_h2 = s[S::S_h2];
    }

    // pH inhibitions.
    const double I_pH_aa = ph_inhibition(S_H, p[P::pH_UL_aa], p[P::pH_LL_aa]);
    const double I_pH_ac = ph_inhibition(S_H, p[P::pH_UL_ac], p[P::pH_LL_ac]);
    const double I_pH_h2 = ph_inhibition(S_H, p[P::pH_UL_h2], p[P::pH_LL_h2]);

    // Nitrogen limitation and inhibitions: an inorganic nitrogen of exactly 0 gives 1/(inf + 1) = 0.
    const double I_IN = 1.0 / (p[P::K_S_IN] / s[S::S_IN] + 1.0);
    const double I_h2_fa = 1.0 / (S_h2 / p[P::K_I_h2_fa] + 1.0);
    const double I_h2_c4 = 1.0 / (S_h2 / p[P::K_I_h2_c4] + 1.0);
    const double I_h2_pro = 1.0 / (S_h2 / p[P::K_I_h2_pro] + 1.0);
    const double I_nh3 = 1.0 / (S_nh3 / p[P::K_I_nh3] + 1.0);
    const double I_5 = I_pH_aa * I_IN;

    // The 19 process rates.
    const double r1 = s[S::X_xc] * p[P::k_dis];
    const double r2 = s[S::X_ch] * p[P::k_hyd_ch];
    const double r3 = s[S::X_pr] * p[P::k_hyd_pr];
    const double r4 = s[S::X_li] * p[P::k_hyd_li];
    const double r5 = s[S::S_su] * p[P::k_m_su] / (s[S::S_su] + p[P::K_S_su]) * s[S::X_su] * I_5;
    const double r6 = s[S::S_aa] * p[P::k_m_aa] / (s[S::S_aa] + p[P::K_S_aa]) * s[S::X_aa] * I_5;
    const double r7 = I_h2_fa * I_5 * (s[S::S_fa] * p[P::k_m_fa] / (s[S::S_fa] + p[P::K_S_fa]) * s[S::X_fa]);
    // Valerate and butyrate share one biomass; each uptake is weighted by its share of the two.
    const double c4_sum = s[S::S_bu] + s[S::S_va] + 1e-6;
    const double r8 = s[S::S_va] * p[P::k_m_c4] / (p[P::K_S_c4] + s[S::S_va]) * s[S::X_c4] * s[S::S_va] / c4_sum *
                      (I_h2_c4 * I_5);
    const double r9 = s[S::S_bu] * p[P::k_m_c4] / (p[P::K_S_c4] + s[S::S_bu]) * s[S::X_c4] * s[S::S_bu] / c4_sum *
                      (I_h2_c4 * I_5);
    const double r10 = p[P::k_m_pro] * s[S::S_pro] / (p[P::K_S_pro] + s[S::S_pro]) * s[S::X_pro] * (I_h2_pro * I_5);
    const double r11 =
        I_pH_ac * I_IN * I_nh3 * (p[P::k_m_ac] * s[S::S_ac] / (p[P::K_S_ac] + s[S::S_ac]) * s[S::X_ac]);
    const double r12 = I_pH_h2 * I_IN * (p[P::k_m_h2] * S_h2 / (p[P::K_S_h2] + S_h2) * s[S::X_h2]);
    const double r13 = p[P::k_dec_su] * s[S::X_su];
    const double r14 = p[P::k_dec_aa] * s[S::X_aa];
    const double r15 = p[P::k_dec_fa] * s[S::X_fa];
    const double r16 = p[P::k_dec_c4] * s[S::X_c4];
    const double r17 = p[P::k_dec_pro] * s[S::X_pro];
    const double r18 = p[P::k_dec_ac] * s[S::X_ac];
    const double r19 = p[P::k_dec_h2] * s[S::X_h2];

    // Partial pressures (kg COD -> kmol: 16 per kmol of hydrogen, 64 per kmol of methane).
    const double* g = F::acid_base_from_input ? x : s;
    const double p_gas_h2 = R * g[X::S_gas_h2] * T_op / 16.0;
    const double p_gas_ch4 = R * g[X::S_gas_ch4] * T_op / 64.0;
    const double p_gas_co2 = R * g[X::S_gas_co2] * T_op;
    const double P_gas = p_h2o + ((p_gas_ch4 + p_gas_h2) + p_gas_co2);

    // Gas flow: gas leaves only while the head space is above atmospheric pressure (NaN passes).
    const double q_gas = clip((P_gas - p[P::P_atm]) * p[P::k_p]);

    // Gas transfer from liquid to gas, per m3 of liquid.
    const double kLa = p[P::kLa];
    const double rT_h2 = (S_h2 - K_H_h2 * 16.0 * p_gas_h2) * kLa;
    const double rT_ch4 = (s[S::S_ch4] - K_H_ch4 * 64.0 * p_gas_ch4) * kLa;
    const double rT_co2 = (s[S::S_IC] - S_hco3 - K_H_co2 * p_gas_co2) * kLa;

    // Liquid phase: dilution on the raw state and inflow, then the stoichiometry.
    const double V_liq = dim[DigesterDimensions::V_liq];
    const double V_gas = dim[DigesterDimensions::V_gas];
    const double Q = u[S::Q];
    const double inv_V_liq = 1.0 / V_liq;
    auto dil = [&](int k) { return (u[k] - x[k]) * Q * inv_V_liq; };

    const double Y_su = p[P::Y_su], Y_aa = p[P::Y_aa], Y_fa = p[P::Y_fa], Y_c4 = p[P::Y_c4];
    const double Y_pro = p[P::Y_pro], Y_ac = p[P::Y_ac], Y_h2 = p[P::Y_h2];

    dx[S::S_su] = dil(S::S_su) + ((1.0 - p[P::f_fa_li]) * r4 + r2 - r5);
    dx[S::S_aa] = dil(S::S_aa) + (r3 - r6);
    dx[S::S_fa] = dil(S::S_fa) + (p[P::f_fa_li] * r4 - r7);
    dx[S::S_va] = dil(S::S_va) + ((1.0 - Y_aa) * p[P::f_va_aa] * r6 - r8);
    dx[S::S_bu] = (1.0 - Y_aa) * p[P::f_bu_aa] * r6 + (1.0 - Y_su) * p[P::f_bu_su] * r5 - r9 + dil(S::S_bu);
    dx[S::S_pro] = (1.0 - Y_aa) * p[P::f_pro_aa] * r6 + (1.0 - Y_su) * p[P::f_pro_su] * r5 +
                   (1.0 - Y_c4) * 0.54 * r8 - r10 + dil(S::S_pro);
    dx[S::S_ac] = (1.0 - Y_aa) * p[P::f_ac_aa] * r6 + (1.0 - Y_su) * p[P::f_ac_su] * r5 + (1.0 - Y_fa) * 0.7 * r7 +
                  (1.0 - Y_c4) * 0.31 * r8 + (1.0 - Y_c4) * 0.8 * r9 + (1.0 - Y_pro) * 0.57 * r10 - r11 +
                  dil(S::S_ac);
    if constexpr (F::h2_from_input) {
        dx[S::S_h2] = 0.0;
    } else {
        dx[S::S_h2] = (1.0 - Y_aa) * p[P::f_h2_aa] * r6 + (1.0 - Y_su) * p[P::f_h2_su] * r5 +
                      (1.0 - Y_fa) * 0.3 * r7 + (1.0 - Y_c4) * 0.15 * r8 + (1.0 - Y_c4) * 0.2 * r9 +
                      (1.0 - Y_pro) * 0.43 * r10 - r12 - rT_h2 + dil(S::S_h2);
    }
    dx[S::S_ch4] = dil(S::S_ch4) + ((1.0 - Y_h2) * r12 + (1.0 - Y_ac) * r11 - rT_ch4);

    // Inorganic carbon: each process releases the carbon of its substrates less that of its
    // products (carbon contents per kg COD).
    const double c1 = p[P::C_sI] * p[P::f_sI_xc] - p[P::C_xc] + p[P::C_ch] * p[P::f_ch_xc] +
                      p[P::C_pr] * p[P::f_pr_xc] + p[P::C_li] * p[P::f_li_xc] + p[P::C_xI] * p[P::f_xI_xc];
    const double c2 = p[P::C_su] - p[P::C_ch];
    const double c3 = p[P::C_aa] - p[P::C_pr];
    const double c4 = (1.0 - p[P::f_fa_li]) * p[P::C_su] - p[P::C_li] + p[P::C_fa] * p[P::f_fa_li];
    const double c5 = (p[P::C_pro] * p[P::f_pro_su] + p[P::C_bu] * p[P::f_bu_su] + p[P::C_ac] * p[P::f_ac_su]) *
                          (1.0 - Y_su) -
                      p[P::C_su] + Y_su * p[P::C_bac];
    const double c6 = (p[P::C_va] * p[P::f_va_aa] + p[P::f_bu_aa] * p[P::C_bu] + p[P::f_pro_aa] * p[P::C_pro] +
                       p[P::f_ac_aa] * p[P::C_ac]) *
                          (1.0 - Y_aa) -
                      p[P::C_aa] + Y_aa * p[P::C_bac];
    const double c7 = (1.0 - Y_fa) * 0.7 * p[P::C_ac] - p[P::C_fa] + Y_fa * p[P::C_bac];
    const double c8 = (1.0 - Y_c4) * 0.54 * p[P::C_pro] - p[P::C_va] + (1.0 - Y_c4) * 0.31 * p[P::C_ac] +
                      Y_c4 * p[P::C_bac];
    const double c9 = (1.0 - Y_c4) * 0.8 * p[P::C_ac] - p[P::C_bu] + Y_c4 * p[P::C_bac];
    const double c10 = (1.0 - Y_pro) * 0.57 * p[P::C_ac] - p[P::C_pro] + Y_pro * p[P::C_bac];
    const double c11 = (1.0 - Y_ac) * p[P::C_ch4] - p[P::C_ac] + Y_ac * p[P::C_bac];
    const double c12 = Y_h2 * p[P::C_bac] + (1.0 - Y_h2) * p[P::C_ch4];
    const double c13 = p[P::C_xc] - p[P::C_bac];
    dx[S::S_IC] = -c1 * r1 - c2 * r2 - c3 * r3 - c4 * r4 - c5 * r5 - c6 * r6 - c7 * r7 - c8 * r8 - c9 * r9 -
                  c10 * r10 - c11 * r11 - c12 * r12 - c13 * r13 - c13 * r14 - c13 * r15 - c13 * r16 -
                  c13 * r17 - c13 * r18 - c13 * r19 - rT_co2 + dil(S::S_IC);

    // Inorganic nitrogen: released by disintegration and amino-acid uptake, bound by growth;
    // decayed biomass releases its nitrogen less that of the composites it becomes.
    const double N_bac = p[P::N_bac];
    dx[S::S_IN] = (p[P::N_xc] - p[P::N_I] * p[P::f_xI_xc] - p[P::N_I] * p[P::f_sI_xc] - p[P::N_aa] * p[P::f_pr_xc]) *
                      r1 -
                  Y_su * N_bac * r5 + (p[P::N_aa] - Y_aa * N_bac) * r6 - Y_fa * N_bac * r7 - Y_c4 * N_bac * r8 -
                  Y_c4 * N_bac * r9 - Y_pro * N_bac * r10 - Y_ac * N_bac * r11 - Y_h2 * N_bac * r12 +
                  (r14 + r13 + r15 + r16 + r17 + r18 + r19) * (N_bac - p[P::N_xc]) + dil(S::S_IN);

    dx[S::S_I] = dil(S::S_I) + p[P::f_sI_xc] * r1;
    dx[S::X_xc] = dil(S::X_xc) + (r13 - r1 + r14 + r15 + r16 + r17 + r18 + r19);
    dx[S::X_ch] = dil(S::X_ch) + (p[P::f_ch_xc] * r1 - r2);
    dx[S::X_pr] = dil(S::X_pr) + (p[P::f_pr_xc] * r1 - r3);
    dx[S::X_li] = dil(S::X_li) + (p[P::f_li_xc] * r1 - r4);
    dx[S::X_su] = dil(S::X_su) + (Y_su * r5 - r13);
    dx[S::X_aa] = dil(S::X_aa) + (Y_aa * r6 - r14);
    dx[S::X_fa] = dil(S::X_fa) + (Y_fa * r7 - r15);
    dx[S::X_c4] = dil(S::X_c4) + (Y_c4 * r9 + Y_c4 * r8 - r16);
    dx[S::X_pro] = dil(S::X_pro) + (Y_pro * r10 - r17);
    dx[S::X_ac] = dil(S::X_ac) + (Y_ac * r11 - r18);
    dx[S::X_h2] = dil(S::X_h2) + (Y_h2 * r12 - r19);
    dx[S::X_I] = dil(S::X_I) + p[P::f_xI_xc] * r1;
    dx[S::S_cat] = dil(S::S_cat);
    dx[S::S_an] = dil(S::S_an);

    // Acid-base reactions: each ion form moves towards K_a*total/(K_a + S_H); no dilution of its own.
    if constexpr (F::acid_base_from_input) {
        for (int k = X::S_va_ion; k <= X::S_nh3; ++k) dx[k] = 0.0;
    } else {
        dx[X::S_va_ion] = -(((S_H + K_a_va) * s[X::S_va_ion] - K_a_va * s[S::S_va]) * p[P::k_A_B_va]);
        dx[X::S_bu_ion] = -(((S_H + K_a_bu) * s[X::S_bu_ion] - K_a_bu * s[S::S_bu]) * p[P::k_A_B_bu]);
        dx[X::S_pro_ion] = -(((S_H + K_a_pro) * s[X::S_pro_ion] - K_a_pro * s[S::S_pro]) * p[P::k_A_B_pro]);
        dx[X::S_ac_ion] = -(((S_H + K_a_ac) * s[X::S_ac_ion] - K_a_ac * s[S::S_ac]) * p[P::k_A_B_ac]);
        dx[X::S_hco3_ion] = -(((S_H + K_a_co2) * s[X::S_hco3_ion] - K_a_co2 * s[S::S_IC]) * p[P::k_A_B_co2]);
        dx[X::S_nh3] = -(((S_H + K_a_IN) * s[X::S_nh3] - s[S::S_IN] * K_a_IN) * p[P::k_A_B_IN]);
    }

    // Gas phase: transfer into the head space less the outflow (clipped states in the outflow terms).
    dx[X::S_gas_h2] = rT_h2 * V_liq / V_gas - q_gas * s[X::S_gas_h2] / V_gas;
    dx[X::S_gas_ch4] = rT_ch4 * V_liq / V_gas - q_gas * s[X::S_gas_ch4] / V_gas;
    dx[X::S_gas_co2] = rT_co2 * V_liq / V_gas - q_gas * s[X::S_gas_co2] / V_gas;

    // The reserved entries never change.
    for (int k = X::RESERVED; k < X::size; ++k) dx[k] = 0.0;
}

template <class F>
void outputs_kernel(const double* x, const double* u, const double* p, double* y) {
    const double R = p[P::R];
    const double T_op = p[P::T_op];
    const double p_h2o = vapour_pressure(p);

    for (int k = 0; k < S::components; ++k) y[k] = x[k];
    if constexpr (F::h2_from_input) y[S::S_h2] = u[h2_in];
    y[S::Q] = u[S::Q];
    y[S::TEMP] = T_op - 273.15;
    for (int k = S::CARRIED; k < S::size; ++k) y[k] = u[k];

    if constexpr (F::acid_base_from_input) {
        const double S_H = u[S_H_in];
        y[Y::pH] = -std::log10(S_H);
        y[Y::S_H_ion] = S_H;
        for (int k = 0; k < 4; ++k) y[Y::S_va_ion + k] = u[ion_in + k];
        y[Y::S_hco3_ion] = u[hco3_in];
        y[Y::S_co2] = x[S::S_IC] - u[hco3_in];
        y[Y::S_nh3] = u[nh3_in];
        y[Y::S_nh4_ion] = x[S::S_IN] - u[nh3_in];
    } else {
        const double K_w = std::exp(55900.0 * temperature_factor(p)) * std::pow(10.0, -p[P::pK_w_base]);
        const double S_H = hydrogen_ion(x, K_w);
        y[Y::pH] = -std::log10(S_H);
        y[Y::S_H_ion] = S_H;
        for (int k = 0; k < 5; ++k) y[Y::S_va_ion + k] = x[X::S_va_ion + k];
        y[Y::S_co2] = x[S::S_IC] - x[X::S_hco3_ion];
        y[Y::S_nh3] = x[X::S_nh3];
        y[Y::S_nh4_ion] = x[S::S_IN] - x[X::S_nh3];
    }

    y[Y::S_gas_h2] = x[X::S_gas_h2];
    y[Y::S_gas_ch4] = x[X::S_gas_ch4];
    y[Y::S_gas_co2] = x[X::S_gas_co2];
    y[Y::p_gas_h2] = R * x[X::S_gas_h2] * T_op / 16.0;
    y[Y::p_gas_ch4] = R * x[X::S_gas_ch4] * T_op / 64.0;
    y[Y::p_gas_co2] = R * x[X::S_gas_co2] * T_op;
    const double P_gas = ((y[Y::p_gas_ch4] + y[Y::p_gas_h2]) + y[Y::p_gas_co2]) + p_h2o;
    y[Y::P_gas] = P_gas;
    const double q_gas = clip((P_gas - p[P::P_atm]) * p[P::k_p]);
    y[Y::q_gas] = q_gas * P_gas / p[P::P_atm];

    if constexpr (F::h2_from_input) y[DigesterHydroOutputs::S_h2_in] = u[S::S_h2];
}

}  // namespace

void digester_rhs(const double* x, const double* u, const double* p, const double* dim, double* dx) {
    rhs_kernel<AllDifferential>(x, u, p, dim, dx);
}
void digester_rhs_external_ph(const double* x, const double* u, const double* p, const double* dim, double* dx) {
    rhs_kernel<ExternalPh>(x, u, p, dim, dx);
}
void digester_rhs_external_ph_h2(const double* x, const double* u, const double* p, const double* dim,
                                 double* dx) {
    rhs_kernel<ExternalPhH2>(x, u, p, dim, dx);
}

void digester_outputs(const double* x, const double* u, const double* p, const double*, double* y) {
    outputs_kernel<AllDifferential>(x, u, p, y);
}
void digester_outputs_external_ph(const double* x, const double* u, const double* p, const double*, double* y) {
    outputs_kernel<ExternalPh>(x, u, p, y);
}
void digester_outputs_external_ph_h2(const double* x, const double* u, const double* p, const double*,
                                     double* y) {
    outputs_kernel<ExternalPhH2>(x, u, p, y);
}

}  // namespace tw
