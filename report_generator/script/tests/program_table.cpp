/*
 * Builds one shared table of script programs, each paired with the exact text it must print, the
 * tags present before it runs and the tag adds it must leave behind. Each entry is
 * brace-initialised through ProgramCase's constructor. A three-item entry therefore takes no
 * starting tags and no expected adds, and counts as matching Free Pascal. Entries ending in `{},
 * {}, false` opt out of that comparison. Sources are raw string literals closed by `)PAS"`, so
 * quotes, braces, `#` character codes and line breaks reach the engine exactly as written. Callers
 * reach the table only through program_table, which hands back one long-lived instance.
 */
#include "program_table.h"

namespace qvscript::testing {

// Returns a reference rather than a copy. Because the vector is a function-local static, it lives
// until program exit, so a kept reference stays valid and every call sees the same entries in the
// same order.
const std::vector<ProgramCase> &program_table()
{
    // Initialised once, on the first call, and the language guarantees a single initialisation
    // even when threads race to call. Each expected string is the plain concatenation of
    // everything TMWrite and TMWriteln emit, with "\n" per line end. For example,
    // integer_arithmetic expects -17 div 5 to give -3 and -17 mod 5 to give -2, truncating toward
    // zero. The writes entry expects "ab\n\nc" with no final line end, because its last call is
    // TMWrite. The tags entry starts with Code=12, reads it back as CODE, adds Doubled=1212, and
    // expects the later add of 'code' to be refused as "!Adding code=replaced? failed!".
    static const std::vector<ProgramCase> kTable = {
        {"comments_and_case",
         R"PAS({ brace comment } (* paren comment *) // line comment
VAR x: INTEGER;
BEGIN
  X := 2; { inline } x := x (* mid *) + 1; // trailing
  tmwriteln(inttostr(X));
  TmWriteLn('{not a comment}' + '(*nor this*)' + '//nor this');
END.
)PAS",
         "3\n{not a comment}(*nor this*)//nor this\n"},

        {"string_literals",
         R"PAS(var s: string;
begin
  s := 'It''s';
  TMWriteln(s);
  TMWriteln('a'#66#$43'd');
  TMWriteln('''');
  TMWriteln('');
  s := 'x'#0'y';
  TMWriteln(IntToStr(Length(#13#10)) + IntToStr(Ord(s[2])) + IntToStr(Length(s)));
end.
)PAS",
         "It's\naBCd\n'\n\n203\n"},

        {"integer_arithmetic",
         R"PAS(var a, b: Integer;
begin
  a := 17; b := 5;
  TMWriteln(IntToStr(a + b * 2) + ' ' + IntToStr((a + b) * 2) + ' ' + IntToStr(a div b) + ' ' + IntToStr(a mod b));
  TMWriteln(IntToStr(-a div b) + ' ' + IntToStr(-a mod b) + ' ' + IntToStr(a mod -b) + ' ' + IntToStr(-7 div 2));
  TMWriteln(IntToStr(a and b) + ' ' + IntToStr(a or b) + ' ' + IntToStr(a xor b) + ' ' + IntToStr(not a));
  TMWriteln(IntToStr(1 shl 10) + ' ' + IntToStr(a shr 2) + ' ' + IntToStr(-a));
  TMWriteln(IntToStr(-2 * 3 + 10) + ' ' + IntToStr(2 + 3 * 4 - 1) + ' ' + IntToStr(-(2 + 3)) + ' ' + IntToStr(+5));
end.
)PAS",
         "27 44 3 2\n-3 -2 2 -3\n1 21 20 -18\n1024 4 -17\n4 13 -5 5\n"},

        // Integer arithmetic is 32-bit and wraps, in expressions too (Free
        // Pascal on a 64-bit machine widens intermediate results).
        {"integer_wraparound",
         R"PAS(var a: Integer;
begin
  a := 2147483647;
  a := a + 1;
  TMWriteln(IntToStr(a));
  a := $7FFFFFFF;
  TMWriteln(IntToStr(a * 2));
  TMWriteln(IntToStr(-1 shr 28));
  TMWriteln(IntToStr($FFFFFFFF));
  a := -2147483647 - 1;
  TMWriteln(IntToStr(a div -1) + ' ' + IntToStr(a mod -1) + ' ' + IntToStr(-a));
end.
)PAS",
         "-2147483648\n-2\n15\n-1\n-2147483648 0 -2147483648\n",
         {},
         {},
         false},

        {"real_arithmetic",
         R"PAS(var d, e: Double; x: Extended; r: Real; i: Integer;
begin
  d := 1.5; e := 2; i := 3;
  TMWriteln(FloatToStr(d * e + i));
  TMWriteln(FloatToStr(7 / 2) + ' ' + FloatToStr(i / 4) + ' ' + FloatToStr(-d));
  x := 1e3; r := 2.5E-2;
  TMWriteln(FloatToStr(x) + ' ' + FloatToStr(r));
  if d < i then TMWriteln('mixed compare');
  d := 0.1;
  e := 0.2;
  TMWriteln(FloatToStr(d + e));
  d := i;
  d := d / 2;
  if d = 1.5 then TMWriteln('1.5');
  d := i div 2 + 0.25;
  TMWriteln(FloatToStr(d) + ' ' + FloatToStr(-d * 4));
end.
)PAS",
         "6\n3.5 0.75 -1.5\n1000 0.025\nmixed compare\n0.3\n1.5\n1.25 -5\n"},

        {"float_to_str_forms",
         R"PAS(begin
  TMWriteln(FloatToStr(100) + ' ' + FloatToStr(1e15) + ' ' + FloatToStr(1e14) + ' ' + FloatToStr(0.00001) + ' ' + FloatToStr(0.000001));
  TMWriteln(FloatToStr(1/3) + ' ' + FloatToStr(-2.5e-7) + ' ' + FloatToStr(123456789012345678.0) + ' ' + FloatToStr(12.5) + ' ' + FloatToStr(0));
end.
)PAS",
         "100 1E15 100000000000000 0.00001 1E-6\n0.333333333333333 -2.5E-7 1.23456789012346E17 12.5 0\n"},

        {"format_integers",
         R"PAS(begin
  TMWriteln(Format('[%d] [%5d] [%-5d] [%.4d] [%.5d] [%x] [%.4X] [%u] [%%]', [42, 42, 42, 42, -42, 255, 10, -1]));
  TMWriteln(Format('%x %d', [-1, -2147483647 - 1]));
end.
)PAS",
         "[42] [   42] [42   ] [0042] [-00042] [FF] [000A] [4294967295] [%]\nFFFFFFFF -2147483648\n"},

        {"format_reals",
         R"PAS(var d: Double;
begin
  d := 3.14159;
  TMWriteln(Format('[%f] [%.2f] [%8.3f] [%.0f] [%-8.1f] [%n] [%.1n]', [d, d, d, d, d, 1234567.891, -1234.56]));
  TMWriteln(Format('[%.2f] [%.2f] [%.0f] [%.0f] [%.0f] [%.2f] [%.1f]', [2.675, 1.005, 0.5, 1.5, 2.5, -0.001, 0.05]));
  TMWriteln(Format('[%g] [%.3g] [%g] [%.0n]', [0.1, 1234.5, 1e-6, 999.5]));
end.
)PAS",
         "[3.14] [3.14] [   3.142] [3] [3.1     ] [1,234,567.89] [-1,234.6]\n"
         "[2.68] [1.01] [1] [2] [3] [0.00] [0.1]\n"
         "[0.1] [1.23E3] [1E-6] [1,000]\n"},

        // %e has 15 digits in all by default and a three-digit exponent.
        {"format_exponent",
         R"PAS(begin
  TMWriteln(Format('[%.3e] [%e] [%.2e] [%e]', [-1.0, 1234.5, 12345.678, 0.0]));
end.
)PAS",
         "[-1.00E+000] [1.23450000000000E+003] [1.2E+004] [0.00000000000000E+000]\n",
         {},
         {},
         false},

        {"format_strings_and_indexes",
         R"PAS(begin
  TMWriteln(Format('[%s] [%5s] [%-5s] [%.2s] [%5.1s] [%s]', ['abc', 'abc', 'abc', 'abc', 'abc', 'x']));
  TMWriteln(Format('%1:s-%0:s-%s', ['a', 'b']));
  TMWriteln(Format('[%*d] [%s]', [6, 42, #65]));
  TMWriteln(Format('no args', []));
end.
)PAS",
         "[abc] [  abc] [abc  ] [ab] [    a] [x]\nb-a-b\n[    42] [A]\nno args\n"},

        {"boolean_logic",
         R"PAS(var t, f: Boolean; calls: Integer;
function Touch(v: Boolean): Boolean;
begin
  calls := calls + 1;
  Result := v;
end;
begin
  t := True; f := False;
  if t and not f then TMWriteln('and-not');
  if (t xor f) and not (t xor t) then TMWriteln('xor');
  if f or t then TMWriteln('or');
  calls := 0;
  if f and Touch(True) then TMWriteln('never');
  if t or Touch(True) then TMWriteln('short');
  TMWriteln(IntToStr(calls));
  if (1 < 2) = True then TMWriteln('bool compare');
  if False < True then TMWriteln('ordered');
  if not (1 > 2) and (2 > 1) then TMWriteln('not binds tight');
end.
)PAS",
         "and-not\nxor\nor\nshort\n0\nbool compare\nordered\nnot binds tight\n"},

        {"comparisons",
         R"PAS(var s: string; c: Char;
begin
  s := 'abc'; c := 'b';
  if s < 'abd' then TMWriteln('lt');
  if s <= 'abc' then TMWriteln('le');
  if 'b' > 'abc' then TMWriteln('gt');
  if s <> 'ABC' then TMWriteln('case matters');
  if c = 'b' then TMWriteln('char eq');
  if c < 'c' then TMWriteln('char lt');
  if s[2] = c then TMWriteln('index eq');
  if 'ab' < 'abc' then TMWriteln('prefix');
  if #200 > 'z' then TMWriteln('unsigned');
  if c + 'x' = 'bx' then TMWriteln('char concat');
  if 2.5 > 2 then TMWriteln('real int');
  if s >= 'abc' then TMWriteln('ge');
end.
)PAS",
         "lt\nle\ngt\ncase matters\nchar eq\nchar lt\nindex eq\nprefix\nunsigned\nchar concat\nreal int\nge\n"},

        {"if_else",
         R"PAS(var i: Integer;
begin
  for i := 1 to 4 do
    if i = 1 then TMWriteln('one')
    else if i = 2 then TMWriteln('two')
    else if i = 3 then
      if False then TMWriteln('never') else TMWriteln('three (dangling else)')
    else TMWriteln('four');
end.
)PAS",
         "one\ntwo\nthree (dangling else)\nfour\n"},

        {"case_statement",
         R"PAS(var i: Integer; c: Char; s: string;
begin
  for i := -1 to 7 do
  begin
    case i of
      -1: s := 'minus one';
      0: ;
      1, 3: s := 'odd';
      2, 4..5: begin s := 'two'; s := s + '+'; end;
    else
      s := 'else';
      s := s + '!';
    end;
    TMWrite(s + ' ');
  end;
  TMWriteln('');
  for c := 'a' to 'e' do
    case c of
      'a'..'b': TMWrite('x');
      'c': TMWrite('y');
    end;
  TMWriteln('');
  case 2 + 3 of
    5: TMWriteln('folded selector');
  end;
  case True of
    False: TMWriteln('no');
    True: TMWriteln('boolean selector');
  end;
end.
)PAS",
         "minus one minus one odd two+ odd two+ two+ else! else! \nxxy\nfolded selector\nboolean selector\n"},

        {"for_loops",
         R"PAS(var i, n: Integer; c: Char; s: string;
begin
  s := '';
  for i := 1 to 5 do s := s + IntToStr(i);
  TMWriteln(s);
  s := '';
  for i := 5 downto 1 do s := s + IntToStr(i);
  TMWriteln(s);
  n := 0;
  for i := 3 to 1 do n := n + 1;
  for i := 1 downto 3 do n := n + 1;
  TMWriteln(IntToStr(n));
  n := 3;
  s := '';
  for i := 1 to n do begin n := 10; s := s + IntToStr(i); end;
  TMWriteln(s);
  s := '';
  for c := 'x' to 'z' do s := s + c;
  TMWriteln(s);
  n := 0;
  for i := 7 to 7 do n := n + i;
  TMWriteln(IntToStr(n));
end.
)PAS",
         "12345\n54321\n0\n123\nxyz\n7\n"},

        {"while_repeat_break_continue",
         R"PAS(var i, n: Integer; s: string;
begin
  i := 0; s := '';
  while i < 10 do
  begin
    i := i + 1;
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    s := s + IntToStr(i);
  end;
  TMWriteln(s);
  i := 0; s := '';
  repeat
    i := i + 1;
    if i = 2 then Continue;
    s := s + IntToStr(i);
  until i >= 4;
  TMWriteln(s);
  s := '';
  for i := 1 to 10 do
  begin
    if i = 3 then Continue;
    if i = 6 then Break;
    s := s + IntToStr(i);
  end;
  TMWriteln(s);
  n := 0;
  for i := 1 to 3 do
    repeat
      n := n + 1;
      if n > 100 then Break;
    until n mod 5 = 0;
  TMWriteln(IntToStr(n));
  n := 0;
  while False do n := 1;
  repeat n := n + 1 until True;
  TMWriteln(IntToStr(n));
end.
)PAS",
         "1357\n134\n1245\n15\n1\n"},

        {"routines_and_parameters",
         R"PAS(var g: Integer;
procedure Bump(var x: Integer; by: Integer);
begin
  x := x + by;
  by := 0;
end;
function Twice(const s: string): string;
begin
  Result := s;
  Result := Result + s;
end;
function Sum3(a, b, c: Integer): Integer;
begin
  Sum3 := a + b + c;
end;
procedure Swap(var a, b: string);
var t: string;
begin
  t := a; a := b; b := t;
end;
procedure Reset(var c: Char; var d: Double; var f: Boolean);
begin
  c := 'r'; d := d * 2; f := not f;
end;
var k: Integer; p, q: string; c: Char; d: Double; f: Boolean;
begin
  g := 1; k := 5;
  Bump(g, k);
  Bump(g, 10);
  TMWriteln(IntToStr(g) + ' ' + IntToStr(k));
  TMWriteln(Twice('ab') + ' ' + IntToStr(Sum3(1, 2, 3)));
  p := 'left'; q := 'right';
  Swap(p, q);
  TMWriteln(p + ' ' + q);
  c := 'a'; d := 1.25; f := False;
  Reset(c, d, f);
  if f then TMWriteln(c + ' ' + FloatToStr(d));
end.
)PAS",
         "16 5\nabab 6\nright left\nr 2.5\n"},

        {"recursion_and_exit",
         R"PAS(function Fib(n: Integer): Integer;
begin
  if n < 2 then
  begin
    Result := n;
    Exit;
  end;
  Result := Fib(n - 1) + Fib(n - 2);
end;
function FirstSpace(const s: string): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to Length(s) do
    if s[i] = ' ' then
    begin
      Result := i;
      Exit;
    end;
end;
function Find(const s: string; c: Char): Integer;
var i, j: Integer;
begin
  Result := -1;
  for i := 1 to 3 do
    for j := 1 to Length(s) do
      if (s[j] = c) and (i = 2) then
      begin
        Result := i * 100 + j;
        Exit;
      end;
end;
begin
  TMWriteln(IntToStr(Fib(20)));
  TMWriteln(IntToStr(FirstSpace('ab cd ef')) + ' ' + IntToStr(FirstSpace('none')));
  TMWriteln(IntToStr(Find('abc', 'c')) + ' ' + IntToStr(Find('abc', 'z')));
  Exit;
  TMWriteln('not reached');
end.
)PAS",
         "6765\n3 0\n203 -1\n"},

        {"zero_argument_calls_and_scopes",
         R"PAS(var x: Integer;
function Next: Integer;
begin
  x := x + 1;
  Result := x;
end;
procedure Shadow;
var x: Integer;
begin
  x := 100;
  TMWriteln('local ' + IntToStr(x));
end;
begin
  x := 0;
  TMWriteln(IntToStr(Next) + IntToStr(Next()) + IntToStr(Next));
  Shadow;
  Shadow();
  TMWriteln('global ' + IntToStr(x));
end.
)PAS",
         "123\nlocal 100\nlocal 100\nglobal 3\n"},

        {"constants",
         R"PAS(const
  Base = 10;
  Limit = Base * 3 + 2;
  Greeting = 'Hello';
  Sep = ', ';
  Half = 0.5;
  Letter = 'Q';
  Yes = True;
var i: Integer;
begin
  i := Limit;
  TMWriteln(Greeting + Sep + IntToStr(i) + ' ' + FloatToStr(Half * 3) + ' ' + Letter);
  if Yes then TMWriteln(IntToStr(Ord(Letter)) + ' ' + Chr(Ord(Letter) + 1));
end.
)PAS",
         "Hello, 32 1.5 Q\n81 R\n"},

        {"string_routines",
         R"PAS(var s: string;
begin
  s := 'Hello World';
  TMWriteln(IntToStr(Length(s)) + ' ' + Copy(s, 7, 5) + ' ' + Copy(s, 7, 100) + '|' + Copy(s, 20, 2) + '|' + Copy(s, 0, 3) + '|' + Copy(s, 3, -1) + '|');
  TMWriteln(IntToStr(Pos('o', s)) + ' ' + IntToStr(Pos('World', s)) + ' ' + IntToStr(Pos('x', s)) + ' ' + IntToStr(Pos('', s)));
  Delete(s, 6, 6);
  TMWriteln(s + '|');
  Insert(', there', s, 6);
  TMWriteln(s);
  Insert('>', s, 1);
  Insert('<', s, 100);
  TMWriteln(s);
  Delete(s, 100, 1);
  Delete(s, 1, 0);
  TMWriteln(UpperCase(s) + ' ' + LowerCase('MiXeD 1') + ' [' + Trim('  pad '#9) + ']' + ' [' + Trim('   ') + ']');
end.
)PAS",
         "11 World World||Hel||\n5 7 0 0\nHello|\nHello, there\n>Hello, there<\n>HELLO, THERE< mixed 1 [pad] []\n"},

        {"conversions",
         R"PAS(var d: Double;
begin
  TMWriteln(IntToStr(StrToInt('42') + StrToInt(' -7') + StrToInt('$10') + StrToInt('0x10') + StrToInt('+1')));
  TMWriteln(IntToStr(StrToIntDef('12a', -1)) + ' ' + IntToStr(StrToIntDef('', 5)) + ' ' + IntToStr(StrToIntDef('2147483647', 0)) + ' ' + IntToStr(StrToIntDef('-2147483648', 0)));
  d := StrToFloat('2.5') + StrToFloat(' 1e2 ') + StrToFloat('-.5');
  TMWriteln(FloatToStr(d));
  TMWriteln(IntToStr(Ord('A')) + ' ' + Chr(97) + ' ' + IntToStr(Ord(True)) + ' ' + IntToStr(Ord(#255)));
end.
)PAS",
         "68\n-1 5 2147483647 -2147483648\n102\n65 a 1 255\n"},

        {"inc_dec",
         R"PAS(var i: Integer; c: Char;
begin
  i := 10;
  Inc(i); Inc(i, 5); Dec(i); Dec(i, 3);
  c := 'a';
  Inc(c); Inc(c, 2);
  Dec(c);
  TMWriteln(IntToStr(i) + ' ' + c);
end.
)PAS",
         "12 c\n"},

        {"string_indexing",
         R"PAS(var s: string; i: Integer;
begin
  s := 'abcdef';
  s[1] := 'A';
  s[Length(s)] := UpperCase(s[6])[1];
  for i := 2 to 3 do s[i] := Chr(Ord(s[i]) - 32);
  TMWriteln(s + ' ' + s[4]);
end.
)PAS",
         "ABCdeF d\n"},

        {"char_and_string_mixing",
         R"PAS(var c: Char; s: string;
begin
  c := 'x';
  s := c;
  s := s + c + 'y';
  s := 'a' + 'b' + s;
  c := s[1];
  TMWriteln(s + ' ' + c + IntToStr(Length(s)));
end.
)PAS",
         "abxxy a5\n"},

        {"nested_calls",
         R"PAS(function Max(a, b: Integer): Integer;
begin
  if a > b then Result := a else Result := b;
end;
begin
  TMWriteln(IntToStr(Max(Max(3, 9), Max(7, 2)) * (2 + 3) - 10 div 3));
end.
)PAS",
         "42\n"},

        {"writes",
         R"PAS(begin
  TMWrite('a');
  TMWrite('');
  TMWriteln('b');
  TMWriteln('');
  TMWrite('c');
end.
)PAS",
         "ab\n\nc"},

        {"tags",
         R"PAS(var v: string;
begin
  v := TMGetTagResult('CODE');
  TMAddTagResult('Doubled', v + v);
  TMAddTagResult('code', 'replaced?');
  TMWriteln(TMGetTagResult('doubled') + '|' + TMGetTagResult('missing') + '|' + TMGetTagResult('Code'));
end.
)PAS",
         "1212||12\n",
         {{"Code", "12"}},
         {"Doubled=1212", "!Adding code=replaced? failed!"}},
    };
    // Exactly two entries, integer_wraparound and format_exponent, set fpc to false. In the first,
    // 2147483647 + 1 must print -2147483648 and $7FFFFFFF * 2 must print -2, from 32-bit wrapping
    // inside the expression itself. In the second, %e must print 1.23450000000000E+003 for 1234.5,
    // with fifteen digits and a three-digit exponent. Every other entry, including the tags case
    // with its non-empty tag lists, keeps the default of true.
    return kTable;
}

}  // namespace qvscript::testing
