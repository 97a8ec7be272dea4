"""Stateless hydraulic units (junctions, dosing points, flow splitter, dewatering): the per-call path
of each block, against numpy.empty and straightforward NumPy transcriptions."""
import numpy as np

from bench import Case
from tankworks import combiner, dewatering, digestmix, divider, mixfour, mixthree, organicdose, saltdose

PARTICULATE = np.r_[9:19, 24:26]


def mix_np(u, n, size, flow):
    s = u.reshape(n, size)
    q = s[:, flow]
    total = q.sum()
    if not total > 0:
        return np.zeros(size)
    y = (q @ s) / total
    y[flow] = total
    return y


def digestmix_np(u):
    q1, q2 = u[26], u[59]
    if not (q1 > 0 or q2 > 0):
        return np.zeros(33)
    y = (q1 * u[:33] + q2 * u[33:]) / (q1 + q2)
    y[26] = q1 + q2
    return y


def dose_np(u, conc, d):
    qd, x = u[0], u[1:]
    q = qd + x[19]
    if not (qd > 0 or x[19] > 0):
        return np.zeros(26)
    y = (x[19] * x) / q
    y[d] = (qd * conc + x[19] * x[d]) / q
    y[19] = q
    return y


def divider_np(u, type_):
    qin, control = u[19], u[26]
    y = np.concatenate([u[:26], u[:26]])
    q1 = {0: control * qin, 1: control if control < qin else qin,
          2: qin - control if qin >= control else 0.0}.get(type_, 0.0)
    y[19], y[45] = q1, qin - q1
    if q1 <= 1e-5:
        y[:26] = 0
    if qin - q1 <= 1e-5:
        y[26:] = 0
    return y


def dewatering_np(u, par):
    y = np.zeros(52)
    tss = max(0.0, u[16])
    f = par[0] * 10000 / tss if tss > 1e-9 and u[19] > 0 else 0.0
    a = min(1.0, max(0.0, par[1] / (f * 100))) if f else 1.0
    if f > 1 and a < 1:
        g = max(0.0, (1 - par[1] / 100) / (1 - a))
        y[:26] = u
        y[26:] = u
        y[PARTICULATE] *= f
        y[26 + PARTICULATE] *= g
        y[19], y[45] = a * u[19], (1 - a) * u[19]
    else:
        y[:26] = u
        y[16] = tss
    return y


def cases():
    rng = np.random.default_rng(0)

    def streams(n, size=26, flow=19):
        u = rng.uniform(1.0, 200.0, n * size)
        u[flow::size] = rng.uniform(1000.0, 20000.0, n)
        return u

    for mod, n in ((combiner, 2), (mixthree, 3), (mixfour, 4)):
        u = streams(n)
        parts = [u[26 * k:26 * k + 26].copy() for k in range(n)]
        name = mod.__name__.split(".")[1]
        yield Case(f"{name}.outputs", lambda mod=mod, u=u: mod.outputs(u), 26,
                   lambda u=u, n=n: mix_np(u, n, 26, 19))
        yield Case(f"{name}.combine", lambda mod=mod, p=parts: mod.combine(*p), 26)
    ud = streams(2, 33, 26)
    yield Case("digestmix.outputs", lambda: digestmix.outputs(ud), 33, lambda: digestmix_np(ud))
    yield Case("digestmix.combine", lambda: digestmix.combine(ud[:33], ud[33:]), 33)

    s = streams(1)
    dose = np.r_[120.0, s]
    for mod, d in ((organicdose, 2), (saltdose, 17)):
        name = mod.__name__.split(".")[1]
        block = mod.Block(400.0)
        yield Case(f"{name}.outputs", lambda mod=mod: mod.outputs(dose, 400.0), 26,
                   lambda d=d: dose_np(dose, 400.0, d))
        yield Case(f"{name}.combine", lambda mod=mod: mod.combine(120.0, s, 400.0), 26)
        yield Case(f"{name}.Block.combine", lambda b=block: b.combine(120.0, s), 26)

    us = np.r_[s, 0.3]
    dv = divider.Divider(0)
    yield Case("divider.outputs", lambda: divider.outputs(us, 0), 52, lambda: divider_np(us, 0))
    yield Case("divider.split", lambda: divider.split(s, 0.3, 0), 26)
    yield Case("divider.Divider.split", lambda: dv.split(s, 0.3), 26)

    sl = s.copy()
    sl[16] = 4000.0
    par = np.array([20.0, 90.0])
    dwb = dewatering.Block(par)
    yield Case("dewatering.outputs", lambda: dewatering.outputs(sl, par), 52, lambda: dewatering_np(sl, par))
    yield Case("dewatering.split", lambda: dewatering.split(sl, par), 26)
    yield Case("dewatering.Block.split", lambda: dwb.split(sl), 26)
