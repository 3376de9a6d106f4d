// Helpers shared by the parser's files (tokenizer, messages, noun phrases,
// resolution): running the game's hooks and methods for their result, and
// the parser trace. Nothing outside the parser includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser.h"
#include "values.h"
#include "vocabulary.h"

// Calls a function / evaluates a property with `arg_count` arguments already
// pushed (first argument on top) and returns what it left: nil when it
// returned nothing (or printed a print-string). The stack is back where it
// was before the arguments. A string or list result lives in the value heap
// and is valid only until the next heap allocation: read it at once.
StackEntry voc_call_function(VocabularyContext* voc, std::uint16_t function, int arg_count);
StackEntry voc_call_property(VocabularyContext* voc, std::uint16_t object, std::uint16_t property, int arg_count);
// The same with no arguments, answering whether the result is true.
bool voc_ask(VocabularyContext* voc, std::uint16_t object, std::uint16_t property);
// Whether the object (or one of its superclasses) defines the property.
bool voc_defines(VocabularyContext* voc, std::uint16_t object, std::uint16_t property);
// A hook slot of the required-object section, OBJ_NONE when unset.
std::uint16_t voc_hook(const VocabularyContext* voc, int slot);

bool voc_tracing(const VocabularyContext* voc);
// Prints through the formatter when the trace flag is on (printf format).
void voc_trace(VocabularyContext* voc, const char* format, ...);
// Prints an object's short description (for the trace).
void voc_print_short(VocabularyContext* voc, std::uint16_t object);

// Copies a string value's text into `buffer` (cut to size - 1, terminated);
// returns the copied length.
std::size_t voc_copy_string(const StackEntry& value, char* buffer, std::size_t size);
// A token's stored length: the whole quoted-string token, or strlen.
std::size_t voc_token_length(const char* token);
// Whether a token is the special word "of" (never replaced by its code).
bool voc_is_of(VocabularyContext* voc, const char* token);
// The token as the game sees it in a word list: a quoted string with its
// quotes (backslashes as stored), any other token as it is. Writes at most
// size - 1 bytes; returns the length written.
std::size_t voc_token_as_word(const char* token, char* buffer, std::size_t size);

// The command as text for tokenizing again: every token and a blank, token
// `replaced` (-1: none) replaced by `correction`, quoted strings quoted again
// with the backslashes the tokenizer doubled made single again. Cut to size.
std::size_t voc_rebuild_command(char* const* tokens, int count, int replaced, const char* correction,
                                std::size_t correction_length, char* out, std::size_t size);
// Whether a reply to "I don't know the word" is a correction ("oops word",
// "o word", already lowered); *correction then points at the new word.
bool voc_oops_reply(const char* reply, const char** correction);
// Tokens from a list of strings a game passes (parseNounList,
// parserResolveObjects): each string becomes a token, one in double quotes a
// quoted-string token again. Taken from the scratch area, null-terminated.
char** voc_tokens_from_list(VocabularyContext* voc, const std::uint8_t* list, int* count);
