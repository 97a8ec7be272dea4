"""Published default parameter sets, laid out in the tankworks parameter vectors.

- ASM2D: Activated Sludge Model No. 2d (Henze et al.), in `ReactorParameters` order. The twelve
  temperature-dependent rate constants are given at 15 degC, the geometric mean of the model's
  published 10 and 20 degC values (the block corrects them to the tank temperature).
- ADM1: Anaerobic Digestion Model No. 1 (Batstone et al.) with the mesophilic (35 degC) values of
  the benchmark digester (Rosen and Jeppsson), in `DigesterParameters` order.
- INTERFACE: the conversions between the two models, in `InterfaceParameters` order (nitrogen
  contents in g N/g COD from the two parameter sets above, fractions from the benchmark interfaces).
"""

ASM2D = [
    0.0,    # 0  fraction of inert soluble COD from hydrolysis
    0.625,  # 1  Y_H
    0.625,  # 2  Y_PAO
    0.4,    # 3  Y_PO4: poly-phosphate released per storage product stored
    0.2,    # 4  Y_PHA: storage product consumed per poly-phosphate stored
    0.24,   # 5  Y_A
    0.1,    # 6  f_XI, heterotroph lysis
    0.1,    # 7  f_XI, PAO lysis
    0.1,    # 8  f_XI, nitrifier lysis
    0.01,   # 9  iN_SI
    0.03,   # 10 iN_SF
    0.02,   # 11 iN_XI
    0.04,   # 12 iN_XS
    0.07,   # 13 iN_BM
    0.0,    # 14 iP_SI
    0.01,   # 15 iP_SF
    0.01,   # 16 iP_XI
    0.01,   # 17 iP_XS
    0.02,   # 18 iP_BM
    0.75,   # 19 iTSS_XI
    0.75,   # 20 iTSS_XS
    0.9,    # 21 iTSS_BM
    2.45,   # 22 K_h (15 degC)
    0.6,    # 23 anoxic hydrolysis factor
    0.4,    # 24 anaerobic hydrolysis factor
    0.2,    # 25 K_O2 hydrolysis
    0.5,    # 26 K_NO3 hydrolysis
    0.1,    # 27 K_X
    4.24,   # 28 mu_H (15 degC)
    2.12,   # 29 q_fe (15 degC)
    0.8,    # 30 anoxic growth factor of heterotrophs
    0.28,   # 31 b_H (15 degC)
    0.5,    # 32 anoxic lysis factor of heterotrophs
    0.2,    # 33 K_O2_H
    4.0,    # 34 K_F
    4.0,    # 35 K_fe
    4.0,    # 36 K_A_H
    0.5,    # 37 K_NO3_H
    0.05,   # 38 K_NH4_H
    0.01,   # 39 K_P_H
    0.1,    # 40 K_ALK_H
    2.45,   # 41 q_PHA (15 degC)
    1.22,   # 42 q_PP (15 degC)
    0.82,   # 43 mu_PAO (15 degC)
    0.6,    # 44 anoxic factor of PAO
    0.14,   # 45 b_PAO (15 degC)
    0.33,   # 46 anoxic lysis factor of PAO
    0.14,   # 47 b_PP (15 degC)
    0.33,   # 48 anoxic lysis factor of poly-phosphate
    0.14,   # 49 b_PHA (15 degC)
    0.33,   # 50 anoxic lysis factor of storage product
    0.2,    # 51 K_O2_PAO
    0.5,    # 52 K_NO3_PAO
    4.0,    # 53 K_A_PAO
    0.05,   # 54 K_NH4_PAO
    0.2,    # 55 K_PS
    0.01,   # 56 K_P_PAO
    0.1,    # 57 K_ALK_PAO
    0.01,   # 58 K_PP
    0.34,   # 59 K_MAX
    0.02,   # 60 K_IPP
    0.01,   # 61 K_PHA
    0.61,   # 62 mu_A (15 degC)
    0.088,  # 63 b_A (15 degC)
    0.33,   # 64 anoxic lysis factor of nitrifiers
    0.5,    # 65 K_O2_A
    1.0,    # 66 K_NH4_A
    0.5,    # 67 K_ALK_A
    0.01,   # 68 K_P_A
    0.5,    # 69 K_NO3 of nitrifier lysis
    1.0,    # 70 k_PRE
    0.6,    # 71 k_RED
    0.5,    # 72 K_ALK_PRE
]

ADM1 = [
    0.1, 0.2, 0.2, 0.2, 0.3,            # 0-4   f_sI_xc, f_xI_xc, f_ch_xc, f_pr_xc, f_li_xc
    0.0376 / 14, 0.06 / 14, 0.007,      # 5-7   N_xc, N_I, N_aa (kmol N/kg COD)
    0.02786, 0.03, 0.0313, 0.03, 0.022,  # 8-12  C_xc, C_sI, C_ch, C_pr, C_li
    0.03, 0.0313, 0.03,                 # 13-15 C_xI, C_su, C_aa
    0.95, 0.0217,                       # 16-17 f_fa_li, C_fa
    0.19, 0.13, 0.27, 0.41,             # 18-21 f_h2_su, f_bu_su, f_pro_su, f_ac_su
    0.08 / 14,                          # 22    N_bac
    0.025, 0.0268, 0.0313, 0.0313,      # 23-26 C_bu, C_pro, C_ac, C_bac
    0.1,                                # 27    Y_su
    0.06, 0.23, 0.26, 0.05, 0.40,       # 28-32 f_h2_aa, f_va_aa, f_bu_aa, f_pro_aa, f_ac_aa
    0.024,                              # 33    C_va
    0.08, 0.06, 0.06, 0.04,             # 34-37 Y_aa, Y_fa, Y_c4, Y_pro
    0.0156,                             # 38    C_ch4
    0.05, 0.06,                         # 39-40 Y_ac, Y_h2
    0.5, 10.0, 10.0, 10.0,              # 41-44 k_dis, k_hyd_ch, k_hyd_pr, k_hyd_li
    1e-4,                               # 45    K_S_IN
    30.0, 0.5, 5.5, 4.0,                # 46-49 k_m_su, K_S_su, pH_UL_aa, pH_LL_aa
    50.0, 0.3,                          # 50-51 k_m_aa, K_S_aa
    6.0, 0.4, 5e-6,                     # 52-54 k_m_fa, K_S_fa, K_I_h2_fa
    20.0, 0.2, 1e-5,                    # 55-57 k_m_c4, K_S_c4, K_I_h2_c4
    13.0, 0.1, 3.5e-6,                  # 58-60 k_m_pro, K_S_pro, K_I_h2_pro
    8.0, 0.15, 0.0018, 7.0, 6.0,        # 61-65 k_m_ac, K_S_ac, K_I_nh3, pH_UL_ac, pH_LL_ac
    35.0, 7e-6, 6.0, 5.0,               # 66-69 k_m_h2, K_S_h2, pH_UL_h2, pH_LL_h2
    0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02,  # 70-76 decay rates
    0.083145, 298.15, 308.15,           # 77-79 R, T_base, T_op
    14.0, 4.86, 4.82, 4.88, 4.76, 6.35, 9.25,  # 80-86 pK_w, pK va, bu, pro, ac, co2, IN
    1e10, 1e10, 1e10, 1e10, 1e10, 1e10,  # 87-92 acid-base rate constants
    1.013, 200.0,                       # 93-94 P_atm, kLa
    0.0313, 0.035, 0.0014, 7.8e-4,      # 95-98 p_h2o, K_H co2, ch4, h2 at T_base
    5e4,                                # 99    k_p
]

INTERFACE = [
    0.0,       # 0  not read
    0.098,     # 1  N content of amino acids and proteins (ADM1 N_aa)
    0.0376,    # 2  N content of composites (ADM1 N_xc)
    0.07,      # 3  N content of biomass (ASM2d iN_BM)
    0.02,      # 4  N content of particulate inerts (ASM2d iN_XI)
    0.01,      # 5  N content of soluble inerts, activated-sludge side (ASM2d iN_SI)
    0.06,      # 6  N content of soluble inerts, digester side (ADM1 N_I)
    0.7,       # 7  lipid share of slowly biodegradable substrate not turned into proteins
    0.4,       # 8  lipid share of degradable biomass not turned into proteins
    0.9,       # 9  degradable fraction of activated-sludge biomass (1 - f_XI)
    0.0,       # 10 fraction of activated-sludge particulate inerts degraded in the digester
    0.79,      # 11 degradable fraction of digester biomass
    0.0,       # 12 fraction of digester particulate inerts degraded on the activated-sludge side
    0.083145,  # 13 R
    298.15,    # 14 T_base
    308.15,    # 15 T_op of the digester
    14.0,      # 16 pK_w
    4.86, 4.82, 4.88, 4.76,  # 17-20 pK valerate, butyrate, propionate, acetate
    6.35,      # 21 pK CO2/HCO3
    9.25,      # 22 pK NH4/NH3
]

assert len(ASM2D) == 73 and len(ADM1) == 100 and len(INTERFACE) == 23
