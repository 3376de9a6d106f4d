// The built-ins for files, keys and dialogs, output capture and filtering,
// system information, regular expressions, the vocabulary and the parser
// (numbers 46 to 83 apart from nocaps, skipturn and firstsc, which are core
// built-ins). The table in builtins_core.cpp names them; each follows the
// calling convention of builtins.h.
#pragma once

struct BuiltinContext;

// Keys, events, delays, dialogs and the screen.
void bif_inputkey(BuiltinContext* ctx, int arg_count);
void bif_inputevent(BuiltinContext* ctx, int arg_count);
void bif_time_delay(BuiltinContext* ctx, int arg_count);
void bif_inputdialog(BuiltinContext* ctx, int arg_count);
void bif_clearscreen(BuiltinContext* ctx, int arg_count);
void bif_more_prompt(BuiltinContext* ctx, int arg_count);
void bif_resource_exists(BuiltinContext* ctx, int arg_count);
void bif_system_info(BuiltinContext* ctx, int arg_count);

// Files: a handle is a slot of the context's file table.
void bif_fopen(BuiltinContext* ctx, int arg_count);
void bif_fclose(BuiltinContext* ctx, int arg_count);
void bif_fwrite(BuiltinContext* ctx, int arg_count);
void bif_fread(BuiltinContext* ctx, int arg_count);
void bif_fseek(BuiltinContext* ctx, int arg_count);
void bif_fseekeof(BuiltinContext* ctx, int arg_count);
void bif_ftell(BuiltinContext* ctx, int arg_count);

// Output.
void bif_outcapture(BuiltinContext* ctx, int arg_count);
void bif_set_output_filter(BuiltinContext* ctx, int arg_count);

// Regular expressions.
void bif_re_search(BuiltinContext* ctx, int arg_count);
void bif_re_get_group(BuiltinContext* ctx, int arg_count);

// Vocabulary.
void bif_addword(BuiltinContext* ctx, int arg_count);
void bif_delword(BuiltinContext* ctx, int arg_count);
void bif_getwords(BuiltinContext* ctx, int arg_count);
void bif_objwords(BuiltinContext* ctx, int arg_count);
void bif_verbinfo(BuiltinContext* ctx, int arg_count);

// The parser.
void bif_parser_set_me(BuiltinContext* ctx, int arg_count);
void bif_parser_get_me(BuiltinContext* ctx, int arg_count);
void bif_parser_get_obj(BuiltinContext* ctx, int arg_count);
void bif_parser_tokenize(BuiltinContext* ctx, int arg_count);
void bif_parser_get_tok_types(BuiltinContext* ctx, int arg_count);
void bif_parser_dict_lookup(BuiltinContext* ctx, int arg_count);
void bif_parse_noun_list(BuiltinContext* ctx, int arg_count);
void bif_parser_resolve_objects(BuiltinContext* ctx, int arg_count);
void bif_exec_command(BuiltinContext* ctx, int arg_count);
void bif_parser_replace_command(BuiltinContext* ctx, int arg_count);
void bif_exitobj(BuiltinContext* ctx, int arg_count);
