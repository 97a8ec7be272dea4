#include "clarifier.h"

#include "../common/reactor_layout.h"

#include <cmath>

namespace tw {

namespace {
namespace RS = ReactorStream;
namespace P = ClarifierParameters;
namespace Y = ClarifierOutputs;

// max(lo, v) and min(hi, v) that let a NaN v through (the test on v fails for it).
inline double max_of(double lo, double v) { return v < lo ? lo : v; }
inline double min_of(double hi, double v) { return v > hi ? hi : v; }
inline double max0(double v) { return max_of(0.0, v); }

// Removal efficiency in percent, limited to [0, 100], from the retention time vol / flow state.
double removal_efficiency(const double* x, const double* par_p, double vol) {
    const double f_x = par_p[P::F_X];
    const double f_corr = par_p[P::F_CORR];
    double e = 0.0;
    if (f_x > 1e-12) {
        const double hrt = max_of(1e-12, vol / (x[RS::Q] + 0.001));  // days
        const double hrt_min = hrt * 24.0 * 60.0;
        e = ((6.15 * std::log(hrt_min) + 1.45) * ((2.88 * f_x - 0.118) * f_corr)) / f_x;
    }
    return max0(min_of(100.0, e));
}
}  // namespace

void clarifier_outputs(const double* x, const double* u, const double* xvector, const double* par_p,
                       double vol, double tempmodel, double activate, double* y) {
    const double q_in = max0(u[RS::Q]);
    const double q_u = q_in * par_p[P::F_U];
    const double r = q_u > 1e-9 ? q_in / q_u : 1.0;  // thickening ratio
    const double e = removal_efficiency(x, par_p, vol);
    const bool carried = !(activate < 0.5);
    const double temp = tempmodel < 0.5 ? u[RS::TEMP] : x[RS::TEMP];

    double* over = y + Y::OVERFLOW;
    double* under = y + Y::UNDERFLOW;
    double* content = y + Y::CONTENT;
    for (int i = 0; i < RS::size; ++i) {
        if (i == RS::Q || i == RS::TEMP) continue;
        if (i >= RS::CARRIED && !carried) {
            over[i] = 0.0;
            under[i] = 0.0;
            content[i] = 0.0;
            continue;
        }
        const double f = 1.0 - (e * xvector[i]) / 100.0;  // share left in the overflow
        over[i] = max0(x[i] * f);
        under[i] = max0(((1.0 - f) * r + f) * x[i]);
        content[i] = max0(x[i]);
    }
    over[RS::Q] = max0(q_in - q_u);
    under[RS::Q] = q_u;
    content[RS::Q] = q_in;
    over[RS::TEMP] = temp;
    under[RS::TEMP] = temp;
    content[RS::TEMP] = temp;
}

void clarifier_derivatives(const double* x, const double* u, const double* par_p, double vol,
                           double tempmodel, double* dx) {
    const double v = max_of(1e-9, vol);
    const double q_in = max0(u[RS::Q]);
    const double tau = max_of(1e-9, par_p[P::TAU]);
    for (int i = 0; i < RS::size; ++i) {
        if (i == RS::Q || i == RS::TEMP) continue;
        dx[i] = ((u[i] - x[i]) * q_in) / v;
    }
    // The flow state follows the unclipped inflow rate; the dilution uses the clipped one.
    dx[RS::Q] = (u[RS::Q] - x[RS::Q]) / tau;
    dx[RS::TEMP] = tempmodel < 0.5 ? 0.0 : ((u[RS::TEMP] - x[RS::TEMP]) * q_in) / v;
}

}  // namespace tw
