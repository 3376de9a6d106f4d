/*
 * Runs the compiler passes in order: preprocessing into tokens, parsing, name resolution and image
 * building. It stops before resolution when preprocessing or parsing reported an error. The
 * optional outputs are filled only after building: a map from names to numbers, and a listing
 * sorted by section and number. The result is false when any pass, including build_image, reported
 * an error.
 */
#include "compile.h"

#include "parser.h"
#include "program.h"
#include "tads_encodings.h"

#include <map>

namespace compiler {

bool compile_program(const std::string& main_file, const CompileOptions& options, SourceFiles& files,
                     Diagnostics& diagnostics, GameImage& image,
                     std::unordered_map<std::string, std::uint16_t>* numbers, std::string* symbol_listing)
{
    std::vector<Token> tokens = preprocess(main_file, options.preprocess, files, diagnostics);
    Program program = parse(tokens, diagnostics);
    // The token vector is cleared and asked to give back its memory once the syntax tree exists,
    // so it is not kept through resolution and building.
    tokens.clear();
    tokens.shrink_to_fit();
    // After syntax errors (or a missing include) the rest would mostly report
    // names that the broken part should have defined.
    if (diagnostics.has_errors())
        return false;
    ResolvedProgram resolved = resolve(program, diagnostics);
    // Code generation runs even after resolution errors, so one run shows
    // the undefined names in the code as well.
    build_image(resolved, diagnostics, options.build, image);
    // Builtin symbols are left out here; the builtin named properties are added next, so for a
    // name in both loops the builtin property's number is the one kept.
    if (numbers)
        for (const auto& [name, symbol] : resolved.symbols)
            if (symbol.kind != SymKind::Builtin)
                (*numbers)[name] = symbol.number;
    if (numbers)
        for (const auto& [name, number] : resolved.builtin_named_properties)
            (*numbers)[name] = number;
    if (symbol_listing) {
        // Key is (section, number): section 0 holds objects and functions and section 1 holds
        // properties, so the map's order lists all objects and functions by number before any
        // property.
        std::map<std::pair<int, std::uint16_t>, std::string> lines;
        for (const ObjectInfo& o : resolved.objects)
            if (!o.dropped)
                lines[{0, o.number}] = "object " + std::to_string(o.number) + " " + o.name;
        for (const FunctionInfo& f : resolved.functions)
            lines[{0, f.number}] = "function " + std::to_string(f.number) + " " + f.name;
        // Only properties numbered above PROP_LAST_FIXED are listed from the symbol table; a
        // builtin named property with the same number then replaces that line.
        for (const auto& [name, symbol] : resolved.symbols)
            if (symbol.kind == SymKind::Property && symbol.number > PROP_LAST_FIXED)
                lines[{1, symbol.number}] = "property " + std::to_string(symbol.number) + " " + name;
        for (const auto& [name, number] : resolved.builtin_named_properties)
            lines[{1, number}] = "property " + std::to_string(number) + " " + name;
        symbol_listing->clear();
        for (const auto& [key, line] : lines)
            *symbol_listing += line + "\n";
    }
    return !diagnostics.has_errors();
}

} // namespace compiler
