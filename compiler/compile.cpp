#include "compile.h"

#include "parser.h"
#include "program.h"

namespace compiler {

bool compile_program(const std::string& main_file, const CompileOptions& options, SourceFiles& files,
                     Diagnostics& diagnostics, GameImage& image,
                     std::unordered_map<std::string, std::uint16_t>* numbers)
{
    std::vector<Token> tokens = preprocess(main_file, options.preprocess, files, diagnostics);
    Program program = parse(tokens, diagnostics);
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
    if (numbers)
        for (const auto& [name, symbol] : resolved.symbols)
            if (symbol.kind != SymKind::Builtin)
                (*numbers)[name] = symbol.number;
    return !diagnostics.has_errors();
}

} // namespace compiler
