// The typed tree the compiler builds and the interpreter walks. Every node
// is checked when compiling: operands already have the types the operation
// needs, so evaluation does no type dispatch beyond the node's own kind.
#pragma once

#include "script_internal.h"

namespace qvscript::detail {

inline void Ctx::step(const SourcePos &at)
{
    if (++steps > budget)
        fault_at(*this, at, "Step limit of " + std::to_string(budget) + " exceeded");
    if (stop && stop->load(std::memory_order_relaxed))
        fault_at(*this, at, *stop_text);
}

// ---------------------------------------------------------------- expressions

struct ConstExpr : Expr {
    Value value;
    Value eval(Ctx &) const override { return value; }
};

struct VarExpr : Expr {
    VarRef ref;
    Value eval(Ctx &ctx) const override { return ref.at(ctx); }
};

// s[i] on a string (or a character read as a string of one).
struct IndexExpr : Expr {
    ExprP str;                  // null when reading a variable directly
    std::optional<VarRef> var;  // the string variable, read without copying
    ExprP index;
    Value eval(Ctx &ctx) const override;
};

enum class Conv : std::uint8_t { IntToReal, CharToString };

struct ConvertExpr : Expr {
    Conv conv = Conv::IntToReal;
    ExprP operand;
    Value eval(Ctx &ctx) const override;
};

enum class UnOp : std::uint8_t { Neg, Not };

struct UnaryExpr : Expr {
    UnOp op = UnOp::Neg;
    ExprP operand;
    Value eval(Ctx &ctx) const override;
};

enum class BinOp : std::uint8_t {
    Add,
    Sub,
    Mul,
    RealDiv,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
};

// The operand kind after conversion: both operands have it.
struct BinaryExpr : Expr {
    BinOp op = BinOp::Add;
    Kind operands = Kind::Integer;
    ExprP left, right;
    Value eval(Ctx &ctx) const override;
};

// An argument of a user or host routine: a value, or the variable a var
// parameter refers to.
struct Arg {
    ExprP value;
    VarRef target;
    bool by_ref = false;
};

struct CallExpr : Expr {
    const Function *fn = nullptr;
    std::vector<Arg> args;
    Value eval(Ctx &ctx) const override;
};

struct HostCallExpr : Expr {
    int import = 0;
    std::vector<Arg> args;
    std::vector<Kind> arg_kinds;
    std::optional<Kind> result;
    std::string name;
    Value eval(Ctx &ctx) const override;
};

enum class Builtin : std::uint8_t {
    Length,
    Copy,
    Pos,
    IntToStr,
    StrToInt,
    StrToIntDef,
    FloatToStr,
    StrToFloat,
    UpperCase,
    LowerCase,
    Trim,
    Chr,
    Ord,
    Format,
    // procedures and flow
    Inc,
    Dec,
    Delete,
    Insert,
    Break,
    Continue,
    Exit,
};

struct BuiltinExpr : Expr {
    Builtin id = Builtin::Length;
    std::vector<ExprP> args;  // Format: the format, then the bracketed list
    Value eval(Ctx &ctx) const override;
};

// ---------------------------------------------------------------- statements

struct EmptyStmt : Stmt {
    Flow exec(Ctx &ctx) const override;
};

struct AssignStmt : Stmt {
    VarRef target;
    ExprP value;
    Flow exec(Ctx &ctx) const override;
};

// s := s + x without copying s, for x that calls nothing that could change s.
struct AppendStmt : Stmt {
    VarRef target;
    ExprP value;  // String or Char
    Flow exec(Ctx &ctx) const override;
};

struct AssignCharStmt : Stmt {
    VarRef target;
    ExprP index;
    ExprP value;
    Flow exec(Ctx &ctx) const override;
};

struct ExprStmt : Stmt {
    ExprP call;
    Flow exec(Ctx &ctx) const override;
};

// Inc, Dec, Delete and Insert on a variable.
struct BuiltinStmt : Stmt {
    Builtin id = Builtin::Inc;
    VarRef target;
    Kind target_kind = Kind::Integer;
    std::vector<ExprP> args;  // the other arguments, in order
    Flow exec(Ctx &ctx) const override;
};

struct FlowStmt : Stmt {
    Flow flow = Flow::Break;
    Flow exec(Ctx &ctx) const override;
};

struct CompoundStmt : Stmt {
    std::vector<StmtP> body;
    Flow exec(Ctx &ctx) const override;
};

struct IfStmt : Stmt {
    ExprP cond;
    StmtP then_part, else_part;
    Flow exec(Ctx &ctx) const override;
};

struct CaseStmt : Stmt {
    struct Range {
        std::int64_t lo, hi;
    };
    struct Branch {
        std::vector<Range> labels;
        StmtP body;
    };
    ExprP selector;
    std::vector<Branch> branches;
    StmtP else_part;  // may be null
    Flow exec(Ctx &ctx) const override;
};

struct ForStmt : Stmt {
    VarRef var;
    Kind kind = Kind::Integer;
    ExprP from, to;
    bool down = false;
    StmtP body;
    Flow exec(Ctx &ctx) const override;
};

struct WhileStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow exec(Ctx &ctx) const override;
};

struct RepeatStmt : Stmt {
    std::vector<StmtP> body;
    ExprP cond;
    Flow exec(Ctx &ctx) const override;
};

// The ordinal number of an Integer, Char or Boolean value.
inline std::int64_t ordinal_of(const Value &v)
{
    return v.as_integer();
}
Value from_ordinal(Kind kind, std::int64_t v);

}  // namespace qvscript::detail
