// Activated Sludge Model No. 2d: temperature correction, aeration, the 21 process rates, the
// stoichiometry, mixing and aeration of one completely mixed tank.
//
// Every expression is written in the operation order of the model's rate and coefficient tables,
// left to right, so that results are reproducible bit for bit (the build forbids contraction).
#include "reactor.h"

#include <cmath>

#include "../common/reactor_layout.h"

namespace tw {

namespace {

namespace S = ReactorStream;

inline double M(double S_, double K) { return S_ / (S_ + K); }  // saturation
inline double I(double S_, double K) { return K / (S_ + K); }   // inhibition

// Rate parameter k at 15 degC corrected to T, r being its value at 10 degC.
inline double corrected(const double* p, int k, double r, double T) {
    return p[k] * std::exp(std::log(p[k] / r) / 5 * (T - 15));
}

constexpr double aP = 0.04838709677419355;   // 1.5/31: alkalinity per g P of phosphate
constexpr double aPP = 0.016129032258064516;  // 1/62
constexpr double aA = 0.015625;               // 1/64: alkalinity per g COD of fermentation products
constexpr double kN = 2.857142857142857;      // 20/7: g COD per g N of nitrate reduced to N2
constexpr double kO = 4.571428571428571;      // 32/7: g O2 per g N of ammonium nitrified

}  // namespace

void reactor_outputs(const double* x, const double* u, double tempmodel, double activate, double* y) {
    for (int i = 0; i < S::components; ++i) y[i] = x[i];
    y[S::Q] = u[S::Q];
    y[S::TEMP] = tempmodel < 0.5 ? u[S::TEMP] : x[S::TEMP];
    // The carried values are copied unless the switch is below 0.5; exactly 0.5 and NaN fall on
    // the "at least 0.5" side, as for every other switch of the package.
    for (int i = S::CARRIED; i < S::size; ++i) y[i] = activate < 0.5 ? 0.0 : x[i];
}

void reactor_derivatives(double /*t*/, const double* x, const double* u, const double* p, double vol,
                         double /*SO_sat*/, double decay_switch, double tempmodel, double /*activate*/,
                         double* dx) {
    // Temperature: the inflow's, or the tank's own when the temperature is a state.
    const double T = tempmodel < 0.5 ? u[S::TEMP] : x[S::TEMP];

    const double pT22 = corrected(p, 22, 2.0, T);
    const double pT28 = corrected(p, 28, 3.0, T);
    const double pT29 = corrected(p, 29, 1.5, T);
    const double pT31 = corrected(p, 31, 0.2, T);
    const double pT41 = corrected(p, 41, 2.0, T);
    const double pT42 = corrected(p, 42, 1.0, T);
    const double pT43 = corrected(p, 43, 0.67, T);
    const double pT45 = corrected(p, 45, 0.1, T);
    const double pT47 = corrected(p, 47, 0.1, T);
    const double pT49 = corrected(p, 49, 0.1, T);
    const double pT62 = corrected(p, 62, 0.35, T);
    const double pT63 = corrected(p, 63, 0.05, T);

    // Oxygen saturation at T (g O2/m3) and the transfer coefficient at T.
    const double tau = (T + 273.15) / 100;
    const double SOsat = std::exp(24.4526 * std::log(tau) + 87.4755 / tau - 66.7354) * 381138.98 * 0.7617328163047619;
    const double KLaT = std::pow(1.024, T - 15) * u[ReactorInput::KLA];

    // Clipped state for the rates: negative entries count as 0 (NaN and -0 pass unchanged).
    double c[S::size];
    for (int i = 0; i < S::size; ++i) c[i] = x[i] < 0 ? 0.0 : x[i];
    const double SO = c[S::SO], SF = c[S::SF], SA = c[S::SA], SNH = c[S::SNH], SNO = c[S::SNO],
                 SPO = c[S::SPO], SALK = c[S::SALK];
    const double XS = c[S::XS], XH = c[S::XH], XPAO = c[S::XPAO], XPP = c[S::XPP], XPHA = c[S::XPHA],
                 XA = c[S::XA], XMeOH = c[S::XMeOH], XMeP = c[S::XMeP];

    // Lysis: plain first order only when the switch is below 0.5; exactly 0.5 and NaN take the
    // electron-acceptor form, the "at least 0.5" side of every switch of the package.
    const bool plain_lysis = decay_switch < 0.5;
    const double Lh = plain_lysis ? 1.0 : M(SO, p[33]) + p[32] * I(SO, p[33]) * M(SNO, p[37]);
    const double Lp46 = plain_lysis ? 1.0 : M(SO, p[51]) + p[46] * I(SO, p[51]) * M(SNO, p[52]);
    const double Lp48 = plain_lysis ? 1.0 : M(SO, p[51]) + p[48] * I(SO, p[51]) * M(SNO, p[52]);
    const double Lp50 = plain_lysis ? 1.0 : M(SO, p[51]) + p[50] * I(SO, p[51]) * M(SNO, p[52]);
    const double La = plain_lysis ? 1.0 : M(SO, p[65]) + p[64] * I(SO, p[65]) * M(SNO, p[69]);

    // Process rates, g/m3 per day.
    const double h = (XS / XH) / (XS / XH + p[27]);
    const double r1 = pT22 * M(SO, p[25]) * h * XH;
    const double r2 = pT22 * p[23] * I(SO, p[25]) * M(SNO, p[26]) * h * XH;
    const double r3 = pT22 * p[24] * I(SO, p[25]) * I(SNO, p[26]) * h * XH;
    const double r4 = pT28 * M(SO, p[33]) * M(SF, p[34]) * SF / (SA + SF) * M(SNH, p[38]) * M(SPO, p[39]) *
                      M(SALK, p[40]) * XH;
    const double r5 = pT28 * M(SO, p[33]) * M(SA, p[36]) * SA / (SA + SF) * M(SNH, p[38]) * M(SPO, p[39]) *
                      M(SALK, p[40]) * XH;
    const double r6 = pT28 * p[30] * I(SO, p[33]) * M(SF, p[34]) * SF / (SA + SF) * M(SNO, p[37]) *
                      M(SNH, p[38]) * M(SPO, p[39]) * M(SALK, p[40]) * XH;
    const double r7 = pT28 * p[30] * I(SO, p[33]) * M(SA, p[36]) * SA / (SA + SF) * M(SNO, p[37]) *
                      M(SNH, p[38]) * M(SPO, p[39]) * M(SALK, p[40]) * XH;
    const double r8 = pT29 * I(SO, p[33]) * I(SNO, p[37]) * M(SF, p[35]) * M(SALK, p[40]) * XH;
    const double r9 = pT31 * Lh * XH;
    const double r10 = pT41 * M(SA, p[53]) * M(SALK, p[57]) * (XPP / XPAO) / (XPP / XPAO + p[58]) * XPAO;
    const double r11 = pT42 * M(SO, p[51]) * M(SPO, p[55]) * M(SALK, p[57]) * (XPHA / XPAO) /
                       (XPHA / XPAO + p[61]) * (p[59] - XPP / XPAO) / (p[60] + p[59] - XPP / XPAO) * XPAO;
    const double r12 = pT42 * p[44] * I(SO, p[51]) * M(SNO, p[52]) * M(SPO, p[55]) * M(SALK, p[57]) *
                       (XPHA / XPAO) / (XPHA / XPAO + p[61]) * (p[59] - XPP / XPAO) /
                       (p[60] + p[59] - XPP / XPAO) * XPAO;
    const double r13 = pT43 * M(SO, p[51]) * M(SNH, p[54]) * M(SPO, p[56]) * M(SALK, p[57]) * (XPHA / XPAO) /
                       (XPHA / XPAO + p[61]) * XPAO;
    const double r14 = pT43 * p[44] * I(SO, p[51]) * M(SNO, p[52]) * M(SNH, p[54]) * M(SPO, p[56]) *
                       M(SALK, p[57]) * (XPHA / XPAO) / (XPHA / XPAO + p[61]) * XPAO;
    const double r15 = pT45 * Lp46 * M(SALK, p[57]) * XPAO;
    const double r16 = pT47 * Lp48 * M(SALK, p[57]) * XPP;
    const double r17 = pT49 * Lp50 * M(SALK, p[57]) * XPHA;
    const double r18 = pT62 * M(SO, p[65]) * M(SNH, p[66]) * M(SPO, p[68]) * M(SALK, p[67]) * XA;
    const double r19 = pT63 * La * XA;
    const double r20 = p[70] * SPO * XMeOH;
    const double r21 = p[71] * XMeP * M(SALK, p[72]);

    // Recurring coefficient forms.
    const double hN = p[12] - p[9] * p[0] - (1 - p[0]) * p[10];
    const double hP = p[17] - p[14] * p[0] - (1 - p[0]) * p[15];
    auto lN = [p](double f) { return p[13] - p[11] * f - (1 - f) * p[12]; };
    auto lP = [p](double f) { return p[18] - p[16] * f - (1 - f) * p[17]; };
    auto lT = [p](double f) { return (1 - f) * p[20] + p[19] * f - p[21]; };
    const double lN6 = lN(p[6]), lP6 = lP(p[6]), lT6 = lT(p[6]);
    const double lN7 = lN(p[7]), lP7 = lP(p[7]), lT7 = lT(p[7]);
    const double lN8 = lN(p[8]), lP8 = lP(p[8]), lT8 = lT(p[8]);

    // Stoichiometric coefficients, named after process and component.
    const double Y_H = p[1], Y_PAO = p[2], Y_A = p[5];
    const double h_SF = 1 - p[0], h_SI = p[0], h_SALK = hN / 14 - aP * hP, h_XTSS = -p[20];

    const double r4_SO = -(1 - Y_H) / Y_H, r4_SF = -1 / Y_H, r4_SNH = p[10] / Y_H - p[13],
                 r4_SPO = p[15] / Y_H - p[18],
                 r4_SALK = (p[10] / Y_H - p[13]) / 14 - aP * (p[15] / Y_H - p[18]);
    const double r5_SO = -(1 - Y_H) / Y_H, r5_SA = -1 / Y_H, r5_SNH = -p[13], r5_SPO = -p[18],
                 r5_SALK = 1 / (Y_H * 64) - p[13] / 14 + aP * p[18];
    const double r6_SF = -1 / Y_H, r6_SNH = p[10] / Y_H - p[13], r6_SN2 = (1 - Y_H) / (Y_H * kN),
                 r6_SNO = -(1 - Y_H) / (Y_H * kN), r6_SPO = p[15] / Y_H - p[18],
                 r6_SALK = (p[10] / Y_H - p[13]) / 14 - aP * (p[15] / Y_H - p[18]) + (1 - Y_H) / (Y_H * 40);
    const double r7_SA = -1 / Y_H, r7_SNH = -p[13], r7_SN2 = (1 - Y_H) / (Y_H * kN),
                 r7_SNO = -(1 - Y_H) / (Y_H * kN), r7_SPO = -p[18],
                 r7_SALK = 1 / (Y_H * 64) - p[13] / 14 + aP * p[18] + (1 - Y_H) / (Y_H * 40);
    const double r8_SALK = p[10] / 14 - aP * p[15] - aA;
    const double r9_SALK = lN6 / 14 - aP * lP6;
    const double r10_SALK = aA - aPP * p[3], r10_XTSS = 0.6 - 3.23 * p[3];
    const double r11_XTSS = 3.23 - 0.6 * p[4];
    const double r12_SN2 = p[4] / kN, r12_SNO = -p[4] / kN, r12_SALK = p[4] / 40 + aPP;
    const double r13_SO = -(1 - Y_PAO) / Y_PAO, r13_SALK = -p[13] / 14 + aP * p[18], r13_XPHA = -1 / Y_PAO,
                 r13_XTSS = p[21] - 0.6 / Y_PAO;
    const double r14_SN2 = (1 - Y_PAO) / (Y_PAO * kN), r14_SNO = -(1 - Y_PAO) / (Y_PAO * kN),
                 r14_SALK = (1 - Y_PAO) / (Y_PAO * 40) - p[13] / 14 + aP * p[18];
    const double r15_SALK = lN7 / 14 - aP * lP7;
    const double r18_SO = -(kO - Y_A) / Y_A, r18_SNH = -p[13] - 1 / Y_A, r18_SNO = 1 / Y_A,
                 r18_SALK = (-p[13] - 1 / Y_A) / 14 + aP * p[18] - 1 / (Y_A * 14);
    const double r19_SALK = lN8 / 14 - aP * lP8;

    // Reaction terms: each sums only the processes that list the component, in process order,
    // so a NaN rate reaches exactly the components of its own process.
    double R[S::components];
    R[S::SO] = r4_SO * r4 + r5_SO * r5 + -p[4] * r11 + r13_SO * r13 + r18_SO * r18;
    R[S::SF] = h_SF * r1 + h_SF * r2 + h_SF * r3 + r4_SF * r4 + r6_SF * r6 + -1 * r8;
    R[S::SA] = r5_SA * r5 + r7_SA * r7 + 1 * r8 + -1 * r10 + 1 * r17;
    R[S::SI] = h_SI * r1 + h_SI * r2 + h_SI * r3;
    R[S::SNH] = hN * r1 + hN * r2 + hN * r3 + r4_SNH * r4 + r5_SNH * r5 + r6_SNH * r6 + r7_SNH * r7 +
                p[10] * r8 + lN6 * r9 + -p[13] * r13 + -p[13] * r14 + lN7 * r15 + r18_SNH * r18 + lN8 * r19;
    R[S::SN2] = r6_SN2 * r6 + r7_SN2 * r7 + r12_SN2 * r12 + r14_SN2 * r14;
    R[S::SNO] = r6_SNO * r6 + r7_SNO * r7 + r12_SNO * r12 + r14_SNO * r14 + r18_SNO * r18;
    R[S::SPO] = hP * r1 + hP * r2 + hP * r3 + r4_SPO * r4 + r5_SPO * r5 + r6_SPO * r6 + r7_SPO * r7 +
                p[15] * r8 + lP6 * r9 + p[3] * r10 + -1 * r11 + -1 * r12 + -p[18] * r13 + -p[18] * r14 +
                lP7 * r15 + 1 * r16 + -p[18] * r18 + lP8 * r19 + -1 * r20 + 1 * r21;
    R[S::SALK] = h_SALK * r1 + h_SALK * r2 + h_SALK * r3 + r4_SALK * r4 + r5_SALK * r5 + r6_SALK * r6 +
                 r7_SALK * r7 + r8_SALK * r8 + r9_SALK * r9 + r10_SALK * r10 + aPP * r11 + r12_SALK * r12 +
                 r13_SALK * r13 + r14_SALK * r14 + r15_SALK * r15 + -aPP * r16 + -aA * r17 + r18_SALK * r18 +
                 r19_SALK * r19 + aP * r20 + -aP * r21;
    R[S::XI] = p[6] * r9 + p[7] * r15 + p[8] * r19;
    R[S::XS] = -1 * r1 + -1 * r2 + -1 * r3 + (1 - p[6]) * r9 + (1 - p[7]) * r15 + (1 - p[8]) * r19;
    R[S::XH] = 1 * r4 + 1 * r5 + 1 * r6 + 1 * r7 + -1 * r9;
    R[S::XPAO] = 1 * r13 + 1 * r14 + -1 * r15;
    R[S::XPP] = -p[3] * r10 + 1 * r11 + 1 * r12 + -1 * r16;
    R[S::XPHA] = 1 * r10 + -p[4] * r11 + -p[4] * r12 + r13_XPHA * r13 + r13_XPHA * r14 + -1 * r17;
    R[S::XA] = 1 * r18 + -1 * r19;
    R[S::XTSS] = h_XTSS * r1 + h_XTSS * r2 + h_XTSS * r3 + p[21] * r4 + p[21] * r5 + p[21] * r6 + p[21] * r7 +
                 lT6 * r9 + r10_XTSS * r10 + r11_XTSS * r11 + r11_XTSS * r12 + r13_XTSS * r13 +
                 r13_XTSS * r14 + lT7 * r15 + -3.23 * r16 + -0.6 * r17 + p[21] * r18 + lT8 * r19 +
                 1.42 * r20 + -1.42 * r21;
    R[S::XMeOH] = -3.45 * r20 + 3.45 * r21;
    R[S::XMeP] = 4.87 * r20 + -4.87 * r21;

    // Mixing with the inflow (volume constant: the outflow equals u[19]), on the unclipped state.
    const double V = 1 / vol;
    auto Dil = [&](int i) { return (u[i] - x[i]) * u[S::Q] * V; };

    // A negative KLa holds the dissolved oxygen at its value; NaN takes the aerated branch.
    if (u[ReactorInput::KLA] < 0)
        dx[S::SO] = 0.0;
    else
        dx[S::SO] = R[S::SO] + Dil(S::SO) + (SOsat - x[S::SO]) * KLaT;
    for (int i = 1; i < S::components; ++i) dx[i] = Dil(i) + R[i];
    dx[S::Q] = 0.0;
    dx[S::TEMP] = tempmodel < 0.5 ? 0.0 : Dil(S::TEMP);
    for (int i = S::CARRIED; i < S::size; ++i) dx[i] = Dil(i);
}

}  // namespace tw
