// Conversions between the two models' streams: a water-line stream (Activated Sludge Model
// No. 2d) into a digester inflow (Anaerobic Digestion Model No. 1) and back, by COD, nitrogen
// and charge bookkeeping.
#pragma once

namespace tw {

// u: a ReactorStream followed by the digester's pH (27 values); par: InterfaceParameters (23);
// y: the DigesterStream (33 values), every entry written.
void reactor_to_digester_stream(const double* u, const double* par, double* y);

// u: a DigesterStream, the digester's pH and the temperature for the returned stream (35 values);
// par: InterfaceParameters (23); y: the ReactorStream (26 values), every entry written.
void digester_to_reactor_stream(const double* u, const double* par, double* y);

}  // namespace tw
