// Index constants of the water-line vectors: ReactorStream (and StreamBundle), ReactorInput,
// ReactorParameters.
#pragma once

namespace tw {

// A stream of the water line (26 values); also the reactor's state. Components of Activated
// Sludge Model No. 2d in the model's order (g/m3, alkalinity in mol/m3), then flow, temperature
// and five carried values.
namespace ReactorStream {
constexpr int SO = 0;      // dissolved oxygen
constexpr int SF = 1;      // fermentable substrate
constexpr int SA = 2;      // fermentation products
constexpr int SI = 3;      // soluble inerts
constexpr int SNH = 4;     // ammonium
constexpr int SN2 = 5;     // dinitrogen
constexpr int SNO = 6;     // nitrate
constexpr int SPO = 7;     // phosphate
constexpr int SALK = 8;    // alkalinity
constexpr int XI = 9;      // particulate inerts
constexpr int XS = 10;     // slowly biodegradable substrate
constexpr int XH = 11;     // heterotrophs
constexpr int XPAO = 12;   // phosphate-accumulating organisms
constexpr int XPP = 13;    // poly-phosphate
constexpr int XPHA = 14;   // storage product
constexpr int XA = 15;     // nitrifiers
constexpr int XTSS = 16;   // total suspended solids
constexpr int XMeOH = 17;  // metal hydroxides
constexpr int XMeP = 18;   // metal phosphates
constexpr int components = 19;
constexpr int Q = 19;        // flow rate, m3/d
constexpr int TEMP = 20;     // temperature, degC
constexpr int CARRIED = 21;  // first of the five carried values
constexpr int carried = 5;
constexpr int size = 26;
}  // namespace ReactorStream

// The reactor's input: its inflow followed by the oxygen transfer coefficient at 15 degC.
namespace ReactorInput {
constexpr int KLA = 26;
constexpr int size = 27;
}  // namespace ReactorInput

namespace ReactorParameters {
constexpr int size = 73;
}  // namespace ReactorParameters

}  // namespace tw
