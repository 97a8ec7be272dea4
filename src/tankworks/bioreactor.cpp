// Module bioreactor: one completely mixed, aerated activated-sludge tank (ASM2d).
#include "common/frame.h"
#include "common/reactor_layout.h"
#include "kernels/reactor.h"

namespace {

using namespace tw;
constexpr Py_ssize_t NX = ReactorStream::size;
constexpr Py_ssize_t NU = ReactorInput::size;
constexpr Py_ssize_t NP = ReactorParameters::size;

// init(XINIT)
PyObject* init(Call& c) {
    // Returns a new NX-long vector holding the given initial state; the BIOREACTOR methods reach
    // this through the module global "init", so rebinding that name changes what they use.
    return c.copy_of(c.vec(0, NX), NX).release();
}

// outputs(x, u, tempmodel, activate)
PyObject* outputs(Call& c) {
    Vec x = c.vec(0, NX);
    Vec u = c.vec(1, NU);
    Vec y = c.result(NX);
    // Arguments 2 and 3 were declared num(), so the frame has already converted them with float
    // semantics before this body runs.
    reactor_outputs(x, u, c.num(2), c.num(3), y);
    return y.release();
}

// rhs(t, x, u, PAR, vol, SO_sat, decay_switch, tempmodel, activate)
PyObject* rhs(Call& c) {
    Vec x = c.vec(1, NX);
    Vec u = c.vec(2, NU);
    Vec p = c.vec(3, NP);
    Vec dx = c.result(NX);
    // The scalars are read in declaration order: arguments 4 to 8 are vol, SO_sat, decay_switch,
    // tempmodel and activate. Argument 0 is t, and it comes before the vectors.
    reactor_derivatives(c.num(0), x, u, p, c.num(4), c.num(5), c.num(6), c.num(7), c.num(8), dx);
    return dx.release();
}

// The constructor keeps the first value of each scalar argument: float(np.asarray(v).ravel()[0]).
Ref first_value(Call& c, PyObject* v) {
    // np_call runs np.asarray(v, dtype=np.float64), so a plain number, a list or an array of any
    // shape all flatten to at least their first element.
    Ref arr = c.np_call("asarray", v);
    Ref flat = Ref::steal(PyObject_CallMethod(arr.get(), "ravel", nullptr));
    Ref first = Ref::steal(PySequence_GetItem(flat.get(), 0));
    return to_float(first.get());
}

// BIOREACTOR.__init__(self, XINIT3, PAR3, VOL3, SOSAT3, DECAY, TEMPMODEL, ACTIVATE)
PyObject* block_init(Call& c) {
    PyObject* self = c.arg(0);
    Vec par = c.check_vector(c.arg(2), NP, "PAR3", false);
    c.set_attr(self, "PAR3", par.object());
    const char* scalars[] = {"VOL3", "SOSAT3", "DECAY", "TEMPMODEL", "ACTIVATE"};
    // Each scalar attribute takes its constructor argument at offset 3 + i: i = 2 reads argument
    // 5, which is stored as DECAY.
    for (int i = 0; i < 5; ++i) c.set_attr(self, scalars[i], first_value(c, c.arg(3 + i)).get());
    // The state is built through the module global "init" and not the C function directly, so a
    // rebound init applies here too.
    c.set_attr(self, "x", c.call("init", {c.arg(1)}).get());
    return none();
}

// BIOREACTOR.initialize(self, XINIT3=None)
PyObject* block_initialize(Call& c) {
    PyObject* self = c.arg(0);
    // With no new state, self.x is replaced by its own copy rather than kept.
    if (c.is_none(1)) {
        Ref x = c.attr(self, "x");
        c.set_attr(self, "x", Ref::steal(PyObject_CallMethod(x.get(), "copy", nullptr)).get());
    } else {
        c.set_attr(self, "x", c.call("init", {c.arg(1)}).get());
    }
    Ref x = c.attr(self, "x");
    // Returns a further copy, so the caller's object is separate from the stored self.x.
    return PyObject_CallMethod(x.get(), "copy", nullptr);
}

// BIOREACTOR.outputs(self, u, x=None)
PyObject* block_outputs(Call& c) {
    // When x is None, self.x is passed in its place; the forwarded order must match the
    // module-level outputs(x, u, tempmodel, activate).
    Forwarded x = c.is_none(2) ? self_attr("x") : param(2);
    return c.forward("outputs", {x, param(1), self_attr("TEMPMODEL"), self_attr("ACTIVATE")});
}

// BIOREACTOR.rhs(self, t, u, x=None), also reachable as `derivatives`
PyObject* block_rhs(Call& c) {
    Forwarded x = c.is_none(3) ? self_attr("x") : param(3);
    // Every model setting comes from the attributes stored by __init__, read again on each call.
    return c.forward("rhs", {param(1), x, param(2), self_attr("PAR3"), self_attr("VOL3"), self_attr("SOSAT3"),
                             self_attr("DECAY"), self_attr("TEMPMODEL"), self_attr("ACTIVATE")});
}

// The class is also bound as Block when the module loads, and "derivatives" is the same function
// object as rhs.
const ModuleDecl decl{
    {
        {"init", {obj("XINIT")}, init},
        {"outputs", {obj("x"), obj("u"), num("tempmodel"), num("activate")}, outputs},
        {"rhs",
         {num("t"), obj("x"), obj("u"), obj("PAR"), num("vol"), num("SO_sat"), num("decay_switch"),
          num("tempmodel"), num("activate")},
         rhs},
    },
    {
        "BIOREACTOR",
        "Activated-sludge reactor block (ASM2d).\n\n"
        "BIOREACTOR(XINIT3, PAR3, VOL3, SOSAT3, DECAY, TEMPMODEL, ACTIVATE)",
        {
            {"__init__",
             {obj("self"), obj("XINIT3"), obj("PAR3"), obj("VOL3"), obj("SOSAT3"), obj("DECAY"),
              obj("TEMPMODEL"), obj("ACTIVATE")},
             block_init},
            {"initialize", {obj("self"), opt_none("XINIT3")}, block_initialize},
            {"outputs", {obj("self"), obj("u"), opt_none("x")}, block_outputs},
            {"rhs", {obj("self"), obj("t"), obj("u"), opt_none("x")}, block_rhs},
        },
        {{"derivatives", "rhs"}},
    },
    {"init", "outputs", "rhs", "BIOREACTOR", "Block"},
};

}  // namespace

TANKWORKS_MODULE(decl)
