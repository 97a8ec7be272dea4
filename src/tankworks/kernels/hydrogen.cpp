// The steady hydrogen balance of the digester liquid and its Newton solution.
//
// The balance has the terms of the digester's hydrogen derivative (production by the uptakes of
// long-chain fatty acids, valerate, butyrate and propionate, which hydrogen inhibits, and of
// sugars and amino acids, which it does not; uptake by the hydrogen degraders; transfer to the gas
// phase; dilution) with the estimate S in place of the dissolved hydrogen and the digester's
// outputs, unclipped, in place of its state. Expressions keep the operation order of the model's
// rate table, left to right, so that results are reproducible bit for bit.
#include "hydrogen.h"

#include <cmath>

#include "../common/digester_layout.h"

namespace tw {

namespace {

namespace U = DigesterStream;  // entries 0-32 of the outputs have the stream layout
namespace O = DigesterOutputs;
namespace P = DigesterParameters;
constexpr int S_h2_in = DigesterHydroOutputs::S_h2_in;

// pH inhibition of the Hill form between an upper and a lower pH limit: 0.5 at the mid-point
// hydrogen-ion concentration K_pH, tending to 1 at low and to 0 at high S_H.
inline double ph_inhibition(double S_H, double UL, double LL) {
    const double K_pH = std::pow(10.0, -(UL + LL) * 0.5);
    const double n = 3.0 / (UL - LL);
    const double K_n = std::pow(K_pH, n);
    return K_n / (std::pow(S_H, n) + K_n);
}

// The S-independent factors shared by the residual and its derivative.
struct Inhibitions {
    double I_pH_aa, I_pH_h2, I_IN;
};

inline Inhibitions inhibitions(const double* u, const double* p) {
    const double S_H = u[O::S_H_ion];
    return {ph_inhibition(S_H, p[P::pH_UL_aa], p[P::pH_LL_aa]),
            ph_inhibition(S_H, p[P::pH_UL_h2], p[P::pH_LL_h2]),
            1.0 / (p[P::K_S_IN] / u[U::S_IN] + 1.0)};
}

}  // namespace

double hydrogen_balance_residual(const double* x, const double* u, const double* p, const double* dim) {
    const double S = x[0];
    const Inhibitions in = inhibitions(u, p);
    const double I_5 = in.I_pH_aa * in.I_IN;

    // Production by the acidogenic uptakes (processes 5-10); 7-10 are inhibited by hydrogen.
    const double P5 = u[U::S_su] * p[P::k_m_su] / (u[U::S_su] + p[P::K_S_su]) * u[U::X_su] * I_5 *
                      ((1.0 - p[P::Y_su]) * p[P::f_h2_su]);
    const double P6 = u[U::S_aa] * p[P::k_m_aa] / (u[U::S_aa] + p[P::K_S_aa]) * u[U::X_aa] * I_5 *
                      ((1.0 - p[P::Y_aa]) * p[P::f_h2_aa]);
    const double P7 = 1.0 / (S / p[P::K_I_h2_fa] + 1.0) * I_5 *
                      (u[U::S_fa] * p[P::k_m_fa] / (u[U::S_fa] + p[P::K_S_fa]) * u[U::X_fa]) *
                      ((1.0 - p[P::Y_fa]) * 0.3);
    const double P8 = u[U::S_va] * p[P::k_m_c4] / (u[U::S_va] + p[P::K_S_c4]) * u[U::X_c4] * u[U::S_va] /
                      (u[U::S_bu] + u[U::S_va] + 1e-6) * (1.0 / (S / p[P::K_I_h2_c4] + 1.0) * I_5) *
                      ((1.0 - p[P::Y_c4]) * 0.15);
    const double P9 = u[U::S_bu] * p[P::k_m_c4] / (u[U::S_bu] + p[P::K_S_c4]) * u[U::X_c4] * u[U::S_bu] /
                      (u[U::S_bu] + u[U::S_va] + 1e-6) * (1.0 / (S / p[P::K_I_h2_c4] + 1.0) * I_5) *
                      ((1.0 - p[P::Y_c4]) * 0.2);
    const double P10 = 1.0 / (S / p[P::K_I_h2_pro] + 1.0) * I_5 *
                       (u[U::S_pro] * p[P::k_m_pro] / (u[U::S_pro] + p[P::K_S_pro]) * u[U::X_pro]) *
                       ((1.0 - p[P::Y_pro]) * 0.43);

    // Uptake by the hydrogen degraders (process 12).
    const double U12 = in.I_pH_h2 * in.I_IN * (S * p[P::k_m_h2] / (S + p[P::K_S_h2]) * u[U::X_h2]);

    // Transfer to the gas phase: the Henry coefficient corrected to the operating temperature
    // times the hydrogen partial pressure of the head space, in kg COD/m3.
    const double R = p[P::R], T_base = p[P::T_base], T_op = p[P::T_op];
    const double exponent = (1.0 / T_base - 1.0 / T_op) * -4180.0 / (R * 100.0);
    const double T = (S - std::exp(exponent) * p[P::K_H_h2_base] * 16.0 * (R * u[O::S_gas_h2] * T_op / 16.0)) *
                     p[P::kLa];

    const double dilution = (u[S_h2_in] - S) * (1.0 / dim[DigesterDimensions::V_liq] * u[U::Q]);
    return dilution + (P5 + P6 + P7 + P8 + P9 + P10 - U12 - T);
}

double hydrogen_balance_derivative(const double* x, const double* u, const double* p, const double* dim) {
    const double S = x[0];
    const Inhibitions in = inhibitions(u, p);
    const double I_pH_aa = in.I_pH_aa, I_pH_h2 = in.I_pH_h2, I_IN = in.I_IN;
    const double fa = S / p[P::K_I_h2_fa] + 1.0;
    const double c4 = S / p[P::K_I_h2_c4] + 1.0;
    const double pro = S / p[P::K_I_h2_pro] + 1.0;
    const double h2 = S + p[P::K_S_h2];

    return -(1.0 / dim[DigesterDimensions::V_liq]) * u[U::Q] -
           (1.0 - p[P::Y_fa]) * 0.3 * p[P::k_m_fa] * u[U::S_fa] / (u[U::S_fa] + p[P::K_S_fa]) * u[U::X_fa] *
               I_pH_aa * I_IN / (fa * fa) / p[P::K_I_h2_fa] -
           (1.0 - p[P::Y_c4]) * 0.15 * p[P::k_m_c4] * u[U::S_va] * u[U::S_va] / (u[U::S_va] + p[P::K_S_c4]) *
               u[U::X_c4] / (u[U::S_bu] + u[U::S_va] + 1e-6) * I_pH_aa * I_IN / (c4 * c4) / p[P::K_I_h2_c4] -
           (1.0 - p[P::Y_c4]) * 0.2 * p[P::k_m_c4] * u[U::S_bu] * u[U::S_bu] / (u[U::S_bu] + p[P::K_S_c4]) *
               u[U::X_c4] / (u[U::S_bu] + u[U::S_va] + 1e-6) * I_pH_aa * I_IN / (c4 * c4) / p[P::K_I_h2_c4] -
           (1.0 - p[P::Y_pro]) * 0.43 * p[P::k_m_pro] * u[U::S_pro] / (u[U::S_pro] + p[P::K_S_pro]) *
               u[U::X_pro] * I_pH_aa * I_IN / (pro * pro) / p[P::K_I_h2_pro] -
           p[P::k_m_h2] / h2 * u[U::X_h2] * I_pH_h2 * I_IN +
           S * p[P::k_m_h2] / (h2 * h2) * u[U::X_h2] * I_pH_h2 * I_IN - p[P::kLa];
}

void hydrogen_balance_solve(double* x, const double* u, const double* p, const double* dim) {
    // A start value of 0 or below (not NaN) is replaced by a small positive one.
    double S = x[0];
    if (S <= 0.0) S = 1e-12;
    x[0] = S;

    // The exit test looks at the residual of the previous pass, so the first pass always runs and
    // the step from an estimate whose residual is already small is still taken. A NaN residual
    // fails both comparisons and ends the loop.
    double r = 1.0;
    for (int i = 1; (r > 1e-12 || r < -1e-12) && i <= 1000; ++i) {
        r = hydrogen_balance_residual(x, u, p, dim);
        const double d = hydrogen_balance_derivative(x, u, p, dim);
        if (d == 0.0) break;  // no step possible: keep the estimate of this residual
        S = S - r / d;
        x[0] = S;
        if (S <= 0.0) {  // a step to 0 or below restarts from the floor; NaN passes
            S = 1e-12;
            x[0] = 1e-12;
        }
    }
}

}  // namespace tw
