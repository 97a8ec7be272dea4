"""Dissolved-hydrogen solver and digester output assemblers: the per-call path of each block,
against numpy.empty and straightforward NumPy/Python transcriptions."""
import math

import numpy as np

from bench import Case
from tankworks import hydrocalc, ionhydromerge, ionmerge

# Near the steady state of the IWA benchmark digester (ADM1, 35 degC).
LIQUID = [0.012394, 0.0055432, 0.10741, 0.012333, 0.014003, 0.017584, 0.089315, 2.5055e-7, 0.05549,
          0.095149, 0.094468, 0.13087, 0.10792, 0.020517, 0.08422, 0.043629, 0.31222, 0.93167,
          0.33839, 0.33577, 0.10112, 0.67724, 0.28484, 17.2162, 0.0, 0.0052101]

ADM1 = [0.1, 0.2, 0.2, 0.2, 0.3, 0.0376 / 14, 0.06 / 14, 0.007, 0.02786, 0.03, 0.0313, 0.03, 0.022,
        0.03, 0.0313, 0.03, 0.95, 0.0217, 0.19, 0.13, 0.27, 0.41, 0.08 / 14, 0.025, 0.0268, 0.0313,
        0.0313, 0.1, 0.06, 0.23, 0.26, 0.05, 0.40, 0.024, 0.08, 0.06, 0.06, 0.04, 0.0156, 0.05, 0.06,
        0.5, 10.0, 10.0, 10.0, 1e-4, 30.0, 0.5, 5.5, 4.0, 50.0, 0.3, 6.0, 0.4, 5e-6, 20.0, 0.2, 1e-5,
        13.0, 0.1, 3.5e-6, 8.0, 0.15, 0.0018, 7.0, 6.0, 35.0, 7e-6, 6.0, 5.0] + [0.02] * 7 + [
        0.083145, 298.15, 308.15, 14.0, 4.86, 4.82, 4.88, 4.76, 6.35, 9.25] + [1e10] * 6 + [
        1.013, 200.0, 0.0313, 0.035, 0.0014, 7.8e-4]


def inhibition_np(S_H, UL, LL):
    K = 10 ** (-(UL + LL) * 0.5)
    n = 3 / (UL - LL)
    return K ** n / (S_H ** n + K ** n)


def update_np(x, u, p, dim):
    """The Newton iteration on the hydrogen balance, in plain Python."""
    I_aa = inhibition_np(u[34], p[48], p[49])
    I_h2 = inhibition_np(u[34], p[68], p[69])
    I_IN = 1 / (p[45] / u[10] + 1)
    I5 = I_aa * I_IN
    share = u[4] + u[3] + 1e-6
    fixed = (u[0] * p[46] / (u[0] + p[47]) * u[16] * I5 * ((1 - p[27]) * p[18])
             + u[1] * p[50] / (u[1] + p[51]) * u[17] * I5 * ((1 - p[34]) * p[28]))
    fa = u[2] * p[52] / (u[2] + p[53]) * u[18] * I5 * ((1 - p[35]) * 0.3)
    c4 = (u[3] * p[55] / (u[3] + p[56]) * u[19] * u[3] / share * I5 * ((1 - p[36]) * 0.15)
          + u[4] * p[55] / (u[4] + p[56]) * u[19] * u[4] / share * I5 * ((1 - p[36]) * 0.2))
    pro = u[5] * p[58] / (u[5] + p[59]) * u[20] * I5 * ((1 - p[37]) * 0.43)
    h2 = I_h2 * I_IN * p[66] * u[22]
    gas = math.exp((1 / p[78] - 1 / p[79]) * -4180 / (p[77] * 100)) * p[98] * p[77] * u[43] * p[79]
    D = u[26] / dim[0]
    S = x[0] if not x[0] <= 0 else 1e-12
    r, i = 1.0, 1
    while (r > 1e-12 or r < -1e-12) and i <= 1000:
        a, b, c = 1 + S / p[54], 1 + S / p[57], 1 + S / p[60]
        r = (u[51] - S) * D + fixed + fa / a + c4 / b + pro / c - h2 * S / (S + p[67]) - (S - gas) * p[94]
        d = (-D - fa / (a * a * p[54]) - c4 / (b * b * p[57]) - pro / (c * c * p[60])
             - h2 * p[67] / ((S + p[67]) * (S + p[67])) - p[94])
        if d == 0:
            break
        S = S - r / d
        if S <= 0:
            S = 1e-12
        i += 1
    x[0] = S
    return x


def merge_np(u, hydro):
    y = np.empty(51)
    y[:33] = u[:33]
    if hydro:
        y[7] = u[58]
    y[33] = -np.log10(u[51])
    y[34:39] = u[51:56]
    y[39] = u[56]
    y[40] = u[9] - u[56]
    y[41] = u[57]
    y[42] = u[10] - u[57]
    y[43:] = u[43:51]
    return y


def cases():
    u = np.zeros(52)
    u[:26] = LIQUID
    u[26], u[27], u[34], u[43], u[51] = 178.4674, 35.0, 3.4234e-8, 1.1032e-5, 1e-8
    u[33] = -math.log10(u[34])
    par = np.array(ADM1[:99])
    dim = np.array([3400.0])
    x = np.array([1e-3])
    xn = np.array([1e-3])
    block = hydrocalc.Block(1e-3, par, dim)
    # Repeated updates start from the previous solution: the driver's usual case.
    yield Case("hydrocalc.update(warm)", lambda: hydrocalc.update(x, u, par, dim), 1,
               lambda: update_np(xn, u, par, dim))
    yield Case("hydrocalc.solve(cold, 1e-3)", lambda: hydrocalc.solve(u, 1e-3, par, dim), 1,
               lambda: update_np(np.array([1e-3]), u, par, dim))
    yield Case("hydrocalc.Block.update", lambda: block.update(u), 1)

    um = np.random.default_rng(0).uniform(0.1, 2.0, 59)
    um[51] = 3.4e-8
    u58 = um[:58].copy()
    yield Case("ionmerge.outputs", lambda: ionmerge.outputs(u58), 51, lambda: merge_np(u58, False))
    yield Case("ionhydromerge.outputs", lambda: ionhydromerge.outputs(um), 51, lambda: merge_np(um, True))
    mb = ionhydromerge.Block()
    yield Case("ionhydromerge.Block.outputs", lambda: mb.outputs(um), 51)
