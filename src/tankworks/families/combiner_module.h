// The stream junctions: modules that mix N streams of one layout into one. A junction module
// offers `outputs(u)` on the streams lying back to back in u, `combine(stream1, ..., streamN)` on
// separate streams, and a class `Block` with the method `outputs`. The water-line combiners differ
// only in N; their whole module is `combiner_module<N>`.
#pragma once

#include "../common/frame.h"
#include "../common/reactor_layout.h"
#include "../kernels/hydraulics.h"

#include <cstring>

namespace tw {
namespace {

// combine(stream1, ..., streamN): each stream must hold exactly S values (checked in parameter
// order); they are laid back to back in a new vector and handed to the module's `outputs`, looked
// up now.
template <int N, int S>
PyObject* combine_streams(Call& c) {
    Vec s[N];
    for (int k = 0; k < N; ++k) s[k] = c.vec(k, S);
    Vec u = c.result(N * S);
    for (int k = 0; k < N; ++k) std::memcpy(u.data() + k * S, s[k].data(), S * sizeof(double));
    return c.call("outputs", {u.object()}).release();
}

// Block.outputs(self, u): the module's `outputs(u)`, looked up now.
inline PyObject* junction_block_outputs(Call& c) { return c.forward("outputs", {param(1)}); }

// The parameters of combine: stream1 ... streamN.
inline std::vector<Param> stream_params(int n) {
    static const char* const names[] = {"stream1", "stream2", "stream3", "stream4"};
    std::vector<Param> p;
    for (int k = 0; k < n; ++k) p.push_back(obj(names[k]));
    return p;
}

// Declaration of a junction module whose `outputs` body is given.
inline ModuleDecl junction_module(Body outputs, Body combine, int n) {
    return ModuleDecl{
        {
            {"outputs", {obj("u")}, outputs},
            {"combine", stream_params(n), combine},
        },
        {"Block", nullptr, {{"outputs", {obj("self"), obj("u")}, junction_block_outputs}}, {}},
        {"outputs", "Block", "combine"},
    };
}

// outputs(u) of the water-line combiner of N streams: u is a StreamBundle of exactly 26 * N values.
template <int N>
PyObject* combiner_outputs(Call& c) {
    Vec u = c.vec(0, N * ReactorStream::size);
    Vec y = c.result(ReactorStream::size);
    mix_streams(u, N, y);
    return y.release();
}

template <int N>
const ModuleDecl combiner_module =
    junction_module(combiner_outputs<N>, combine_streams<N, ReactorStream::size>, N);

}  // namespace
}  // namespace tw
