// Bytecode generation. One BodyCompiler per function or method body: it
// keeps the local-variable frame, the jump labels and the loop and switch
// context, and emits instructions in one pass with forward jumps patched at
// the end of the body.
#include "codegen.h"

#include "tads_encodings.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace compiler {

namespace {

// Longest text whose 16-bit length field, which counts itself, still fits in 0xFFFF.
constexpr std::size_t kMaxStringText = 0xFFFF - LENGTH_PREFIX_SIZE;

// Little-endian: low byte first, matching read_u32le and write_u16le used elsewhere.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Little-endian 32-bit, low byte first.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Accepted argument range of one built-in, checked in builtin_call.
struct BuiltinArity {
    int min;
    int max;  // -1: no limit
};

// Argument counts of the built-ins, for warnings only: the run-time checks too.
BuiltinArity builtin_arity(std::uint16_t number)
{
    // Indexed by built-in number; each trailing comment names the first and last built-in of its
    // row, and the last row allows any count.
    static const BuiltinArity table[BUILTIN_COUNT] = {
        {1, 2}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, {3, 3}, {1, 1},  // say..cvtstr
        {1, 1}, {1, 1}, {1, 1}, {0, 0}, {2, 2}, {1, 1}, {1, 1}, {2, 2},  // cvtnum..setdaemon
        {3, 3}, {1, 1}, {3, 3}, {2, 2}, {0, 0}, {2, 2}, {2, 2},          // setfuse..remdaemon
        {0, 1}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {1, 2}, {1, 4},  // incturn..askfile
        {1, 2}, {0, 1}, {1, 2}, {2, 2}, {0, 2}, {0, 2}, {0, 0},          // setscore..undo
        {2, 3}, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {0, 1}, {2, 2},          // defined..getfuse
        {2, 2}, {0, 0}, {1, 1}, {3, 3}, {3, 3}, {2, 2}, {0, 0},          // intersect..nocaps
        {1, 1}, {0, 0}, {1, 1}, {1, 2}, {2, 2}, {1, 1}, {2, 2},          // skipturn..fwrite
        {1, 1}, {2, 2}, {1, 1}, {1, 1}, {1, 1}, {1, -1}, {0, 0},         // fread..morePrompt
        {1, 1}, {0, 0}, {2, 2}, {1, 1}, {0, 1}, {1, 1}, {1, 1},          // parserSetMe..setOutputFilter
        {2, 6}, {1, 1}, {6, 6}, {1, 1}, {1, 1}, {2, 2}, {9, 9},          // execCommand..parserResolveObjects
        {1, 1}, {0, 0}, {5, 5}, {1, 1},                                  // parserReplaceCommand..resourceExists
        {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1},
    };
    // A number past the table gets {0, -1}, so it is never warned about.
    return number < BUILTIN_COUNT ? table[number] : BuiltinArity{0, -1};
}

// Maps an operator to its two-operand instruction, or 0 when it has none; is_numeric_constant
// treats 0 as "not a binary operator".
std::uint8_t binary_opcode(Op op)
{
    switch (op) {
    case Op::Add: return OP_ADD;
    case Op::Sub: return OP_SUBTRACT;
    case Op::Mul: return OP_MULTIPLY;
    case Op::Div: return OP_DIVIDE;
    case Op::Mod: return OP_MODULO;
    case Op::Shl: return OP_SHIFT_LEFT;
    case Op::Shr: return OP_SHIFT_RIGHT;
    case Op::BitAnd: return OP_BIT_AND;
    case Op::BitOr: return OP_BIT_OR;
    case Op::Xor: return OP_XOR;
    case Op::Eq: return OP_EQUAL;
    case Op::Ne: return OP_NOT_EQUAL;
    case Op::Lt: return OP_LESS;
    case Op::Le: return OP_LESS_EQUAL;
    case Op::Gt: return OP_GREATER;
    case Op::Ge: return OP_GREATER_EQUAL;
    default: return 0;
    }
}

// Folds two numbers at compile time, returning false for an operator it cannot fold or for
// division by zero (div_zero then set). Add, Sub, Mul and Shl work in unsigned arithmetic so
// overflow wraps mod 2^32 instead of being undefined: 0x7FFFFFFF + 1 gives INT32_MIN.
bool fold_numbers(Op op, std::int32_t a, std::int32_t b, std::int32_t& out, bool& div_zero)
{
    std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    div_zero = false;
    switch (op) {
    case Op::Add: out = static_cast<std::int32_t>(ua + ub); return true;
    case Op::Sub: out = static_cast<std::int32_t>(ua - ub); return true;
    case Op::Mul: out = static_cast<std::int32_t>(ua * ub); return true;
    case Op::Div:
    case Op::Mod:
        if (b == 0) {
            div_zero = true;
            return false;
        }
        // INT32_MIN / -1 overflows in signed division, so its wrapped result (INT32_MIN, remainder
        // 0) is given directly.
        if (a == INT32_MIN && b == -1) {
            out = op == Op::Div ? INT32_MIN : 0;
            return true;
        }
        out = op == Op::Div ? a / b : a % b;
        return true;
    // Only the low five bits of the count are used: a shift by 33 shifts by 1.
    case Op::Shl: out = static_cast<std::int32_t>(ua << (b & 31)); return true;
    case Op::Shr: out = a >> (b & 31); return true;
    case Op::BitAnd: out = a & b; return true;
    case Op::BitOr: out = a | b; return true;
    case Op::Xor: out = a ^ b; return true;
    // Comparisons and any other operator land here with div_zero false, which constant() reports
    // as a comparison.
    default: return false;
    }
}

// A number constant's payload is its four bytes, little-endian.
ConstValue number_value(std::int32_t n)
{
    ConstValue v;
    v.type = TYPE_NUMBER;
    put_u32(v.payload, static_cast<std::uint32_t>(n));
    return v;
}

// Precondition: v holds a TYPE_NUMBER payload of four bytes.
std::int32_t number_of(const ConstValue& v)
{
    return static_cast<std::int32_t>(read_u32le(v.payload.data()));
}

} // namespace

// The length field counts itself: "abc" is written as 3 + LENGTH_PREFIX_SIZE followed by the three
// bytes. Callers keep text within kMaxStringText so the sum fits in 16 bits.
void append_counted(std::vector<std::uint8_t>& out, const std::string& text)
{
    put_u16(out, static_cast<std::uint16_t>(text.size() + LENGTH_PREFIX_SIZE));
    out.insert(out.end(), text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

CodeGenerator::CodeGenerator(ResolvedProgram& program, Diagnostics& diagnostics)
    : prog_(program), diag_(diagnostics)
{
}

// Evaluates a compile-time constant into a type tag and its encoded payload. With report false it
// fails silently, which lets callers just try folding. out is reset first, so a failure never
// leaves a previous value behind.
bool CodeGenerator::constant(const Expr& e, ConstValue& out, bool report)
{
    out = ConstValue{};
    switch (e.kind) {
    case ExprKind::Number:
        out = number_value(e.number);
        return true;
    case ExprKind::String:
        if (e.text.size() > kMaxStringText) {
            if (report)
                diag_.error(e.pos, "string is longer than 65533 bytes");
            return false;
        }
        out.type = TYPE_STRING;
        append_counted(out.payload, e.text);
        return true;
    case ExprKind::Nil: out.type = TYPE_NIL; return true;
    case ExprKind::True: out.type = TYPE_TRUE; return true;
    // Only objects and functions are values by name; the payload is their 16-bit number.
    case ExprKind::Name: {
        const Symbol* s = prog_.find(e.text);
        if (s && (s->kind == SymKind::Object || s->kind == SymKind::Function)) {
            out.type = s->kind == SymKind::Object ? TYPE_OBJECT : TYPE_FUNCTION;
            put_u16(out.payload, s->number);
            return true;
        }
        if (report) {
            if (!s)
                diag_.error(e.pos, "undefined symbol '" + e.text + "'");
            else if (s->kind == SymKind::Property)
                diag_.error(e.pos, "'" + e.text + "' is a property; write &" + e.text +
                                       " for a pointer to it");
            else
                diag_.error(e.pos, "built-in function '" + e.text + "' cannot be used as a value");
        }
        return false;
    }
    case ExprKind::PropPtr: {
        std::uint16_t p = prog_.property(e.text);
        // Property number 0 means the name is unknown.
        if (p == 0)
            return false;  // reported by the resolver
        out.type = TYPE_PROPERTY;
        put_u16(out.payload, p);
        return true;
    }
    // Each element is written as its type byte followed by its payload, and the whole body gets a
    // self-counting length field like a string.
    case ExprKind::List: {
        std::vector<std::uint8_t> body;
        bool ok = true;
        for (const ExprPtr& k : e.kids) {
            ConstValue element;
            if (!constant(*k, element, report)) {
                ok = false;
                // Carries on after a bad element so every bad element is reported, not just the
                // first.
                continue;
            }
            body.push_back(element.type);
            body.insert(body.end(), element.payload.begin(), element.payload.end());
        }
        if (!ok)
            return false;
        if (body.size() > kMaxStringText) {
            if (report)
                diag_.error(e.pos, "list is longer than 65535 bytes");
            return false;
        }
        out.type = TYPE_LIST;
        put_u16(out.payload, static_cast<std::uint16_t>(body.size() + LENGTH_PREFIX_SIZE));
        out.payload.insert(out.payload.end(), body.begin(), body.end());
        return true;
    }
    case ExprKind::Unary: {
        ConstValue v;
        // Logical not is never folded.
        if (e.op == Op::Not || !constant(*e.kids[0], v, report))
            return false;
        if (v.type != TYPE_NUMBER) {
            if (report)
                diag_.error(e.pos, "'-' and '~' need a number");
            return false;
        }
        std::int32_t n = number_of(v);
        // Negation goes through unsigned so -INT32_MIN wraps to INT32_MIN instead of overflowing.
        out = number_value(e.op == Op::Neg ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n)) : ~n);
        return true;
    }
    case ExprKind::Binary: {
        ConstValue a, b;
        // Both operands are evaluated even when the first fails, so errors in both are reported.
        bool ok_a = constant(*e.kids[0], a, report);
        bool ok_b = constant(*e.kids[1], b, report);
        if (!ok_a || !ok_b)
            return false;
        if (a.type == TYPE_NUMBER && b.type == TYPE_NUMBER) {
            std::int32_t r;
            bool div_zero;
            if (fold_numbers(e.op, number_of(a), number_of(b), r, div_zero)) {
                out = number_value(r);
                return true;
            }
            if (div_zero && report)
                diag_.error(e.pos, "division by zero in a constant");
            else if (report)
                diag_.error(e.pos, "a comparison is not a constant value");
            return false;
        }
        if (e.op == Op::Add && a.type == TYPE_STRING && b.type == TYPE_STRING) {
            // Skips each payload's two-byte length field to join the bare texts, then re-counts
            // the result.
            std::string text(a.payload.begin() + 2, a.payload.end());
            text.append(b.payload.begin() + 2, b.payload.end());
            if (text.size() > kMaxStringText) {
                if (report)
                    diag_.error(e.pos, "string is longer than 65533 bytes");
                return false;
            }
            out.type = TYPE_STRING;
            append_counted(out.payload, text);
            return true;
        }
        if (report)
            diag_.error(e.pos, "this operator cannot combine these constants");
        return false;
    }
    default:
        if (report)
            diag_.error(e.pos, "a constant value is needed here");
        return false;
    }
}

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

class BodyCompiler {
public:
    // code is null for value and print methods, which then have no parameters.
    BodyCompiler(CodeGenerator& gen, std::uint16_t property, const Code* code)
        : gen_(gen), prog_(gen.prog_), diag_(gen.diag_), property_(property), code_(code)
    {
        if (code)
            params_ = code->params;
    }

    // Compiles a function or method body into bytecode: an optional argument-count check, ENTER
    // with the frame size filled in afterwards, the statements, and a final nil return.
    std::vector<std::uint8_t> compile(bool check_args)
    {
        const Code& code = *code_;
        if (check_args) {
            std::size_t n = code.params.size();
            // The count is clamped so it cannot spill into the variadic flag bit.
            if (n > ARGC_COUNT_MASK) {
                diag_.error(code.pos, "more than 127 parameters");
                n = ARGC_COUNT_MASK;
            }
            op(OP_CHECK_ARG_COUNT);
            u8(static_cast<std::uint8_t>(code.variadic ? (ARGC_VARIADIC_FLAG | n) : n));
        }
        op(OP_ENTER);
        // Offset of ENTER's 16-bit operand; finish writes the highest local slot there once the
        // body is done.
        std::size_t enter_at = out_.size();
        u16(0);
        open_scope();
        for (const StmtPtr& s : code.body)
            stmt(*s);
        close_scope();
        // Falling off the end returns nil, so every call yields one value.
        op(OP_PUSH_NIL);
        op(OP_RETURN_VALUE);
        // Falls back to the start position when the parser recorded no end line.
        finish(enter_at, code.end_pos.line ? code.end_pos : code.pos);
        return std::move(out_);
    }

    // A property whose value is an expression: evaluated like a method
    // that returns it (or prints it, when the expression prints).
    std::vector<std::uint8_t> compile_value(const Expr& e)
    {
        op(OP_ENTER);
        std::size_t enter_at = out_.size();
        u16(0);
        // A printing expression is compiled with discard set, so it leaves no value; DISCARD
        // clears the stack and nil becomes the result.
        if (prints_text(e)) {
            value(e, true);
            op(OP_DISCARD);
            op(OP_PUSH_NIL);
        } else {
            value(e);
        }
        op(OP_RETURN_VALUE);
        finish(enter_at, e.pos);
        return std::move(out_);
    }

    // A property whose value is a double-quoted string: prints it and returns nil.
    std::vector<std::uint8_t> compile_print(const Expr& say_expr)
    {
        op(OP_ENTER);
        std::size_t enter_at = out_.size();
        u16(0);
        say(say_expr);
        op(OP_DISCARD);
        op(OP_PUSH_NIL);
        op(OP_RETURN_VALUE);
        finish(enter_at, say_expr.pos);
        return std::move(out_);
    }

private:
    // ---- emission ----

    void op(std::uint8_t code) { out_.push_back(code); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put_u16(out_, v); }
    void i16(std::int16_t v) { put_u16(out_, static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { put_u32(out_, static_cast<std::uint32_t>(v)); }
    // Over-long text is reported and truncated to the limit so the operand still has a valid
    // length field.
    void counted(const std::string& text, SourcePos pos)
    {
        if (text.size() > kMaxStringText) {
            diag_.error(pos, "string is longer than 65533 bytes");
            append_counted(out_, text.substr(0, kMaxStringText));
            return;
        }
        append_counted(out_, text);
    }

    // Labels are indices into label_at_, which holds -1 until place records an offset.
    int new_label()
    {
        label_at_.push_back(-1);
        return static_cast<int>(label_at_.size() - 1);
    }
    void place(int label) { label_at_[label] = static_cast<long>(out_.size()); }
    // Emits a jump with a zero placeholder and records where its operand sits, so finish can fill
    // in the distance once the label is placed.
    void jump(std::uint8_t opcode, int label)
    {
        op(opcode);
        patches_.push_back({out_.size(), label});
        u16(0);
    }

    // Resolves every recorded jump, writes the frame size into ENTER and checks the total length.
    // A jump distance is measured from the jump's operand, not the next instruction: operand at
    // 10, label at 30 gives 20.
    void finish(std::size_t enter_at, SourcePos end_pos)
    {
        for (auto& [name, g] : gotos_)
            if (!g.defined)
                diag_.error(g.first_use, "undefined label '" + name + "'");
        for (const auto& [at, label] : patches_) {
            long target = label_at_[label];
            // Only goto labels can stay unplaced; every other label is placed by the statement
            // that made it.
            if (target < 0)
                continue;  // an undefined goto label, already reported
            long offset = target - static_cast<long>(at);
            if (offset < INT16_MIN || offset > INT16_MAX) {
                diag_.error(end_pos, "code too long for a jump (split the function or method)");
                continue;
            }
            write_u16le(out_.data() + at, static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
        }
        write_u16le(out_.data() + enter_at, static_cast<std::uint16_t>(max_slot_));
        if (out_.size() > 0xFFFF)
            diag_.error(end_pos, "the code is " + std::to_string(out_.size()) +
                                     " bytes long; at most 65535 fit (split the function or method)");
    }

    // ---- locals ----

    struct Local {
        std::string name;
        int number;
    };

    // Slots are never reused: ENTER sets every slot to nil, so each local
    // starts nil wherever it is declared, and a block never finds the value
    // a sibling block left behind.
    void open_scope() { scope_marks_.push_back(locals_.size()); }
    // Only names are dropped; next_slot_ keeps counting, so later blocks get fresh slots.
    void close_scope()
    {
        locals_.resize(scope_marks_.back());
        scope_marks_.pop_back();
    }

    // Gives a new local the next unused slot. A duplicate is checked only in the innermost scope,
    // so a block may hide an outer local of the same name.
    int declare_local(const std::string& name, SourcePos pos)
    {
        for (std::size_t i = scope_marks_.back(); i < locals_.size(); ++i)
            if (locals_[i].name == name)
                diag_.error(pos, "local variable '" + name + "' declared twice");
        if (next_slot_ > INT16_MAX) {
            diag_.error(pos, "too many local variables");
            // Slot 1 stands in after the error so code generation can continue.
            return 1;
        }
        int slot = next_slot_++;
        max_slot_ = std::max(max_slot_, slot);
        locals_.push_back({name, slot});
        return slot;
    }

    // Variable number of a local or parameter (locals 1.., parameters -1..), or 0.
    int variable(const std::string& name) const
    {
        // Searched newest first, so the innermost declaration wins and locals hide parameters.
        // Parameter i is numbered -(i + 1): the first parameter is -1.
        for (std::size_t i = locals_.size(); i-- > 0;)
            if (locals_[i].name == name)
                return locals_[i].number;
        for (std::size_t i = 0; i < params_.size(); ++i)
            if (params_[i] == name)
                return -static_cast<int>(i + 1);
        return 0;
    }

    // True when any name in the tree is a local or parameter.
    bool uses_variable(const Expr& e) const
    {
        if (e.kind == ExprKind::Name && variable(e.text) != 0)
            return true;
        for (const ExprPtr& k : e.kids)
            if (uses_variable(*k))
                return true;
        return false;
    }

    // constant() looks names up among program symbols only, so an expression using a local is not
    // folded; otherwise a local named like an object would fold to that object.
    bool code_constant(const Expr& e, ConstValue& out)
    {
        if (uses_variable(e))
            return false;
        return gen_.constant(e, out, false);
    }

    // ---- statements ----

    void stmt(const Stmt& s)
    {
        switch (s.kind) {
        case StmtKind::Block:
            open_scope();
            for (const StmtPtr& b : s.body)
                stmt(*b);
            close_scope();
            break;
        case StmtKind::Empty:
            break;
        case StmtKind::Local:
            for (const LocalVar& v : s.locals) {
                // The slot is declared before its initializer is compiled, so a use of the same
                // name inside the initializer reads the new, still nil, local.
                int slot = declare_local(v.name, v.pos);
                if (v.init) {
                    value(*v.init);
                    op(assign_opcode(false, ASSIGN_OP_PLAIN, ASSIGN_DEST_LOCAL));
                    i16(static_cast<std::int16_t>(slot));
                    op(OP_DISCARD);
                }
            }
            break;
        case StmtKind::Expr:
            expression_statement(*s.exprs[0]);
            break;
        case StmtKind::If: {
            // The false branch skips the then-part; with an else, the then-part ends with a jump
            // over it.
            int else_label = new_label();
            condition(*s.exprs[0], else_label);
            stmt(*s.body[0]);
            if (s.body.size() > 1) {
                int end = new_label();
                jump(OP_JUMP, end);
                place(else_label);
                stmt(*s.body[1]);
                place(end);
            } else {
                place(else_label);
            }
            break;
        }
        case StmtKind::While: {
            int top = new_label(), end = new_label();
            place(top);
            condition(*s.exprs[0], end);
            // continue goes back to the top, which re-evaluates the condition.
            loops_.push_back({end, top});
            stmt(*s.body[0]);
            loops_.pop_back();
            jump(OP_JUMP, top);
            place(end);
            break;
        }
        case StmtKind::DoWhile: {
            int top = new_label(), cont = new_label(), end = new_label();
            place(top);
            // continue goes to the condition at the bottom, not to the top of the body.
            loops_.push_back({end, cont});
            stmt(*s.body[0]);
            loops_.pop_back();
            place(cont);
            condition(*s.exprs[0], end);
            jump(OP_JUMP, top);
            place(end);
            break;
        }
        case StmtKind::For: {
            // exprs holds the initializers followed by the condition when there is one: three
            // exprs with a condition means two initializers.
            std::size_t inits = s.exprs.size() - (s.has_cond ? 1 : 0);
            for (std::size_t i = 0; i < inits; ++i) {
                value(*s.exprs[i], true);
                op(OP_DISCARD);
            }
            int top = new_label(), cont = new_label(), end = new_label();
            place(top);
            // Without a condition the loop runs until a break, goto or return.
            if (s.has_cond)
                condition(*s.exprs.back(), end);
            loops_.push_back({end, cont});
            stmt(*s.body[0]);
            loops_.pop_back();
            // continue lands on the step expressions, which run before the jump back to the test.
            place(cont);
            for (const ExprPtr& step : s.steps) {
                value(*step, true);
                op(OP_DISCARD);
            }
            jump(OP_JUMP, top);
            place(end);
            break;
        }
        case StmtKind::Switch:
            switch_statement(s);
            break;
        case StmtKind::Case:
        case StmtKind::Default:
            case_label(s);
            break;
        case StmtKind::Break:
            // Targets the innermost loop or switch.
            if (loops_.empty())
                diag_.error(s.pos, "'break' outside a loop or switch");
            else
                jump(OP_JUMP, loops_.back().break_label);
            break;
        case StmtKind::Continue: {
            int target = -1;
            // Walks outward past switch entries, whose continue label is -1, to the nearest loop.
            for (std::size_t i = loops_.size(); i-- > 0;)
                if (loops_[i].continue_label >= 0) {
                    target = loops_[i].continue_label;
                    break;
                }
            if (target < 0)
                diag_.error(s.pos, "'continue' outside a loop");
            else
                jump(OP_JUMP, target);
            break;
        }
        case StmtKind::Goto: {
            // A goto before its label creates the label; first_use is where an undefined label is
            // reported.
            GotoLabel& g = goto_label(s.name, s.pos);
            jump(OP_JUMP, g.label);
            break;
        }
        case StmtKind::Label: {
            GotoLabel& g = goto_label(s.name, s.pos);
            if (g.defined)
                diag_.error(s.pos, "label '" + s.name + "' defined twice");
            // A label defined twice is placed again, so jumps go to the later position.
            g.defined = true;
            place(g.label);
            break;
        }
        case StmtKind::Return:
            if (s.exprs.empty())
                op(OP_PUSH_NIL);
            else
                value(*s.exprs[0]);
            op(OP_RETURN_VALUE);
            break;
        case StmtKind::Pass: {
            // The instruction is still emitted after the error so the rest of the body compiles.
            if (property_ == 0)
                diag_.error(s.pos, "'pass' is only possible in a method");
            op(OP_PASS);
            u16(prog_.property(s.name));
            break;
        }
        case StmtKind::Exit: op(OP_EXIT); break;
        case StmtKind::Abort: op(OP_ABORT); break;
        case StmtKind::Askdo: op(OP_ASK_DO); break;
        case StmtKind::Askio: {
            const Symbol* sym = prog_.find(s.name);
            if (!sym || sym->kind != SymKind::Object)
                diag_.error(s.pos, sym ? "'" + s.name + "' is not an object"
                                       : "undefined symbol '" + s.name + "'");
            op(OP_ASK_IO);
            // OBJ_NONE stands in when the name is not an object.
            u16(sym && sym->kind == SymKind::Object ? sym->number : OBJ_NONE);
            break;
        }
        case StmtKind::Exitobj:
            // Exitobj is a zero-argument call of the BI_EXITOBJ built-in.
            op(OP_CALL_BUILTIN);
            u8(0);
            u16(BI_EXITOBJ);
            break;
        case StmtKind::Delete:
            value(*s.exprs[0]);
            op(OP_DELETE_OBJECT);
            op(OP_DISCARD);
            break;
        }
    }

    void expression_statement(const Expr& e)
    {
        if (e.kind == ExprKind::Say) {
            say(e);
            // A string with a single piece is followed by no DISCARD; one with more pieces is.
            if (e.pieces.size() > 1)
                op(OP_DISCARD);
            return;
        }
        value(e, true);
        op(OP_DISCARD);
    }

    // Evaluates a condition and jumps to `false_label` when it is nil or 0.
    void condition(const Expr& e, int false_label)
    {
        value(e);
        jump(OP_JUMP_FALSE, false_label);
    }

    // A goto target by name, created by whichever of goto or label comes first.
    struct GotoLabel {
        int label;
        bool defined = false;
        SourcePos first_use;
    };

    GotoLabel& goto_label(const std::string& name, SourcePos pos)
    {
        auto it = gotos_.find(name);
        if (it == gotos_.end())
            it = gotos_.emplace(name, GotoLabel{new_label(), false, pos}).first;
        return it->second;
    }

    // case_field maps each accepted case statement to the offset of its jump field in the table;
    // default_field is the table's last field.
    struct SwitchContext {
        std::unordered_map<const Stmt*, std::size_t> case_field;
        std::size_t default_field = 0;
        bool has_default = false;
    };

    // Gathers the case and default labels of one switch, looking inside nested statements such as
    // blocks and ifs but not inside an inner switch, whose labels are its own.
    void collect_cases(const Stmt& s, std::vector<const Stmt*>& cases)
    {
        for (const StmtPtr& b : s.body) {
            if (!b)
                continue;
            if (b->kind == StmtKind::Case || b->kind == StmtKind::Default)
                cases.push_back(b.get());
            else if (b->kind != StmtKind::Switch)
                collect_cases(*b, cases);
        }
    }

    // Produces the table entry for one label: the push instruction and payload of its constant.
    // Equal constants give equal bytes, which switch_statement uses to spot duplicates.
    bool case_label_bytes(const Expr& e, std::vector<std::uint8_t>& bytes)
    {
        if (e.kind == ExprKind::Self) {
            bytes.push_back(OP_PUSH_SELF);
            return true;
        }
        ConstValue v;
        // A local would be folded as a global of the same name, so it is refused outright.
        if (uses_variable(e)) {
            diag_.error(e.pos, "a case label must be a constant");
            return false;
        }
        if (!gen_.constant(e, v, true))
            return false;
        switch (v.type) {
        case TYPE_NUMBER: bytes.push_back(OP_PUSH_NUMBER); break;
        case TYPE_OBJECT: bytes.push_back(OP_PUSH_OBJECT); break;
        case TYPE_STRING: bytes.push_back(OP_PUSH_STRING); break;
        case TYPE_LIST: bytes.push_back(OP_PUSH_LIST); break;
        case TYPE_NIL: bytes.push_back(OP_PUSH_NIL); break;
        case TYPE_TRUE: bytes.push_back(OP_PUSH_TRUE); break;
        case TYPE_FUNCTION: bytes.push_back(OP_PUSH_FUNCTION); break;
        case TYPE_PROPERTY: bytes.push_back(OP_PUSH_PROPERTY); break;
        default:
            diag_.error(e.pos, "this value cannot be a case label");
            return false;
        }
        bytes.insert(bytes.end(), v.payload.begin(), v.payload.end());
        return true;
    }

    // The case table follows the SWITCH instruction directly and the bodies
    // follow the table, so every offset in it is a forward distance.
    void switch_statement(const Stmt& s)
    {
        // Layout: the tested value, SWITCH with a distance of 2 to the table (it starts right
        // after the operand), the entry count, the entries each followed by a jump field, then the
        // default field, then the bodies.
        value(*s.exprs[0]);
        op(OP_SWITCH);
        u16(2);
        std::vector<const Stmt*> labels;
        collect_cases(s, labels);
        SwitchContext ctx;
        std::size_t count_at = out_.size();
        u16(0);
        std::uint16_t count = 0;
        std::set<std::vector<std::uint8_t>> seen;
        for (const Stmt* c : labels) {
            if (c->kind == StmtKind::Default) {
                if (ctx.has_default)
                    diag_.error(c->pos, "more than one 'default' in a switch");
                ctx.has_default = true;
                continue;
            }
            std::vector<std::uint8_t> bytes;
            // A rejected or duplicate label gets no entry and no field, so its case statement
            // later emits nothing.
            if (!case_label_bytes(*c->exprs[0], bytes))
                continue;
            if (!seen.insert(bytes).second) {
                diag_.error(c->pos, "duplicate case label");
                continue;
            }
            if (count == 0xFFFF) {
                diag_.error(c->pos, "more than 65535 case labels in a switch");
                break;
            }
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            ctx.case_field[c] = out_.size();
            u16(0);
            ++count;
        }
        write_u16le(out_.data() + count_at, count);
        ctx.default_field = out_.size();
        u16(0);
        bool default_placed = false;
        // The first pass only counted defaults; case_label now uses the flag to write the default
        // field once.
        ctx.has_default = false;  // set again when the default label is compiled
        int end = new_label();
        // break leaves the switch; the -1 continue label makes continue pass through to an
        // enclosing loop.
        loops_.push_back({end, -1});
        switches_.push_back(&ctx);
        for (const StmtPtr& b : s.body)
            stmt(*b);
        switches_.pop_back();
        loops_.pop_back();
        place(end);
        default_placed = ctx.has_default;
        // With no default, an unmatched value jumps straight past the bodies.
        if (!default_placed)
            write_field(ctx.default_field, out_.size());
    }

    // Fields hold the distance from the field itself: field at 40, target at 100 stores 60.
    void write_field(std::size_t field, std::size_t target)
    {
        write_u16le(out_.data() + field, static_cast<std::uint16_t>(target - field));
    }

    void case_label(const Stmt& s)
    {
        if (switches_.empty()) {
            diag_.error(s.pos, s.kind == StmtKind::Case ? "'case' outside a switch"
                                                        : "'default' outside a switch");
            return;
        }
        SwitchContext& ctx = *switches_.back();
        if (s.kind == StmtKind::Default) {
            // Only the first default sets the field; a second one was already reported.
            if (!ctx.has_default)
                write_field(ctx.default_field, out_.size());
            ctx.has_default = true;
            return;
        }
        auto it = ctx.case_field.find(&s);
        if (it != ctx.case_field.end())
            write_field(it->second, out_.size());
    }

    // ---- expressions ----

    // Pushes the value of `e`. With `discard` the value is about to be thrown
    // away, so printing forms need not leave one.
    void value(const Expr& e, bool discard = false)
    {
        // Emits code that leaves the value of e on the stack, except that a printing string leaves
        // nothing when discard is set.
        switch (e.kind) {
        case ExprKind::Number:
            op(OP_PUSH_NUMBER);
            i32(e.number);
            return;
        case ExprKind::String:
            op(OP_PUSH_STRING);
            counted(e.text, e.pos);
            return;
        case ExprKind::Say:
            say(e);
            if (!discard) {
                // Inside << >> the nil prints nothing, which is what was meant.
                if (embedding_ == 0)
                    diag_.warning(e.pos, "a double-quoted string prints its text; its value is nil");
                op(OP_PUSH_NIL);
            }
            return;
        case ExprKind::Nil: op(OP_PUSH_NIL); return;
        case ExprKind::True: op(OP_PUSH_TRUE); return;
        case ExprKind::Self: op(OP_PUSH_SELF); return;
        case ExprKind::Argcount: op(OP_ARG_COUNT); return;
        case ExprKind::Name: name_value(e); return;
        case ExprKind::List: list_value(e); return;
        case ExprKind::PropPtr:
            op(OP_PUSH_PROPERTY);
            u16(prog_.property(e.text));
            return;
        case ExprKind::Unary: {
            ConstValue folded;
            // A numeric constant such as -(3) becomes one PUSH_NUMBER.
            if (e.op != Op::Not && code_constant(e, folded) && folded.type == TYPE_NUMBER) {
                op(OP_PUSH_NUMBER);
                i32(number_of(folded));
                return;
            }
            value(*e.kids[0]);
            op(e.op == Op::Neg ? OP_NEGATE : e.op == Op::Not ? OP_NOT : OP_BIT_NOT);
            return;
        }
        case ExprKind::Binary: {
            // Only trees of literal numbers are folded here; if folding fails, for example 1/0,
            // the operation is emitted for run time with no message.
            if (is_numeric_constant(e)) {
                ConstValue folded;
                if (gen_.constant(e, folded, false) && folded.type == TYPE_NUMBER) {
                    op(OP_PUSH_NUMBER);
                    i32(number_of(folded));
                    return;
                }
            }
            value(*e.kids[0]);
            value(*e.kids[1]);
            op(binary_opcode(e.op));
            return;
        }
        case ExprKind::And:
        case ExprKind::Or: {
            int end = new_label();
            value(*e.kids[0]);
            // The saving jumps keep the left value as the result when it decides; otherwise the
            // right side's value is the result.
            jump(e.kind == ExprKind::And ? OP_JUMP_SAVE_FALSE : OP_JUMP_SAVE_TRUE, end);
            value(*e.kids[1], discard);
            place(end);
            return;
        }
        case ExprKind::Cond: {
            int other = new_label(), end = new_label();
            value(*e.kids[0]);
            jump(OP_JUMP_FALSE, other);
            value(*e.kids[1], discard);
            jump(OP_JUMP, end);
            place(other);
            value(*e.kids[2], discard);
            place(end);
            return;
        }
        case ExprKind::Assign: assignment(e); return;
        case ExprKind::IncDec:
            // Increment and decrement take no right-hand value; the prefix flag says whether the
            // new value is the result.
            store(*e.kids[0], e.increment ? ASSIGN_OP_INCREMENT : ASSIGN_OP_DECREMENT, 0, e.prefix);
            return;
        case ExprKind::Member: member(e); return;
        case ExprKind::Index:
            value(*e.kids[0]);
            value(*e.kids[1]);
            op(OP_INDEX);
            return;
        case ExprKind::Call: call(e); return;
        case ExprKind::Inherited: inherited(e); return;
        case ExprKind::Delegated: delegated(e); return;
        case ExprKind::Comma:
            // All but the last element are run only for their effects.
            for (std::size_t i = 0; i + 1 < e.kids.size(); ++i)
                effect(*e.kids[i]);
            value(*e.kids.back(), discard);
            return;
        case ExprKind::New: {
            value(*e.kids[0]);
            // The helper function's number is taken from the object numbers once, on first use of
            // new, and shared by the whole program.
            if (gen_.new_helper_ == 0) {
                if (prog_.next_object >= OBJ_NUMBER_LIMIT)
                    diag_.error(e.pos, "too many objects and functions");
                else
                    gen_.new_helper_ = prog_.next_object++;
            }
            // new compiles to a one-argument call of the helper, passing the class.
            op(OP_CALL);
            u8(1);
            u16(gen_.new_helper_);
            return;
        }
        }
    }

    // Evaluates `e` for what it does and drops its value. A JUMP_FALSE to
    // the next instruction pops exactly one entry; DISCARD would empty the
    // statement's whole stack, arguments already pushed included.
    void effect(const Expr& e)
    {
        if (e.kind == ExprKind::Say) {
            say(e);
            return;
        }
        value(e);
        int next = new_label();
        jump(OP_JUMP_FALSE, next);
        // The label is placed directly after the jump, so both paths continue at the next
        // instruction.
        place(next);
    }

    // True for literal numbers combined by negation, bitwise not and non-comparison binary
    // operators.
    bool is_numeric_constant(const Expr& e) const
    {
        if (e.kind == ExprKind::Number)
            return true;
        if (e.kind == ExprKind::Unary && e.op != Op::Not)
            return is_numeric_constant(*e.kids[0]);
        if (e.kind == ExprKind::Binary && binary_opcode(e.op) != 0 && e.op != Op::Eq && e.op != Op::Ne &&
            e.op != Op::Lt && e.op != Op::Le && e.op != Op::Gt && e.op != Op::Ge)
            return is_numeric_constant(*e.kids[0]) && is_numeric_constant(*e.kids[1]);
        return false;
    }

    void say(const Expr& e)
    {
        for (const SayPiece& piece : e.pieces) {
            // An empty text piece emits no SAY.
            if (!piece.text.empty()) {
                op(OP_SAY);
                counted(piece.text, e.pos);
            }
            if (piece.embedded) {
                // The nil under the value is what `say` takes when the
                // expression prints by itself and leaves nothing.
                op(OP_PUSH_NIL);
                // Tells value() it is inside << >>, where a printing string needs no warning.
                ++embedding_;
                value(*piece.embedded);
                --embedding_;
                // Two arguments: the embedded value and the nil under it.
                op(OP_CALL_BUILTIN);
                u8(2);
                u16(BI_SAY);
            }
        }
    }

    // Resolves a bare name: local or parameter, then object, function, self's property in a
    // method, or a built-in called with no arguments. Every failure still pushes nil so the stack
    // stays as the enclosing code expects.
    void name_value(const Expr& e)
    {
        int var = variable(e.text);
        if (var != 0) {
            op(OP_GET_LOCAL);
            i16(static_cast<std::int16_t>(var));
            return;
        }
        const Symbol* s = prog_.find(e.text);
        if (!s) {
            diag_.error(e.pos, "undefined symbol '" + e.text + "'");
        } else if (s->kind == SymKind::Object) {
            op(OP_PUSH_OBJECT);
            u16(s->number);
            return;
        } else if (s->kind == SymKind::Function) {
            if (prog_.functions[s->index].external)
                diag_.error(e.pos, "external function '" + e.text + "' is not supported");
            op(OP_PUSH_FUNCTION);
            u16(s->number);
            return;
        } else if (s->kind == SymKind::Property) {
            // In a method a bare property name means self's property.
            if (property_ != PROP_NONE) {
                op(OP_GET_SELF_PROP);
                u8(0);
                u16(s->number);
                return;
            }
            diag_.error(e.pos, "'" + e.text + "' is a property and a function has no self: write obj." +
                                   e.text + " for a value or &" + e.text + " for a pointer");
        } else {
            // A built-in named bare is called without arguments.
            builtin_call(e, *s, {});
            return;
        }
        op(OP_PUSH_NIL);
    }

    void list_value(const Expr& e)
    {
        ConstValue v;
        // A list of constants is pushed as one encoded operand.
        if (code_constant(e, v)) {
            op(OP_PUSH_LIST);
            out_.insert(out_.end(), v.payload.begin(), v.payload.end());
            return;
        }
        // The first value popped becomes the first element: push the last first.
        for (std::size_t i = e.kids.size(); i-- > 0;)
            value(*e.kids[i]);
        op(OP_BUILD_LIST);
        u16(static_cast<std::uint16_t>(e.kids.size()));
    }

    // Pushed last to first, so the first argument ends on top.
    void arguments(const std::vector<ExprPtr>& args)
    {
        for (std::size_t i = args.size(); i-- > 0;)
            value(*args[i]);
    }

    std::uint8_t arg_count(const Expr& e) const
    {
        // The count operand is one byte, so it is clamped to 255.
        return static_cast<std::uint8_t>(std::min<std::size_t>(e.args.size(), 255));
    }

    // A constant object named directly (not a variable of the same name).
    const Symbol* object_constant(const Expr& e) const
    {
        if (e.kind != ExprKind::Name || variable(e.text) != 0)
            return nullptr;
        const Symbol* s = prog_.find(e.text);
        return s && s->kind == SymKind::Object ? s : nullptr;
    }

    // Arguments go first, then the object and property pointer; a self or a named object is
    // encoded in the instruction instead of pushed.
    void member(const Expr& e)
    {
        const Expr& object = *e.kids[0];
        arguments(e.args);
        std::uint8_t count = arg_count(e);
        if (e.pointer) {
            const Expr& ptr = *e.kids[1];
            if (object.kind == ExprKind::Self) {
                value(ptr);
                op(OP_PTR_GET_SELF_PROP);
                u8(count);
            } else {
                value(object);
                value(ptr);
                op(OP_PTR_GET_PROP);
                u8(count);
            }
            return;
        }
        std::uint16_t prop = prog_.property(e.text);
        if (object.kind == ExprKind::Self) {
            op(OP_GET_SELF_PROP);
            u8(count);
            u16(prop);
        } else if (const Symbol* s = object_constant(object)) {
            op(OP_GET_OBJ_PROP);
            u8(count);
            u16(s->number);
            u16(prop);
        } else {
            value(object);
            op(OP_GET_PROP);
            u8(count);
            u16(prop);
        }
    }

    // Compiles a call: named functions, built-ins and self's properties get direct instructions,
    // and any other callee is called through a pointer.
    void call(const Expr& e)
    {
        const Expr& callee = *e.kids[0];
        std::uint8_t count = arg_count(e);
        // A local or parameter with the callee's name is treated as a function pointer.
        if (callee.kind == ExprKind::Name && variable(callee.text) == 0) {
            const Symbol* s = prog_.find(callee.text);
            if (!s) {
                diag_.error(callee.pos, "undefined function '" + callee.text + "'");
            } else if (s->kind == SymKind::Function) {
                const FunctionInfo& f = prog_.functions[s->index];
                if (f.external) {
                    diag_.error(callee.pos, "external function '" + callee.text + "' is not supported");
                } else if (f.code) {
                    std::size_t n = f.code->params.size();
                    bool ok = f.code->variadic ? e.args.size() >= n : e.args.size() == n;
                    if (!ok)
                        diag_.error(callee.pos, "'" + callee.text + "' takes " +
                                                    (f.code->variadic ? "at least " : "") +
                                                    std::to_string(n) + " argument" + (n == 1 ? "" : "s") +
                                                    ", not " + std::to_string(e.args.size()));
                }
                arguments(e.args);
                op(OP_CALL);
                u8(count);
                u16(s->number);
                return;
            } else if (s->kind == SymKind::Builtin) {
                builtin_call(callee, *s, e.args);
                return;
            } else if (s->kind == SymKind::Property) {
                if (property_ != PROP_NONE) {
                    arguments(e.args);
                    op(OP_GET_SELF_PROP);
                    u8(count);
                    u16(s->number);
                    return;
                }
                diag_.error(callee.pos, "'" + callee.text + "' is a property and a function has no self: "
                                        "write obj." + callee.text + "(...) to call it");
            } else {
                diag_.error(callee.pos, "'" + callee.text + "' is an object, not a function");
            }
            // The arguments are still compiled so errors inside them are reported; nil stands for
            // the result.
            arguments(e.args);
            op(OP_PUSH_NIL);
            return;
        }
        // Through a function pointer held in a variable or computed.
        arguments(e.args);
        // The callee's value is pushed after the arguments.
        value(callee);
        op(OP_PTR_CALL);
        u8(count);
    }

    void builtin_call(const Expr& name, const Symbol& s, const std::vector<ExprPtr>& args)
    {
        // A wrong count is only a warning; the call is emitted as written.
        BuiltinArity a = builtin_arity(s.number);
        int n = static_cast<int>(args.size());
        if (n < a.min || (a.max >= 0 && n > a.max))
            diag_.warning(name.pos, "built-in '" + name.text + "' called with " + std::to_string(n) +
                                        " argument" + (n == 1 ? "" : "s"));
        arguments(args);
        op(OP_CALL_BUILTIN);
        u8(static_cast<std::uint8_t>(std::min<std::size_t>(args.size(), 255)));
        u16(s.number);
    }

    // Compiles inherited: an optional named class, a property by name or by pointer, and bare
    // inherited.
    void inherited(const Expr& e)
    {
        if (property_ == 0)
            diag_.error(e.pos, "'inherited' is only possible in a method");
        const Symbol* cls = nullptr;
        if (!e.class_name.empty()) {
            cls = prog_.find(e.class_name);
            if (!cls || cls->kind != SymKind::Object) {
                diag_.error(e.pos, cls ? "'" + e.class_name + "' is not a class"
                                       : "undefined class '" + e.class_name + "'");
                cls = nullptr;
            }
        }
        if (!e.pointer && e.text.empty()) {
            // Bare `inherited`: the same property with the same arguments.
            std::size_t n = std::min<std::size_t>(params_.size(), 255);
            for (std::size_t k = n; k >= 1; --k) {
                op(OP_GET_LOCAL);
                i16(static_cast<std::int16_t>(-static_cast<int>(k)));
            }
            op(OP_INHERIT);
            u8(static_cast<std::uint8_t>(n));
            u16(property_);
            return;
        }
        arguments(e.args);
        std::uint8_t count = arg_count(e);
        if (e.pointer) {
            value(*e.kids[0]);
            if (!e.class_name.empty()) {
                op(OP_EXPLICIT_PTR_INHERIT);
                u8(count);
                // OBJ_NONE stands in after a bad class name was reported.
                u16(cls ? cls->number : OBJ_NONE);
            } else {
                op(OP_PTR_INHERIT);
                u8(count);
            }
            return;
        }
        std::uint16_t prop = prog_.property(e.text);
        if (!e.class_name.empty()) {
            op(OP_EXPLICIT_INHERIT);
            u8(count);
            u16(prop);
            u16(cls ? cls->number : OBJ_NONE);
        } else {
            op(OP_INHERIT);
            u8(count);
            u16(prop);
        }
    }

    void delegated(const Expr& e)
    {
        const Symbol* target = prog_.find(e.class_name);
        // A local of the same name hides the object, so it is refused too.
        if (variable(e.class_name) != 0 || !target || target->kind != SymKind::Object) {
            diag_.error(e.pos, "'delegated' needs an object named directly");
            target = nullptr;
        }
        arguments(e.args);
        std::uint8_t count = arg_count(e);
        if (e.pointer) {
            value(*e.kids[0]);
            op(OP_EXPLICIT_PTR_INHERIT);
            u8(count);
            u16(target ? target->number : OBJ_NONE);
            return;
        }
        op(OP_EXPLICIT_INHERIT);
        u8(count);
        u16(prog_.property(e.text));
        u16(target ? target->number : OBJ_NONE);
    }

    // Maps the operator to an assignment operation, with an extra byte for the extended ones; the
    // right-hand side is pushed before the store, and a compound assignment makes the new value
    // the result.
    void assignment(const Expr& e)
    {
        std::uint8_t operation = ASSIGN_OP_PLAIN;
        std::uint8_t ext = 0;
        switch (e.op) {
        case Op::None: operation = ASSIGN_OP_PLAIN; break;
        case Op::Add: operation = ASSIGN_OP_ADD; break;
        case Op::Sub: operation = ASSIGN_OP_SUBTRACT; break;
        case Op::Mul: operation = ASSIGN_OP_MULTIPLY; break;
        case Op::Div: operation = ASSIGN_OP_DIVIDE; break;
        case Op::Mod: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_MODULO; break;
        case Op::BitAnd: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_AND; break;
        case Op::BitOr: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_OR; break;
        case Op::Xor: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_XOR; break;
        case Op::Shl: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_SHIFT_LEFT; break;
        case Op::Shr: operation = ASSIGN_OP_EXTENDED; ext = ASSIGN_EXT_SHIFT_RIGHT; break;
        default: break;
        }
        value(*e.kids[1]);
        store(*e.kids[0], operation, ext, e.op != Op::None);
    }

    // Emits the assignment instruction for `target`; the right-hand value (if
    // the operation takes one) is already on the stack.
    void store(const Expr& target, std::uint8_t operation, std::uint8_t ext, bool value_is_new)
    {
        // Extended operations carry their sub-operation in a byte after the opcode.
        auto emit = [&](std::uint8_t destination) {
            op(assign_opcode(value_is_new, operation, destination));
            if (operation == ASSIGN_OP_EXTENDED)
                u8(ext);
        };
        switch (target.kind) {
        case ExprKind::Name: {
            int var = variable(target.text);
            if (var == 0) {
                const Symbol* s = prog_.find(target.text);
                // In a method, assigning to a bare property name stores into self's property.
                if (s && s->kind == SymKind::Property && property_ != PROP_NONE) {
                    op(OP_PUSH_SELF);
                    emit(ASSIGN_DEST_PROPERTY);
                    u16(s->number);
                    return;
                }
                if (!s)
                    diag_.error(target.pos, "undefined symbol '" + target.text + "'");
                else if (s->kind == SymKind::Property)
                    diag_.error(target.pos, "'" + target.text + "' is a property and a function has no "
                                            "self: write obj." + target.text + " := ... to set it");
                else
                    diag_.error(target.pos, "cannot assign to '" + target.text + "'");
                // Slot 1 stands in after the error so emission can continue.
                var = 1;
            }
            emit(ASSIGN_DEST_LOCAL);
            i16(static_cast<std::int16_t>(var));
            return;
        }
        case ExprKind::Member:
            // has_args marks a member written with an argument list, such as o.p(1).
            if (target.has_args) {
                diag_.error(target.pos, "cannot assign to a method call");
                return;
            }
            value(*target.kids[0]);
            if (target.pointer) {
                // The pointer form pushes the object, then the property pointer.
                value(*target.kids[1]);
                emit(ASSIGN_DEST_POINTER);
            } else {
                emit(ASSIGN_DEST_PROPERTY);
                u16(prog_.property(target.text));
            }
            return;
        case ExprKind::Index: {
            // Builds a new list with the element changed, then stores that
            // list back where the old one came from.
            const Expr& container = *target.kids[0];
            if (container.kind != ExprKind::Name && container.kind != ExprKind::Member &&
                container.kind != ExprKind::Index) {
                diag_.error(target.pos, "a list element can only be set in a list held by a variable "
                                        "or a property");
                return;
            }
            // For a[2] := 5: 5 is already pushed, then a and 2, the list assignment leaves the
            // changed list, and the recursive store writes it back to a. A nested container such
            // as a.b[1][2] recurses the same way.
            value(container);
            value(*target.kids[1]);
            emit(ASSIGN_DEST_LIST);
            store(container, ASSIGN_OP_PLAIN, 0, false);
            return;
        }
        default:
            diag_.error(target.pos, "cannot assign to this expression");
        }
    }

    // One entry on loops_ per enclosing loop or switch.
    struct Loop {
        int break_label;
        int continue_label;  // -1 for a switch
    };

    CodeGenerator& gen_;
    ResolvedProgram& prog_;
    Diagnostics& diag_;
    std::uint16_t property_;
    const Code* code_;
    std::vector<std::string> params_;
    std::vector<std::uint8_t> out_;
    // Offset of each label, or -1 while unplaced.
    std::vector<long> label_at_;
    // Pairs of jump operand offset and target label, resolved in finish.
    std::vector<std::pair<std::size_t, int>> patches_;
    // Locals visible at the current point, innermost last.
    std::vector<Local> locals_;
    // locals_ size at each open scope, restored on close.
    std::vector<std::size_t> scope_marks_;
    // Starts at 1 because 0 means "not a variable" in variable().
    int next_slot_ = 1;
    // Highest slot used; becomes ENTER's operand.
    int max_slot_ = 0;
    std::vector<Loop> loops_;
    // Points at SwitchContext objects on switch_statement's stack, valid only while that call
    // compiles the body.
    std::vector<SwitchContext*> switches_;
    int embedding_ = 0;  // depth of << >> being compiled
    std::unordered_map<std::string, GotoLabel> gotos_;
};

std::vector<std::uint8_t> CodeGenerator::function_code(const FunctionInfo& function)
{
    // Functions always check their argument count.
    BodyCompiler body(*this, PROP_NONE, function.code);
    return body.compile(true);
}

std::vector<std::uint8_t> CodeGenerator::method_code(const Code& code, std::uint16_t property)
{
    // Methods without a parameter list are not checked: the parser calls
    // many of them with arguments they ignore.
    BodyCompiler body(*this, property, &code);
    return body.compile(!code.params.empty() || code.variadic);
}

std::vector<std::uint8_t> CodeGenerator::value_method(const Expr& value, std::uint16_t property)
{
    // No Code: no parameters, and no argument check is emitted.
    BodyCompiler body(*this, property, nullptr);
    return body.compile_value(value);
}

std::vector<std::uint8_t> CodeGenerator::print_method(const Expr& say, std::uint16_t property)
{
    BodyCompiler body(*this, property, nullptr);
    return body.compile_print(say);
}

std::vector<std::uint8_t> CodeGenerator::new_helper_code() const
{
    // new C: the helper returns the new object and drops what the
    // constructor left under it, so `f(new C, 3)` sees the right arguments.
    std::vector<std::uint8_t> code;
    // Exactly one argument: the class.
    code.push_back(OP_CHECK_ARG_COUNT);
    code.push_back(1);
    code.push_back(OP_ENTER);
    put_u16(code, 0);
    code.push_back(OP_GET_LOCAL);
    // Local -1 is the first parameter, the class passed by the call site.
    put_u16(code, static_cast<std::uint16_t>(-1));
    code.push_back(OP_NEW_OBJECT);
    code.push_back(OP_RETURN_VALUE);
    return code;
}

} // namespace compiler
