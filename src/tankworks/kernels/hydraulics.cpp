// Stateless hydraulic units. Formulas keep the written operation order, so that results are
// reproducible bit for bit; comparisons are plain IEEE ones, so a NaN takes the branch noted.
#include "hydraulics.h"

#include "../common/digester_layout.h"
#include "../common/reactor_layout.h"

namespace tw {

namespace {

constexpr int RS = ReactorStream::size;
constexpr int RQ = ReactorStream::Q;
constexpr int DS = DigesterStream::size;
constexpr int DQ = DigesterStream::Q;

void zero(double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = 0.0;
}

void copy(double* y, const double* u, int n) {
    for (int i = 0; i < n; ++i) y[i] = u[i];
}

// max(a, v) and min(a, v) that return v when v is NaN.
inline double max_or_nan(double a, double v) { return a > v ? a : v; }
inline double min_or_nan(double a, double v) { return a < v ? a : v; }

}  // namespace

void mix_streams(const double* u, int n, double* y) {
    double q = u[RQ];
    for (int k = 1; k < n; ++k) q = q + u[k * RS + RQ];
    if (!(q > 0.0)) {  // a NaN total gives the zero stream
        zero(y, RS);
        return;
    }
    for (int i = 0; i < RS; ++i) {
        if (i == RQ) continue;
        double s = u[RQ] * u[i];
        for (int k = 1; k < n; ++k) s = s + u[k * RS + RQ] * u[k * RS + i];
        y[i] = s / q;
    }
    y[RQ] = q;
}

void mix_digester_streams(const double* u, double* y) {
    const double q1 = u[DQ];
    const double q2 = u[DS + DQ];
    const double q = q1 + q2;
    if (q1 > 0.0 || q2 > 0.0) {
        for (int i = 0; i < DS; ++i) y[i] = (q1 * u[i] + q2 * u[DS + i]) / q;
        y[DQ] = q;
    } else {
        zero(y, DS);
    }
}

void dose_stream(const double* u, double conc, int dosed, double* y) {
    const double qd = u[0];
    const double* x = u + 1;
    const double qin = x[RQ];
    const double q = qd + qin;
    if (qd > 0.0 || qin > 0.0) {
        for (int i = 0; i < RS; ++i) y[i] = (qin * x[i]) / q;
        y[dosed] = (qd * conc + qin * x[dosed]) / q;
        y[RQ] = q;
    } else {
        zero(y, RS);
    }
}

void split_flow(const double* u, int type, double* y) {
    const double qin = u[RQ];
    const double control = u[RS];
    copy(y, u, RS);
    copy(y + RS, u, RS);
    double q1;
    switch (type) {
        case 0: q1 = control * qin; break;
        case 1: q1 = control < qin ? control : qin; break;  // NaN control: qin
        case 2: q1 = qin >= control ? qin - control : 0.0; break;  // NaN: 0
        default: q1 = 0.0; break;
    }
    const double q2 = qin - q1;
    y[RQ] = q1;
    y[RS + RQ] = q2;
    // An outlet of (practically) no flow is closed; its flow is not given to the other outlet.
    if (q1 <= 1e-5) zero(y, RS);
    if (q2 <= 1e-5) zero(y + RS, RS);
}

void scale_stream(double* y, int k, const double* u, double cf, double qf) {
    double* s = y + k;
    for (int i = 0; i <= 8; ++i) s[i] = u[i];
    for (int i = 9; i <= 18; ++i) s[i] = cf * u[i];
    s[19] = qf * u[19];
    for (int i = 20; i <= 23; ++i) s[i] = u[i];
    for (int i = 24; i <= 25; ++i) s[i] = cf * u[i];
}

void dewater(const double* u, const double* par, double* y) {
    const double ds = par[0];
    const double cap = par[1];
    const double q = u[RQ];
    const double tss = max_or_nan(0.0, u[ReactorStream::XTSS]);
    if (!(tss <= 1e-9 || q <= 0.0)) {  // NaN solids or flow do not pass through here
        const double f = (ds * 10000.0) / tss;
        const double a = min_or_nan(1.0, max_or_nan(0.0, cap / (f * 100.0)));
        if (f > 1.0 && a < 1.0) {
            scale_stream(y, 0, u, f, a);
            const double g = max_or_nan(0.0, (1.0 - cap / 100.0) / (1.0 - a));
            scale_stream(y, RS, u, g, 1.0 - a);
            return;
        }
    }
    // Nothing to separate: the whole inflow is the sludge, the reject water is empty.
    copy(y, u, RS);
    y[ReactorStream::XTSS] = tss;
    zero(y + RS, RS);
}

}  // namespace tw
