/*
 * Builds the script source and manifest texts that the compiler tests feed in, by plain string
 * concatenation. HeaderSource writes what precedes the "records" line, FullSource appends that
 * line and two events to it, and FullManifest supplies the two entries those events name with
 * entry=. Per-language fields go through Per, so the number of strings follows the language count
 * passed in.
 */
#include "full_source.h"

namespace scriptc_test {
namespace {

// A per-language value: "x" for one language, { "x0" "x1" } for more.
std::string Per(int languages, const std::string& base) {
  // The base is pasted in without escaping, so callers pass it in source form: "4\\x7fPROGRAMS"
  // arrives as 4\x7fPROGRAMS and the script compiler decodes the escape.
  if (languages == 1) return "\"" + base + "\"";
  std::string s = "{";
  for (int i = 0; i < languages; ++i) s += " \"" + base + std::to_string(i) + "\"";
  return s + " }";
}

}  // namespace

// The text stops before "records", so a caller can still add header lines, such as a password,
// ahead of it. Backslashes are escaped twice: four in a C++ literal are two in the script source
// and one in the compiled string.
std::string HeaderSource(int languages) {
  std::string s =
      "# test script\n"
      "script flags=0x84 progressMaximum=19959100 buildStamp=1700000000 options=0x18\n"
      "perUser id=\"PU1\" display=\"Disp\" version=3\n"
      "logPath \"%MAINDIR%\\\\zibV6b.log\"\n"
      "font face=\"MS Sans Serif\" size=8 charset=0\n"
      "diskOffsetAdjust 7\n"
      "status fileName=\"stat.mif\" product=\"Prod\"\n";
  if (languages > 1) s += "languages caption=\"Language\" prompt=\"Choose one:\"\n";
  // The language count must not exceed 3, the length of this array.
  const char* names[] = {"English", "Deutsch", "Francais"};
  for (int l = 0; l < languages; ++l) {
    // The codes for three languages come out as 0409, 1409 and 2409.
    s += std::string("language name=\"") + names[l] + "\" code=\"" + std::to_string(l) + "409\"\n";
    s += std::string("title \"Setup ") + names[l] + "\"\n";
    // The compiler refuses a language with fewer than 54 messages, so the loop numbers them 0 to
    // 53.
    for (int m = 0; m < 54; ++m)
      s += "message " + std::to_string(m) + " \"msg " + std::to_string(m) + " \\x7f%s\"\n";
  }
  return s;
}

// Tests depend on positions here: InstallFile must stay first in Main and CustomDialogSet first in
// Cancel, because both are read through their event labels.
std::string FullSource(int L) {
  std::string s = HeaderSource(L);
  // Flags decide whether a record opens a block: Message with style=0x01 and CallDll with 0x02 or
  // 0x13 take a body closed by End, while Message with 0x00 and CallDll with 0x08 stand alone.
  s += "records\n"
       "event Main\n"
       "InstallFile entry=CLIENT flags=0x04 versionMS=0x50006 dest=\"%TEMP%\\\\a.dll\" description=" +
       Per(L, "file") + "\n"
       "CopyLocalFile flags=0x40 dest=\"%MAINDIR%\\\\b\" source=\"%INST%\\\\b\" description=" + Per(L, "copy") +
       " patchSource=\"p\"\n"
       "NoOp flag=1 text=\"t\" s1=" + Per(L, "a") + " s4=" + Per(L, "d") + "\n"
       "Message style=0x01 title=" + Per(L, "T") + " text=" + Per(L, "X") + "\n"
       "  AddLogText text=\"yes\"\n"
       "Else\n"
       "  AddLogText text=\"no\"\n"
       "End\n"
       "Message style=0x00 title=" + Per(L, "Note") + "\n"
       "ProgManCommand flags=2 command=" + Per(L, "[CreateGroup(x)]") + "\n"
       "EditIni file=\"win.ini\" section=\"s\" item=\"a=b\"\n"
       ":Picture\n"
       "DisplayGraphic flags=0x0108 x=10 y=20 file=\"pic.bmp\"\n"
       "ExecuteProgram flags=2 program=\"%TEMP%\\\\ZIBSRP.EXE\" arguments=\"STPARAM=0\"\n"
       "CallDll flags=0x08 function=\"f9\" parameter=" + Per(L, "4\\x7fPROGRAMS") + "\n"
       "CallDll flags=0x02 dll=\"%TEMP%\\\\chk.dll\" function=\"CheckDllVersions\"\n"
       "  AddLogText text=\"old\"\n"
       "End\n"
       "CallDll flags=0x13 dll=\"x.dll\" function=\"Loop\"\n"
       "  Filler\n"
       "End\n"
       "EditRegistry flags=0x01 type=3 key=\"Software\\\\Zib\" data=\"1\" name=\"Count\"\n"
       "DeleteFile flags=0x09 pattern=\"%MAINDIR%\\\\*.tmp\"\n"
       "If MAINDIR eq \"C:\\\\x\"\n"
       "  StartProgMan\n"
       "ElseIf LANG eqi \"english\"\n"
       "  EndProgMan\n"
       "ElseIf \"\" expr [ COUNT 1 add 3 eq ]\n"
       "  CreateDirectory path=\"%MAINDIR%\\\\sub\"\n"
       "Else\n"
       "  If X contains \"y\"\n"
       "  End\n"
       "End\n"
       "While COUNT length \"3\"\n"
       "  GetSystemInfo selector=4 variable=\"OSVER\" parameter=\"\"\n"
       "End\n"
       "While DONE ne \"Yes\" do\n"
       "  TempFileName variable=\"TMPFILE\"\n"
       "End\n"
       "If password \"secret\"\n"
       "End\n"
       "CustomDialogSet entry=DIALOGS variable=\"PAGE\" value=\"1\"\n"
       "PlayMultimedia flags=1 x=-5 y=7 file=\"a.wav\"\n"
       "InstallOdbcDriver library=1 managerVar=\"MGR\" driverVar=\"DRV\" driver=\"d\\x7fk=v\"\n"
       "ConfigureOdbc flags=4 driver=\"d\" attributes=\"DSN=x\"\n"
       "Filler count=40\n"
       "AddLogText text=\"%CRLF%\"\n"
       "RenameFile path=\"a\" newName=\"b\"\n"
       "LogControl mode=2 path=\"%MAINDIR%\\\\new.log\"\n"
       "EndOfEvent\n"
       "event Cancel\n"
       "CustomDialogSet start=&Picture end=5 size=6\n"
       "raw 1c \"raw text\"\n"
       "EndOfEvent\n";
  return s;
}

std::string FullManifest() {
  // The field test expects CLIENT's numbers in the compiled InstallFile record, so a change here
  // needs the same change there.
  return "# entries\n"
         "entry CLIENT start=100 end=900 size=2000 crc=0xDEADBEEF date=22000 time=33000\n"
         "entry DIALOGS start=900 end=1200 size=4000 crc=0x01020304 date=1 time=2\n";
}

}  // namespace scriptc_test
