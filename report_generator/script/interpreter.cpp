/*
 * Runs the typed tree: each expression node's eval returns a Value, and each statement node's exec
 * returns a Flow that tells enclosing compounds and loops whether to go on, leave a loop or leave
 * the routine. Runtime errors go through fault_at, which records a source position in the context
 * and throws ScriptFault. Nodes that call helpers able to throw set ctx.fault_pos first, so such
 * faults point at them. Calls, loop iterations and most statements charge a step through ctx.step.
 * User calls run in a fresh frame of local values and reference pointers that replaces ctx.frame
 * for the duration of the body.
 */
#include "nodes.h"

#include <cmath>
#include <limits>

namespace qvscript::detail {

// Always throws, so callers may end a non-void function with it; the catcher reads the position
// from ctx.fault_pos.
void fault_at(Ctx &ctx, const SourcePos &pos, std::string text)
{
    ctx.fault_pos = pos;
    throw ScriptFault{std::move(text)};
}

// Char keeps only the low 8 bits (300 gives #44), and Boolean is true for any nonzero ordinal;
// other kinds go through wrap32.
Value from_ordinal(Kind kind, std::int64_t v)
{
    switch (kind) {
    case Kind::Char: return Value::character(static_cast<char>(static_cast<unsigned char>(v)));
    case Kind::Boolean: return Value::boolean(v != 0);
    default: return Value::integer(wrap32(v));
    }
}

namespace {

std::string range_text(std::int64_t index, std::size_t length)
{
    return "Range check error: string index " + std::to_string(index) + ", length " + std::to_string(length);
}

}  // namespace

// ---------------------------------------------------------------- expressions

Value IndexExpr::eval(Ctx &ctx) const
{
    // The index is evaluated before the reference to the variable is taken, so the reference is
    // never held while other code runs. Indices are 1-based: for 'abc', 1 reads 'a', and 0 or 4
    // faults.
    if (var) {
        const std::int64_t i = index->eval(ctx).as_integer();
        const Value &s = var->at(ctx);
        if (i < 1 || static_cast<std::size_t>(i) > s.as_string().size())
            fault_at(ctx, pos, range_text(i, s.as_string().size()));
        return Value::character(s.as_string()[static_cast<std::size_t>(i - 1)]);
    }
    // Here the string expression is evaluated before the index.
    const Value s = str->eval(ctx);
    const std::int64_t i = index->eval(ctx).as_integer();
    if (i < 1 || static_cast<std::size_t>(i) > s.as_string().size())
        fault_at(ctx, pos, range_text(i, s.as_string().size()));
    return Value::character(s.as_string()[static_cast<std::size_t>(i - 1)]);
}

Value ConvertExpr::eval(Ctx &ctx) const
{
    const Value v = operand->eval(ctx);
    // Only two conversions exist, so anything other than IntToReal is CharToString, which yields a
    // one-character string.
    if (conv == Conv::IntToReal)
        return Value::real(static_cast<double>(v.as_integer()));
    return Value::string(std::string(1, v.as_char()));
}

Value UnaryExpr::eval(Ctx &ctx) const
{
    const Value v = operand->eval(ctx);
    // Not is logical on a Boolean and bitwise on an Integer: not 5 gives -6.
    if (op == UnOp::Not) {
        if (v.kind() == Kind::Boolean)
            return Value::boolean(!v.as_boolean());
        return Value::integer(~v.as_integer());
    }
    if (v.kind() == Kind::Real)
        return Value::real(-v.as_real());
    // The negation is done in 64 bits, so it cannot overflow before wrap32 reduces it.
    return Value::integer(wrap32(-static_cast<std::int64_t>(v.as_integer())));
}

namespace {

template <typename T> Value compare(BinOp op, const T &a, const T &b)
{
    // Ne is written as !(a == b) and Ge is the default, so T needs only ==, <, <=, > and >=.
    switch (op) {
    case BinOp::Eq: return Value::boolean(a == b);
    case BinOp::Ne: return Value::boolean(!(a == b));
    case BinOp::Lt: return Value::boolean(a < b);
    case BinOp::Le: return Value::boolean(a <= b);
    case BinOp::Gt: return Value::boolean(a > b);
    default: return Value::boolean(a >= b);
    }
}

bool is_comparison(BinOp op)
{
    // Depends on Eq..Ge being the last six members of BinOp; an operator added after Ge would be
    // taken for a comparison.
    return op >= BinOp::Eq;
}

}  // namespace

Value BinaryExpr::eval(Ctx &ctx) const
{
    // Boolean and/or evaluate their right operand only when it decides.
    if (operands == Kind::Boolean && (op == BinOp::And || op == BinOp::Or)) {
        const bool l = left->eval(ctx).as_boolean();
        // For And a false left side decides, and for Or a true one does; in both cases the result
        // equals l.
        if (op == BinOp::And ? !l : l)
            return Value::boolean(l);
        return Value::boolean(right->eval(ctx).as_boolean());
    }
    const Value a = left->eval(ctx);
    const Value b = right->eval(ctx);
    switch (operands) {
    case Kind::Integer: {
        // Widening to 64 bits lets x * y of two 32-bit values be formed exactly before wrap32.
        const std::int64_t x = a.as_integer(), y = b.as_integer();
        if (is_comparison(op))
            return compare(op, x, y);
        switch (op) {
        case BinOp::Add: return Value::integer(wrap32(x + y));
        case BinOp::Sub: return Value::integer(wrap32(x - y));
        case BinOp::Mul: return Value::integer(wrap32(x * y));
        case BinOp::RealDiv:
            if (y == 0)
                fault_at(ctx, pos, "Division by zero");
            // Integer operands with / still give a Real: 7 / 2 gives 3.5.
            return Value::real(static_cast<double>(x) / static_cast<double>(y));
        case BinOp::IntDiv:
            if (y == 0)
                fault_at(ctx, pos, "Division by zero");
            // C++ division truncates toward zero: -7 div 2 gives -3 and -7 mod 2 gives -1.
            return Value::integer(wrap32(x / y));
        case BinOp::Mod:
            if (y == 0)
                fault_at(ctx, pos, "Division by zero");
            return Value::integer(wrap32(x % y));
        case BinOp::And: return Value::integer(wrap32(x & y));
        case BinOp::Or: return Value::integer(wrap32(x | y));
        case BinOp::Xor: return Value::integer(wrap32(x ^ y));
        // Shifts work on the 32 bits, the count taken modulo 32.
        case BinOp::Shl: return Value::integer(wrap32(static_cast<std::uint32_t>(x) << (y & 31)));
        // Shr is a logical shift because the value is first reinterpreted as unsigned: -1 shr 28
        // gives 15, and 1 shl 33 gives 2.
        case BinOp::Shr: return Value::integer(wrap32(static_cast<std::uint32_t>(x) >> (y & 31)));
        default: break;
        }
        break;
    }
    case Kind::Real: {
        const double x = a.as_real(), y = b.as_real();
        if (is_comparison(op))
            return compare(op, x, y);
        switch (op) {
        case BinOp::Add: return Value::real(x + y);
        case BinOp::Sub: return Value::real(x - y);
        case BinOp::Mul: return Value::real(x * y);
        case BinOp::RealDiv:
            // A zero Real divisor faults instead of yielding an infinity.
            if (y == 0)
                fault_at(ctx, pos, "Division by zero");
            return Value::real(x / y);
        default: break;
        }
        break;
    }
    case Kind::Boolean: {
        const bool x = a.as_boolean(), y = b.as_boolean();
        if (op == BinOp::Xor)
            return Value::boolean(x != y);
        // Booleans are compared as 0 and 1, so False < True.
        return compare(op, static_cast<int>(x), static_cast<int>(y));
    }
    case Kind::Char:
        // Chars are compared as unsigned bytes, so #200 is greater than 'A'.
        return compare(op, static_cast<unsigned char>(a.as_char()), static_cast<unsigned char>(b.as_char()));
    case Kind::String: {
        if (is_comparison(op))
            return compare(op, a.as_string(), b.as_string());
        // Records this expression's position in case check_length faults on the joined length.
        ctx.fault_pos = pos;
        check_length(a.as_string().size() + b.as_string().size());
        return Value::string(a.as_string() + b.as_string());
    }
    }
    // Reached when an inner switch falls to its default, such as Shl on Real operands.
    fault_at(ctx, pos, "Internal error: bad operation");
}

Value CallExpr::eval(Ctx &ctx) const
{
    ctx.step(pos);
    // Depth counts the user calls currently running; the step is charged before this check.
    if (ctx.depth >= kMaxCallDepth)
        fault_at(ctx, pos, "Stack overflow: calls nested deeper than " + std::to_string(kMaxCallDepth));
    const Function &f = *fn;
    // Every local, the result slot included, starts as the zero value of its declared type.
    std::vector<Value> locals;
    locals.reserve(f.local_types.size());
    for (const Type &t : f.local_types)
        locals.push_back(Value::zero(t.kind));
    // One pointer per var parameter. Argument expressions and targets are resolved here, before
    // the frame switch, so they refer to the caller's variables.
    std::vector<Value *> refs(static_cast<std::size_t>(f.ref_count), nullptr);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto slot = static_cast<std::size_t>(f.param_slot[i]);
        if (args[i].by_ref) {
            refs[slot] = &args[i].target.at(ctx);
        } else {
            locals[slot] = args[i].value->eval(ctx);
        }
    }
    // The caller's frame is saved by value and put back after the body, so nested calls restore
    // correctly.
    const Frame saved = ctx.frame;
    ctx.frame = Frame{locals.data(), refs.data()};
    ++ctx.depth;
    // The Flow the body returns is discarded, so an Exit inside it ends only this call.
    f.body->exec(ctx);
    --ctx.depth;
    ctx.frame = saved;
    // A negative result_slot marks a procedure, which yields an empty Value.
    if (f.result_slot >= 0)
        return std::move(locals[static_cast<std::size_t>(f.result_slot)]);
    return Value();
}

Value HostCallExpr::eval(Ctx &ctx) const
{
    ctx.step(pos);
    std::vector<Value> values;
    values.reserve(args.size());
    for (const Arg &a : args)
        values.push_back(a.by_ref ? a.target.at(ctx) : a.value->eval(ctx));
    // Faults raised inside the host routine are reported at this call.
    ctx.fault_pos = pos;
    Value r = (*ctx.imports[static_cast<std::size_t>(import)])(values);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].by_ref)
            continue;
        // Write-back goes in argument order, so when a later var argument has the wrong kind,
        // earlier ones have already been stored.
        if (values[i].kind() != arg_kinds[i])
            fault_at(ctx, pos,
                     "Host routine " + name + " gave a " + kind_name(values[i].kind()) + " for a "
                         + kind_name(arg_kinds[i]) + " parameter");
        if (values[i].kind() == Kind::String)
            check_length(values[i].as_string().size());
        args[i].target.at(ctx) = std::move(values[i]);
    }
    // A procedure's return value is passed on without any check.
    if (result) {
        if (r.kind() != *result)
            fault_at(ctx, pos,
                     "Host routine " + name + " returned a " + kind_name(r.kind()) + " instead of a "
                         + kind_name(*result));
        if (r.kind() == Kind::String)
            check_length(r.as_string().size());
    }
    return r;
}

namespace {

std::string text_of(const Value &v)
{
    // Lets the text routines accept a Char as a one-character string.
    return v.kind() == Kind::Char ? std::string(1, v.as_char()) : v.as_string();
}

}  // namespace

Value BuiltinExpr::eval(Ctx &ctx) const
{
    // The length of a variable is read where the variable lives: a copy of
    // a long string would cost as much time and memory as the string.
    if (id == Builtin::Length) {
        if (const auto *var = dynamic_cast<const VarExpr *>(args[0].get())) {
            const Value &v = var->ref.at(ctx);
            return Value::integer(v.kind() == Kind::Char ? 1 : static_cast<std::int32_t>(v.as_string().size()));
        }
    }
    // All arguments are evaluated left to right before any routine runs.
    std::vector<Value> a;
    a.reserve(args.size());
    for (const ExprP &e : args)
        a.push_back(e->eval(ctx));
    ctx.fault_pos = pos;
    switch (id) {
    case Builtin::Length:
        return Value::integer(a[0].kind() == Kind::Char ? 1 : static_cast<std::int32_t>(a[0].as_string().size()));
    case Builtin::Copy: return Value::string(copy(text_of(a[0]), a[1].as_integer(), a[2].as_integer()));
    case Builtin::Pos: return Value::integer(find_pos(text_of(a[0]), text_of(a[1])));
    case Builtin::IntToStr: return Value::string(int_to_str(a[0].as_integer()));
    case Builtin::StrToInt: return Value::integer(str_to_int(text_of(a[0])));
    case Builtin::StrToIntDef: {
        std::int32_t v = 0;
        // When the text does not parse, the second argument is returned: StrToIntDef('abc', 7)
        // gives 7.
        return Value::integer(try_str_to_int(text_of(a[0]), v) ? v : a[1].as_integer());
    }
    case Builtin::FloatToStr: return Value::string(float_to_str(a[0].as_real()));
    case Builtin::StrToFloat: return Value::real(str_to_float(text_of(a[0])));
    case Builtin::UpperCase: return Value::string(upper_case(text_of(a[0])));
    case Builtin::LowerCase: return Value::string(lower_case(text_of(a[0])));
    case Builtin::Trim: return Value::string(trim(text_of(a[0])));
    case Builtin::Chr: {
        const std::int32_t v = a[0].as_integer();
        // Only codes 0..255 are accepted; Chr(256) faults.
        if (v < 0 || v > 255)
            fault_at(ctx, pos, "Range check error: Chr(" + std::to_string(v) + ")");
        return Value::character(static_cast<char>(static_cast<unsigned char>(v)));
    }
    case Builtin::Ord: return Value::integer(a[0].as_integer());
    case Builtin::Format: {
        // The format text comes first; the remaining values are moved, not copied, into the list
        // handed to format.
        std::vector<Value> rest(std::make_move_iterator(a.begin() + 1), std::make_move_iterator(a.end()));
        return Value::string(format(text_of(a[0]), rest));
    }
    default: break;
    }
    fault_at(ctx, pos, "Internal error: bad routine");
}

// ---------------------------------------------------------------- statements

Flow EmptyStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    return Flow::Normal;
}

Flow AssignStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    Value v = value->eval(ctx);
    target.at(ctx) = std::move(v);
    return Flow::Normal;
}

Flow AppendStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    // The value is evaluated before the reference to the target string is taken; the length is
    // checked before the string grows, so an oversized result faults with s unchanged.
    const Value v = value->eval(ctx);
    ctx.fault_pos = pos;
    std::string &s = target.at(ctx).string_ref();
    if (v.kind() == Kind::Char) {
        check_length(s.size() + 1);
        s += v.as_char();
    } else {
        check_length(s.size() + v.as_string().size());
        s += v.as_string();
    }
    return Flow::Normal;
}

Flow AssignCharStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    // The index and the new character are evaluated before the target is referenced, so the range
    // check uses the string's length at the moment of the write.
    const std::int64_t i = index->eval(ctx).as_integer();
    const char c = value->eval(ctx).as_char();
    std::string &s = target.at(ctx).string_ref();
    if (i < 1 || static_cast<std::size_t>(i) > s.size())
        fault_at(ctx, pos, range_text(i, s.size()));
    s[static_cast<std::size_t>(i - 1)] = c;
    return Flow::Normal;
}

Flow ExprStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    call->eval(ctx);
    return Flow::Normal;
}

Flow BuiltinStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    std::vector<Value> a;
    a.reserve(args.size());
    for (const ExprP &e : args)
        a.push_back(e->eval(ctx));
    ctx.fault_pos = pos;
    Value &t = target.at(ctx);
    switch (id) {
    case Builtin::Inc:
    case Builtin::Dec: {
        // Without a step argument the step is 1. The result goes through from_ordinal, so Inc on
        // #255 gives #0.
        const std::int64_t by = a.empty() ? 1 : a[0].as_integer();
        t = from_ordinal(target_kind, ordinal_of(t) + (id == Builtin::Inc ? by : -by));
        break;
    }
    case Builtin::Delete: delete_chars(t.string_ref(), a[0].as_integer(), a[1].as_integer()); break;
    case Builtin::Insert: insert_chars(text_of(a[0]), t.string_ref(), a[1].as_integer()); break;
    default: fault_at(ctx, pos, "Internal error: bad routine");
    }
    return Flow::Normal;
}

Flow FlowStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    return flow;
}

Flow CompoundStmt::exec(Ctx &ctx) const
{
    // Charges no step of its own; the first flow other than Normal stops the block and is passed
    // up.
    for (const StmtP &s : body) {
        const Flow f = s->exec(ctx);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Flow IfStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    if (cond->eval(ctx).as_boolean())
        return then_part->exec(ctx);
    if (else_part)
        return else_part->exec(ctx);
    return Flow::Normal;
}

Flow CaseStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    const std::int64_t v = ordinal_of(selector->eval(ctx));
    // Labels are inclusive ranges checked in order, so the first branch that matches wins.
    for (const Branch &b : branches)
        for (const Range &r : b.labels)
            if (v >= r.lo && v <= r.hi)
                return b.body->exec(ctx);
    if (else_part)
        return else_part->exec(ctx);
    return Flow::Normal;
}

Flow ForStmt::exec(Ctx &ctx) const
{
    ctx.step(pos);
    // Both bounds are evaluated once, before the first iteration.
    const std::int64_t first = ordinal_of(from->eval(ctx));
    const std::int64_t last = ordinal_of(to->eval(ctx));
    // An empty range runs no iteration and leaves the loop variable untouched.
    if (down ? first < last : first > last)
        return Flow::Normal;
    // The loop variable is set from the counter v on each pass, so the body changing it does not
    // change the count. Stopping on v == last covers both directions. Any flow other than Break or
    // Exit goes on to the next value.
    for (std::int64_t v = first;; v += down ? -1 : 1) {
        ctx.step(pos);
        var.at(ctx) = from_ordinal(kind, v);
        const Flow f = body->exec(ctx);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
        if (v == last)
            break;
    }
    return Flow::Normal;
}

Flow WhileStmt::exec(Ctx &ctx) const
{
    for (;;) {
        // A step is charged for each test of the condition, including the last one, which fails.
        ctx.step(pos);
        if (!cond->eval(ctx).as_boolean())
            break;
        const Flow f = body->exec(ctx);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
    }
    return Flow::Normal;
}

Flow RepeatStmt::exec(Ctx &ctx) const
{
    for (;;) {
        // The body always runs at least once. A non-Normal flow skips the rest of the body; unless
        // it is Break or Exit, the condition is still tested.
        ctx.step(pos);
        Flow f = Flow::Normal;
        for (const StmtP &s : body) {
            f = s->exec(ctx);
            if (f != Flow::Normal)
                break;
        }
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
        if (cond->eval(ctx).as_boolean())
            break;
    }
    return Flow::Normal;
}

}  // namespace qvscript::detail
