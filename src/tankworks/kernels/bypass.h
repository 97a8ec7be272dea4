// Routing of a storage tank's inflow into the tank or past it.
#pragma once

namespace tw {

// Layout of the bypass input (the inflow stream, the requested tank outflow and the tank's
// current liquid volume) and of its outputs (stream to the tank, tank outflow, bypass stream).
namespace BypassInput {
constexpr int QOUT = 26;
constexpr int V = 27;
constexpr int size = 28;
}  // namespace BypassInput

namespace BypassOutputs {
constexpr int TANK = 0;      // stream to the tank, flow at 19
constexpr int QO = 26;       // tank outflow
constexpr int BYPASS = 27;   // bypass stream, flow at 46
constexpr int size = 53;
}  // namespace BypassOutputs

// Fills the 53 outputs from the 28-value input u for a tank of volume vol: at or above
// vol * 0.9 an inflow above the requested outflow is bypassed whole; at or below vol * 0.1 the
// tank takes everything and discharges nothing; otherwise the tank takes the inflow and
// discharges the requested outflow.
void bypass_outputs(const double* u, double vol, double* y);

}  // namespace tw
