// Conversions between water-line streams and digester streams.
//
// Both conversions follow their formulas term by term in the written order, so that results are
// reproducible bit for bit. Every test is a plain comparison: a NaN on either side makes it false
// and takes the "otherwise" branch. Constant factors written as 1/n are multiplications by the
// double nearest to 1/n; divisions by n stay divisions.
#include "interfaces.h"

#include "../common/digester_layout.h"
#include "../common/interface_layout.h"
#include "../common/reactor_layout.h"

#include <cmath>

namespace tw {

namespace {

namespace P = InterfaceParameters;
namespace RS = ReactorStream;
namespace DS = DigesterStream;

// Factors multiplied in.
constexpr double inv_14000 = 1.0 / 14000.0;
constexpr double inv_208 = 1.0 / 208.0;  // valerate, kg COD/kmol
constexpr double inv_160 = 1.0 / 160.0;  // butyrate
constexpr double inv_112 = 1.0 / 112.0;  // propionate
constexpr double inv_64 = 1.0 / 64.0;    // acetate

// Charge of the acids and bases per unit of each component at the digester's pH.
struct ChargeFactors {
    double va, bu, pro, ac;  // per kg COD of each volatile acid (negative)
    double co2;              // per kmol of inorganic carbon (negative: bicarbonate)
    double in;               // per kmol of inorganic nitrogen (positive: ammonium)
};

// The van 't Hoff factor shared by the temperature-corrected pK values.
double temperature_factor(const double* par) {
    return (1 / par[P::T_base] - 1 / par[P::T_op]) / (par[P::R] * 100);
}

ChargeFactors charge_factors(const double* par, double pKco2, double pKin, double ph) {
    ChargeFactors a;
    a.va = (-1 / (1 + std::pow(10.0, par[P::pK_a_va] - ph))) * inv_208;
    a.bu = (-1 / (1 + std::pow(10.0, par[P::pK_a_bu] - ph))) * inv_160;
    a.pro = (-1 / (1 + std::pow(10.0, par[P::pK_a_pro] - ph))) * inv_112;
    a.ac = (-1 / (1 + std::pow(10.0, par[P::pK_a_ac] - ph))) * inv_64;
    a.co2 = -1 / (1 + std::pow(10.0, pKco2 - ph));
    const double t = std::pow(10.0, pKin - ph);
    a.in = t / (t + 1);
    return a;
}

}  // namespace

void reactor_to_digester_stream(const double* u, const double* par, double* y) {
    // Working quantities in g COD/m3 and g N/m3.
    double S = u[RS::SA] + u[RS::SF];     // readily biodegradable substrate
    double XS = u[RS::XPHA] + u[RS::XS];  // slowly biodegradable substrate
    double XH = u[RS::XPAO] + u[RS::XH];  // heterotrophic biomass
    double XA = u[RS::XA];                // nitrifiers
    // Nitrogen pools. The water line carries organic nitrogen only in fixed contents, so both
    // organic pools start empty.
    double N_amm = u[RS::SNH];
    double N_sol = 0;
    double N_par = 0;

    // Acid-base constants at the digester's pH.
    const double ph = u[IntoDigesterInput::pH];
    const double fT = temperature_factor(par);
    const double pKw = par[P::pK_w_base] - std::log10(std::exp(55900 * fT));
    const double pKco2 = par[P::pK_a_co2_base] - std::log10(std::exp(7646 * fT));
    const double pKin = par[P::pK_a_IN_base] - std::log10(std::exp(51965 * fT));
    const ChargeFactors a = charge_factors(par, pKco2, pKin, ph);

    for (int i = 0; i < DS::CARRIED; ++i) y[i] = 0;

    // The electron acceptors (oxygen, and nitrate at 4.0 g COD per g N) consume COD from the
    // readily and slowly biodegradable substrate, then heterotrophs, then nitrifiers; the nitrogen
    // of consumed biomass is released as ammonium. A demand beyond all four is dropped.
    const double D = u[RS::SNO] * 4.0 + u[RS::SO];
    if (D > S) {
        const double D1 = D - S;
        S = 0;
        if (D1 > XS) {
            const double D2 = D1 - XS;
            XS = 0;
            if (D2 > XH) {
                const double D3 = D2 - XH;
                N_amm = XH * par[P::N_bm] + N_amm;
                XH = 0;
                if (D3 > XA) {
                    N_amm = XA * par[P::N_bm] + N_amm;
                    XA = 0;
                } else {
                    XA = XA - D3;
                    N_amm = D3 * par[P::N_bm] + N_amm;
                }
            } else {
                XH = XH - D2;
                N_amm = N_amm + D2 * par[P::N_bm];
            }
        } else {
            XS = XS - D1;
        }
    } else {
        S = S - D;
    }

    // Amino acids from the readily biodegradable substrate, as far as the soluble organic
    // nitrogen reaches (r is the amino-acid COD it can build).
    const double r = N_sol / par[P::N_aa];
    double AA;
    if (r >= S) {
        AA = S;
        N_sol = N_sol - S * par[P::N_aa];
        S = 0;
    } else {
        AA = r;
        S = S - r;
        N_sol = 0;
    }

    // The slowly biodegradable substrate becomes proteins (same ratio r), the rest lipids and
    // carbohydrates; it is used up either way.
    double PR_s, LI_s, CH_s;
    if (r >= XS) {
        PR_s = XS;
        LI_s = 0;
        CH_s = 0;
        N_par = N_par - XS * par[P::N_aa];
    } else {
        PR_s = r;
        LI_s = (XS - r) * par[P::f_li_xs];
        CH_s = (1 - par[P::f_li_xs]) * (XS - r);
        N_par = 0;
    }

    // Biomass: an inert part, proteins from the biomass nitrogen left after the inerts (b), then
    // proteins from the particulate pool, the remainder lipids and carbohydrates.
    const double B = XA + XH;
    const double B_in = (1 - par[P::f_deg_bm_as]) * B;
    const double B_N = B * par[P::N_bm] - B_in * par[P::N_xi];
    const double b = B_N / par[P::N_aa];
    const double B_deg = B - B_in;
    double PR_b, LI_b, CH_b;
    if (B_deg >= b) {
        double rest = B_deg - b;
        if (N_par / par[P::N_aa] > rest) {
            PR_b = b + rest;
            N_par = N_par - rest * par[P::N_aa];
            rest = 0;
        } else {
            PR_b = b + N_par / par[P::N_aa];
            rest = rest - N_par / par[P::N_aa];
            N_par = 0;
        }
        LI_b = rest * par[P::f_li_bm];
        CH_b = (1 - par[P::f_li_bm]) * rest;
    } else {
        // More nitrogen than the degradable COD can take up as proteins: the surplus joins the
        // particulate pool.
        PR_b = B_deg;
        LI_b = 0;
        CH_b = 0;
        N_par = N_par + B * par[P::N_bm] - B_in * par[P::N_xi] - B_deg * par[P::N_aa];
    }

    // Degradable particulate inerts become composites. When composites need more nitrogen than
    // the inerts carry, the uncovered part draws on the particulate, soluble and ammonium pools in
    // that order; COD that no nitrogen covers goes in halves to lipids and carbohydrates (H).
    const double X_in = (1 - par[P::f_deg_xi_as]) * u[RS::XI];
    double XC = 0;
    double H = 0;
    if (par[P::f_deg_xi_as] > 0) {
        const double XId = u[RS::XI] * par[P::f_deg_xi_as];
        if (par[P::N_xc] > par[P::N_xi]) {
            XC = XId * par[P::N_xi] / par[P::N_xc];
            double rest = XId - XId * par[P::N_xi] / par[P::N_xc];
            if (rest * par[P::N_xc] > N_par) {
                XC = XC + N_par / par[P::N_xc];
                rest = rest - N_par / par[P::N_xc];
                N_par = 0;
                if (rest * par[P::N_xc] > N_sol) {
                    XC = XC + N_sol / par[P::N_xc];
                    rest = rest - N_sol / par[P::N_xc];
                    N_sol = 0;
                    if (rest * par[P::N_xc] > N_amm) {
                        XC = N_amm / par[P::N_xc] + XC;
                        rest = rest - N_amm / par[P::N_xc];
                        N_amm = 0;
                        H = 0.5 * rest;
                    } else {
                        XC = rest + XC;
                        N_amm = N_amm - rest * par[P::N_xc];
                    }
                } else {
                    XC = XC + rest;
                    N_sol = N_sol - rest * par[P::N_xc];
                }
            } else {
                XC = XC + rest;
                N_par = N_par - rest * par[P::N_xc];
            }
        } else {
            XC = XId;
            N_par = N_par + (par[P::N_xi] - par[P::N_xc]) * XId;
        }
    }

    // Soluble inerts. When the digester's soluble inerts need more nitrogen than those of the
    // water line carry, the uncovered part draws on the soluble, particulate and ammonium pools in
    // that order; COD that no nitrogen covers becomes sugars.
    double SI;
    if (par[P::N_si_ad] > par[P::N_si_as]) {
        SI = u[RS::SI] * par[P::N_si_as] / par[P::N_si_ad];
        double rest = u[RS::SI] - SI;
        if (rest * par[P::N_si_ad] > N_sol) {
            SI = SI + N_sol / par[P::N_si_ad];
            rest = rest - N_sol / par[P::N_si_ad];
            N_sol = 0;
            if (rest * par[P::N_si_ad] > N_par) {
                SI = SI + N_par / par[P::N_si_ad];
                rest = rest - N_par / par[P::N_si_ad];
                N_par = 0;
                if (rest * par[P::N_si_ad] > N_amm) {
                    SI = N_amm / par[P::N_si_ad] + SI;
                    rest = rest - N_amm / par[P::N_si_ad];
                    N_amm = 0;
                    S = S + rest;
                } else {
                    SI = rest + SI;
                    N_amm = N_amm - rest * par[P::N_si_ad];
                }
            } else {
                SI = SI + rest;
                N_par = N_par - rest * par[P::N_si_ad];
            }
        } else {
            SI = SI + rest;
            N_sol = N_sol - rest * par[P::N_si_ad];
        }
    } else {
        SI = u[RS::SI];
        N_sol = N_sol + (par[P::N_si_as] - par[P::N_si_ad]) * u[RS::SI];
    }

    // The digester stream in kg COD/m3 and kmol N/m3; all nitrogen left in the pools becomes
    // inorganic nitrogen.
    y[DS::S_su] = S / 1000;
    y[DS::S_aa] = AA / 1000;
    y[DS::S_IN] = ((N_sol + N_amm) + N_par) / 14000;
    y[DS::S_I] = SI / 1000;
    y[DS::X_xc] = XC / 1000;
    y[DS::X_ch] = ((CH_b + CH_s) + H) / 1000;
    y[DS::X_pr] = (PR_b + PR_s) / 1000;
    y[DS::X_li] = ((LI_b + LI_s) + H) / 1000;
    y[DS::X_I] = (X_in + B_in) / 1000;
    y[DS::Q] = u[RS::Q];
    y[DS::TEMP] = par[P::T_op] - 273.15;  // the digester's temperature, not the inflow's
    for (int i = 0; i < DS::carried; ++i) y[DS::CARRIED + i] = u[RS::CARRIED + i];

    // Charge balance: inorganic carbon from the inflow's ammonium, nitrate and alkalinity, then
    // cations or anions for the remaining charge at the digester's pH.
    const double ionic = a.bu * y[DS::S_bu] + a.va * y[DS::S_va] + a.pro * y[DS::S_pro] +
                         a.ac * y[DS::S_ac] + a.in * y[DS::S_IN];
    y[DS::S_IC] = (u[RS::SNH] * inv_14000 - u[RS::SNO] * inv_14000 - u[RS::SALK] * 0.001 - ionic) / a.co2;
    const double net = std::pow(10.0, ph - pKw) + (y[DS::S_IC] * a.co2 + ionic) - std::pow(10.0, -ph);
    if (net > 0) {
        y[DS::S_cat] = net;
        y[DS::S_an] = 0;
    } else {
        y[DS::S_cat] = 0;
        y[DS::S_an] = -net;
    }
}

void digester_to_reactor_stream(const double* u, const double* par, double* y) {
    // Acid-base constants at the digester's pH (the ion product of water is not needed here).
    const double ph = u[FromDigesterInput::pH];
    const double fT = temperature_factor(par);
    const double pKco2 = par[P::pK_a_co2_base] - std::log10(std::exp(7646 * fT));
    const double pKin = par[P::pK_a_IN_base] - std::log10(std::exp(51965 * fT));
    const ChargeFactors a = charge_factors(par, pKco2, pKin, ph);

    // Digester biomass in g COD/m3: an inert part, and the biomass nitrogen left for slowly
    // biodegradable substrate. Biomass with too little nitrogen for the requested inert part
    // keeps only the inert part its nitrogen can carry.
    const double B = (u[DS::X_su] + u[DS::X_aa] + u[DS::X_fa] + u[DS::X_c4] + u[DS::X_pro] + u[DS::X_ac] +
                      u[DS::X_h2]) *
                     1000;
    double B_in = (1 - par[P::f_deg_bm_ad]) * B;
    double B_N = B * par[P::N_bm] - B_in * par[P::N_xi];
    if (B_N < 0) {
        B_in = B * par[P::N_bm] / par[P::N_xi];
        B_N = 0;
    }

    // Degradable biomass to slowly biodegradable substrate: k is the substrate COD that B_N
    // carries; the rest is converted only when the inorganic nitrogen, measured at the amino-acid
    // content, can carry it, and is otherwise not returned.
    const double k = B_N / par[P::N_xc];
    const double B_deg = B - B_in;
    double XS_b;
    if (B_deg >= k) {
        const double rest = B_deg - k;
        if (u[DS::S_IN] * 14000 / par[P::N_aa] >= rest) {
            XS_b = k + rest;
        } else {
            XS_b = k;
        }
    } else {
        XS_b = B_deg;
    }

    // Nitrogen balance in kmol N/m3; the substrate takes its nitrogen at the composites' content.
    double N = ((B * par[P::N_bm] / 14000 + u[DS::S_IN]) - B_in * par[P::N_xi] / 14000) -
               XS_b * par[P::N_xc] / 14000;

    // Degradable particulate inerts become slowly biodegradable substrate as far as nitrogen
    // reaches; the COD that no nitrogen covers stays inert.
    double XI = ((1 - par[P::f_deg_xi_ad]) * u[DS::X_I]) * 1000;
    double XS_i = 0;
    if (par[P::f_deg_xi_ad] > 0) {
        const double XId = (u[DS::X_I] * par[P::f_deg_xi_ad]) * 1000;
        if (par[P::N_xc] > par[P::N_xi]) {
            double part = XId * par[P::N_xi] / par[P::N_xc];
            const double rest = XId - part;
            if (rest * par[P::N_xc] > N * 14000) {
                part = part + N * 14000 / par[P::N_xc];
                XI = XI + (rest - N * 14000 / par[P::N_xc]);
                N = 0;
            } else {
                part = part + rest;
                N = N - rest * par[P::N_xc] / 14000;
            }
            XS_i = part;
        } else {
            XS_i = XId;
            N = N + (par[P::N_xi] - par[P::N_xc]) * XId / 14000;
        }
    }

    // Soluble inerts (kg COD/m3, nitrogen in kg N/m3 at 14 kg N/kmol); COD that no nitrogen
    // covers is not returned.
    double SI;
    if (par[P::N_si_as] > par[P::N_si_ad]) {
        const double part = u[DS::S_I] * par[P::N_si_ad] / par[P::N_si_as];
        const double rest = u[DS::S_I] - part;
        if (rest * par[P::N_si_as] > N * 14) {
            SI = N * 14 / par[P::N_si_as] + part;
            N = 0;
        } else {
            SI = rest + part;
            N = N - rest * par[P::N_si_as] / 14;
        }
    } else {
        SI = u[DS::S_I];
        N = N + (par[P::N_si_ad] - par[P::N_si_as]) * u[DS::S_I] / 14;
    }

    // Composites, carbohydrates, proteins and lipids join the substrate from biomass and inerts.
    const double XS = ((u[DS::X_xc] + u[DS::X_ch] + u[DS::X_pr] + u[DS::X_li]) * 1000 + XS_b) + XS_i;

    // The water-line stream in g COD/m3 and g N/m3.
    for (int i = 0; i < RS::size; ++i) y[i] = 0;
    y[RS::SF] = (u[DS::S_su] + u[DS::S_aa] + u[DS::S_fa] + u[DS::S_va] + u[DS::S_bu] + u[DS::S_pro] +
                 u[DS::S_ac]) *
                1000;
    y[RS::SI] = SI * 1000;
    y[RS::SNH] = N * 14000;
    y[RS::XI] = XI + B_in;
    y[RS::XS] = XS;
    y[RS::XTSS] = ((XS + XI) + B_in) * 0.75;
    y[RS::Q] = u[DS::Q];
    y[RS::TEMP] = u[FromDigesterInput::TEMP_OUT];
    for (int i = 0; i < RS::carried; ++i) y[RS::CARRIED + i] = u[DS::CARRIED + i];

    // Alkalinity from the charge of the digester's acids and bases less the returned ammonium
    // (mol/m3); the returned nitrate is 0 and adds no term.
    const double ionic = a.bu * u[DS::S_bu] + a.va * u[DS::S_va] + a.pro * u[DS::S_pro] + a.ac * u[DS::S_ac] +
                         a.co2 * u[DS::S_IC] + a.in * u[DS::S_IN];
    y[RS::SALK] = (ionic - y[RS::SNH] * inv_14000) / (-0.001);
}

}  // namespace tw
