// Running the game's preinit function while compiling, so that the run-time
// starts from the state preinit leaves instead of running it at every start
// and restart.
//
// The finished image is loaded into the real run-time, preinit runs there
// with its output going nowhere, and the image's objects, vocabulary,
// inheritance records and player slot are replaced by what preinit left; the
// PREINIT section goes. What preinit cannot do while compiling (read input,
// use files, end or restart the game) stops it with an error naming the call;
// what a game file cannot hold (daemons, fuses, notifiers, an output filter,
// a randomised generator) is refused with an error that says so.
#pragma once

#include "diagnostics.h"
#include "gamefile.h"

#include <cstdint>
#include <string>

namespace compiler {

struct PreinitOptions {
    // Jumps taken (loop steps) after which preinit counts as a loop that never
    // ends: a bound on the steps, not on time, so that a game compiles the
    // same everywhere. A large game's preinit takes some tens of millions;
    // the bound is reached after about ten seconds.
    std::uint64_t jump_limit = 1'000'000'000;
    // Bytes of object memory preinit may fill.
    std::uint32_t memory_limit = 64u << 20;
    // compile_program's symbol listing, whose objects and functions are named
    // in the messages; none: numbers only.
    const std::string* symbol_listing = nullptr;
    // Folder of the run-time's message catalogue (tadserr.msg), which gives
    // run-time errors their text; empty: the folder of the running program.
    std::string catalogue_dir;
};

// Runs the image's preinit function (nothing to do without one) and stores
// the state after it in `image`. Returns false, with the reason in
// `diagnostics` and `image` unchanged, when preinit failed or left state a
// game file cannot keep.
// `endless`, when given, tells whether preinit was stopped as a loop that
// never ends.
bool run_preinit(GameImage& image, const PreinitOptions& options, Diagnostics& diagnostics,
                 bool* endless = nullptr);

// What quillon-compile does: runs preinit and stores the state after it;
// when that state cannot be stored but the game can still run preinit
// itself (it asks for input, uses files, leaves a daemon set, fails with a
// run-time error...), the reasons become warnings and `image` keeps preinit
// for the run-time, as with -keep-preinit, so an old game still compiles and
// plays as its author meant. Only a preinit that never finishes is an error.
bool run_preinit_or_keep(GameImage& image, const PreinitOptions& options, Diagnostics& diagnostics);

} // namespace compiler
