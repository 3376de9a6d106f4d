// The parser: the token stream to a syntax tree. Recursive descent; on a
// syntax error it reports `file:line: message`, skips to the end of the
// statement or declaration and goes on, so one run shows several errors.
#pragma once

#include "ast.h"
#include "diagnostics.h"
#include "token.h"

#include <vector>

namespace compiler {

Program parse(const std::vector<Token>& tokens, Diagnostics& diagnostics);

// The properties whose values are word lists rather than data.
bool is_vocabulary_property(const std::string& name);

} // namespace compiler
