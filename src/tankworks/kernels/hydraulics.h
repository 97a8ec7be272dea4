// Stateless hydraulic units of the water and sludge lines: junctions, dosing points, the flow
// splitter and the dewatering unit. Every kernel writes all entries of its result.
#pragma once

namespace tw {

// Mixes n water-line streams lying back to back in u (26 values each) into one stream y (26
// values): the flows are summed in stream order; when the total is above 0 every other entry is
// the flow-weighted mean of the streams' entries, otherwise y is all zeros (a NaN total included).
void mix_streams(const double* u, int n, double* y);

// Mixes two digester-side streams lying back to back in u (33 values each) into y (33 values).
// The mixed stream is formed when either flow is above 0, and then divided by the signed sum of
// the flows; otherwise y is all zeros.
void mix_digester_streams(const double* u, double* y);

// Adds a dosing flow u[0] of concentration conc to the water-line stream at u[1..26]: the dose
// enters entry `dosed` of the mixed stream y (26 values), every other entry is diluted. The dose
// counts as carrying temperature 0 and carried values 0. y is all zeros unless one of the two
// flows is above 0.
void dose_stream(const double* u, double conc, int dosed, double* y);

// Divides the water-line stream at u[0..25] into two outlets y[0..25] and y[26..51] of the same
// composition. The rule `type` sets the outlet-1 flow from the control value u[26]: 0 a fraction
// of the inflow, 1 a flow to outlet 1, 2 a flow to outlet 2, anything else all to outlet 2. An
// outlet whose flow is 1e-5 or less is set to zeros.
void split_flow(const double* u, int type, double* y);

// Writes into y[k..k+25] the stream u scaled for the dewatering unit: dissolved entries (0-8),
// the temperature and the dissolved carried values (20-23) are copied, particulate entries (9-18)
// and the particulate carried values (24-25) are multiplied by cf, the flow by qf.
void scale_stream(double* y, int k, const double* u, double cf, double qf);

// Divides the water-line stream u into dewatered sludge y[0..25] and reject water y[26..51] for a
// dry-solids content par[0] (percent) and a solids capture par[1] (percent). When there is
// nothing to separate, the whole inflow leaves as the sludge (with its solids clipped at 0) and the
// reject water is all zeros.
void dewater(const double* u, const double* par, double* y);

}  // namespace tw
