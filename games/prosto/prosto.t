/* prosto.t: "Просто", a small adventure library written the way the old
 * Russian games were: the default operator mode with :=, properties named
 * without self., properties whose values are expressions, one-line
 * methods such as verDoOpen(actor) = "...". It knows rooms, dark rooms,
 * things, fixtures, containers that open, lamps and the player; verbs
 * take one object at most. A game includes this file first and defines
 * Me's starting room in its init.
 *
 * world.t  the world model: things, rooms, moving, reach, light
 * verbs.t  the verbs, the parser's hooks and the messages; written in C
 *          mode, which ends with that file
 */

#include "world.t"
#include "verbs.t"
