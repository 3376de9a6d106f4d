#define A 1
#ifdef A
#pragma C+
x: object y = (1 == 2) ;
#else
#error no
#endif
#undef A
#ifndef A
#include "lib.t"
#include <missing.t>
#endif
f: function(a, b) { local c := a + b; return c * LIB; }
