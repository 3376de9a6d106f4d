// The syntax tree: what the parser makes of the token stream. Names are kept
// as written; the resolver decides what each one is.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compiler {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

enum class ExprKind {
    Number,      // number
    String,      // 'text'
    Say,         // "text" with embedded expressions: pieces
    Nil,
    True,
    Self,
    Argcount,
    Name,        // an identifier: local, object, function, ...
    List,        // [a b c]: kids
    PropPtr,     // &name
    Unary,       // op kid0
    Binary,      // kid0 op kid1
    And,         // kid0 and kid1
    Or,          // kid0 or kid1
    Cond,        // kid0 ? kid1 : kid2
    Assign,      // kid0 (target) op= kid1 (value); op = assignment operator
    IncDec,      // ++/-- on kid0; prefix / increment flags
    Member,      // kid0 . name [ (args) ]  or kid0 . (kid_ptr) [ (args) ]
    Index,       // kid0 [ kid1 ]
    Call,        // kid0 ( args )
    Inherited,   // inherited [Class] . name / .(ptr) [ (args) ]; bare `inherited`
    Delegated,   // delegated Object . name / .(ptr) [ (args) ]
    New,         // new kid0
    Comma,       // kid0, kid1, ...: each in turn, the value of the last
};

// Binary and unary operators, and the operation of a compound assignment.
enum class Op : std::uint8_t {
    None,
    Add, Sub, Mul, Div, Mod,
    Shl, Shr, BitAnd, BitOr, Xor,
    Eq, Ne, Lt, Le, Gt, Ge,
    Neg, Not, BitNot,
};

struct SayPiece {
    std::string text;   // printed verbatim
    ExprPtr embedded;   // the << >> expression after the text, if any
};

struct Expr {
    ExprKind kind;
    SourcePos pos;
    Op op = Op::None;
    std::int32_t number = 0;
    std::string text;             // Name, String, Member/Inherited/Delegated property name
    std::vector<ExprPtr> kids;    // operands; for calls: kids[0] callee or object
    std::vector<ExprPtr> args;    // call arguments, in source order
    std::vector<SayPiece> pieces; // Say
    bool has_args = false;        // `(...)` written after a member, inherited or delegated
    bool prefix = false;          // IncDec: ++x rather than x++
    bool increment = false;       // IncDec: ++ rather than --
    // Member/Inherited/Delegated: the property comes from an expression (kids.back()).
    bool pointer = false;
    std::string class_name;       // Inherited with an explicit class, Delegated target
    int height = 1;               // levels of the tree from here down, set by the parser

    Expr(ExprKind k, SourcePos p) : kind(k), pos(p) {}
};

// True when `e` is there to print rather than to give a value: a
// double-quoted string, or a choice or sequence that ends in one
// (`isopen ? "open" : "closed"`).
inline bool prints_text(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Say: return true;
    case ExprKind::Cond: return prints_text(*e.kids[1]) || prints_text(*e.kids[2]);
    case ExprKind::Comma: return prints_text(*e.kids.back());
    default: return false;
    }
}

enum class StmtKind {
    Block, Empty, Local, Expr, If, While, DoWhile, For, Switch, Case, Default,
    Break, Continue, Goto, Label, Return, Pass, Exit, Abort, Askdo, Askio, Exitobj, Delete,
};

struct LocalVar {
    std::string name;
    SourcePos pos;
    ExprPtr init;
};

struct Stmt {
    StmtKind kind;
    SourcePos pos;
    std::vector<StmtPtr> body;      // Block; Switch body; If: then, else; loops: body
    std::vector<ExprPtr> exprs;     // condition, case value, For: init list..., return value
    std::vector<ExprPtr> steps;     // For: step expressions
    std::vector<LocalVar> locals;   // Local
    std::string name;               // Goto/Label target, Pass/Askio property or object
    bool has_init = false;          // For: parts present
    bool has_cond = false;

    Stmt(StmtKind k, SourcePos p) : kind(k), pos(p) {}
};

// A function or method body with its parameters.
struct Code {
    std::vector<std::string> params;
    std::vector<SourcePos> param_pos;
    bool explicit_params = false;  // a parameter list was written
    bool variadic = false;         // trailing `...`
    std::vector<StmtPtr> body;
    SourcePos pos;
    SourcePos end_pos;
};

enum class PropKind {
    Value,       // name = constant
    Method,      // name(params) = { code }
    Vocabulary,  // noun = 'a' 'b' ...
    DoAction,    // doAction = 'Take'
    IoAction,    // ioAction(prep) = [flags] 'TakeFrom'
    DoSynonym,   // doSynonym('Take') = 'Get' 'Grab'
    IoSynonym,
    Redirect,    // doOpen -> lid
};

struct PropDef {
    PropKind kind;
    SourcePos pos;
    std::string name;                 // property (Value, Method, Vocabulary, Redirect)
    ExprPtr value;                    // Value
    std::unique_ptr<Code> code;       // Method
    std::vector<std::string> words;   // Vocabulary; synonym aliases
    std::string verb;                 // DoAction/IoAction verb name; synonym target
    std::string prep;                 // IoAction preposition object
    std::vector<std::string> flags;   // [disambigDobjFirst]
    std::string target;               // Redirect target object

    PropDef(PropKind k, SourcePos p) : kind(k), pos(p) {}
};

enum class DeclKind { Function, Object, CompoundWord, FormatString, SpecialWords };

struct Decl {
    DeclKind kind;
    SourcePos pos;
    std::string name;
    bool is_replace = false;
    bool is_modify = false;
    // Function
    bool forward = false;
    bool external = false;
    std::unique_ptr<Code> code;
    // Object
    bool is_class = false;
    std::vector<std::string> superclasses;
    std::vector<SourcePos> superclass_pos;
    std::vector<PropDef> props;
    // compoundWord 'a' 'b' 'c'; formatstring 'name' prop
    std::vector<std::string> words;
    std::string property;
    // specialWords: one list of words per slot; an empty slot is `nil`
    std::vector<std::vector<std::string>> slots;

    Decl(DeclKind k, SourcePos p) : kind(k), pos(p) {}
};

struct Program {
    std::vector<Decl> decls;
};

} // namespace compiler
