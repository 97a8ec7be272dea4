#include "lags.h"

#include "../common/reactor_layout.h"

namespace tw {

namespace {
namespace RS = ReactorStream;

// Below this the lag is taken as switched off and the state does not move.
constexpr double min_timeconst = 1e-6;
// Floor of the flow used as divisor, so that an empty lag gives finite concentrations.
constexpr double min_flow = 1e-12;

// Entries held as flow x value: the components and the carried values.
inline bool is_load(int i) { return i != RS::Q && i != RS::TEMP; }
}  // namespace

void loads_to_stream(const double* x, double* y) {
    // Written as "below the floor" so that a NaN flow stays NaN in the divisor.
    const double d = x[RS::Q] < min_flow ? min_flow : x[RS::Q];
    for (int i = 0; i < RS::size; ++i) y[i] = is_load(i) ? x[i] / d : x[i];
}

void load_lag_rhs(const double* x, const double* u, double timeconst, double* dx) {
    if (!(timeconst > min_timeconst)) {
        for (int i = 0; i < RS::size; ++i) dx[i] = 0.0;
        return;
    }
    const double q_in = u[RS::Q];
    for (int i = 0; i < RS::size; ++i)
        dx[i] = is_load(i) ? (u[i] * q_in - x[i]) / timeconst : (u[i] - x[i]) / timeconst;
}

void scalar_lag_rhs(const double* x, const double* u, double timeconst, double* dx) {
    dx[0] = timeconst > min_timeconst ? (u[0] - x[0]) / timeconst : 0.0;
}

}  // namespace tw
