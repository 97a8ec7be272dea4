// Activated Sludge Model No. 2d in one completely mixed, aerated tank.
#pragma once

namespace tw {

// The reactor's outputs: the state as a stream, with the inflow's flow and, by the switches, the
// inflow's or the tank's temperature and the carried values or zeros. y has 26 values.
void reactor_outputs(const double* x, const double* u, double tempmodel, double activate, double* y);

// The 26 time derivatives of the reactor state x for the input u (inflow and KLa) and the 73
// parameters p. t, SO_sat and activate are part of the call but not read.
void reactor_derivatives(double t, const double* x, const double* u, const double* p, double vol,
                         double SO_sat, double decay_switch, double tempmodel, double activate, double* dx);

}  // namespace tw
