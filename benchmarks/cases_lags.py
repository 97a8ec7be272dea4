"""Lags, storage-tank bypass and primary clarifier: the per-call path of each block, against
numpy.empty and straightforward NumPy transcriptions."""
import math

import numpy as np

from bench import Case
from tankworks import acidlag, flowlag, settler, tanklag, tankoverflow

LOADS = np.r_[0:19, 21:26]
SEPARATED = np.r_[0:19, 21:26]


def flowlag_outputs_np(x):
    y = x.copy()
    d = x[19] if not x[19] < 1e-12 else 1e-12
    y[LOADS] = x[LOADS] / d
    return y


def flowlag_rhs_np(x, u, t):
    if not t > 1e-6:
        return np.zeros(26)
    dx = (u - x) / t
    dx[LOADS] = (u[LOADS] * u[19] - x[LOADS]) / t
    return dx


def tanklag_rhs_np(x, u, t):
    x = np.ascontiguousarray(x, dtype=np.float64)
    u = np.ascontiguousarray(u, dtype=np.float64)
    return (u - x) / t if t > 1e-6 else np.zeros(1)


def bypass_np(u, vol):
    q_in, q_out, v = u[19], u[26], u[27]
    qt, qo, qb = q_in, q_out, 0.0
    if v >= vol * 0.9 and q_in > q_out:
        qt, qo, qb = 0.0, 0.0, q_in
    if v <= vol * 0.1:
        qt, qo, qb = q_in, 0.0, 0.0
    y = np.empty(53)
    y[:26] = u[:26]
    y[19] = qt
    y[26] = qo
    y[27:] = u[:26]
    y[46] = qb
    return y


def clarifier_outputs_np(x, u, w, p, vol, tempmodel, activate):
    q_in = max(0.0, u[19])
    q_u = q_in * p[3]
    r = q_in / q_u if q_u > 1e-9 else 1.0
    e = 0.0
    if p[1] > 1e-12:
        hrt = max(1e-12, vol / (x[19] + 0.001))
        e = ((6.15 * math.log(hrt * 24 * 60) + 1.45) * ((2.88 * p[1] - 0.118) * p[0])) / p[1]
    e = max(0.0, min(100.0, e))
    f = 1 - (e * w) / 100
    y = np.zeros(78)
    idx = SEPARATED if activate >= 0.5 else np.r_[0:19]
    y[idx] = np.maximum(x[idx] * f[idx], 0)
    y[26 + idx] = np.maximum(((1 - f[idx]) * r + f[idx]) * x[idx], 0)
    y[52 + idx] = np.maximum(x[idx], 0)
    t = u[20] if tempmodel < 0.5 else x[20]
    y[[19, 45, 71]] = max(0.0, q_in - q_u), q_u, q_in
    y[[20, 46, 72]] = t
    return y


def clarifier_rhs_np(x, u, p, vol, tempmodel):
    v = max(1e-9, vol)
    q_in = max(0.0, u[19])
    dx = ((u - x) * q_in) / v
    dx[19] = (u[19] - x[19]) / max(1e-9, p[2])
    if tempmodel < 0.5:
        dx[20] = 0.0
    return dx


def cases():
    rng = np.random.default_rng(0)
    u = rng.uniform(1.0, 200.0, 26)
    u[19], u[20] = 20000.0, 12.0
    x = u * u[19]
    x[19], x[20] = u[19], u[20]
    fl = flowlag.Block(x, 0.01)
    yield Case("flowlag.outputs", lambda: flowlag.outputs(x), 26, lambda: flowlag_outputs_np(x))
    yield Case("flowlag.rhs", lambda: flowlag.rhs(x, u, 0.01), 26, lambda: flowlag_rhs_np(x, u, 0.01))
    yield Case("flowlag.Block.rhs", lambda: fl.rhs(u), 26)

    xs, us = np.array([1.0]), np.array([5.0])
    tl = tanklag.Block(1.0, 2.0)
    yield Case("tanklag.rhs", lambda: tanklag.rhs(xs, us, 2.0), 1, lambda: tanklag_rhs_np(xs, us, 2.0))
    yield Case("tanklag.rhs(floats)", lambda: tanklag.rhs(1.0, 5.0, 2.0), 1)
    yield Case("tanklag.Block.rhs", lambda: tl.rhs(us), 1)
    yield Case("acidlag.outputs", lambda: acidlag.outputs(xs), 1)

    ub = np.r_[u, 15000.0, 950.0]
    tb = tankoverflow.Block(1000.0)
    yield Case("tankoverflow.outputs", lambda: tankoverflow.outputs(ub, 1000.0), 53, lambda: bypass_np(ub, 1000.0))
    yield Case("tankoverflow.Block.outputs", lambda: tb.outputs(ub), 53)

    xc = rng.uniform(1.0, 200.0, 26)
    xc[19], xc[20] = 19000.0, 14.0
    w = np.r_[np.zeros(9), np.ones(10), np.zeros(7)]
    p = np.array([0.9, 0.75, 0.1, 0.006])
    sb = settler.Block(xc, w, p, 1000.0)
    yield Case("settler.outputs", lambda: settler.outputs(xc, u, w, p, 1000.0, 0.0, 1.0), 78,
               lambda: clarifier_outputs_np(xc, u, w, p, 1000.0, 0.0, 1.0))
    yield Case("settler.rhs", lambda: settler.rhs(xc, u, p, 1000.0, 0.0), 26,
               lambda: clarifier_rhs_np(xc, u, p, 1000.0, 0.0))
    yield Case("settler.Block.outputs", lambda: sb.outputs(u), 78)
    yield Case("settler.Block.rhs", lambda: sb.rhs(u), 26)
