/* stdlib.t: the adventure library. A game includes this file; the
 * language is Russian unless the game (or the compiler's -D option)
 * defines STDLIB_ENGLISH first. Sources are UTF-8: compile with
 * -source-charset utf-8. */

#include "core.t"
#ifdef STDLIB_ENGLISH
#include "lang_en.t"
#else
#include "lang_ru.t"
#endif
