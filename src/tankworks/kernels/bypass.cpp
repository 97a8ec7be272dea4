#include "bypass.h"

#include "../common/reactor_layout.h"

namespace tw {

namespace RS = ReactorStream;

void bypass_outputs(const double* u, double vol, double* y) {
    const double q_in = u[RS::Q];
    const double q_out = u[BypassInput::QOUT];
    const double v = u[BypassInput::V];

    double q_tank = q_in, q_outflow = q_out, q_bypass = 0.0;
    // The marks are the products vol * 0.9 and vol * 0.1 in double precision; a NaN volume or
    // flow fails the tests and keeps the start values.
    if (v >= vol * 0.9 && q_in > q_out) {
        q_tank = 0.0;
        q_outflow = 0.0;
        q_bypass = q_in;
    }
    if (v <= vol * 0.1) {  // tested last: the low mark wins
        q_tank = q_in;
        q_outflow = 0.0;
        q_bypass = 0.0;
    }

    double* tank = y + BypassOutputs::TANK;
    double* bypass = y + BypassOutputs::BYPASS;
    for (int i = 0; i < RS::size; ++i) {
        tank[i] = u[i];
        bypass[i] = u[i];
    }
    tank[RS::Q] = q_tank;
    y[BypassOutputs::QO] = q_outflow;
    bypass[RS::Q] = q_bypass;
}

}  // namespace tw
