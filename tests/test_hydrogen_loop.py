"""The driver's dissolved-hydrogen loop: digesterhydro -> hydrocalc -> digesterhydro."""

import numpy as np
import pytest

import model_parameters
import tankworks.digesterhydro as digesterhydro
import tankworks.digesterion as digesterion
import tankworks.hydrocalc as hydrocalc
import tankworks.ionhydromerge as ionhydromerge

# Steady state of the IWA benchmark digester (BSM2, ADM1 at 35 degC), typed from the published
# tables: the 26 components, the six ion forms and the three gas-phase concentrations.
STATE = np.array(
    [0.012394, 0.0055432, 0.10741, 0.012333, 0.014003, 0.017584, 0.089315, 2.5055e-7, 0.05549,
     0.095149, 0.094468, 0.13087, 0.10792, 0.020517, 0.08422, 0.043629, 0.31222, 0.93167, 0.33839,
     0.33577, 0.10112, 0.67724, 0.28484, 17.2162, 0.0, 0.0052101,
     0.012284, 0.013953, 0.017511, 0.089035, 0.085618, 0.0019662,
     1.1032e-5, 1.6535, 0.01354] + [0.0] * 7
)
# Acid-base values the driver supplies: hydrogen ion (pH 7.47) and the ion forms of the state.
ACID_BASE = np.array([3.4234e-8, *STATE[26:32]])
BSM2_S_H2 = 2.5055e-7
DIM = np.array([3400.0, 300.0])


def inflow():
    """A digester feed (DigesterStream) with a little dissolved hydrogen and a carried value."""
    u = np.zeros(33)
    u[0:12] = [0.01, 0.001, 0.05, 0.002, 0.003, 0.005, 0.01, 1e-8, 1e-5, 0.04, 0.01, 0.02]
    u[12:16] = [2.0, 1.5, 1.8, 2.2]
    u[16:26] = [0.1, 0.1, 0.05, 0.05, 0.02, 0.1, 0.05, 12.0, 0.04, 0.02]
    u[26], u[27] = 178.4674, 14.0
    u[32] = 0.5
    return u


def run_loop(h0, passes):
    """Driver-side iteration: the digester's outputs at the fed-back hydrogen, then the solver."""
    par = model_parameters.adm1_parameters()
    digester = digesterhydro.Block(STATE, par, DIM)
    solver = hydrocalc.Block(h0, par, DIM)
    fed, outputs = [], None
    for _ in range(passes):
        h = solver.x[0]
        fed.append(h)
        outputs = digester.outputs(np.concatenate([inflow(), ACID_BASE, [h]]))
        assert outputs[7] == h
        assert solver.update(outputs) is solver.x
    fed.append(solver.x[0])
    return fed, outputs


@pytest.mark.parametrize("h0", [1e-3, 0.0, 1e-9])
def test_loop_converges_to_the_benchmark_hydrogen(h0):
    fed, _ = run_loop(h0, 6)
    assert fed[-1] == pytest.approx(BSM2_S_H2, rel=1e-3)
    # The outputs that the solver reads do not depend on the fed-back value, so the loop settles
    # after the first solve; later passes only re-polish the same root.
    for later in fed[2:]:
        assert later == pytest.approx(fed[1], rel=1e-12)


def test_solved_hydrogen_is_steady_in_the_formulation_that_integrates_it():
    # digesterion integrates dissolved hydrogen with the same acid-base values: at the solved
    # value its hydrogen derivative vanishes, to rounding of terms of about 0.1 kg COD/(m3 d).
    fed, _ = run_loop(1e-3, 2)
    x = STATE.copy()
    x[7] = fed[-1]
    par = model_parameters.adm1_parameters()
    dx = digesterion.rhs(x, np.concatenate([inflow(), ACID_BASE]), par, DIM)
    assert abs(dx[7]) < 1e-12
    # Away from the solution the same derivative is far from 0.
    x[7] = 2 * fed[-1]
    assert abs(digesterion.rhs(x, np.concatenate([inflow(), ACID_BASE]), par, DIM)[7]) > 1e-4


def test_assembled_output_of_the_loop():
    fed, outputs = run_loop(1e-3, 2)
    y = ionhydromerge.outputs(np.concatenate([outputs[:51], ACID_BASE, [fed[-1]]]))
    assert y[7] == fed[-1]
    assert y[32] == 0.5  # the feed's fifth carried value
    assert np.array_equal(np.delete(y, 7), np.delete(outputs[:51], 7))
