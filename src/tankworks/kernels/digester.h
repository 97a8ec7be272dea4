// Anaerobic Digestion Model No. 1 in one completely mixed digester with a gas head space, in three
// formulations that share one kernel (digester.cpp):
//   - all-differential: the ion forms and the gas phase are states, S_H follows from the charge
//     balance;
//   - external pH: S_H, bicarbonate and free ammonia come from the input (u[33], u[38], u[39]), the
//     ion derivatives are 0 and the partial pressures use the unclipped gas states;
//   - external pH and hydrogen: as external pH, and the dissolved hydrogen comes from u[40] with a
//     zero derivative for state 7.
// Every kernel takes the raw data of x (state, 42), u (input: 33, 40 or 41), p (100 parameters),
// dim (liquid and gas volume) and the result, in this order; it reads only those first values,
// writes every entry of the result and allocates nothing. The outputs kernels never read dim.
#pragma once

namespace tw {

// All-differential formulation: 42 derivatives, 51 outputs.
void digester_rhs(const double* x, const double* u, const double* p, const double* dim, double* dx);
void digester_outputs(const double* x, const double* u, const double* p, const double* dim, double* y);

// Hydrogen ion and ion forms given in u[33..39]: 42 derivatives, 51 outputs.
void digester_rhs_external_ph(const double* x, const double* u, const double* p, const double* dim, double* dx);
void digester_outputs_external_ph(const double* x, const double* u, const double* p, const double* dim,
                                  double* y);

// Dissolved hydrogen given in u[40] as well: 42 derivatives, 52 outputs (the 51 with output 7 taken
// from u[40], followed by the inflow's dissolved hydrogen u[7]).
void digester_rhs_external_ph_h2(const double* x, const double* u, const double* p, const double* dim,
                                 double* dx);
void digester_outputs_external_ph_h2(const double* x, const double* u, const double* p, const double* dim,
                                     double* y);

}  // namespace tw
