// Code generation: function and method bodies to bytecode, and constant
// values to their stored encoding. Reads the resolved program; reports
// undefined names, wrong argument counts and misplaced statements.
#pragma once

#include "ast.h"
#include "diagnostics.h"
#include "program.h"

#include <cstdint>
#include <vector>

namespace compiler {

// A value in its stored encoding: the type code and the payload bytes (for
// strings and lists with their length prefix).
struct ConstValue {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const ConstValue&) const = default;
};

class CodeGenerator {
public:
    CodeGenerator(ResolvedProgram& program, Diagnostics& diagnostics);

    // Bytecode of a function.
    std::vector<std::uint8_t> function_code(const FunctionInfo& function);
    // Bytecode of a method; `property` is the property it is stored under.
    std::vector<std::uint8_t> method_code(const Code& code, std::uint16_t property);
    // A property value that is an expression but not a constant: a method
    // that evaluates it with self bound each time.
    std::vector<std::uint8_t> value_method(const Expr& value, std::uint16_t property);
    // A double-quoted property value with << >>: a method that prints it.
    std::vector<std::uint8_t> print_method(const Expr& say, std::uint16_t property);
    // Folds a constant expression; false (after a message when `report` is
    // set) when the expression is not constant.
    bool constant(const Expr& e, ConstValue& out, bool report);

    // The hidden function behind `new`, when some code used it.
    bool has_new_helper() const { return new_helper_ != 0; }
    std::uint16_t new_helper_number() const { return new_helper_; }
    std::vector<std::uint8_t> new_helper_code() const;

private:
    friend class BodyCompiler;
    ResolvedProgram& prog_;
    Diagnostics& diag_;
    std::uint16_t new_helper_ = 0;
};

// Appends a string or list payload's length prefix and text.
void append_counted(std::vector<std::uint8_t>& out, const std::string& text);

} // namespace compiler
