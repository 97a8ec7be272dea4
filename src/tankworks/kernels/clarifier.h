// Primary clarifier: a completely mixed tank whose content leaves as a clarified overflow and a
// thickened underflow, with a removal efficiency that depends on the hydraulic retention time.
#pragma once

namespace tw {

// Parameters par_p of the clarifier.
namespace ClarifierParameters {
constexpr int F_CORR = 0;  // correction factor of the removal efficiency
constexpr int F_X = 1;     // particulate fraction of the inflow
constexpr int TAU = 2;     // time constant of the flow state, d
constexpr int F_U = 3;     // underflow rate / inflow rate
constexpr int size = 4;
}  // namespace ClarifierParameters

// Start of each stream in the 78-value result (overflow, underflow, tank content).
namespace ClarifierOutputs {
constexpr int OVERFLOW = 0;
constexpr int UNDERFLOW = 26;
constexpr int CONTENT = 52;
constexpr int size = 78;
}  // namespace ClarifierOutputs

// The three streams leaving the clarifier with state x (tank content, flow state at 19, tank
// temperature at 20) for the inflow u, removal weights xvector (26) and parameters par_p (4).
// Concentrations come from x; u gives only the inflow rate and, for tempmodel < 0.5, the
// temperature. activate < 0.5 sets the carried values of all three streams to 0. y has 78 values.
void clarifier_outputs(const double* x, const double* u, const double* xvector, const double* par_p,
                       double vol, double tempmodel, double activate, double* y);

// The 26 derivatives of the clarifier state: dilution of the tank content by the inflow, a
// first-order lag of the flow state, and the tank temperature unless tempmodel < 0.5.
void clarifier_derivatives(const double* x, const double* u, const double* par_p, double vol,
                           double tempmodel, double* dx);

}  // namespace tw
