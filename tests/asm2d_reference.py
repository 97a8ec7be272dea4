"""A straightforward NumPy transcription of the reactor derivatives (ASM2d in one tank).

Written independently of the C++ kernel, as a rate vector and a stoichiometric matrix, so that the
tests can compare the two and the benchmarks can time the kernel against plain NumPy.
"""
import numpy as np

# (10 degC value) of the twelve temperature-corrected rate parameters
CORRECTED = {22: 2.0, 28: 3.0, 29: 1.5, 31: 0.2, 41: 2.0, 42: 1.0, 43: 0.67, 45: 0.1, 47: 0.1,
             49: 0.1, 62: 0.35, 63: 0.05}

SO, SF, SA, SI, SNH, SN2, SNO, SPO, SALK, XI, XS, XH, XPAO, XPP, XPHA, XA, XTSS, XMeOH, XMeP = range(19)
aP, aPP, aA, kN, kO = 1.5 / 31, 1 / 62, 1 / 64, 20 / 7, 32 / 7


def oxygen_saturation(T):
    tau = (T + 273.15) / 100
    return np.exp(24.4526 * np.log(tau) + 87.4755 / tau - 66.7354) * 381138.98 * 0.7617328163047619


def stoichiometry(p):
    """The 21 x 19 matrix of stoichiometric coefficients."""
    nu = np.zeros((21, 19))
    hN = p[12] - p[9] * p[0] - (1 - p[0]) * p[10]
    hP = p[17] - p[14] * p[0] - (1 - p[0]) * p[15]
    for j in range(3):  # hydrolysis, aerobic, anoxic and anaerobic
        nu[j, [SF, SI, SNH, SPO, XS, XTSS]] = [1 - p[0], p[0], hN, hP, -1, -p[20]]
    Y_H, Y_PAO, Y_A = p[1], p[2], p[5]
    for j, sub, n_release, p_release in ((3, SF, p[10], p[15]), (4, SA, 0.0, 0.0), (5, SF, p[10], p[15]),
                                         (6, SA, 0.0, 0.0)):
        nu[j, sub] = -1 / Y_H
        nu[j, SNH] = n_release / Y_H - p[13]
        nu[j, SPO] = p_release / Y_H - p[18]
        nu[j, XH] = 1
        nu[j, XTSS] = p[21]
        if j in (3, 4):
            nu[j, SO] = -(1 - Y_H) / Y_H
        else:
            nu[j, SN2] = (1 - Y_H) / (Y_H * kN)
            nu[j, SNO] = -(1 - Y_H) / (Y_H * kN)
    nu[7, [SF, SA, SNH, SPO]] = [-1, 1, p[10], p[15]]
    for j, f, bio in ((8, p[6], XH), (14, p[7], XPAO), (18, p[8], XA)):
        nu[j, SNH] = p[13] - p[11] * f - (1 - f) * p[12]
        nu[j, SPO] = p[18] - p[16] * f - (1 - f) * p[17]
        nu[j, XI] = f
        nu[j, XS] = 1 - f
        nu[j, bio] = -1
        nu[j, XTSS] = (1 - f) * p[20] + p[19] * f - p[21]
    nu[9, [SA, SPO, XPP, XPHA, XTSS]] = [-1, p[3], -p[3], 1, 0.6 - 3.23 * p[3]]
    nu[10, [SO, SPO, XPP, XPHA, XTSS]] = [-p[4], -1, 1, -p[4], 3.23 - 0.6 * p[4]]
    nu[11, [SN2, SNO, SPO, XPP, XPHA, XTSS]] = [p[4] / kN, -p[4] / kN, -1, 1, -p[4], 3.23 - 0.6 * p[4]]
    for j in (12, 13):
        nu[j, [SNH, SPO, XPAO, XPHA, XTSS]] = [-p[13], -p[18], 1, -1 / Y_PAO, p[21] - 0.6 / Y_PAO]
    nu[12, SO] = -(1 - Y_PAO) / Y_PAO
    nu[13, SN2] = (1 - Y_PAO) / (Y_PAO * kN)
    nu[13, SNO] = -(1 - Y_PAO) / (Y_PAO * kN)
    nu[15, [SPO, XPP, XTSS]] = [1, -1, -3.23]
    nu[16, [SA, XPHA, XTSS]] = [1, -1, -0.6]
    nu[17, [SO, SNH, SNO, SPO, XA, XTSS]] = [-(kO - Y_A) / Y_A, -p[13] - 1 / Y_A, 1 / Y_A, -p[18], 1, p[21]]
    nu[19, [SPO, XTSS, XMeOH, XMeP]] = [-1, 1.42, -3.45, 4.87]
    nu[20, [SPO, XTSS, XMeOH, XMeP]] = [1, -1.42, 3.45, -4.87]
    # Alkalinity follows from the charges of the other components.
    nu[:, SALK] = nu[:, SNH] / 14 - nu[:, SNO] / 14 - nu[:, SA] / 64 - aP * nu[:, SPO] - nu[:, XPP] / 31
    return nu


def rates(c, p, pT, decay_switch):
    def M(s, k):
        return s / (s + k)

    def I(s, k):
        return k / (s + k)

    so, sf, sa, snh, sno, spo, salk = c[SO], c[SF], c[SA], c[SNH], c[SNO], c[SPO], c[SALK]
    xs, xh, xpao, xpp, xpha, xa, xmeoh, xmep = c[XS], c[XH], c[XPAO], c[XPP], c[XPHA], c[XA], c[XMeOH], c[XMeP]
    plain = decay_switch < 0.5
    Lh = 1.0 if plain else M(so, p[33]) + p[32] * I(so, p[33]) * M(sno, p[37])

    def Lp(eta):
        return 1.0 if plain else M(so, p[51]) + eta * I(so, p[51]) * M(sno, p[52])

    La = 1.0 if plain else M(so, p[65]) + p[64] * I(so, p[65]) * M(sno, p[69])
    h = (xs / xh) / (xs / xh + p[27])
    growth = M(snh, p[38]) * M(spo, p[39]) * M(salk, p[40]) * xh
    share_f, share_a = sf / (sa + sf), sa / (sa + sf)
    pha = (xpha / xpao) / (xpha / xpao + p[61])
    pp_cap = (p[59] - xpp / xpao) / (p[60] + p[59] - xpp / xpao)
    r = np.array([
        pT[22] * M(so, p[25]) * h * xh,
        pT[22] * p[23] * I(so, p[25]) * M(sno, p[26]) * h * xh,
        pT[22] * p[24] * I(so, p[25]) * I(sno, p[26]) * h * xh,
        pT[28] * M(so, p[33]) * M(sf, p[34]) * share_f * growth,
        pT[28] * M(so, p[33]) * M(sa, p[36]) * share_a * growth,
        pT[28] * p[30] * I(so, p[33]) * M(sf, p[34]) * share_f * M(sno, p[37]) * growth,
        pT[28] * p[30] * I(so, p[33]) * M(sa, p[36]) * share_a * M(sno, p[37]) * growth,
        pT[29] * I(so, p[33]) * I(sno, p[37]) * M(sf, p[35]) * M(salk, p[40]) * xh,
        pT[31] * Lh * xh,
        pT[41] * M(sa, p[53]) * M(salk, p[57]) * (xpp / xpao) / (xpp / xpao + p[58]) * xpao,
        pT[42] * M(so, p[51]) * M(spo, p[55]) * M(salk, p[57]) * pha * pp_cap * xpao,
        pT[42] * p[44] * I(so, p[51]) * M(sno, p[52]) * M(spo, p[55]) * M(salk, p[57]) * pha * pp_cap * xpao,
        pT[43] * M(so, p[51]) * M(snh, p[54]) * M(spo, p[56]) * M(salk, p[57]) * pha * xpao,
        pT[43] * p[44] * I(so, p[51]) * M(sno, p[52]) * M(snh, p[54]) * M(spo, p[56]) * M(salk, p[57]) * pha * xpao,
        pT[45] * Lp(p[46]) * M(salk, p[57]) * xpao,
        pT[47] * Lp(p[48]) * M(salk, p[57]) * xpp,
        pT[49] * Lp(p[50]) * M(salk, p[57]) * xpha,
        pT[62] * M(so, p[65]) * M(snh, p[66]) * M(spo, p[68]) * M(salk, p[67]) * xa,
        pT[63] * La * xa,
        p[70] * spo * xmeoh,
        p[71] * xmep * M(salk, p[72]),
    ])
    return r


def derivatives(x, u, p, vol, decay_switch, tempmodel):
    """The 26 derivatives of the reactor state."""
    x = np.asarray(x, dtype=float)
    u = np.asarray(u, dtype=float)
    p = np.asarray(p, dtype=float)
    T = u[20] if tempmodel < 0.5 else x[20]
    pT = p.copy()
    for k, r10 in CORRECTED.items():
        pT[k] = p[k] * np.exp(np.log(p[k] / r10) / 5 * (T - 15))
    c = np.where(x < 0, 0.0, x)
    with np.errstate(all="ignore"):
        R = rates(c, p, pT, decay_switch) @ stoichiometry(p)
        dil = (u[:26] - x) * u[19] / vol
    dx = dil.copy()
    dx[:19] += R
    dx[0] = 0.0 if u[26] < 0 else R[0] + dil[0] + (oxygen_saturation(T) - x[0]) * 1.024 ** (T - 15) * u[26]
    dx[19] = 0.0
    if tempmodel < 0.5:
        dx[20] = 0.0
    return dx
