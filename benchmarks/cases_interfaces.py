"""Benchmark cases of the model interfaces: intodigester and fromdigester, each against a plain
Python transcription of the same conversion."""
import math

import numpy as np
from bench import Case

from tankworks import fromdigester, intodigester

# Interface parameters of an ASM2d/ADM1 pair (nitrogen contents in g N/g COD).
PAR = np.array([
    0.0, 0.098, 0.0376, 0.07, 0.02, 0.01, 0.06, 0.7, 0.4, 0.92, 0.0, 0.92, 0.0,
    0.083145, 298.15, 308.15, 14.0, 4.86, 4.82, 4.88, 4.76, 6.35, 9.25,
])

# Waste sludge of an activated-sludge tank, followed by the digester pH.
REACTOR_IN = np.array([
    0.5, 5.0, 2.0, 30.0, 10.0, 15.0, 3.0, 8.0, 5.0, 1500.0, 150.0, 2500.0, 600.0, 100.0, 30.0,
    150.0, 5000.0, 300.0, 200.0, 300.0, 15.0, 1.0, 2.0, 3.0, 4.0, 5.0, 7.0,
])

# Digester effluent (DigesterStream), pH and the temperature to return.
DIGESTER_IN = np.array([
    0.012, 0.0053, 0.099, 0.012, 0.013, 0.016, 0.2, 2.4e-7, 0.055, 0.15, 0.13, 0.33, 0.31, 0.028,
    0.1, 0.029, 0.42, 1.18, 0.24, 0.43, 0.14, 0.76, 0.32, 25.6, 0.04, 0.02, 180.0, 35.0,
    1.0, 2.0, 3.0, 4.0, 5.0, 7.26, 20.0,
])


def _charge_factors(p, pkco2, pkin, ph):
    a_va = (-1 / (1 + math.pow(10, p[17] - ph))) * (1 / 208)
    a_bu = (-1 / (1 + math.pow(10, p[18] - ph))) * (1 / 160)
    a_pro = (-1 / (1 + math.pow(10, p[19] - ph))) * (1 / 112)
    a_ac = (-1 / (1 + math.pow(10, p[20] - ph))) * (1 / 64)
    a_co2 = -1 / (1 + math.pow(10, pkco2 - ph))
    t = math.pow(10, pkin - ph)
    return a_va, a_bu, a_pro, a_ac, a_co2, t / (t + 1)


def into_transcription(u, p):
    u = [float(v) for v in u[:27]]
    p = [float(v) for v in p[:23]]
    S, XS, XH, XA = u[2] + u[1], u[14] + u[10], u[12] + u[11], u[15]
    n_amm, n_sol, n_par = u[4], 0.0, 0.0
    ph = u[26]
    ft = (1 / p[14] - 1 / p[15]) / (p[13] * 100)
    pkw = p[16] - math.log10(math.exp(55900 * ft))
    pkco2 = p[21] - math.log10(math.exp(7646 * ft))
    pkin = p[22] - math.log10(math.exp(51965 * ft))
    a_va, a_bu, a_pro, a_ac, a_co2, a_in = _charge_factors(p, pkco2, pkin, ph)
    y = np.zeros(33)
    d = u[6] * 4.0 + u[0]
    if d > S:
        d -= S
        S = 0.0
        if d > XS:
            d -= XS
            XS = 0.0
            if d > XH:
                d -= XH
                n_amm = XH * p[3] + n_amm
                XH = 0.0
                if d > XA:
                    n_amm = XA * p[3] + n_amm
                    XA = 0.0
                else:
                    XA -= d
                    n_amm = d * p[3] + n_amm
            else:
                XH -= d
                n_amm = n_amm + d * p[3]
        else:
            XS -= d
    else:
        S -= d
    r = n_sol / p[1] if p[1] != 0 else math.nan
    if r >= S:
        aa, n_sol, S = S, n_sol - S * p[1], 0.0
    else:
        aa, S, n_sol = r, S - r, 0.0
    if r >= XS:
        pr_s, li_s, ch_s, n_par = XS, 0.0, 0.0, n_par - XS * p[1]
    else:
        pr_s, li_s, ch_s, n_par = r, (XS - r) * p[7], (1 - p[7]) * (XS - r), 0.0
    B = XA + XH
    b_in = (1 - p[9]) * B
    b = (B * p[3] - b_in * p[4]) / p[1]
    b_deg = B - b_in
    if b_deg >= b:
        rest = b_deg - b
        if n_par / p[1] > rest:
            pr_b, n_par, rest = b + rest, n_par - rest * p[1], 0.0
        else:
            pr_b, rest, n_par = b + n_par / p[1], rest - n_par / p[1], 0.0
        li_b, ch_b = rest * p[8], (1 - p[8]) * rest
    else:
        pr_b, li_b, ch_b = b_deg, 0.0, 0.0
        n_par = n_par + B * p[3] - b_in * p[4] - b_deg * p[1]
    x_in = (1 - p[10]) * u[9]
    xc = h = 0.0
    if p[10] > 0:
        xid = u[9] * p[10]
        if p[2] > p[4]:
            xc = xid * p[4] / p[2]
            rest = xid - xid * p[4] / p[2]
            if rest * p[2] > n_par:
                xc, rest, n_par = xc + n_par / p[2], rest - n_par / p[2], 0.0
                if rest * p[2] > n_sol:
                    xc, rest, n_sol = xc + n_sol / p[2], rest - n_sol / p[2], 0.0
                    if rest * p[2] > n_amm:
                        xc, rest, n_amm = n_amm / p[2] + xc, rest - n_amm / p[2], 0.0
                        h = 0.5 * rest
                    else:
                        xc, n_amm = rest + xc, n_amm - rest * p[2]
                else:
                    xc, n_sol = xc + rest, n_sol - rest * p[2]
            else:
                xc, n_par = xc + rest, n_par - rest * p[2]
        else:
            xc, n_par = xid, n_par + (p[4] - p[2]) * xid
    if p[6] > p[5]:
        si = u[3] * p[5] / p[6]
        rest = u[3] - si
        if rest * p[6] > n_sol:
            si, rest, n_sol = si + n_sol / p[6], rest - n_sol / p[6], 0.0
            if rest * p[6] > n_par:
                si, rest, n_par = si + n_par / p[6], rest - n_par / p[6], 0.0
                if rest * p[6] > n_amm:
                    si, rest, n_amm = n_amm / p[6] + si, rest - n_amm / p[6], 0.0
                    S = S + rest
                else:
                    si, n_amm = rest + si, n_amm - rest * p[6]
            else:
                si, n_par = si + rest, n_par - rest * p[6]
        else:
            si, n_sol = si + rest, n_sol - rest * p[6]
    else:
        si, n_sol = u[3], n_sol + (p[5] - p[6]) * u[3]
    y[0], y[1] = S / 1000, aa / 1000
    y[10] = ((n_sol + n_amm) + n_par) / 14000
    y[11], y[12] = si / 1000, xc / 1000
    y[13] = ((ch_b + ch_s) + h) / 1000
    y[14] = (pr_b + pr_s) / 1000
    y[15] = ((li_b + li_s) + h) / 1000
    y[23] = (x_in + b_in) / 1000
    y[26], y[27] = u[19], p[15] - 273.15
    y[28:33] = u[21:26]
    ionic = a_bu * y[4] + a_va * y[3] + a_pro * y[5] + a_ac * y[6] + a_in * y[10]
    y[9] = (u[4] * (1 / 14000) - u[6] * (1 / 14000) - u[8] * 0.001 - ionic) / a_co2
    net = math.pow(10, ph - pkw) + (y[9] * a_co2 + ionic) - math.pow(10, -ph)
    if net > 0:
        y[24], y[25] = net, 0.0
    else:
        y[24], y[25] = 0.0, -net
    return y


def from_transcription(u, p):
    u = [float(v) for v in u[:35]]
    p = [float(v) for v in p[:23]]
    ph = u[33]
    ft = (1 / p[14] - 1 / p[15]) / (p[13] * 100)
    pkco2 = p[21] - math.log10(math.exp(7646 * ft))
    pkin = p[22] - math.log10(math.exp(51965 * ft))
    a_va, a_bu, a_pro, a_ac, a_co2, a_in = _charge_factors(p, pkco2, pkin, ph)
    B = (u[16] + u[17] + u[18] + u[19] + u[20] + u[21] + u[22]) * 1000
    b_in = (1 - p[11]) * B
    b_n = B * p[3] - b_in * p[4]
    if b_n < 0:
        b_in, b_n = B * p[3] / p[4], 0.0
    k = b_n / p[2]
    b_deg = B - b_in
    if b_deg >= k:
        rest = b_deg - k
        xs_b = k + rest if u[10] * 14000 / p[1] >= rest else k
    else:
        xs_b = b_deg
    n = ((B * p[3] / 14000 + u[10]) - b_in * p[4] / 14000) - xs_b * p[2] / 14000
    xi = ((1 - p[12]) * u[23]) * 1000
    xs_i = 0.0
    if p[12] > 0:
        xid = (u[23] * p[12]) * 1000
        if p[2] > p[4]:
            part = xid * p[4] / p[2]
            rest = xid - part
            if rest * p[2] > n * 14000:
                part = part + n * 14000 / p[2]
                xi = xi + (rest - n * 14000 / p[2])
                n = 0.0
            else:
                part, n = part + rest, n - rest * p[2] / 14000
            xs_i = part
        else:
            xs_i, n = xid, n + (p[4] - p[2]) * xid / 14000
    if p[5] > p[6]:
        part = u[11] * p[6] / p[5]
        rest = u[11] - part
        if rest * p[5] > n * 14:
            si, n = n * 14 / p[5] + part, 0.0
        else:
            si, n = rest + part, n - rest * p[5] / 14
    else:
        si, n = u[11], n + (p[6] - p[5]) * u[11] / 14
    xs = ((u[12] + u[13] + u[14] + u[15]) * 1000 + xs_b) + xs_i
    y = np.zeros(26)
    y[1] = (u[0] + u[1] + u[2] + u[3] + u[4] + u[5] + u[6]) * 1000
    y[3], y[4] = si * 1000, n * 14000
    y[9], y[10] = xi + b_in, xs
    y[16] = ((xs + xi) + b_in) * 0.75
    y[19], y[20] = u[26], u[34]
    y[21:26] = u[28:33]
    ionic = a_bu * u[4] + a_va * u[3] + a_pro * u[5] + a_ac * u[6] + a_co2 * u[9] + a_in * u[10]
    y[8] = (ionic - y[4] * (1 / 14000)) / (-0.001)
    return y


def cases():
    into = intodigester.outputs
    back = fromdigester.outputs
    into_block = intodigester.Block(PAR)
    back_block = fromdigester.Block(PAR)
    yield Case("intodigester.outputs", lambda: into(REACTOR_IN, PAR), 33,
               lambda: into_transcription(REACTOR_IN, PAR))
    yield Case("intodigester.Block.outputs", lambda: into_block.outputs(REACTOR_IN), 33, None)
    yield Case("fromdigester.outputs", lambda: back(DIGESTER_IN, PAR), 26,
               lambda: from_transcription(DIGESTER_IN, PAR))
    yield Case("fromdigester.Block.outputs", lambda: back_block.outputs(DIGESTER_IN), 26, None)
