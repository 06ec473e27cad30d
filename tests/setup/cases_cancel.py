"""Whole-setup cases of the later pages: a cancel on the running-client,
disk-space, DCOM and extraction-error pages, an extraction that fails, and
a client that runs through two Retries of its page."""
import os
import subprocess
import time

from setup_cases import *  # noqa: F401,F403

ZIB_DIR = "C:\\Program Files\\Zib"
LOG = ZIB_DIR + "\\zibV6b.log"
CONFLICT = "Installation Conflict"
DCOM = "DCOM Not Detected"
EXTRACT_ERROR = "Installation Error"
# A rebuilt file of the client package; a folder in its place cannot be written.
# The work tree is "temp" only where it is the run's own (a "temp" in a folder
# without a client is the user's), so the folder goes under an installed one.
PLANTED = ZIB_DIR + "\\temp\\ZibRun.exe"
WRITE_FAILURE = "Failure writing to target file"


def end_client(client, record):
    drive("close", "--class", "QmZibStandIn", "--timeout", "10")
    try:
        client.wait(timeout=30)
    except subprocess.TimeoutExpired:
        client.kill()
        raise Failed("the client stand-in did not close")
    check("end" in open(record).read(), "the client stand-in has ended")


def quit_confirmed():
    """Answers the cancel question (it shares its title with the engine's
    other messages) with Exit Setup."""
    rc, _ = drive("answer", "--title", "Install", "--text", "Setup is not complete", "--button", "3",
                  "--timeout", "20", timeout=50)
    check(rc == 0, "the cancel question is answered with Exit Setup")


def plant_folder(work=None):
    os.makedirs(unix_path(PLANTED))


def walk_wizard():
    """Welcome, licence, and on: the shortest way through the pages."""
    page(13)
    drive("command", "--title", PAGE, "--id", "18")
    page(10)
    drive("command", "--title", PAGE, "--id", "4")  # a zero-size button takes no click


# --- the cancel table -----------------------------------------------------

def steps_running_client(state):
    client, record = state
    window(CONFLICT)
    rc, text = drive("text", "--title", CONFLICT, "--id", "3")
    check("You must Close the Zib Application" in text, "the running-client page is shown (%r)" % text)
    drive("click", "--title", CONFLICT, "--id", "4")  # Quit Installation
    quit_confirmed()
    return lambda: end_client(client, record)


def steps_disk_space(state):
    walk_wizard()
    rc, text = drive("answer", "--title", "Install", "--text", "requires an additional", "--button", "1",
                     "--timeout", "60", timeout=90)  # Abort
    check(rc == 0 and "free on the C: drive" in text, "the disk-space message names drive C: (%r)" % text)
    quit_confirmed()


def steps_dcom(state):
    window(DCOM)
    rc, text = drive("text", "--title", DCOM, "--id", "4")
    check(text.endswith("/com/dcom/dcom95/download.asp"), "the DCOM page links the download (%r)" % text)
    drive("click", "--title", DCOM, "--id", "9")  # Quit Installation
    quit_confirmed()


def steps_extraction_error(state):
    walk_wizard()
    window(EXTRACT_ERROR, timeout=120)
    rc, text = drive("text", "--title", EXTRACT_ERROR, "--id", "3")
    check(text == WRITE_FAILURE, "the extraction-error page shows the reason (%r)" % text)
    drive("close", "--title", EXTRACT_ERROR)  # the close box, not OK
    quit_confirmed()


def prepare_dcom(work):
    set_windows_version("win98")
    wine("reg", "delete", "HKLM\\Software\\Microsoft\\OLE", "/v", "EnableDCOM", "/f")
    check(reg_value("HKLM\\Software\\Microsoft\\OLE", "EnableDCOM") is None, "the prefix has no EnableDCOM")


def prepare_disk_space(work):
    settings = os.path.join(work, "settings.txt")
    with open(os.path.join(SOURCE, "script", "settings.txt")) as f:
        text = f.read()
    with open(settings, "w") as f:
        f.write(text + "SPACE_NEEDED_KB=4000000000\n")  # about 4 TB in the installation folder
    return {"QM_SETTINGS": settings}


def install_silently(server):
    """An installed client, as a silent run leaves it; its log is returned."""
    # The client it starts at the end ends by itself at once.
    check(finish(start_setup("/S", env=dict(os.environ, QM_CLIENT_SECONDS="1"))) == 0, "a silent run installs")
    check(reports(server, 3) == [("00", ""), ("01", ""), ("02", "")], "the installing run reports 0, 1 and 2")
    with open(unix_path(LOG), "rb") as f:
        log = f.read()
    check(len(log) > 0, "the installed client has its log")
    del server.records[:]
    return log


def cancel_case(steps, stage, param, prepare=None, ready=None, installed=False, sent=("00",)):
    """A cancel on a page past the wizard. `prepare` gives the build's
    overrides, `ready` readies the prefix just before the run and hands
    `steps` its state; `sent` are the run's reports before the failure
    report; `installed` puts an installed client under the run first."""
    def run_case(work):
        overrides = prepare(work) if prepare else None
        build_setup(work, **(overrides or {}))
        server = start_server()
        old_log = install_silently(server) if installed else None
        state = ready(work) if ready else None
        run = start_setup()
        after = steps(state)
        check(finish(run) == 1, "a cancel ends with 1")
        want = sorted([(s, "") for s in sent] + [(stage, param)])
        got = reports(server, len(want))
        check(got == want, "one failure report, %s %s (%s)" % (stage, param, got))
        if installed:
            with open(unix_path(LOG), "rb") as f:
                log = f.read()
            check(log.startswith(old_log), "the installed client's log is kept")
            check(os.path.exists(unix_path(ZIB_DIR + "\\Zib.exe")), "the installed client is untouched")
        else:
            check(not os.path.exists(unix_path(ZIB_DIR)), "no folder and no log after an early cancel")
        check(not os.path.exists(unix_path(ZIB_DIR + "\\temp")), "no temporary folder is left")
        if after:
            after()
    return run_case


# --- the pages' other ways out ----------------------------------------------

def case_extraction_failure(work):
    build_setup(work)
    server = start_server()
    install_silently(server)
    with open(unix_path(ZIB_DIR + "\\Zib.exe"), "rb") as f:
        installed = f.read()
    plant_folder()
    run = start_setup()
    walk_wizard()
    window(EXTRACT_ERROR, timeout=120)
    rc, text = drive("text", "--title", EXTRACT_ERROR, "--id", "3")
    check(text == WRITE_FAILURE, "the extraction-error page shows the reason (%r)" % text)
    drive("click", "--title", EXTRACT_ERROR, "--id", "4")  # OK
    check(finish(run) == 0, "an extraction failure ends the run normally")
    got = reports(server, 3)
    check(got == [("-1", "error3" + WRITE_FAILURE), ("00", ""), ("01", "")],
          "reports 0, 1 and the failure with its reason (%s)" % got)
    check(not os.path.exists(unix_path(ZIB_DIR + "\\temp")), "the temporary folder is removed")
    with open(unix_path(ZIB_DIR + "\\Zib.exe"), "rb") as f:
        check(f.read() == installed, "the installed client is untouched")
    names = {n.lower() for n in os.listdir(temp_dir())}
    check({"zibsetupcheckdll.dll", "dllvers.lst"} <= names, "the check DLL and its list stay in %TEMP%")


def case_running_client(work):
    build_setup(work)
    server = start_server()
    client, record = start_client(work)
    run = start_setup(env=dict(os.environ, QM_CLIENT_SECONDS="5"))
    shown = window(CONFLICT)
    for retry in (1, 2):
        drive("click", "--title", CONFLICT, "--id", "5")  # Retry
        deadline, again = time.time() + 30, shown
        while again == shown and time.time() < deadline:
            rc, again = drive("wait", "--title", CONFLICT, "--timeout", "3", timeout=15)
            if rc != 0:
                again = shown
            time.sleep(0.2)
        check(again != shown, "the running-client page comes back after Retry %d" % retry)
        shown = again
    end_client(client, record)
    drive("click", "--title", CONFLICT, "--id", "5")
    walk_wizard()
    rc, _ = drive("answer", "--title", "Zib Setup ", "--timeout", "180", timeout=240)
    check(rc == 0, "\"Installation Complete\" is shown")
    check(finish(run) == 0, "the run ends with 0")
    got = reports(server, 3)
    check(got == [("00", ""), ("01", ""), ("02", "")], "reports 0, 1 and 2 (%s)" % got)
    check(os.path.exists(unix_path(ZIB_DIR + "\\Zib.exe")), "the client is installed")


CASES = {
    "cancel_running_client": cancel_case(steps_running_client, "-1", "error2", ready=start_client),
    "cancel_running_client_installed": cancel_case(steps_running_client, "-1", "error2", ready=start_client,
                                                   installed=True),
    "cancel_disk_space": cancel_case(steps_disk_space, "-1", "error5", prepare=prepare_disk_space,
                                     sent=("00", "01")),
    "cancel_dcom": cancel_case(steps_dcom, "-1", "error4", prepare=prepare_dcom),
    "cancel_extraction_error": cancel_case(steps_extraction_error, "-1", "error3", sent=("00", "01"),
                                           ready=plant_folder, installed=True),
    "extraction_failure": case_extraction_failure,
    "running_client": case_running_client,
}
