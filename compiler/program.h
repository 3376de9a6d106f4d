// The resolved program: every global name bound to a kind and a number, every
// object with its final superclasses, definitions and words after `modify` and
// `replace`, and the word tables. The resolver builds it from the syntax tree;
// the code generator and the image builder read it.
#pragma once

#include "ast.h"
#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace compiler {

enum class SymKind { Object, Function, Property, Builtin };

struct Symbol {
    SymKind kind;
    std::uint16_t number = 0;
    SourcePos pos;
    int index = -1;  // into ResolvedProgram::objects or ::functions
};

struct Word {
    std::uint16_t part;  // verb .. plural
    std::string word1;
    std::string word2;
    bool operator==(const Word&) const = default;
};

struct ObjectInfo {
    std::string name;   // as written; hidden objects get a descriptive name
    std::uint16_t number = 0;
    SourcePos pos;
    bool is_class = false;
    // The earlier state of a modified object: a class nobody can name.
    bool hidden = false;
    // Left behind by `replace`: not written.
    bool dropped = false;
    // Superclasses as written, resolved after every declaration is known.
    std::vector<std::string> super_names;
    std::vector<SourcePos> super_pos;
    // A modified object's single superclass is its hidden earlier state.
    int hidden_super = -1;  // index into objects
    std::vector<std::uint16_t> superclasses;  // resolved numbers
    std::vector<int> super_indexes;           // resolved, -1 when not an object
    std::vector<const PropDef*> props;        // definitions that become records
    std::vector<Word> words;                  // own vocabulary (all of it on the named object)
};

struct FunctionInfo {
    std::string name;
    std::uint16_t number = 0;
    SourcePos pos;
    const Code* code = nullptr;  // nullptr: only declared
    bool external = false;
};

struct FormatStringInfo {
    std::string name;
    std::string property;
    SourcePos pos;
};

struct ResolvedProgram {
    std::unordered_map<std::string, Symbol> symbols;
    std::vector<ObjectInfo> objects;
    std::vector<FunctionInfo> functions;
    std::vector<std::vector<std::string>> compound_words;  // first, second, replacement
    std::vector<FormatStringInfo> format_strings;
    bool has_special_words = false;
    std::vector<std::vector<std::string>> special_words;   // per slot
    std::uint16_t next_object = 1;
    std::uint16_t next_property = 0;  // set by the resolver past the fixed numbers
    std::uint16_t max_property = 0;
    // Properties that share their name with a built-in function (obj.input,
    // obj.save): the two never meet, as a built-in is only ever called.
    std::unordered_map<std::string, std::uint16_t> builtin_named_properties;

    const Symbol* find(const std::string& name) const
    {
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : &it->second;
    }
    // The number of a property name, 0 when the name is not a property.
    std::uint16_t property(const std::string& name) const
    {
        const Symbol* s = find(name);
        if (s && s->kind == SymKind::Builtin) {
            auto it = builtin_named_properties.find(name);
            return it == builtin_named_properties.end() ? 0 : it->second;
        }
        return s && s->kind == SymKind::Property ? s->number : 0;
    }
};

// Binds names and numbers. Reports redefinitions, undefined superclasses,
// kind conflicts and the like; the program is still returned for further
// checking when there were errors.
ResolvedProgram resolve(const Program& program, Diagnostics& diagnostics);

// Names of properties made from verb templates: "verDo" + verb and so on.
std::string template_property(const char* prefix, const std::string& verb);

} // namespace compiler

namespace compiler {
// The properties `name -> object` redirects: doX gives verDoX and doX.
std::vector<std::string> redirected_properties(const std::string& name);
}
