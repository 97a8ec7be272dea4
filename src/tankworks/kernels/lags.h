// First-order lags: a whole water-line stream held as loads, and a single value.
#pragma once

namespace tw {

// The lagged stream as concentrations: the 26-value state in load form x (loads at 0-18 and
// 21-25, flow at 19, temperature at 20) divided by its flow, which is floored at 1e-12 only in
// the divisor. y has 26 values.
void loads_to_stream(const double* x, double* y);

// Derivatives of the load-form state x following the inflow stream u (concentrations, flow at
// 19) with time constant T. A time constant of 1e-6 or less (or NaN) freezes the state.
void load_lag_rhs(const double* x, const double* u, double timeconst, double* dx);

// Derivative of a single lagged value x following u with time constant T; frozen (0) for a time
// constant of 1e-6 or less (or NaN).
void scalar_lag_rhs(const double* x, const double* u, double timeconst, double* dx);

}  // namespace tw
