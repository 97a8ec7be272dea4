"""The digester blocks (ADM1) in their three formulations: the per-call path of rhs and outputs,
against numpy.empty and a straightforward NumPy transcription of the all-differential kernels."""
import pathlib
import sys

import numpy as np

from bench import Case
from tankworks import digester, digesterhydro, digesterion

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
import model_parameters  # noqa: E402

# The digester near steady state on sewage sludge, with its ion forms at equilibrium, and the
# consistent inputs of the two algebraic formulations, as the formulation tests build them.
from test_digester_formulations import DIM, INFLOW, STATE, inputs  # noqa: E402


def _constants(p):
    fT = (1 / p[78] - 1 / p[79]) / (p[77] * 100)
    K_w = 10 ** -p[80] * np.exp(55900 * fT)
    K_a = np.array([10 ** -p[81], 10 ** -p[82], 10 ** -p[83], 10 ** -p[84],
                    10 ** -p[85] * np.exp(7646 * fT), 10 ** -p[86] * np.exp(51965 * fT)])
    K_H = np.array([p[98] * np.exp(-4180 * fT), p[97] * np.exp(-14240 * fT), p[96] * np.exp(-19410 * fT)])
    p_h2o = p[95] * np.exp(5290 * (1 / p[78] - 1 / p[79]))
    return K_w, K_a, K_H, p_h2o


def _hill(S_H, UL, LL):
    K = 10 ** (-(UL + LL) * 0.5)
    n = 3 / (UL - LL)
    return K ** n / (S_H ** n + K ** n)


def rhs_np(x, u, p, dim):
    """digester.rhs written plainly in NumPy."""
    s = np.where(x < 0, 0.0, x)
    K_w, K_a, K_H, p_h2o = _constants(p)
    phi = s[10] - s[31] + s[24] - s[30] - s[29] / 64 - s[28] / 112 - s[27] / 160 - s[26] / 208 - s[25]
    S_H = np.sqrt(phi * phi + 4 * K_w) * 0.5 - phi * 0.5
    I_IN = 1 / (p[45] / s[10] + 1)
    I_5 = _hill(S_H, p[48], p[49]) * I_IN
    I_h2 = 1 / (s[7] / p[[54, 57, 60]] + 1)
    I_nh3 = 1 / (s[31] / p[63] + 1)
    r = np.empty(19)
    r[0:4] = s[12:16] * p[41:45]
    r[4] = s[0] * p[46] / (s[0] + p[47]) * s[16] * I_5
    r[5] = s[1] * p[50] / (s[1] + p[51]) * s[17] * I_5
    r[6] = I_h2[0] * I_5 * (s[2] * p[52] / (s[2] + p[53]) * s[18])
    share = s[4] + s[3] + 1e-6
    r[7] = s[3] * p[55] / (p[56] + s[3]) * s[19] * s[3] / share * (I_h2[1] * I_5)
    r[8] = s[4] * p[55] / (p[56] + s[4]) * s[19] * s[4] / share * (I_h2[1] * I_5)
    r[9] = p[58] * s[5] / (p[59] + s[5]) * s[20] * (I_h2[2] * I_5)
    r[10] = _hill(S_H, p[64], p[65]) * I_IN * I_nh3 * (p[61] * s[6] / (p[62] + s[6]) * s[21])
    r[11] = _hill(S_H, p[68], p[69]) * I_IN * (p[66] * s[7] / (p[67] + s[7]) * s[22])
    r[12:19] = p[70:77] * s[16:23]

    R, T = p[77], p[79]
    p_gas = np.array([R * s[32] * T / 16, R * s[33] * T / 64, R * s[34] * T])
    P_gas = p_h2o + ((p_gas[1] + p_gas[0]) + p_gas[2])
    q_gas = max((P_gas - p[93]) * p[99], 0.0)
    rT = (np.array([s[7], s[8], s[9] - s[30]]) - K_H * np.array([16, 64, 1]) * p_gas) * p[94]

    Y = p[[27, 34, 35, 36, 37, 39, 40]]
    Ysu, Yaa, Yfa, Yc4, Ypro, Yac, Yh2 = Y
    dil = (u[:26] - x[:26]) * u[26] * (1 / dim[0])
    dx = np.zeros(42)
    dx[0] = (1 - p[16]) * r[3] + r[1] - r[4]
    dx[1] = r[2] - r[5]
    dx[2] = p[16] * r[3] - r[6]
    dx[3] = (1 - Yaa) * p[29] * r[5] - r[7]
    dx[4] = (1 - Yaa) * p[30] * r[5] + (1 - Ysu) * p[19] * r[4] - r[8]
    dx[5] = (1 - Yaa) * p[31] * r[5] + (1 - Ysu) * p[20] * r[4] + (1 - Yc4) * 0.54 * r[7] - r[9]
    dx[6] = ((1 - Yaa) * p[32] * r[5] + (1 - Ysu) * p[21] * r[4] + (1 - Yfa) * 0.7 * r[6]
             + (1 - Yc4) * 0.31 * r[7] + (1 - Yc4) * 0.8 * r[8] + (1 - Ypro) * 0.57 * r[9] - r[10])
    dx[7] = ((1 - Yaa) * p[28] * r[5] + (1 - Ysu) * p[18] * r[4] + (1 - Yfa) * 0.3 * r[6]
             + (1 - Yc4) * 0.15 * r[7] + (1 - Yc4) * 0.2 * r[8] + (1 - Ypro) * 0.43 * r[9] - r[11] - rT[0])
    dx[8] = (1 - Yh2) * r[11] + (1 - Yac) * r[10] - rT[1]
    c = np.empty(19)
    c[0] = p[9] * p[0] - p[8] + p[10] * p[2] + p[11] * p[3] + p[12] * p[4] + p[13] * p[1]
    c[1] = p[14] - p[10]
    c[2] = p[15] - p[11]
    c[3] = (1 - p[16]) * p[14] - p[12] + p[17] * p[16]
    c[4] = (p[24] * p[20] + p[23] * p[19] + p[25] * p[21]) * (1 - Ysu) - p[14] + Ysu * p[26]
    c[5] = (p[33] * p[29] + p[30] * p[23] + p[31] * p[24] + p[32] * p[25]) * (1 - Yaa) - p[15] + Yaa * p[26]
    c[6] = (1 - Yfa) * 0.7 * p[25] - p[17] + Yfa * p[26]
    c[7] = (1 - Yc4) * 0.54 * p[24] - p[33] + (1 - Yc4) * 0.31 * p[25] + Yc4 * p[26]
    c[8] = (1 - Yc4) * 0.8 * p[25] - p[23] + Yc4 * p[26]
    c[9] = (1 - Ypro) * 0.57 * p[25] - p[24] + Ypro * p[26]
    c[10] = (1 - Yac) * p[38] - p[25] + Yac * p[26]
    c[11] = Yh2 * p[26] + (1 - Yh2) * p[38]
    c[12:19] = p[8] - p[26]
    dx[9] = -(c @ r) - rT[2]
    N = p[22]
    dx[10] = ((p[5] - p[6] * p[1] - p[6] * p[0] - p[7] * p[3]) * r[0] - Ysu * N * r[4]
              + (p[7] - Yaa * N) * r[5] - N * (Yfa * r[6] + Yc4 * r[7] + Yc4 * r[8] + Ypro * r[9]
                                                + Yac * r[10] + Yh2 * r[11])
              + r[12:19].sum() * (N - p[5]))
    dx[11] = p[0] * r[0]
    dx[12] = r[12:19].sum() - r[0]
    dx[13:16] = p[2:5] * r[0] - r[1:4]
    dx[16:23] = Y * r[[4, 5, 6, 7, 9, 10, 11]] - r[12:19]
    dx[19] += Yc4 * r[8]
    dx[23] = p[1] * r[0]
    dx[:26] += dil
    S_tot = s[[3, 4, 5, 6, 9, 10]]
    dx[26:32] = -(((S_H + K_a) * s[26:32] - K_a * S_tot) * p[87:93])
    dx[32:35] = rT * dim[0] / dim[1] - q_gas * s[32:35] / dim[1]
    return dx


def outputs_np(x, u, p):
    """digester.outputs written plainly in NumPy."""
    K_w, _, _, p_h2o = _constants(p)
    y = np.empty(51)
    y[:26] = x[:26]
    y[26] = u[26]
    y[27] = p[79] - 273.15
    y[28:33] = u[28:33]
    phi = x[10] - x[31] + x[24] - x[30] - x[29] / 64 - x[28] / 112 - x[27] / 160 - x[26] / 208 - x[25]
    S_H = np.sqrt(phi * phi + 4 * K_w) * 0.5 - phi * 0.5
    y[33], y[34] = -np.log10(S_H), S_H
    y[35:40] = x[26:31]
    y[40] = x[9] - x[30]
    y[41], y[42] = x[31], x[10] - x[31]
    y[43:46] = x[32:35]
    y[46:49] = p[77] * x[32:35] * p[79] / np.array([16, 64, 1])
    y[49] = y[46:49].sum() + p_h2o
    y[50] = max((y[49] - p[93]) * p[99], 0.0) * y[49] / p[93]
    return y


def cases():
    p = model_parameters.adm1_parameters()
    u_ion, u_hydro = inputs(STATE)
    yield Case("digester.rhs", lambda: digester.rhs(STATE, INFLOW, p, DIM), 42,
               lambda: rhs_np(STATE, INFLOW, p, DIM))
    yield Case("digester.outputs", lambda: digester.outputs(STATE, INFLOW, p, DIM), 51,
               lambda: outputs_np(STATE, INFLOW, p))
    block = digester.Block(STATE, p, DIM)
    yield Case("digester.Block.rhs", lambda: block.rhs(INFLOW), 42, None)
    yield Case("digesterion.rhs", lambda: digesterion.rhs(STATE, u_ion, p, DIM), 42, None)
    yield Case("digesterion.outputs", lambda: digesterion.outputs(STATE, u_ion, p, DIM), 51, None)
    yield Case("digesterhydro.rhs", lambda: digesterhydro.rhs(STATE, u_hydro, p, DIM), 42, None)
    yield Case("digesterhydro.outputs", lambda: digesterhydro.outputs(STATE, u_hydro, p, DIM), 52, None)
