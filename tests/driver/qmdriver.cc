// qmdriver: drives the windows of a running setup from another process, for
// tests under Wine. Clicks are posted (PostMessage), never sent: a sent
// click that opens a modal box would block the driver until it closes.
//
//   qmdriver wait    WINDOW [--timeout S]            the window exists; prints its handle
//   qmdriver gone    WINDOW [--timeout S]            no such window exists any more
//   qmdriver text    WINDOW [--id N] [--timeout S]   prints the window's or control's text
//   qmdriver click   WINDOW --id N [--timeout S]     posts BM_CLICK to control N
//   qmdriver command WINDOW --id N [--timeout S]     posts WM_COMMAND (N, BN_CLICKED) to the window
//   qmdriver answer  [--title T] [--text SUB] [--button N] [--timeout S]
//                    finds a message box (class #32770) with title T whose text
//                    contains SUB, prints its text and posts WM_COMMAND N
//                    (default 1, OK) to it
//   qmdriver settext WINDOW --id N --text T          sets control N's text (an edit)
//   qmdriver state   WINDOW --id N                   prints checked=C enabled=E visible=V
//   qmdriver select  WINDOW --id N (--index I | --item T)
//                    chooses item I (or the item reading T) of a list or combo and
//                    tells the window as a user's choice would; a radio or check
//                    button N is clicked instead
//   qmdriver key     WINDOW [--id N] --key K         posts key K (enter, escape, tab, f1,
//                    space, or a number) to control N or the window's focus
//   qmdriver enter   WINDOW [--id N]                 the same as key --key enter
//   qmdriver pixel   WINDOW --x X --y Y [--timeout S] prints the client pixel as RRGGBB
//   qmdriver edit    WINDOW --id N --value TEXT [--timeout S]
//                    sets control N's text (WM_SETTEXT, with a time limit)
//   qmdriver enter   WINDOW [--timeout S]            posts the Enter key to the window's
//                    focused control, so the dialog's own keyboard handling
//                    picks the default button
//   qmdriver close   WINDOW [--timeout S]            posts SC_CLOSE, as the close box does
//   qmdriver list    [--children]                    lists the top-level windows
//   qmdriver dde     --service S --topic T (--request ITEM | --execute DATA)
//                    [--slot N] [--timeout S]
//                    one DDE transaction in CF_TEXT: prints a request's text, or
//                    with --slot N the answer cut into N-byte slots, a line each;
//                    exit 3 when no conversation opens within the timeout,
//                    4 when the transaction fails
//
// WINDOW is --class C and/or --title T (exact, case-sensitive for the title,
// case-insensitive for the class); hidden windows count. Control N is the
// window's child N, else its first visible descendant N (a wizard page's
// control inside the frame). The timeout
// defaults to 10 s. Exit codes: 0 success, 1 bad usage, 2 timeout (with a
// message on standard error).
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
  std::string command;
  const char* cls = nullptr;
  const char* title = nullptr;
  const char* text = nullptr;
  const char* value = nullptr;
  const char* item = nullptr;
  const char* key = nullptr;
  int index = -1;
  int id = -1;
  int button = IDOK;
  int x = -1, y = -1;
  double timeout = 10;
  bool children = false;
  const char* service = nullptr;
  const char* topic = nullptr;
  const char* request = nullptr;
  const char* execute = nullptr;
  int slot = 0;
};

int Usage(const char* why) {
  fprintf(stderr, "qmdriver: %s\nusage: qmdriver wait|gone|text|click|command|close|answer|pixel|list|dde "
                  "[--class C] [--title T] [--id N] [--text SUB] [--button N] [--x X --y Y] "
                  "[--timeout S] [--children]\n", why);
  return 1;
}

std::string WindowText(HWND w) {
  // WM_GETTEXT crosses processes; a window that hangs must not hang us.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return "";
  std::wstring wide(length + 1, L'\0');
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(&wide[0]),
                           SMTO_ABORTIFHUNG, 2000, &n))
    return "";
  wide.resize(n < wide.size() ? n : wide.size() - 1);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (m <= 1) return std::string();
  std::string utf8(m, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], m, nullptr, nullptr);
  utf8.resize(m - 1);
  return utf8;
}

std::string ClassOf(HWND w) {
  char c[256];
  int n = GetClassNameA(w, c, sizeof c);
  return n > 0 ? std::string(c, n) : std::string();
}

struct Search {
  const Options* o;
  const char* cls;
  HWND found;
};

BOOL CALLBACK AddStaticText(HWND w, LPARAM p) {
  if (lstrcmpiA(ClassOf(w).c_str(), "Static") == 0) {
    std::string* text = reinterpret_cast<std::string*>(p);
    std::string part = WindowText(w);
    if (!part.empty()) *text += (text->empty() ? "" : "\n") + part;
  }
  return TRUE;
}

// A system message box keeps its text in control 0xFFFF; the setup's own
// message dialog in a static of its own id: then every static's text counts.
std::string BoxText(HWND box) {
  HWND body = GetDlgItem(box, 0xFFFF);
  if (body) return WindowText(body);
  std::string text;
  EnumChildWindows(box, AddStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

bool Matches(HWND w, const Options& o, const char* cls) {
  if (cls && lstrcmpiA(ClassOf(w).c_str(), cls) != 0) return false;
  if (o.title && WindowText(w) != o.title) return false;
  if (o.command == "answer" && o.text && BoxText(w).find(o.text) == std::string::npos) return false;
  return true;
}

BOOL CALLBACK Visit(HWND w, LPARAM p) {
  Search* s = reinterpret_cast<Search*>(p);
  if (Matches(w, *s->o, s->cls)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindTop(const Options& o, const char* cls) {
  Search s = {&o, cls, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// A control of a page inside a frame (a wizard page is a child dialog of
// its frame): the first visible descendant with the id.
struct IdSearch {
  int id;
  HWND found;
};
BOOL CALLBACK VisitChild(HWND w, LPARAM p) {
  IdSearch* s = reinterpret_cast<IdSearch*>(p);
  if (GetDlgCtrlID(w) == s->id && IsWindowVisible(w)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND FindControl(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  IdSearch s = {id, nullptr};
  EnumChildWindows(window, VisitChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::string Describe(const Options& o, const char* cls) {
  std::string d;
  if (cls) d += " class=\"" + std::string(cls) + "\"";
  if (o.title) d += " title=\"" + std::string(o.title) + "\"";
  if (o.text) d += " text containing \"" + std::string(o.text) + "\"";
  if (o.id >= 0) d += " control " + std::to_string(o.id);
  return d;
}

// Polls every 100 ms until `found` returns a window or the time is up.
template <typename F>
HWND Poll(const Options& o, F found) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND w = found()) return w;
    if (GetTickCount() - start >= DWORD(o.timeout * 1000)) return nullptr;
    Sleep(100);
  }
}

int Timeout(const Options& o, const char* cls, const char* what) {
  fprintf(stderr, "qmdriver: timeout after %g s %s%s\n", o.timeout, what,
          Describe(o, cls).c_str());
  return 2;
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
  RECT r;
  GetWindowRect(w, &r);
  printf("    0x%08lX id=%d class=\"%s\" text=\"%s\" visible=%d\n",
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)), GetDlgCtrlID(w),
         ClassOf(w).c_str(), WindowText(w).c_str(), IsWindowVisible(w) ? 1 : 0);
  return TRUE;
}

BOOL CALLBACK PrintTop(HWND w, LPARAM children) {
  RECT r;
  GetWindowRect(w, &r);
  printf("0x%08lX class=\"%s\" title=\"%s\" visible=%d rect=%ld,%ld,%ld,%ld\n",
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)), ClassOf(w).c_str(),
         WindowText(w).c_str(), IsWindowVisible(w) ? 1 : 0, r.left, r.top, r.right, r.bottom);
  if (children) EnumChildWindows(w, PrintChild, 0);
  return TRUE;
}

bool ParseInt(const char* s, int* out) {
  char* end = nullptr;
  long v = strtol(s, &end, 0);
  if (!*s || *end) return false;
  *out = int(v);
  return true;
}

// Sent messages cross processes; one that hangs must not hang us.
LRESULT Send(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r)) return -1;
  return LRESULT(r);
}

std::wstring Wide(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &w[0], n);
  return w;
}

int KeyCode(const char* name) {
  static const struct { const char* name; int vk; } keys[] = {
      {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB}, {"f1", VK_F1}, {"space", VK_SPACE}};
  for (const auto& k : keys)
    if (lstrcmpiA(name, k.name) == 0) return k.vk;
  int vk = 0;
  return ParseInt(name, &vk) && vk > 0 && vk < 256 ? vk : 0;
}

// The control that has the keyboard focus in the window's thread; the window
// itself when none has.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
    return info.hwndFocus;
  return window;
}

// WM_SETTEXT on an edit notifies its parent (EN_CHANGE) as typing would.
int SetText(HWND control, const char* utf8) {
  std::wstring w = Wide(utf8);
  if (Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str())) != TRUE) {
    fprintf(stderr, "qmdriver: control %d refused the text\n", GetDlgCtrlID(control));
    return 2;
  }
  return 0;
}

int Select(HWND control, const Options& o) {
  std::string cls = ClassOf(control);
  int id = GetDlgCtrlID(control);
  HWND parent = GetParent(control);
  if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    PostMessageA(control, BM_CLICK, 0, 0);
    return 0;
  }
  bool combo = lstrcmpiA(cls.c_str(), "ComboBox") == 0;
  if (!combo && lstrcmpiA(cls.c_str(), "ListBox") != 0) {
    fprintf(stderr, "qmdriver: control %d is a %s, not a list, combo or button\n", id, cls.c_str());
    return 1;
  }
  int index = o.index;
  if (o.item) {
    std::wstring w = Wide(o.item);
    index = int(Send(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, WPARAM(-1),
                     reinterpret_cast<LPARAM>(w.c_str())));
  }
  int count = int(Send(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  if (index < 0 || index >= count) {
    fprintf(stderr, "qmdriver: control %d has no item %s (%d items)\n", id,
            o.item ? o.item : std::to_string(o.index).c_str(), count);
    return 2;
  }
  if (combo) {
    Send(control, CB_SETCURSEL, WPARAM(index), 0);
    PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  } else {
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
      Send(control, LB_SETSEL, TRUE, index);
    } else {
      Send(control, LB_SETCURSEL, WPARAM(index), 0);
    }
    PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  }
  return 0;
}

HDDEDATA CALLBACK DdeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

// Handles what the server posted behind its answer (Wine posts an extra
// acknowledgement after each data reply).
void Drain(DWORD ms) {
  DWORD start = GetTickCount();
  MSG m;
  do {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  } while (GetTickCount() - start < ms);
}

int Dde(const Options& o) {
  if (!o.service || !o.topic || (!o.request == !o.execute))
    return Usage("dde needs --service, --topic and one of --request or --execute");
  DWORD inst = 0;
  if (DdeInitializeA(&inst, DdeClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    fprintf(stderr, "qmdriver: no DDE instance\n");
    return 4;
  }
  HSZ service = DdeCreateStringHandleA(inst, o.service, CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(inst, o.topic, CP_WINANSI);
  HCONV conv = nullptr;
  DWORD start = GetTickCount();
  for (;;) {
    conv = DdeConnect(inst, service, topic, nullptr);
    if (conv || GetTickCount() - start >= DWORD(o.timeout * 1000)) break;
    Drain(100);
  }
  int rc = 0;
  if (!conv) {
    fprintf(stderr, "qmdriver: no DDE conversation with %s on %s\n", o.service, o.topic);
    rc = 3;
  } else if (o.request) {
    HSZ item = DdeCreateStringHandleA(inst, o.request, CP_WINANSI);
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
    if (!d) {
      fprintf(stderr, "qmdriver: the request %s was answered with nothing\n", o.request);
      rc = 4;
    } else {
      DWORD size = DdeGetData(d, nullptr, 0, 0);
      std::string bytes(size, '\0');
      if (size) DdeGetData(d, reinterpret_cast<LPBYTE>(&bytes[0]), size, 0);
      DdeFreeDataHandle(d);
      if (o.slot > 0) {
        for (size_t at = 0; at < bytes.size(); at += size_t(o.slot))
          printf("%s\n", std::string(bytes.c_str() + at,
                                     strnlen(bytes.c_str() + at, bytes.size() - at)).c_str());
      } else {
        printf("%s\n", bytes.c_str());
      }
    }
    DdeFreeStringHandle(inst, item);
  } else {
    DWORD result = 0;
    HDDEDATA ok = DdeClientTransaction(
        reinterpret_cast<LPBYTE>(const_cast<char*>(o.execute)), DWORD(strlen(o.execute) + 1),
        conv, nullptr, CF_TEXT, XTYP_EXECUTE, 5000, &result);
    // A refusal is a negative acknowledgement: no DDE_FACK in the status.
    if (!ok || !(result & DDE_FACK)) {
      fprintf(stderr, "qmdriver: the execute on %s was refused\n", o.topic);
      rc = 4;
    }
  }
  Drain(100);
  if (conv) DdeDisconnect(conv);
  DdeFreeStringHandle(inst, service);
  DdeFreeStringHandle(inst, topic);
  DdeUninitialize(inst);
  fflush(stdout);
  return rc;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  Options o;
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--children") {
      o.children = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("no value for " + a).c_str());
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--class") o.cls = v;
    else if (a == "--title") o.title = v;
    else if (a == "--text") o.text = v;
    else if (a == "--value") o.value = v;
    else if (a == "--id") ok = ParseInt(v, &o.id);
    else if (a == "--item") o.item = v;
    else if (a == "--key") o.key = v;
    else if (a == "--index") ok = ParseInt(v, &o.index);
    else if (a == "--button") ok = ParseInt(v, &o.button);
    else if (a == "--x") ok = ParseInt(v, &o.x);
    else if (a == "--y") ok = ParseInt(v, &o.y);
    else if (a == "--timeout") o.timeout = atof(v);
    else if (a == "--service") o.service = v;
    else if (a == "--topic") o.topic = v;
    else if (a == "--request") o.request = v;
    else if (a == "--execute") o.execute = v;
    else if (a == "--slot") ok = ParseInt(v, &o.slot);
    else return Usage(("unknown option " + a).c_str());
    if (!ok) return Usage(("bad number for " + a).c_str());
  }

  if (o.command == "dde") return Dde(o);
  if (o.command == "list") {
    EnumWindows(PrintTop, o.children);
    return 0;
  }
  if (o.command == "answer") {
    HWND box = Poll(o, [&] { return FindTop(o, "#32770"); });
    if (!box) return Timeout(o, "#32770", "waiting for the message box");
    printf("%s\n", BoxText(box).c_str());
    fflush(stdout);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(o.button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, o.button)));
    return 0;
  }
  if (!o.cls && !o.title) return Usage("name the window with --class and/or --title");

  if (o.command == "gone") {
    HWND none = Poll(o, [&] { return FindTop(o, o.cls) ? nullptr : HWND(1); });
    return none ? 0 : Timeout(o, o.cls, "waiting for the window to go");
  }
  if (o.command == "enter") {
    o.command = "key";
    o.key = "enter";
  }
  bool needsId = o.command == "click" || o.command == "command" || o.command == "settext" ||
                 o.command == "state" || o.command == "select" || o.command == "edit";
  bool wantsControl = needsId || ((o.command == "text" || o.command == "key") && o.id >= 0);
  if (needsId && o.id < 0) return Usage("--id is needed");
  if (o.command == "edit" && !o.value) return Usage("--value is needed");
  if (o.command == "settext" && !o.text) return Usage("settext needs --text");
  if (o.command == "select" && (o.index < 0) == !o.item)
    return Usage("select needs one of --index or --item");
  int vk = 0;
  if (o.command == "key" && (!o.key || !(vk = KeyCode(o.key))))
    return Usage("key needs --key enter, escape, tab, f1, space or a number");
  HWND window = nullptr, control = nullptr;
  HWND hit = Poll(o, [&]() -> HWND {
    window = FindTop(o, o.cls);
    if (!window || !wantsControl) return window;
    control = FindControl(window, o.id);
    return control;
  });
  if (!hit) return Timeout(o, o.cls, "waiting for");

  if (o.command == "wait") {
    printf("0x%08lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
  } else if (o.command == "text") {
    printf("%s\n", WindowText(control ? control : window).c_str());
  } else if (o.command == "click") {
    PostMessageA(control, BM_CLICK, 0, 0);
  } else if (o.command == "command") {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(o.id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
  } else if (o.command == "edit") {
    // ANSI text: the setup's controls are ANSI windows.
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(o.value),
                             SMTO_ABORTIFHUNG, 2000, &r)) {
      fprintf(stderr, "qmdriver: control %d did not take its text\n", o.id);
      return 2;
    }
  } else if (o.command == "settext") {
    return SetText(control, o.text);
  } else if (o.command == "state") {
    printf("checked=%d enabled=%d visible=%d\n", int(Send(control, BM_GETCHECK, 0, 0)),
           IsWindowEnabled(control) ? 1 : 0, IsWindowVisible(control) ? 1 : 0);
  } else if (o.command == "select") {
    return Select(control, o);
  } else if (o.command == "key") {
    HWND target = control ? control : FocusOf(window);
    PostMessageA(target, WM_KEYDOWN, WPARAM(vk), 1);
    PostMessageA(target, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u));
  } else if (o.command == "close") {
    // What the close box sends: the window's own WM_CLOSE handling follows.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (o.command == "pixel") {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, o.x, o.y);
    ReleaseDC(window, dc);
    if (c == CLR_INVALID) {
      fprintf(stderr, "qmdriver: no pixel at %d,%d\n", o.x, o.y);
      return 2;
    }
    printf("%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
  } else {
    return Usage(("unknown command " + o.command).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (...) {
    fprintf(stderr, "qmdriver: internal failure\n");
    return 1;
  }
}
