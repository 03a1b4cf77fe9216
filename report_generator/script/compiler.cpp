// One-pass compiler: reads the script text, checks names and types as it
// goes, and builds the node tree. It stops at the first error.
#include "compiler.h"

#include "nodes.h"

#include <algorithm>
#include <map>
#include <set>

namespace qvscript::detail {

// Looks up a type name that is already upper-cased, the same form the lexer gives in a token's
// text. DOUBLE, EXTENDED and REAL all map to Kind::Real, so a script may declare any of the three
// and get the same representation. On an unknown name it returns false and leaves `kind`
// unchanged; parse_type turns that into an "Unknown type" error.
bool type_from_name(const std::string &up, Kind &kind)
{
    static const std::map<std::string, Kind> kTypes = {
        {"INTEGER", Kind::Integer}, {"DOUBLE", Kind::Real}, {"EXTENDED", Kind::Real}, {"REAL", Kind::Real},
        {"BOOLEAN", Kind::Boolean}, {"CHAR", Kind::Char},   {"STRING", Kind::String},
    };
    const auto it = kTypes.find(up);
    if (it == kTypes.end())
        return false;
    kind = it->second;
    return true;
}

// Gives the type's name for error messages. A void type is what a procedure call yields, so it
// reads as "procedure", as in "Boolean expression expected but procedure found".
std::string type_name(Type t)
{
    return t.is_void ? "procedure" : kind_name(t.kind);
}

namespace {

// How a built-in routine's argument is read.
enum class ArgKind : std::uint8_t {
    // builtin_arg sends this kind, and any other kind without its own case, to text_arg. text_arg
    // accepts a String or Char operand as it stands, with no conversion.
    Text,  // string or Char
    Integer,
    // builtin_arg coerces the argument to Real, so an Integer argument gets an IntToReal
    // conversion node. That node is folded at once when the argument is constant.
    Real,       // Integer converts
    // The argument is checked but never coerced, so Ord keeps the argument's own kind, as in
    // Ord('a') or Ord(True).
    Ordinal,    // Integer, Char or Boolean
    // Only Delete and Insert use this kind. builtin_statement parses that position with
    // var_argument, not as an expression, and stores it as the statement's target.
    VarString,  // a string variable, changed in place
};

// One row of the built-in table: its identity, whether it may be used as a value, how each
// argument is parsed, and the result kind.
struct BuiltinInfo {
    Builtin id;
    // True means the name can only start a statement. Using it in an expression fails with "has no
    // value" in designator and builtin_function.
    bool procedure;
    // Break, Continue and Exit also have an empty list, and builtin_statement parses no
    // parentheses for them at all.
    std::vector<ArgKind> args;  // Format, Inc and Dec are read by hand
    // Ignored for procedures, which therefore keep the Integer default.
    Kind result = Kind::Integer;
};

// The table is a function-local static, built on first use and never changed after that. The
// Sym::builtin pointers that lookup caches therefore stay valid for the whole run. Keys are
// upper-case, so a lookup with a token's upper-cased text finds "Length", "length" and "LENGTH"
// alike.
const std::map<std::string, BuiltinInfo> &builtins()
{
    using A = ArgKind;
    static const std::map<std::string, BuiltinInfo> kTable = {
        {"LENGTH", {Builtin::Length, false, {A::Text}, Kind::Integer}},
        {"COPY", {Builtin::Copy, false, {A::Text, A::Integer, A::Integer}, Kind::String}},
        {"POS", {Builtin::Pos, false, {A::Text, A::Text}, Kind::Integer}},
        {"INTTOSTR", {Builtin::IntToStr, false, {A::Integer}, Kind::String}},
        {"STRTOINT", {Builtin::StrToInt, false, {A::Text}, Kind::Integer}},
        {"STRTOINTDEF", {Builtin::StrToIntDef, false, {A::Text, A::Integer}, Kind::Integer}},
        {"FLOATTOSTR", {Builtin::FloatToStr, false, {A::Real}, Kind::String}},
        {"STRTOFLOAT", {Builtin::StrToFloat, false, {A::Text}, Kind::Real}},
        {"UPPERCASE", {Builtin::UpperCase, false, {A::Text}, Kind::String}},
        {"LOWERCASE", {Builtin::LowerCase, false, {A::Text}, Kind::String}},
        {"TRIM", {Builtin::Trim, false, {A::Text}, Kind::String}},
        {"CHR", {Builtin::Chr, false, {A::Integer}, Kind::Char}},
        {"ORD", {Builtin::Ord, false, {A::Ordinal}, Kind::Integer}},
        {"FORMAT", {Builtin::Format, false, {}, Kind::String}},
        {"INC", {Builtin::Inc, true, {}}},
        {"DEC", {Builtin::Dec, true, {}}},
        {"DELETE", {Builtin::Delete, true, {A::VarString, A::Integer, A::Integer}}},
        {"INSERT", {Builtin::Insert, true, {A::Text, A::VarString, A::Integer}}},
        {"BREAK", {Builtin::Break, true, {}}},
        {"CONTINUE", {Builtin::Continue, true, {}}},
        {"EXIT", {Builtin::Exit, true, {}}},
    };
    return kTable;
}

// What a name stands for in the scope where it is used.
struct Sym {
    // Var also covers parameters and a function's Result.
    enum class K : std::uint8_t { Var, Const, Func, Host, Builtin } k = K::Var;
    // Error messages show this spelling. For built-ins and TRUE/FALSE, lookup stores the
    // upper-case key instead.
    std::string name;  // as declared
    Type type;
    // Where the variable lives: a global slot, a local slot, or a Ref slot for a var parameter.
    VarRef ref;
    bool read_only = false;  // const parameter
    Value value;             // constants
    // Points at a Function owned by prog_->functions, so it lives as long as the Program.
    Function *fn = nullptr;
    const HostRoutine *host = nullptr;
    const BuiltinInfo *builtin = nullptr;
};

// Two references denote the same storage when both the place and the slot number match.
// check_writable uses this to guard for-loop variables, and assignment uses it to spot the append
// pattern.
bool same_ref(const VarRef &a, const VarRef &b)
{
    return a.where == b.where && a.slot == b.slot;
}

// Declared ahead of Compiler because assignment needs it; the definition follows the class.
bool is_pure(const Expr &e);

// One instance compiles one source text. Every error is thrown as CompileError from fail() and
// caught in compile_source, so a compile either finishes or stops at the first error. Scope state
// (fn_, locals_, loop_vars_, loop_depth_) is set and cleared around each routine and loop body as
// parsing enters and leaves them.
class Compiler {
public:
    // on_uses_ keeps a reference to the handler, so the handler must outlive the Compiler.
    // compile_source guarantees this because the handler is its own parameter.
    Compiler(std::string_view src, const UnitHandler &on_uses) : lex_(src), on_uses_(on_uses) {}

    // The order of steps is fixed. Prime the first token, load SYSTEM, read an optional uses
    // clause, then accept var, const and routine sections in any order and any number until BEGIN.
    // After that comes the main block ending in "end.". The returned Program owns the functions,
    // the imports, the global slot types and the main body.
    std::shared_ptr<const Program> compile()
    {
        prog_ = std::make_shared<Program>();
        // Loads the first token into tok_. Every parsing method reads the current token from
        // there.
        next();
        // SYSTEM is loaded before any uses clause, so its routines are found even when the script
        // names no unit. A later "uses System" is ignored because units_ already holds the name.
        use_unit("SYSTEM", tok_.pos);
        if (is_kw("USES"))
            uses_clause();
        // Each section parser consumes its own keyword. The loop ends only at BEGIN or on an
        // error.
        for (;;) {
            if (is_kw("VAR")) {
                var_section();
            } else if (is_kw("CONST")) {
                const_section();
            } else if (is_kw("FUNCTION") || is_kw("PROCEDURE")) {
                routine();
            } else if (is_kw("BEGIN")) {
                break;
            } else {
                // A reserved but unsupported word gets its own message here instead of the generic
                // "'begin' expected".
                unsupported_check();
                fail_expected("begin");
            }
        }
        // The main block's position is that of its BEGIN, taken before next() consumes it.
        const SourcePos at = tok_.pos;
        next();
        auto main = std::make_unique<CompoundStmt>();
        main->pos = at;
        // The main statements run up to END, which expect_kw then requires.
        statement_list(main->body, "END");
        expect_kw("END");
        // The final "." is checked but not consumed, and nothing after it is read.
        if (!is_sym("."))
            fail_expected(".");
        // Anything after the final "end." is not part of the program.
        prog_->main = std::move(main);
        // The caller receives shared ownership of the finished Program.
        return prog_;
    }

private:
    // ------------------------------------------------------------ tokens

    void next() { tok_ = lex_.next(); }
    // Keyword tokens carry upper-case text, so callers pass upper-case literals such as "BEGIN".
    bool is_kw(const char *k) const { return tok_.kind == Tok::Keyword && tok_.text == k; }
    bool is_sym(const char *s) const { return tok_.kind == Tok::Symbol && tok_.text == s; }

    // Identifiers and keywords are quoted as written, using raw. A string constant is named only
    // by its kind, without its content. End of file reads as "end of file". Any other token is
    // quoted by its text. An example message is "'begin' expected but 'Foo' found".
    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::End: return "end of file";
        case Tok::String: return "string constant";
        case Tok::Ident:
        case Tok::Keyword: return "'" + t.raw + "'";
        default: return "'" + t.text + "'";
        }
    }

    // [[noreturn]] lets callers fail inside a switch or after a check without writing a return or
    // break that can never run.
    [[noreturn]] void fail(const SourcePos &pos, std::string text) { throw CompileError{pos, std::move(text)}; }
    // The message always refers to the current token, so call it before consuming anything.
    [[noreturn]] void fail_expected(const std::string &what)
    {
        fail(tok_.pos, "'" + what + "' expected but " + describe(tok_) + " found");
    }
    // Applies when the lexer delivers a reserved word the language lacks as an identifier. Raising
    // the specific error first means the user sees "'x' is not supported" rather than a misleading
    // "expected" message.
    void unsupported_check()
    {
        if (tok_.kind == Tok::Ident && is_unsupported_reserved(tok_.text))
            fail(tok_.pos, "'" + tok_.raw + "' is not supported by this script language");
    }
    // Consumes the token only when it matches; otherwise it fails at that token.
    void expect_sym(const char *s)
    {
        if (!is_sym(s))
            fail_expected(s);
        next();
    }
    // Callers pass upper-case keywords, and the message shows them lower-case. Each character is
    // shifted by the distance between 'a' and 'A', which is right only for letters, and every
    // keyword passed here is letters only. For example, "THEN" becomes "then".
    void expect_kw(const char *k)
    {
        if (!is_kw(k)) {
            unsupported_check();
            std::string lower = k;
            for (char &c : lower)
                c = static_cast<char>(c - 'A' + 'a');
            fail_expected(lower);
        }
        next();
    }
    // Returns the name as written. Callers upper-case it themselves wherever it becomes a map key.
    std::string expect_ident()
    {
        unsupported_check();
        if (tok_.kind != Tok::Ident)
            fail(tok_.pos, "Identifier expected but " + describe(tok_) + " found");
        std::string name = tok_.raw;
        next();
        return name;
    }

    // A scoped guard on recursion depth. statement, expression and factor each create one, so
    // nested blocks, parentheses and unary operators all count. Input nested deeper than
    // kMaxNesting fails with a compile error before the parser's own recursion can go further.
    struct Nest {
        Compiler &c;
        Nest(Compiler &compiler, const SourcePos &pos) : c(compiler)
        {
            if (++c.nesting_ > kMaxNesting)
                c.fail(pos, "Program too deeply nested");
        }
        ~Nest() { --c.nesting_; }
    };

    // ------------------------------------------------------------ units and names

    void use_unit(const std::string &name, const SourcePos &pos)
    {
        // A name already in units_ returns at once, so each unit's handler runs at most once per
        // compile. The name is recorded before the handler runs, but a failed load throws anyway.
        if (!units_.insert(name).second)
            return;
        // The handler may add host routines to lib_. A missing handler, or one that returns false,
        // makes the unit unknown; SYSTEM is no exception.
        if (!on_uses_ || !on_uses_(name, lib_))
            fail(pos, "Unit '" + name + "' not found");
    }

    // Skips the USES keyword, then reads comma-separated names up to ";". Names are upper-cased,
    // so "SysUtils" and "SYSUTILS" load one unit.
    void uses_clause()
    {
        next();
        for (;;) {
            // Taken before expect_ident consumes the name, so a "not found" error points at that
            // name.
            const SourcePos at = tok_.pos;
            use_unit(upper(expect_ident()), at);
            if (!is_sym(","))
                break;
            next();
        }
        expect_sym(";");
    }

    // fn_ is set only while a routine's header and body are being parsed. Declarations made then
    // go to locals_; at other times they go to globals_.
    std::map<std::string, Sym> &scope() { return fn_ ? locals_ : globals_; }

    // The key is upper-cased, so names are case-insensitive. Duplicates are checked only in the
    // current scope, so a local may reuse a global's name and hides it, because lookup searches
    // locals first.
    void declare(const std::string &name, Sym sym, const SourcePos &pos)
    {
        const std::string key = upper(name);
        auto &s = scope();
        if (s.count(key) != 0)
            fail(pos, "Duplicate identifier '" + name + "'");
        // Keeps the declared spelling for later messages.
        sym.name = name;
        s.emplace(key, std::move(sym));
    }

    // Search order: locals, globals, the cache of host routines, the host library, the cache of
    // built-ins, the built-in table, and last TRUE/FALSE. A script's own declaration therefore
    // hides a host routine or built-in of the same name, and a host routine hides a built-in. The
    // pointers returned point into std::map nodes, which stay valid when later entries are added.
    const Sym *lookup(const std::string &key)
    {
        if (fn_) {
            const auto it = locals_.find(key);
            if (it != locals_.end())
                return &it->second;
        }
        const auto g = globals_.find(key);
        if (g != globals_.end())
            return &g->second;
        const auto h = host_syms_.find(key);
        if (h != host_syms_.end())
            return &h->second;
        // The first use of a host routine builds its Sym and caches it in host_syms_. A routine
        // without a result gets the void type and can then only be called as a statement.
        if (const HostRoutine *r = lib_.find(key)) {
            Sym s;
            s.k = Sym::K::Host;
            s.name = r->name;
            s.host = r;
            s.type = r->result ? Type::of(*r->result) : Type::none();
            return &host_syms_.emplace(key, std::move(s)).first->second;
        }
        const auto b = builtin_syms_.find(key);
        if (b != builtin_syms_.end())
            return &b->second;
        const auto bi = builtins().find(key);
        if (bi != builtins().end()) {
            Sym s;
            s.k = Sym::K::Builtin;
            s.name = key;
            s.builtin = &bi->second;
            return &builtin_syms_.emplace(key, std::move(s)).first->second;
        }
        // Checked last, so a script that declares its own True hides the constant.
        if (key == "TRUE" || key == "FALSE") {
            Sym s;
            s.k = Sym::K::Const;
            s.name = key;
            s.type = Type::of(Kind::Boolean);
            s.value = Value::boolean(key == "TRUE");
            return &builtin_syms_.emplace(key, std::move(s)).first->second;
        }
        return nullptr;
    }

    // The key is the token's upper-case text; the error message shows the raw spelling.
    const Sym &resolve(const Token &name)
    {
        const Sym *s = lookup(name.text);
        if (!s)
            fail(name.pos, "Unknown identifier '" + name.raw + "'");
        return *s;
    }

    // Each host routine is imported once, found by its upper-case name. Entries are only ever
    // appended, so an index handed out stays correct. Calling Foo twice yields index 0 both times.
    int import_of(const HostRoutine &r)
    {
        const std::string key = upper(r.name);
        for (std::size_t i = 0; i < prog_->imports.size(); ++i)
            if (prog_->imports[i].name == key)
                return static_cast<int>(i);
        prog_->imports.push_back(Import{key, r.params, r.result});
        return static_cast<int>(prog_->imports.size() - 1);
    }

    // ------------------------------------------------------------ declarations

    Kind parse_type()
    {
        unsupported_check();
        if (tok_.kind != Tok::Ident && !is_kw("STRING"))
            fail(tok_.pos, "Type expected but " + describe(tok_) + " found");
        Kind k{};
        if (!type_from_name(tok_.text, k))
            fail(tok_.pos, "Unknown type '" + tok_.raw + "'");
        next();
        return k;
    }

    // The slot number is the current count, so slots are dense and follow declaration order,
    // numbered per routine for locals and per program for globals. In "function F(a: Integer):
    // Integer; var x: Integer;", a gets local 0, Result local 1 and x local 2, because routine()
    // allocates parameters and Result before the var section.
    VarRef new_slot(Kind k)
    {
        VarRef r;
        if (fn_) {
            r.where = VarRef::Where::Local;
            r.slot = static_cast<int>(fn_->local_types.size());
            fn_->local_types.push_back(Type::of(k));
        } else {
            r.where = VarRef::Where::Global;
            r.slot = static_cast<int>(prog_->global_types.size());
            prog_->global_types.push_back(Type::of(k));
        }
        return r;
    }

    using NameList = std::vector<std::pair<std::string, SourcePos>>;

    // "a, b, c: Type": the names with their places, and the type.
    Kind names_and_type(NameList &names)
    {
        for (;;) {
            const SourcePos at = tok_.pos;
            names.emplace_back(expect_ident(), at);
            if (!is_sym(","))
                break;
            next();
        }
        expect_sym(":");
        return parse_type();
    }

    // Consumes VAR, then reads "names: type;" groups. The section ends at the first token that is
    // not an identifier, or that is an unsupported reserved word, such as BEGIN or another section
    // keyword.
    void var_section()
    {
        next();
        do {
            NameList names;
            const Kind k = names_and_type(names);
            expect_sym(";");
            // Slots are allocated only once the group's type is known, in the order the names are
            // listed. "var a, b: Real;" gives a and b consecutive Real slots.
            for (const auto &[name, at] : names) {
                Sym s;
                s.k = Sym::K::Var;
                s.type = Type::of(k);
                s.ref = new_slot(k);
                declare(name, std::move(s), at);
            }
        } while (tok_.kind == Tok::Ident && !is_unsupported_reserved(tok_.text));
    }

    // A constant takes its type from its expression: "const N = 10;" is Integer, and "const C =
    // 'x';" is Char, since factor turns one-character literals into Char. The loop ends the same
    // way as var_section's.
    void const_section()
    {
        next();
        do {
            const SourcePos at = tok_.pos;
            const std::string name = expect_ident();
            if (is_sym(":"))
                fail(tok_.pos, "Typed constants are not supported; use a variable");
            expect_sym("=");
            ExprP e = expression();
            // Every path in this compiler that marks an expression constant hands back a
            // ConstExpr, made either by make_const or by folding. That is what the cast below
            // relies on.
            if (!e->constant)
                fail(e->pos, "Constant expression expected");
            expect_sym(";");
            Sym s;
            s.k = Sym::K::Const;
            s.type = e->type;
            s.value = static_cast<ConstExpr &>(*e).value;
            declare(name, std::move(s), at);
        } while (tok_.kind == Tok::Ident && !is_unsupported_reserved(tok_.text));
    }

    // Parses a top-level procedure or function: header, parameters, optional local var/const
    // sections, then the body. The routine's name is registered in globals_ before the body is
    // parsed, so the routine can call itself.
    void routine()
    {
        const bool is_function = is_kw("FUNCTION");
        next();
        const SourcePos name_pos = tok_.pos;
        const std::string name = expect_ident();
        // Checked by hand, before fn_ is set, because declare would look in the wrong scope once
        // the routine's locals are entered.
        if (globals_.count(upper(name)) != 0)
            fail(name_pos, "Duplicate identifier '" + name + "'");

        auto fn = std::make_unique<Function>();
        fn->name = name;
        // Parameters are gathered first and declared only after fn_ is set. That way declare puts
        // them into locals_ and catches a repeated parameter name.
        struct ParamDecl {
            std::string name;
            SourcePos pos;
            Pass pass;
            Kind kind;
        };
        std::vector<ParamDecl> decls;
        if (is_sym("(")) {
            next();
            if (!is_sym(")")) {
                for (;;) {
                    Pass pass = Pass::Value;
                    if (is_kw("VAR")) {
                        pass = Pass::Var;
                        next();
                    } else if (is_kw("CONST")) {
                        pass = Pass::Const;
                        next();
                    }
                    NameList names;
                    const Kind k = names_and_type(names);
                    // Every name of a group shares its pass mode and kind. "(var a, b: Integer)"
                    // gives two var parameters.
                    for (auto &[pname, at] : names)
                        decls.push_back(ParamDecl{pname, at, pass, k});
                    // Parameter groups are separated by ";", and names within a group by ",".
                    if (!is_sym(";"))
                        break;
                    next();
                }
            }
            expect_sym(")");
        }
        if (is_function) {
            expect_sym(":");
            fn->result = Type::of(parse_type());
        } else if (is_sym(":")) {
            fail(tok_.pos, "A procedure has no result type");
        }
        expect_sym(";");

        // Enter the function's scope.
        fn_ = fn.get();
        locals_.clear();
        for (const ParamDecl &d : decls) {
            Sym s;
            s.k = Sym::K::Var;
            s.type = Type::of(d.kind);
            s.read_only = d.pass == Pass::Const;
            // Var parameters are numbered in their own Ref sequence, apart from local slots. For
            // "procedure P(a: Integer; var b: string; c: Char)", a gets local 0, b gets Ref 0 and
            // c gets local 1. param_slot records whichever number applies, so its meaning depends
            // on the parameter's pass mode.
            if (d.pass == Pass::Var) {
                s.ref.where = VarRef::Where::Ref;
                s.ref.slot = fn->ref_count++;
            } else {
                s.ref.where = VarRef::Where::Local;
                s.ref.slot = static_cast<int>(fn->local_types.size());
                fn->local_types.push_back(Type::of(d.kind));
            }
            fn->params.push_back(Param{d.name, Type::of(d.kind), d.pass});
            fn->param_slot.push_back(s.ref.slot);
            declare(d.name, std::move(s), d.pos);
        }
        // Result is an ordinary local placed after the parameters. Because it lives in locals_, a
        // parameter named Result fails as a duplicate.
        if (is_function) {
            Sym s;
            s.k = Sym::K::Var;
            s.type = fn->result;
            s.ref.where = VarRef::Where::Local;
            s.ref.slot = fn->result_slot = static_cast<int>(fn->local_types.size());
            fn->local_types.push_back(fn->result);
            declare("Result", std::move(s), name_pos);
        }
        // Visible to its own body for recursion.
        Function *raw = fn.get();
        prog_->functions.push_back(std::move(fn));
        {
            Sym s;
            s.k = Sym::K::Func;
            s.fn = raw;
            s.type = raw->result;
            s.name = name;
            // Inserted directly into globals_ because scope() now points at locals_. The duplicate
            // check already happened above.
            globals_.emplace(upper(name), std::move(s));
        }

        // Local sections may repeat in any order. A nested FUNCTION or PROCEDURE is refused, which
        // is why fn_ is never replaced while set.
        for (;;) {
            if (is_kw("VAR")) {
                var_section();
            } else if (is_kw("CONST")) {
                const_section();
            } else if (is_kw("FUNCTION") || is_kw("PROCEDURE")) {
                fail(tok_.pos, "Nested routines are not supported");
            } else {
                break;
            }
        }
        const SourcePos body_pos = tok_.pos;
        expect_kw("BEGIN");
        auto body = std::make_unique<CompoundStmt>();
        body->pos = body_pos;
        statement_list(body->body, "END");
        expect_kw("END");
        expect_sym(";");
        raw->body = std::move(body);
        // Leaving the routine's scope returns scope() to globals_ and drops its locals, so later
        // code cannot see them.
        fn_ = nullptr;
        locals_.clear();
    }

    // ------------------------------------------------------------ statements

    // Statements separated by ";" up to the keyword that ends the list.
    void statement_list(std::vector<StmtP> &out, const char *terminator)
    {
        for (;;) {
            StmtP s = statement();
            if (s)
                out.push_back(std::move(s));
            if (!is_sym(";"))
                break;
            next();
        }
        if (!is_kw(terminator) && tok_.kind != Tok::End) {
            unsupported_check();
            // A ";" just before else would otherwise surface as a generic "';' expected", so this
            // case gets its own message.
            if (is_kw("ELSE"))
                fail(tok_.pos, "';' not allowed before 'else'");
            fail_expected(";");
        }
    }

    // Null for an empty statement.
    StmtP statement()
    {
        Nest nest(*this, tok_.pos);
        unsupported_check();
        if (tok_.kind == Tok::Keyword) {
            if (tok_.text == "BEGIN")
                return compound();
            if (tok_.text == "IF")
                return if_statement();
            if (tok_.text == "CASE")
                return case_statement();
            if (tok_.text == "FOR")
                return for_statement();
            if (tok_.text == "WHILE")
                return while_statement();
            if (tok_.text == "REPEAT")
                return repeat_statement();
            if (tok_.text == "END" || tok_.text == "ELSE" || tok_.text == "UNTIL")
                return nullptr;
            fail(tok_.pos, "Statement expected but " + describe(tok_) + " found");
        }
        if (tok_.kind == Tok::Ident)
            return ident_statement();
        if (is_sym(";") || tok_.kind == Tok::End)
            return nullptr;
        fail(tok_.pos, "Statement expected but " + describe(tok_) + " found");
    }

    // A statement used where a single statement is required; an empty one is
    // kept so that it still counts as a step.
    StmtP single_statement()
    {
        const SourcePos at = tok_.pos;
        StmtP s = statement();
        if (!s) {
            auto e = std::make_unique<EmptyStmt>();
            e->pos = at;
            s = std::move(e);
        }
        return s;
    }

    StmtP compound()
    {
        auto c = std::make_unique<CompoundStmt>();
        c->pos = tok_.pos;
        next();
        statement_list(c->body, "END");
        expect_kw("END");
        return c;
    }

    // No conversion is applied, so an Integer such as "while n do" is refused.
    ExprP condition()
    {
        ExprP e = expression();
        if (!e->type.is(Kind::Boolean))
            fail(e->pos, "Boolean expression expected but " + type_name(e->type) + " found");
        return e;
    }

    StmtP if_statement()
    {
        auto s = std::make_unique<IfStmt>();
        s->pos = tok_.pos;
        next();
        s->cond = condition();
        expect_kw("THEN");
        s->then_part = single_statement();
        if (is_kw("ELSE")) {
            next();
            s->else_part = single_statement();
        }
        return s;
    }

    // A label is coerced to the selector's type. A one-character string constant is thus accepted
    // for a Char selector, while an Integer label for a Char selector fails. ordinal_of then turns
    // the value into a plain integer for range checks.
    std::int64_t case_label(Type selector)
    {
        ExprP e = expression();
        if (!e->constant)
            fail(e->pos, "Constant expression expected");
        e = coerce(std::move(e), selector);
        return ordinal_of(static_cast<ConstExpr &>(*e).value);
    }

    // Branches are read until ELSE or END. Each branch holds comma-separated labels or ranges,
    // then ":" and one statement.
    StmtP case_statement()
    {
        auto s = std::make_unique<CaseStmt>();
        s->pos = tok_.pos;
        next();
        s->selector = expression();
        const Type sel = s->selector->type;
        if (!sel.ordinal())
            fail(s->selector->pos, "Ordinal type required but " + type_name(sel) + " found");
        expect_kw("OF");
        std::vector<CaseStmt::Range> seen;
        while (!is_kw("ELSE") && !is_kw("END")) {
            CaseStmt::Branch b;
            for (;;) {
                const SourcePos at = tok_.pos;
                CaseStmt::Range r{};
                r.lo = r.hi = case_label(sel);
                if (is_sym("..")) {
                    next();
                    r.hi = case_label(sel);
                    // A reversed range such as 5..3 is refused.
                    if (r.hi < r.lo)
                        fail(at, "Empty case range");
                }
                // Each new label or range is compared with every earlier one across all branches.
                // Two ranges overlap when each starts at or before the other's end: 1..5 then 5..9
                // fails, because both include 5.
                for (const auto &o : seen)
                    if (r.lo <= o.hi && o.lo <= r.hi)
                        fail(at, "Duplicate case label");
                seen.push_back(r);
                b.labels.push_back(r);
                if (!is_sym(","))
                    break;
                next();
            }
            expect_sym(":");
            b.body = single_statement();
            s->branches.push_back(std::move(b));
            // The ";" after a branch may be left out right before ELSE or END.
            if (is_sym(";")) {
                next();
            } else if (!is_kw("ELSE") && !is_kw("END")) {
                fail_expected(";");
            }
        }
        // The else part is a statement list running up to END, so it may hold several statements
        // without begin/end.
        if (is_kw("ELSE")) {
            auto e = std::make_unique<CompoundStmt>();
            e->pos = tok_.pos;
            next();
            statement_list(e->body, "END");
            s->else_part = std::move(e);
        }
        expect_kw("END");
        return s;
    }

    // Checks that a variable may be written here.
    void check_writable(const Sym &s, const SourcePos &pos)
    {
        if (s.k == Sym::K::Const)
            fail(pos, "Cannot assign to constant '" + s.name + "'");
        if (s.k != Sym::K::Var)
            fail(pos, "Variable required");
        if (s.read_only)
            fail(pos, "Cannot assign to constant parameter '" + s.name + "'");
        // loop_vars_ holds the variables of every enclosing for loop. A body may therefore not
        // assign to its own counter or to an outer loop's counter, and a nested for may not reuse
        // either one.
        for (const VarRef &r : loop_vars_)
            if (same_ref(r, s.ref))
                fail(pos, "Cannot assign to for-loop variable '" + s.name + "'");
    }

    StmtP for_statement()
    {
        auto s = std::make_unique<ForStmt>();
        s->pos = tok_.pos;
        next();
        // The token is copied before expect_ident consumes it, so resolve and the messages below
        // keep its text and position.
        const Token name = tok_;
        expect_ident();
        const Sym &v = resolve(name);
        if (v.k != Sym::K::Var)
            fail(name.pos, "Variable required");
        check_writable(v, name.pos);
        if (!v.type.ordinal())
            fail(name.pos, "Ordinal type required but " + type_name(v.type) + " found");
        s->var = v.ref;
        s->kind = v.type.kind;
        expect_sym(":=");
        // Both bounds are coerced to the variable's type, so a Char loop needs Char bounds. An
        // Integer variable with a Real bound fails, since Real never converts to Integer.
        s->from = coerce(expression(), v.type);
        if (is_kw("TO")) {
            s->down = false;
        } else if (is_kw("DOWNTO")) {
            s->down = true;
        } else {
            fail_expected("to");
        }
        next();
        s->to = coerce(expression(), v.type);
        expect_kw("DO");
        // The variable is guarded, and Break/Continue allowed, only while the body is parsed. The
        // bounds, parsed earlier, are not restricted.
        loop_vars_.push_back(s->var);
        ++loop_depth_;
        s->body = single_statement();
        --loop_depth_;
        loop_vars_.pop_back();
        return s;
    }

    StmtP while_statement()
    {
        auto s = std::make_unique<WhileStmt>();
        s->pos = tok_.pos;
        next();
        s->cond = condition();
        expect_kw("DO");
        ++loop_depth_;
        s->body = single_statement();
        --loop_depth_;
        return s;
    }

    StmtP repeat_statement()
    {
        auto s = std::make_unique<RepeatStmt>();
        s->pos = tok_.pos;
        next();
        // The loop depth covers the body, not the UNTIL condition, so Break inside the condition's
        // position is not accepted.
        ++loop_depth_;
        statement_list(s->body, "UNTIL");
        --loop_depth_;
        expect_kw("UNTIL");
        s->cond = condition();
        return s;
    }

    // Statements that begin with a name: assignment, assignment to one character of a string, a
    // routine call, or a built-in procedure. The symbol's kind alone chooses the branch.
    StmtP ident_statement()
    {
        const Token name = tok_;
        const Sym &sym = resolve(name);
        next();
        switch (sym.k) {
        case Sym::K::Var: {
            // "s[i] := c": the index is coerced to Integer and the value to Char, so "s[1] := 'x'"
            // works.
            if (is_sym("[")) {
                if (!sym.type.is(Kind::String))
                    fail(tok_.pos, "Only strings can be indexed");
                check_writable(sym, name.pos);
                next();
                auto s = std::make_unique<AssignCharStmt>();
                s->pos = name.pos;
                s->target = sym.ref;
                s->index = coerce(expression(), Type::of(Kind::Integer));
                expect_sym("]");
                expect_sym(":=");
                s->value = coerce(expression(), Type::of(Kind::Char));
                return s;
            }
            if (!is_sym(":="))
                fail_expected(":=");
            check_writable(sym, name.pos);
            next();
            return assignment(sym.ref, sym.type, name.pos);
        }
        // A constant can never start a statement; only the message differs when ":=" follows.
        case Sym::K::Const:
            if (is_sym(":="))
                fail(name.pos, "Cannot assign to constant '" + sym.name + "'");
            fail(name.pos, "Statement expected but constant '" + sym.name + "' found");
        // Allowed only inside the function itself, where sym.fn equals fn_. At top level fn_ is
        // null, so such an assignment always fails there. The result slot is the same one Result
        // uses.
        case Sym::K::Func: {
            if (is_sym(":=")) {
                // Assigning to the function's own name sets its result.
                if (sym.fn != fn_)
                    fail(name.pos, "Cannot assign to function '" + sym.name + "'");
                next();
                VarRef r;
                r.where = VarRef::Where::Local;
                r.slot = fn_->result_slot;
                return assignment(r, fn_->result, name.pos);
            }
            // A function called as a statement is wrapped in an ExprStmt, which drops its result.
            return call_statement(user_call(sym, name.pos), name.pos);
        }
        case Sym::K::Host: return call_statement(host_call(sym, name.pos), name.pos);
        case Sym::K::Builtin: return builtin_statement(*sym.builtin, name.pos);
        }
        // Reached only if the kind holds none of the values handled above.
        fail(name.pos, "Statement expected");
    }

    StmtP call_statement(ExprP call, const SourcePos &pos)
    {
        auto s = std::make_unique<ExprStmt>();
        s->pos = pos;
        s->call = std::move(call);
        return s;
    }

    // "s := s + x" becomes an AppendStmt only when all of the following hold: the target is a
    // String, the value is a string Add whose left operand is exactly the target, and the right
    // operand is pure. "s := s + t[1]" qualifies. "s := s + F(s)" does not, because calls are
    // never pure. "s := t + s" does not either, because the left operand must be s.
    StmtP assignment(const VarRef &target, Type type, const SourcePos &pos)
    {
        ExprP value = expression();
        // s := s + x appends in place when x cannot touch s.
        if (type.is(Kind::String)) {
            if (auto *bin = dynamic_cast<BinaryExpr *>(value.get());
                bin && bin->op == BinOp::Add && bin->operands == Kind::String) {
                auto *lhs = dynamic_cast<VarExpr *>(bin->left.get());
                if (lhs && same_ref(lhs->ref, target) && is_pure(*bin->right)) {
                    auto s = std::make_unique<AppendStmt>();
                    s->pos = pos;
                    s->target = target;
                    ExprP rhs = std::move(bin->right);
                    // A Char operand had been wrapped in a CharToString conversion by binary().
                    // The wrapper is removed, so the AppendStmt may receive a Char-typed value
                    // directly.
                    if (auto *conv = dynamic_cast<ConvertExpr *>(rhs.get()); conv && conv->conv == Conv::CharToString)
                        rhs = std::move(conv->operand);
                    s->value = std::move(rhs);
                    return s;
                }
            }
        }
        auto s = std::make_unique<AssignStmt>();
        s->pos = pos;
        s->target = target;
        // Any other value must coerce to the target's type.
        s->value = coerce(std::move(value), type);
        return s;
    }

    // A variable argument for a var parameter (or for Inc, Dec, Delete,
    // Insert): a plain variable of exactly the parameter's type.
    VarRef var_argument(Type want, const char *want_text, Kind *got = nullptr)
    {
        const Token name = tok_;
        if (tok_.kind != Tok::Ident)
            fail(tok_.pos, "Variable required");
        const Sym &s = resolve(name);
        next();
        if (s.k != Sym::K::Var)
            fail(name.pos, "Variable required");
        // An element such as s[1] cannot be passed, because only a whole variable can be.
        if (is_sym("["))
            fail(tok_.pos, "Variable required");
        check_writable(s, name.pos);
        if (got) {
            *got = s.type.kind;
        } else if (!(s.type == want)) {
            fail(name.pos, std::string("Types of actual and formal var parameters must be identical: ") + want_text
                               + " expected but " + type_name(s.type) + " found");
        }
        return s.ref;
    }

    // Handles built-ins used as statements. Break and Continue need an enclosing loop. Exit is
    // accepted anywhere, the main block included. Inc, Dec, Delete and Insert write to a variable.
    // Any other built-in is a function whose result is dropped.
    StmtP builtin_statement(BuiltinInfo info, const SourcePos &pos)
    {
        switch (info.id) {
        case Builtin::Break:
        case Builtin::Continue: {
            if (loop_depth_ == 0)
                fail(pos, std::string(info.id == Builtin::Break ? "Break" : "Continue") + " outside a loop");
            auto s = std::make_unique<FlowStmt>();
            s->pos = pos;
            s->flow = info.id == Builtin::Break ? Flow::Break : Flow::Continue;
            return s;
        }
        case Builtin::Exit: {
            auto s = std::make_unique<FlowStmt>();
            s->pos = pos;
            s->flow = Flow::Exit;
            return s;
        }
        case Builtin::Inc:
        case Builtin::Dec: {
            auto s = std::make_unique<BuiltinStmt>();
            s->pos = pos;
            s->id = info.id;
            expect_sym("(");
            const SourcePos at = tok_.pos;
            Kind k{};
            // Inc and Dec accept only an Integer or Char variable. An optional second argument is
            // coerced to Integer, as in Inc(i, 2).
            s->target = var_argument(Type::none(), "", &k);
            if (k != Kind::Integer && k != Kind::Char)
                fail(at, "Ordinal variable required but " + std::string(kind_name(k)) + " found");
            s->target_kind = k;
            if (is_sym(",")) {
                next();
                s->args.push_back(coerce(expression(), Type::of(Kind::Integer)));
            }
            expect_sym(")");
            return s;
        }
        case Builtin::Delete:
        case Builtin::Insert: {
            auto s = std::make_unique<BuiltinStmt>();
            s->pos = pos;
            s->id = info.id;
            s->target_kind = Kind::String;
            expect_sym("(");
            // Walks the table's argument list. The VarString position becomes the target, and the
            // remaining arguments go to args in order. For Insert(t, s, i), the table lists {Text,
            // VarString, Integer}, so s is the target and args hold t and i.
            for (std::size_t i = 0; i < info.args.size(); ++i) {
                if (i > 0)
                    expect_sym(",");
                if (info.args[i] == ArgKind::VarString) {
                    s->target = var_argument(Type::of(Kind::String), "string");
                } else {
                    s->args.push_back(builtin_arg(info.args[i]));
                }
            }
            expect_sym(")");
            return s;
        }
        // Every procedure built-in is handled above, so only function built-ins reach this point,
        // as in "Length(s);".
        default: return call_statement(builtin_function(info, pos), pos);
        }
    }

    // ------------------------------------------------------------ calls

    std::vector<Arg> call_args(const std::vector<Param> &params, const std::string &name, const SourcePos &pos)
    {
        std::vector<Arg> args;
        if (is_sym("(")) {
            next();
            if (!is_sym(")")) {
                for (;;) {
                    if (args.size() >= params.size())
                        fail(tok_.pos, "Too many actual parameters for '" + name + "'");
                    const Param &p = params[args.size()];
                    Arg a;
                    if (p.pass == Pass::Var) {
                        a.by_ref = true;
                        a.target = var_argument(p.type, kind_name(p.type.kind));
                    } else {
                        a.value = coerce(expression(), p.type);
                    }
                    args.push_back(std::move(a));
                    if (!is_sym(","))
                        break;
                    next();
                }
            }
            expect_sym(")");
        }
        if (args.size() < params.size())
            fail(pos, "Not enough actual parameters for '" + name + "'");
        return args;
    }

    // Calls to script routines are never folded, even when every argument is constant.
    ExprP user_call(const Sym &sym, const SourcePos &pos)
    {
        auto c = std::make_unique<CallExpr>();
        c->pos = pos;
        c->fn = sym.fn;
        c->type = sym.fn->result;
        c->args = call_args(sym.fn->params, sym.name, pos);
        finish_height(*c);
        return c;
    }

    // Host parameters are turned into Param values so that call_args checks both kinds of call the
    // same way. The routine's parameter kinds are also stored on the call node.
    ExprP host_call(const Sym &sym, const SourcePos &pos)
    {
        const HostRoutine &r = *sym.host;
        std::vector<Param> params;
        for (const HostParam &p : r.params)
            params.push_back(Param{p.name, Type::of(p.kind), p.pass});
        auto c = std::make_unique<HostCallExpr>();
        c->pos = pos;
        // The call refers to the routine by its import index in the Program, not by pointer.
        c->import = import_of(r);
        c->name = r.name;
        c->result = r.result;
        c->type = sym.type;
        for (const HostParam &p : r.params)
            c->arg_kinds.push_back(p.kind);
        c->args = call_args(params, r.name, pos);
        finish_height(*c);
        return c;
    }

    // A string or character operand of a string routine.
    ExprP text_arg()
    {
        ExprP e = expression();
        if (!e->type.is(Kind::String) && !e->type.is(Kind::Char))
            fail(e->pos, "Incompatible types: 'string' and '" + type_name(e->type) + "'");
        return e;
    }

    // Integer and Real arguments are coerced, while Ordinal and text arguments keep their own
    // type.
    ExprP builtin_arg(ArgKind kind)
    {
        switch (kind) {
        case ArgKind::Integer: return coerce(expression(), Type::of(Kind::Integer));
        case ArgKind::Real: return coerce(expression(), Type::of(Kind::Real));
        case ArgKind::Ordinal: {
            ExprP e = expression();
            if (!e->type.ordinal())
                fail(e->pos, "Ordinal type required but " + type_name(e->type) + " found");
            return e;
        }
        default: return text_arg();
        }
    }

    // Format reads a text argument, then a bracketed list of any number of non-void expressions,
    // which may be empty. Their types are not checked here. Every other built-in function reads
    // exactly the number of arguments in its table row.
    ExprP builtin_function(const BuiltinInfo &info, const SourcePos &pos)
    {
        if (info.procedure)
            fail(pos, "Procedure '" + upper_name(info.id) + "' has no value");
        auto b = std::make_unique<BuiltinExpr>();
        b->pos = pos;
        b->id = info.id;
        b->type = Type::of(info.result);
        expect_sym("(");
        if (info.id == Builtin::Format) {
            b->args.push_back(text_arg());
            expect_sym(",");
            if (!is_sym("["))
                fail_expected("[");
            next();
            if (!is_sym("]")) {
                for (;;) {
                    ExprP e = expression();
                    if (e->type.is_void)
                        fail(e->pos, "Expression expected");
                    b->args.push_back(std::move(e));
                    if (!is_sym(","))
                        break;
                    next();
                }
            }
            expect_sym("]");
        } else {
            for (std::size_t i = 0; i < info.args.size(); ++i) {
                if (i > 0)
                    expect_sym(",");
                b->args.push_back(builtin_arg(info.args[i]));
            }
        }
        expect_sym(")");
        finish_height(*b);
        // When every argument is constant, the call is evaluated now. Format('x', []) and
        // Length('abc') thus become constants that a const declaration can use. An empty argument
        // list counts as all constant.
        bool all_constant = true;
        for (const ExprP &a : b->args)
            all_constant = all_constant && a->constant;
        if (all_constant)
            return try_fold(std::move(b));
        return b;
    }

    // A linear reverse search of the table, used only for error messages. Every id handled by
    // builtin_statement or builtin_function appears in the table.
    static std::string upper_name(Builtin id)
    {
        for (const auto &[name, info] : builtins())
            if (info.id == id)
                return name;
        return "?";
    }

    // ------------------------------------------------------------ expressions

    static int height_of(const ExprP &e) { return e ? e->height : 0; }

    // Each builder sets the node's height as one more than its deepest child, and the limit here
    // bounds that depth. Nest does not catch long operator chains, because operator_level loops
    // instead of recursing. With a variable x, an expression of 1001 "+ x" terms gives height 1001
    // and fails.
    void finish_height(Expr &e)
    {
        if (e.height > kMaxExpressionHeight)
            fail(e.pos, "Expression too complex");
    }

    static constexpr int kMaxExpressionHeight = 1000;

    // Evaluates a constant expression now.
    ExprP fold(ExprP e)
    {
        // The budget is set to the largest value, so constant folding is never cut short by the
        // step budget. A ScriptFault raised while evaluating becomes a compile error at the
        // expression's position.
        Ctx ctx;
        ctx.budget = ~std::uint64_t{0};
        auto c = std::make_unique<ConstExpr>();
        c->pos = e->pos;
        c->type = e->type;
        c->constant = true;
        try {
            c->value = e->eval(ctx);
        } catch (const ScriptFault &f) {
            fail(e->pos, f.text);
        }
        return c;
    }

    // Folds a routine call on constants; one that would fail keeps its call,
    // so that the failure happens only if the script ever gets there.
    ExprP try_fold(ExprP e)
    {
        Ctx ctx;
        ctx.budget = ~std::uint64_t{0};
        try {
            Value v = e->eval(ctx);
            return make_const(std::move(v), e->type, e->pos);
        } catch (const ScriptFault &) {
            return e;
        }
    }

    ExprP make_const(Value v, Type t, const SourcePos &pos)
    {
        auto c = std::make_unique<ConstExpr>();
        c->pos = pos;
        c->type = t;
        c->value = std::move(v);
        c->constant = true;
        return c;
    }

    // Converts an expression to the type a place needs, or fails.
    ExprP coerce(ExprP e, Type want)
    {
        if (e->type == want)
            return e;
        if (!e->type.is_void && !want.is_void) {
            if (e->type.kind == Kind::Integer && want.kind == Kind::Real)
                return convert(std::move(e), Conv::IntToReal);
            if (e->type.kind == Kind::Char && want.kind == Kind::String)
                return convert(std::move(e), Conv::CharToString);
            if (e->type.kind == Kind::String && want.kind == Kind::Char && e->constant) {
                const std::string &s = static_cast<ConstExpr &>(*e).value.as_string();
                if (s.size() == 1)
                    return make_const(Value::character(s[0]), want, e->pos);
            }
        }
        fail(e->pos, "Incompatible types: '" + type_name(want) + "' and '" + type_name(e->type) + "'");
    }

    // The conversion adds one to the height. A constant operand is folded at once, so "x: Real :=
    // 1" stores a Real constant, not a conversion node.
    ExprP convert(ExprP e, Conv conv)
    {
        auto c = std::make_unique<ConvertExpr>();
        c->pos = e->pos;
        c->conv = conv;
        c->type = Type::of(conv == Conv::IntToReal ? Kind::Real : Kind::String);
        c->constant = e->constant;
        c->height = e->height + 1;
        c->operand = std::move(e);
        finish_height(*c);
        if (c->constant)
            return fold(std::move(c));
        return c;
    }

    // Word operators such as DIV are matched as keywords, and others as symbols.
    struct OpSpelling {
        const char *text;
        bool keyword;
        BinOp op;
    };

    // Stores the first spelling that matches the current token into op. Returns false, leaving op
    // unchanged, when none does.
    bool match_op(std::initializer_list<OpSpelling> ops, BinOp &op) const
    {
        for (const OpSpelling &o : ops) {
            if (o.keyword ? is_kw(o.text) : is_sym(o.text)) {
                op = o.op;
                return true;
            }
        }
        return false;
    }

    // One level of binary operators, left to right, over the next level's
    // operands.
    ExprP operator_level(ExprP (Compiler::*operand)(), std::initializer_list<OpSpelling> ops, bool repeat)
    {
        ExprP left = (this->*operand)();
        BinOp op{};
        while (match_op(ops, op)) {
            const SourcePos at = tok_.pos;
            next();
            left = binary(op, std::move(left), (this->*operand)(), at);
            if (!repeat)
                break;
        }
        return left;
    }

    // Precedence runs from comparisons (lowest), through + - or xor, then * / div mod and shl shr,
    // up to factors.
    ExprP expression()
    {
        Nest nest(*this, tok_.pos);
        ExprP e = operator_level(&Compiler::simple_expression,
                                 {{"=", false, BinOp::Eq},
                                  {"<>", false, BinOp::Ne},
                                  {"<=", false, BinOp::Le},
                                  {">=", false, BinOp::Ge},
                                  {"<", false, BinOp::Lt},
                                  {">", false, BinOp::Gt}},
                                 false);
        // An unsupported reserved word right after an expression gets its specific message here.
        unsupported_check();
        return e;
    }

    // or and xor share the level of + and -, so "a = 1 or b = 2" reads 1 or b first. Booleans must
    // therefore be parenthesised: "(a = 1) or (b = 2)".
    ExprP simple_expression()
    {
        return operator_level(
            &Compiler::term,
            {{"+", false, BinOp::Add}, {"-", false, BinOp::Sub}, {"OR", true, BinOp::Or}, {"XOR", true, BinOp::Xor}},
            true);
    }

    // and binds as tightly as *, so "x > 0 and y > 0" also needs parentheses.
    ExprP term()
    {
        return operator_level(&Compiler::factor,
                              {{"*", false, BinOp::Mul},
                               {"/", false, BinOp::RealDiv},
                               {"DIV", true, BinOp::IntDiv},
                               {"MOD", true, BinOp::Mod},
                               {"AND", true, BinOp::And},
                               {"SHL", true, BinOp::Shl},
                               {"SHR", true, BinOp::Shr}},
                              true);
    }

    [[noreturn]] void not_applicable(const SourcePos &at, const ExprP &l, const ExprP &r)
    {
        fail(at, "Operator not applicable to these operand types: '" + type_name(l->type) + "' and '"
                     + type_name(r->type) + "'");
    }

    static bool numeric(Type t) { return t.is(Kind::Integer) || t.is(Kind::Real); }
    static bool textual(Type t) { return t.is(Kind::String) || t.is(Kind::Char); }

    // Chooses the kind both operands are converted to, then builds the node and folds it when both
    // operands are constant. Mixed Integer and Real work as Real. Char with Char stays Char. Char
    // with String compares or joins as String. "/" always gives Real, so 7 / 2 is Real. div, mod,
    // shl and shr need Integers. and, or and xor take two Booleans or two Integers.
    ExprP binary(BinOp op, ExprP l, ExprP r, const SourcePos &at)
    {
        if (l->type.is_void || r->type.is_void)
            fail(at, "Expression expected but procedure call found");
        Kind operands{};
        Type result;
        const Type lt = l->type, rt = r->type;
        // Every operator declared at or after Eq in BinOp counts as a comparison, so the result is
        // Boolean.
        const bool comparison = op >= BinOp::Eq;
        if (comparison) {
            result = Type::of(Kind::Boolean);
            if (numeric(lt) && numeric(rt)) {
                operands = (lt.is(Kind::Real) || rt.is(Kind::Real)) ? Kind::Real : Kind::Integer;
            } else if (lt.is(Kind::Char) && rt.is(Kind::Char)) {
                operands = Kind::Char;
            } else if (textual(lt) && textual(rt)) {
                operands = Kind::String;
            } else if (lt.is(Kind::Boolean) && rt.is(Kind::Boolean)) {
                operands = Kind::Boolean;
            } else {
                fail(at, "Incompatible types: '" + type_name(lt) + "' and '" + type_name(rt) + "'");
            }
        } else {
            switch (op) {
            case BinOp::Add:
                if (textual(lt) && textual(rt)) {
                    operands = Kind::String;
                    break;
                }
                // An Add that is not text on both sides falls through to the numeric rule, so 'a'
                // + 1 fails as "not applicable".
                [[fallthrough]];
            case BinOp::Sub:
            case BinOp::Mul:
                if (!numeric(lt) || !numeric(rt))
                    not_applicable(at, l, r);
                operands = (lt.is(Kind::Real) || rt.is(Kind::Real)) ? Kind::Real : Kind::Integer;
                break;
            case BinOp::RealDiv:
                if (!numeric(lt) || !numeric(rt))
                    not_applicable(at, l, r);
                operands = Kind::Real;
                break;
            case BinOp::IntDiv:
            case BinOp::Mod:
            case BinOp::Shl:
            case BinOp::Shr:
                if (!lt.is(Kind::Integer) || !rt.is(Kind::Integer))
                    not_applicable(at, l, r);
                operands = Kind::Integer;
                break;
            case BinOp::And:
            case BinOp::Or:
            case BinOp::Xor:
                if (lt.is(Kind::Boolean) && rt.is(Kind::Boolean)) {
                    operands = Kind::Boolean;
                } else if (lt.is(Kind::Integer) && rt.is(Kind::Integer)) {
                    operands = Kind::Integer;
                } else {
                    not_applicable(at, l, r);
                }
                break;
            default: not_applicable(at, l, r);
            }
            result = Type::of(operands);
        }
        auto b = std::make_unique<BinaryExpr>();
        b->pos = at;
        b->op = op;
        b->operands = operands;
        b->type = result;
        // Both sides are converted to the chosen operand kind. In "i < r", with i Integer and r
        // Real, i gets an IntToReal conversion.
        b->left = coerce(std::move(l), Type::of(operands));
        b->right = coerce(std::move(r), Type::of(operands));
        b->constant = b->left->constant && b->right->constant;
        b->height = 1 + std::max(height_of(b->left), height_of(b->right));
        finish_height(*b);
        if (b->constant)
            return fold(std::move(b));
        return b;
    }

    // not accepts a Boolean or an Integer; negation accepts only numbers. The result keeps the
    // operand's type, and a constant operand is folded at once.
    ExprP unary(UnOp op, ExprP e, const SourcePos &at)
    {
        if (op == UnOp::Not) {
            if (!e->type.is(Kind::Boolean) && !e->type.is(Kind::Integer))
                fail(at, "Operator not applicable to this operand type: '" + type_name(e->type) + "'");
        } else if (!numeric(e->type)) {
            fail(at, "Operator not applicable to this operand type: '" + type_name(e->type) + "'");
        }
        auto u = std::make_unique<UnaryExpr>();
        u->pos = at;
        u->op = op;
        u->type = e->type;
        u->constant = e->constant;
        u->height = e->height + 1;
        u->operand = std::move(e);
        finish_height(*u);
        if (u->constant)
            return fold(std::move(u));
        return u;
    }

    // Literals, not, unary signs, parentheses and names; all but not and the signs may be followed
    // by s[i] indexing.
    ExprP factor()
    {
        Nest nest(*this, tok_.pos);
        const Token t = tok_;
        switch (t.kind) {
        case Tok::Integer:
            next();
            // The value is checked before it is narrowed to 32 bits, whose largest value is
            // 2147483647.
            if (t.ival > 2147483647)
                fail(t.pos, "Integer constant too large");
            return postfix(
                make_const(Value::integer(static_cast<std::int32_t>(t.ival)), Type::of(Kind::Integer), t.pos));
        case Tok::Real: next(); return postfix(make_const(Value::real(t.rval), Type::of(Kind::Real), t.pos));
        case Tok::String:
            next();
            // A one-character literal becomes a Char constant; '' and longer literals stay String.
            if (t.str.size() == 1)
                return postfix(make_const(Value::character(t.str[0]), Type::of(Kind::Char), t.pos));
            return postfix(make_const(Value::string(t.str), Type::of(Kind::String), t.pos));
        case Tok::Keyword:
            // not applies to the next factor only, so "not a = b" means "(not a) = b".
            if (t.text == "NOT") {
                next();
                return unary(UnOp::Not, factor(), t.pos);
            }
            fail(t.pos, "Expression expected but " + describe(t) + " found");
        case Tok::Symbol:
            if (t.text == "(") {
                next();
                ExprP e = expression();
                expect_sym(")");
                return postfix(std::move(e));
            }
            // A sign binds to a factor, so "-x * y" is "(-x) * y". Unary plus only checks for a
            // number and adds no node.
            if (t.text == "-" || t.text == "+") {
                next();
                ExprP e = factor();
                if (t.text == "+") {
                    if (!numeric(e->type))
                        fail(t.pos, "Operator not applicable to this operand type: '" + type_name(e->type) + "'");
                    return e;
                }
                return unary(UnOp::Neg, std::move(e), t.pos);
            }
            fail(t.pos, "Expression expected but " + describe(t) + " found");
        case Tok::Ident: return postfix(designator());
        case Tok::End: break;
        }
        fail(t.pos, "Expression expected but " + describe(t) + " found");
    }

    // A name in an expression: a variable, a constant or a function call.
    ExprP designator()
    {
        const Token name = tok_;
        unsupported_check();
        const Sym &sym = resolve(name);
        next();
        switch (sym.k) {
        case Sym::K::Var: {
            auto v = std::make_unique<VarExpr>();
            v->pos = name.pos;
            v->type = sym.type;
            v->ref = sym.ref;
            return v;
        }
        case Sym::K::Const: return make_const(sym.value, sym.type, name.pos);
        case Sym::K::Func:
            if (sym.fn->result.is_void)
                fail(name.pos, "Procedure '" + sym.name + "' has no value");
            return user_call(sym, name.pos);
        case Sym::K::Host:
            if (!sym.host->result)
                fail(name.pos, "Procedure '" + sym.name + "' has no value");
            return host_call(sym, name.pos);
        case Sym::K::Builtin:
            if (sym.builtin->procedure)
                fail(name.pos, "Procedure '" + sym.name + "' has no value");
            return builtin_function(*sym.builtin, name.pos);
        }
        fail(name.pos, "Expression expected");
    }

    // s[i] after a string operand.
    ExprP postfix(ExprP e)
    {
        while (is_sym("[")) {
            const SourcePos at = tok_.pos;
            if (!e->type.is(Kind::String))
                fail(at, "Only strings can be indexed");
            next();
            auto x = std::make_unique<IndexExpr>();
            x->pos = at;
            x->type = Type::of(Kind::Char);
            x->index = coerce(expression(), Type::of(Kind::Integer));
            expect_sym("]");
            if (auto *v = dynamic_cast<VarExpr *>(e.get())) {
                x->var = v->ref;
            }
            x->height = 1 + std::max(e->height, x->index->height);
            x->constant = e->constant && x->index->constant;
            x->str = std::move(e);
            finish_height(*x);
            e = x->constant ? fold(std::move(x)) : std::move(x);
        }
        return e;
    }

    // Declared first, so it is initialised before the other members; the constructor relies only
    // on it and on on_uses_.
    Lexer lex_;
    Token tok_;
    // A reference to the caller's handler, not a copy.
    const UnitHandler &on_uses_;
    // Host routines added by the unit handler; lookup searches it on the first use of each name.
    HostLibrary lib_;
    // Upper-case names of the units already loaded.
    std::set<std::string> units_;
    // Created at the start of compile() and filled as parsing goes.
    std::shared_ptr<Program> prog_;
    std::map<std::string, Sym> globals_;
    std::map<std::string, Sym> locals_;
    // Host routines already resolved, cached so that the Sym pointers lookup returns stay stable.
    std::map<std::string, Sym> host_syms_;
    // Built-ins and TRUE/FALSE once resolved, cached for the same reason.
    std::map<std::string, Sym> builtin_syms_;
    // The routine being compiled, or null at top level; it selects the scope, the slot numbering
    // and the function-name assignment rule.
    Function *fn_ = nullptr;
    // Stack of the variables of enclosing for loops; check_writable refuses assignments to any of
    // them.
    std::vector<VarRef> loop_vars_;
    // Count of enclosing loops; Break and Continue need it above zero.
    int loop_depth_ = 0;
    // Current depth counted by Nest.
    int nesting_ = 0;
};

// Constants, variables, indexing, conversions and unary or binary operators count as pure when all
// their parts are. Every other node, meaning user, host and built-in calls, counts as not pure. An
// operand is pure in this sense only when it is made of no calls.
bool is_pure(const Expr &e)
{
    if (dynamic_cast<const ConstExpr *>(&e) || dynamic_cast<const VarExpr *>(&e))
        return true;
    if (const auto *x = dynamic_cast<const IndexExpr *>(&e))
        return (!x->str || is_pure(*x->str)) && is_pure(*x->index);
    if (const auto *c = dynamic_cast<const ConvertExpr *>(&e))
        return is_pure(*c->operand);
    if (const auto *u = dynamic_cast<const UnaryExpr *>(&e))
        return is_pure(*u->operand);
    if (const auto *b = dynamic_cast<const BinaryExpr *>(&e))
        return is_pure(*b->left) && is_pure(*b->right);
    return false;  // calls
}

}  // namespace

// A CompileError becomes the result's single message, and result.program stays unset. Only
// CompileError is caught; any other exception reaches the caller.
CompileResult compile_source(std::string_view source, const UnitHandler &on_uses)
{
    CompileResult result;
    try {
        Compiler c(source, on_uses);
        result.program = c.compile();
    } catch (const CompileError &e) {
        result.messages.push_back(Message{e.pos, e.text});
    }
    return result;
}

}  // namespace qvscript::detail
