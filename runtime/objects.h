// Objects and their properties: the object record as the game file and saved
// games store it, property lookup in one object and through its superclasses,
// setting and removing properties (with their undo records), returning an
// object to its loaded state, and creating objects while the game runs.
//
// Objects live in the memory cache and are reached only while locked; every
// function here locks around its own access and unlocks before returning.
// Offsets returned by the lookups are offsets of a property record from the
// start of its object, valid until that object next changes.
//
// Object record: u16 work field, u16 flags (class, indexed), u16 superclass
// count S, u16 property count P, u16 free offset, u16 static count, u16 static
// end, S u16 superclasses, P property records end to end, and after the free
// offset the 4-byte index entries when the object is indexed. Property record:
// u16 number, type byte, u16 size D, flags byte, D payload bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memcache.h"
#include "tads_encodings.h"

struct UndoContext;

// Spare bytes of an object created while the game runs.
constexpr std::size_t OBJ_NEW_SPARE = 64;

// Whether a block of `size` bytes holds a well-formed object record: header,
// superclasses, records and index inside the block and consistent with the
// counts. For the loader and restore, which take records from files.
bool object_record_valid(const std::uint8_t* record, std::size_t size);

// Offset of the current record of `property` in this object alone, or 0;
// its type code in *out_type when given.
std::uint16_t find_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property,
                            std::uint8_t* out_type);
// Offset of the property's current record in the object that supplies it,
// searching through the superclasses and following synonyms; 0 and OBJ_NONE
// as definer when no object defines it. With inherited_only the object itself
// is skipped.
std::uint16_t lookup_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property,
                              std::uint16_t* out_definer, bool inherited_only, std::uint8_t* out_type);
// Remembered lookups, for the interpreter's property evaluation: a hit costs
// a few compares instead of a search through the class tree. Every change
// that objects.cpp makes to any object (and every emptying of the undo log,
// which restart and restore do) forgets all of them at once, so an answer is
// never older than the objects it was read from. One per run.
struct LookupCache;
LookupCache* lookup_cache_init(ErrorContext* ec);
void lookup_cache_free(LookupCache* lookups);
// lookup_property through the remembered answers (lookups may be none).
// out_header, when given, receives the definer's header in the memory cache
// (MCM_NONE when not known): valid for locking until the next mcm_free.
std::uint16_t lookup_property_cached(LookupCache* lookups, CacheContext* mcm, std::uint16_t object,
                                     std::uint16_t property, std::uint16_t* out_definer, bool inherited_only,
                                     std::uint8_t* out_type, std::uint16_t* out_header = nullptr);
// Forgets every remembered lookup (for changes made outside this file).
void objects_changed();

// Whether `ancestor` is a superclass of the (locked) record at any depth.
bool inherits_from(CacheContext* mcm, const std::uint8_t* record, std::uint16_t ancestor);
// The same by object number.
bool object_inherits_from(CacheContext* mcm, std::uint16_t object, std::uint16_t ancestor);
std::uint16_t first_superclass(CacheContext* mcm, std::uint16_t object);

// Stores a value (type and stored payload; no payload for nil and true) and,
// with an undo log that holds a savepoint, records the change.
void set_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property, std::uint8_t type,
                  const std::uint8_t* payload, UndoContext* undo);
// Takes the property's current record out of the object: an initial record
// is marked superseded, one added while the game runs is cut out.
void remove_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property);
// Undoes the first setting of an initial property: the overriding record goes
// and the initial one becomes current again.
void restore_initial_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property);

// Creates an object of 14 + 2 * superclass_count + extra bytes under a fresh
// number, with a zeroed header apart from the superclass count, the free
// offset and the class flag. Returns it locked once: the caller writes the
// superclasses and unlocks it.
std::uint8_t* new_object(CacheContext* mcm, std::uint16_t superclass_count, std::size_t extra,
                         std::uint16_t* out_object, bool is_class);
// Returns one object to its loaded state: records added while the game ran
// are dropped, overridden initial records become current again.
void revert_object(CacheContext* mcm, std::uint16_t object);
// The cache's revert callback; its context is the client cache context.
void object_revert_callback(void* client_context, McmObject object);
// After a restore: marks each static record that a later record of the same
// property replaces.
void mark_superseded_statics(CacheContext* mcm, std::uint16_t object);
// Rebuilds the property index of an object and marks it indexed.
void build_index(CacheContext* mcm, std::uint16_t object);
