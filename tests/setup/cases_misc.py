"""Whole-setup cases: a report server that never answers, and destinations
the setup cannot create or write."""
from setup_cases import *  # noqa: F401,F403
from setup_cases import report_server  # noqa: F401
import threading

APP_PATHS_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zib.exe"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zib"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
# The reporter's own deadline for one report (ZIBSRP_TIMEOUT_MS unset).
REPORT_DEADLINE = 20


def start_stalled_server():
    """A server that accepts every report and never answers; each record
    keeps the time its request arrived."""
    server = report_server.ReportServer(lifetime=280, silent=True, on_request=lambda rec: time.time())
    r = wine("reg", "add", APP_PATHS, "/v", "SRPPath", "/d", "http://127.0.0.1:%d/cb/srp.cb" % server.port, "/f")
    check(r.returncode == 0, "SRPPath points at the stalled server")
    return server


def case_stalled_server(work):
    build_setup(work)
    server = start_stalled_server()
    start = time.time()
    code = finish(start_setup("/S"), timeout=200)
    ended = time.time()
    check(code == 0, "a silent run against a server that never answers ends with 0")
    got = reports(server, 3, wait=5)
    check(got == [("00", ""), ("01", ""), ("02", "")], "the reports of stages 0, 1 and 2 reached it (%s)" % got)
    # Stages 0 and 1 start close together in a silent run, on a machine
    # without an identifier yet: both must send the one that was stored.
    sent = {r["query"].get("GUID") for r in server.records}
    stored = reg_value(PREFS, "LastInstallKey") or ""
    check(sent == {stored[1:-1]}, "every report carries the stored identifier (%s, %r)" % (sorted(sent), stored))
    last = [r["observed"] for r in server.records if r["query"].get("STAGE") == "02"]
    waited = ended - last[0] if last else -1
    print("bench: stage-2 wait against a stalled server %.1f s, whole silent run %.1f s" % (waited, ended - start))
    # The request is out before the wait starts; the run ends once the
    # reporter gives up on the answer (its deadline plus Wine's process end).
    check(0 <= waited < REPORT_DEADLINE + 15, "the stage-2 wait ended within the reporter's deadline (%.1f s)" % waited)
    left = {n.lower() for n in os.listdir(temp_dir())}
    check("zibsrp.exe" not in left, "the reporter ended, so its program file was deleted")
    check(os.path.exists(unix_path("C:\\Program Files\\Zib\\Zib.exe")), "the client is installed")


def top_names():
    """What is in C:\\ and in C:\\Program Files: where a destination's
    folders would appear."""
    names = set()
    for folder in ("C:\\", "C:\\Program Files"):
        names |= {folder + n.lower() for n in os.listdir(unix_path(folder))}
    return names


def contents(paths):
    out = {}
    for path in paths:
        full = unix_path(path)
        out[path] = open(full, "rb").read() if os.path.isfile(full) else None
    return out


def plant(files):
    for path, data in files.items():
        full = unix_path(path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(data)


def nothing_reported_good(server):
    check(not any(r["query"].get("STAGE") == "02" for r in server.records), "no stage-2 report")
    check(reg_value(APP_PATHS_KEY, "Path") is None, "no application path written")
    check(not reg_key_exists(UNINSTALL), "no uninstall entry")
    check(reg_value(RUN_KEY, "Quillford Zib") is None, "no autostart value")
    check(reg_value(PREFS, "DataBase") is None, "no client preference")


def refused_on_page(destination, planted, message):
    """The directory page refuses a destination it cannot create: its
    message, the page again, and a cancel there loses nothing."""
    def run_case(work):
        build_setup(work)
        plant(planted)
        before, names = contents(planted), top_names()
        server = start_server()
        run = start_setup()
        page(13)
        choose_directory(destination)
        rc, text = drive("answer", "--title", "Install", "--text", message, "--timeout", "30", timeout=60)
        check(rc == 0, "the page refuses %s: %r" % (destination, text))
        page_text(13, "Select Destination Directory")
        drive("click", "--title", PAGE, "--id", "5")  # Cancel
        confirm_cancel()
        check(finish(run) == 1, "the cancel ends with 1")
        check(reports(server, 2) == [("-2", "error3"), ("00", "")], "reports: stage 0 and the directory page's cancel")
        check(contents(planted) == before, "the user's files are as they were")
        made = sorted(top_names() - names)
        check(not made, "no folder made for the refused destination (%s)" % made)
        nothing_reported_good(server)
    return run_case


def case_unwritable_folder(work):
    """An existing folder in which the run cannot make its temporary folder
    (read-only files hold both names it may take, "temp" and its own): the
    engine's error, an abort, one failure report, and the user's files as
    they were."""
    build_setup(work)
    folder = "C:\\Locked"
    planted = {folder + "\\notes.txt": "the user's notes\n", folder + "\\temp": "a file, not a folder\n",
               folder + "\\Zib Setup Files": "a file, not a folder\n", folder + "\\Zib1.txt": "the user's own file\n"}
    plant(planted)
    for name in ("temp", "Zib Setup Files"):
        os.chmod(unix_path(folder + "\\" + name), 0o444)
    before = contents(planted)
    server = start_server()
    run = start_setup()
    page(13)
    choose_directory(folder)
    rc, _ = drive("answer", "--title", "Install", "--text", "already exists", "--button", "1", "--timeout", "30",
                  timeout=60)
    check(rc == 0, "the folder question is answered Yes")
    page_text(8, "Please read the following license agreement")
    drive("command", "--title", PAGE, "--id", "4")
    rc, text = drive("answer", "--title", "Error", "--text", "could not be opened", "--timeout", "90", timeout=120)
    check(rc == 0 and "C:\\Locked\\Zib Setup Files\\StandardClient.pel" in text,
          "the engine names the file it cannot write (%r)" % text)
    check(finish(run) == 1, "the run aborts with 1")
    got = reports(server, 3)
    check(got == [("-1", "error5"), ("00", ""), ("01", "")], "reports: stages 0 and 1, then error5 (%s)" % got)
    check(contents(planted) == before, "the user's files are as they were")
    names = {n.lower() for n in os.listdir(unix_path(folder))}
    check(names <= {"notes.txt", "temp", "zib setup files", "zib1.txt", "zibv6b.log"}, "nothing of the client left in the folder (%s)" % names)
    nothing_reported_good(server)


class Phases:
    """Marks when each sign of progress first shows, polled from outside:
    the setup's own files and folders, the reports and its windows."""

    def __init__(self, server, maindir):
        self.start = time.time()
        self.marks = {}
        self.server, self.maindir = server, maindir
        self.stop = False
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def mark(self, name):
        self.marks.setdefault(name, time.time())

    def _watch(self):
        pel = unix_path(self.maindir + "\\temp\\StandardClient.pel")
        temp = unix_path(self.maindir + "\\temp")
        first_copy = unix_path(self.maindir + "\\Zib.exe")
        while not self.stop:
            if os.path.exists(pel):
                self.mark("package written")
            if "package written" in self.marks and not os.path.exists(pel):
                self.mark("extracted")
            if os.path.exists(first_copy):
                self.mark("copy started")
            if "copy started" in self.marks and not os.path.exists(temp):
                self.mark("copied")
            if any(r["query"].get("STAGE") == "02" for r in self.server.records):
                self.mark("stage 2 sent")
            time.sleep(0.05)

    def report(self, order):
        self.stop = True
        self.thread.join(2)
        last, rows = self.start, []
        for name, label in order:
            at = self.marks.get(name)
            if at is None:
                rows.append("%-38s   -" % label)
                continue
            rows.append("%-38s %6.1f s" % (label, at - last))
            last = at
        rows.append("%-38s %6.1f s" % ("whole run", last - self.start))
        return rows


PHASES = [("welcome", "start to welcome page"), ("pages done", "wizard pages (driven)"),
          ("package written", "stage 1, space check, package write"), ("extracted", "client extraction"),
          ("copy started", "old files, uninstall entry, registry"), ("copied", "client file copies"),
          ("stage 2 sent", "start menu, paths, shortcuts"), ("complete", "stage-2 report to completion box"),
          ("ended", "end of run")]


def sizes(work):
    setup = os.path.join(work, "setup")
    rows = []
    for name in ("SETUP.EXE", "SETUP_STUB.EXE", os.path.join("in", "StandardClient.pel")):
        path = os.path.join(setup, name)
        if os.path.exists(path):
            rows.append("%-38s %10d bytes" % (name.replace(os.sep, "/"), os.path.getsize(path)))
    total = count = 0
    for root, _, files in os.walk(os.path.join(setup, "in", "client", "tree")):
        for f in files:
            total += os.path.getsize(os.path.join(root, f))
            count += 1
    rows.append("%-38s %10d bytes in %d files" % ("client files (rebuilt)", total, count))
    return rows


def case_bench_full_path(work):
    """The quick path as a user takes it, timed phase by phase (figures are
    printed, not judged: the only checks are that the run went through)."""
    build_setup(work)
    server = start_server()
    maindir = "C:\\Program Files\\Zib"
    clock = Phases(server, maindir)
    run = start_setup()
    page(13)
    clock.mark("welcome")
    drive("command", "--title", PAGE, "--id", "18")  # Next
    page_text(8, "Please read the following license agreement")
    drive("command", "--title", PAGE, "--id", "4")
    clock.mark("pages done")
    rc, _ = drive("answer", "--title", "Zib Setup ", "--timeout", "180", timeout=240)
    clock.mark("complete")
    check(rc == 0, "\"Installation Complete\" is shown")
    check(finish(run) == 0, "the run ends with 0")
    clock.mark("ended")
    for row in clock.report(PHASES) + sizes(work):
        print("bench: " + row)


CASES = {
    "stalled_server": case_stalled_server,
    "refused_folder_under_file": refused_on_page(
        "C:\\Blocked\\Zib", {"C:\\Blocked": "a file where a folder would go\n"}, "already exists"),
    "refused_folder_bad_drive": refused_on_page("Q:\\Zib", {}, "Invalid directory"),
    "unwritable_folder": case_unwritable_folder,
    "bench_full_path": case_bench_full_path,
}
