{ The four report script routines for Free Pascal, so that report scripts
  compile as ordinary programs: output goes to standard output, the tag
  table is read from the file named by the first argument (name=value
  lines), and the tags the script adds are listed in the file named by the
  second. }
unit tmstub;

{$mode delphi}{$H+}

interface

procedure TMWrite(const s: string);
procedure TMWriteln(const s: string);
function TMGetTagResult(tag: string): string;
procedure TMAddTagResult(const ATag, AResult: string);

implementation

uses
  SysUtils, Classes;

var
  Keys, Values, Added: TStringList;

function IndexOfTag(const tag: string): Integer;
begin
  Result := Keys.IndexOf(LowerCase(tag));
end;

procedure TMWrite(const s: string);
begin
  Write(s);
end;

procedure TMWriteln(const s: string);
begin
  Write(s, #10);
end;

function TMGetTagResult(tag: string): string;
var
  i: Integer;
begin
  i := IndexOfTag(tag);
  if i < 0 then
    Result := ''
  else
    Result := Values[i];
end;

procedure TMAddTagResult(const ATag, AResult: string);
begin
  if IndexOfTag(ATag) >= 0 then
    Added.Add('!Adding ' + ATag + '=' + AResult + ' failed!')
  else
  begin
    Keys.Add(LowerCase(ATag));
    Values.Add(AResult);
    Added.Add(ATag + '=' + AResult);
  end;
end;

procedure LoadTags;
var
  f: TextFile;
  line: string;
  p: Integer;
begin
  if ParamCount < 1 then
    Exit;
  AssignFile(f, ParamStr(1));
  Reset(f);
  while not Eof(f) do
  begin
    ReadLn(f, line);
    p := Pos('=', line);
    if p > 0 then
    begin
      Keys.Add(LowerCase(Copy(line, 1, p - 1)));
      Values.Add(Copy(line, p + 1, MaxInt));
    end;
  end;
  CloseFile(f);
end;

initialization
  Keys := TStringList.Create;
  Keys.CaseSensitive := True;
  Values := TStringList.Create;
  Added := TStringList.Create;
  LoadTags;

finalization
  if ParamCount >= 2 then
    Added.SaveToFile(ParamStr(2));
end.
