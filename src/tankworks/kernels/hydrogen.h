// The steady balance of dissolved hydrogen in a digester, solved for the one unknown by Newton's
// method. Every other concentration comes from the outputs of the digester formulation with given
// hydrogen (a DigesterHydroOutputs vector).
#pragma once

namespace tw {

// The residual f(S) of the steady hydrogen balance at S = x[0]: production by the six acidogenic
// uptakes, less hydrogen uptake and gas transfer, plus dilution. u is a DigesterHydroOutputs
// vector (entry 7 is not read: S takes its place), p the first 99 DigesterParameters, dim[0] the
// liquid volume.
double hydrogen_balance_residual(const double* x, const double* u, const double* p, const double* dim);

// The exact derivative df/dS of that residual at S = x[0].
double hydrogen_balance_derivative(const double* x, const double* u, const double* p, const double* dim);

// Undamped Newton iteration on the residual, starting from x[0] and storing every estimate in
// x[0]; only x[0] is read or written. Ends silently at a residual within +-1e-12, after 1000
// passes, at a zero derivative or at a NaN residual.
void hydrogen_balance_solve(double* x, const double* u, const double* p, const double* dim);

}  // namespace tw
