"""Writes the product's script source (scriptc's form) and DLLVERS.LST.

    make_script.py script SETTINGS FILE_LIST OUT
    make_script.py dllvers SETTINGS OUT
    make_script.py dialogs SETTINGS SOURCE_DIR OUT_DIR

The registry layout and the copy records come from the tables below and the
client's file list; hosts, addresses and the build number from SETTINGS.
"""
import sys

SEP = "\\x7F"  # field separator of parameter strings, as a scriptc escape
HKCR, HKCU, HKLM = 0, 1, 2
PREFS = "Software\\Quillford\\Zib\\DefaultPrefs"
CV = "Software\\Microsoft\\Windows\\CurrentVersion"


def q(text):
    """A scriptc string literal."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t").replace("\x7f", "\\x7F") + '"'


class Script:
    def __init__(self, settings):
        self.s = settings
        self.lines = []

    def add(self, line):
        self.lines.append(line)

    # --- records -----------------------------------------------------------
    def builtin(self, fn, *fields, mode=1):
        # flags: 0x08 built-in, ResultMode in bits 0-1
        self.add("CallDll flags=0x%02X function=%s parameter=%s" % (0x08 | mode, q(fn), q("\x7f".join(fields))))

    def setvar(self, name, value, flags=0):
        self.builtin("f16", str(flags), name, value)

    def regread(self, flags, name, key, default, value):
        self.builtin("f9", str(flags), name, key, default, value)

    def reg(self, root, key, name, data="", typ=0):
        self.add("EditRegistry flags=%d type=%d key=%s data=%s name=%s" % (root, typ, q(key), q(data), q(name)))

    def regnum(self, root, key, name, number):
        self.reg(root, key, name, str(number), 3)

    def regkey(self, root, key):
        self.add("EditRegistry flags=0x%02X key=%s" % (0x40 | root, q(key)))

    def deltree(self, root, key):
        self.add("EditRegistry flags=0x%02X key=%s" % (0x80 | root, q(key)))

    def delvalue(self, root, key, name):
        self.add("EditRegistry flags=0x%02X key=%s name=%s" % (0xC0 | root, q(key), q(name)))

    def delete(self, pattern, flags=0):
        self.add("DeleteFile flags=0x%02X pattern=%s" % (flags, q(pattern)))

    def mkdir(self, path):
        self.add("CreateDirectory path=%s" % q(path))

    def run(self, program, args, directory, flags=0):
        self.add("ExecuteProgram flags=0x%02X program=%s arguments=%s directory=%s" % (flags, q(program), q(args), q(directory)))

    def report(self, args, flags=0):
        self.run("%TEMP%\\zibsrp.exe", args, "%TEMP%", flags)

    def install(self, entry, dest, flags=0):
        self.add("InstallFile entry=%s flags=0x%04X dest=%s description=%s" % (entry, flags, q(dest), q(dest.split("\\")[-1])))

    def copy(self, source, dest, flags=0x40, version=None):
        extra = ""
        if version:
            a, b, c, d = (int(x) for x in version.split("."))
            extra = " versionMS=0x%08X versionLS=0x%08X" % ((a << 16) | b, (c << 16) | d)
        self.add("CopyLocalFile flags=0x%04X%s dest=%s description=%s source=%s" % (flags, extra, q(dest), q(dest.split("\\")[-1]), q(source)))

    def dialog(self, entry):
        self.add("CustomDialogSet entry=%s" % entry)

    def exists(self, path):
        """If block: the path exists (f19 kind 0)."""
        self.builtin("f19", "0", path, "", "", mode=2)

    def missing(self, path):
        self.builtin("f19", "1", path, "", "", mode=2)


# Install flags.
VERSION_CHECK, SHARED, HELPER, DATE_OLDER, QUIET, SOURCE = 0x1, 0x2, 0x4, 0x10, 0x20, 0x40
SUBDIRS, SELFREG, NO_PROGRESS, WILDCARD = 0x100, 0x1000, 0x4000, 0x8000
# Delete flags.
D_TEST, D_WILD, D_RMDIR, D_SUB = 0x01, 0x02, 0x04, 0x08

MESSAGES = [
    "The file '%s' could not be opened. Please check that your disk is not full and that you have access to the destination directory.",
    "Installation Aborted!", "Could not write file, your disk may be full!", "Copying ", "file",
    "Could not execute the external program %s.", "Could not load the DLL library %s.", "Corrupt installation file!",
    "Select Pathname for the ", " Directory:", "Manual Installation",
    "This software requires an additional %ld K bytes free on the %c: drive to install.  Please remove any unnecessary files and try again.",
    "The directory %s already exists, would you like to install into that directory anyway?",
    "Downloading ", "Skipping ", "Could not communicate to the network server, error %d.",
    "Press the OK button to continue.\r\nPress Cancel to abort the installation.", "Error", "Install",
    "Please select the files from the list below to extract.  Press the OK button to extract the files.  Press the Cancel button to exit.",
    "A file with that name already exists.",
    "Invalid directory name specified or the removable media specified is not properly inserted.",
    "The file %s is in use and cannot be installed.  Please exit all other applications and retry.  Press ignore to not install the file and abort to cancel the installation.",
    "This system must be restarted to complete the installation. Press the OK button to restart this computer. Press Cancel to return to Windows without restarting.",
    "Disk Space Required:", "Free Space Remaining:", "The file %s could not be opened.", "OK", "Cancel", "Installing", "Dri&ves",
    "Setup is not complete.  If you quit the setup program now, the program will not be installed.\r\n\r\nYou may run the setup program at a later time to complete the installation.\r\n\r\nTo continue installing, click Resume.  To quit the Setup program, click Exit Setup.",
    "Password", "\r\nThis installation is password protected. Please enter the installation password into the field below.",
    "You have entered an incorrect password. Please reenter the correct password or press Cancel to abort the installation.",
    "Yes", "No",
    "An I/O error occurred while installing a file. This is normally caused by bad installation media or a corrupt installation file.",
    "Abort", "Retry", "Ignore", "The file %s is not a valid previous version and could not be upgraded.", "Upgrading ",
    "A newer version of this installation is on the server. Please re-download this installation.",
    "You do not have access to make the required system configuration modifications. Please rerun this installation from an administrators account.",
    "&Resume", "E&xit Setup", "Current File", "All Files",
    "Time Remaining %d [minute ^ minutes] %d [second ^ seconds]", "&Next >", "< &Back", "Initializing ", " Wizard...",
]
assert len(MESSAGES) == 54

SOUNDS = [("ZibBackspace", "MsgBack"), ("ZibBell", "MsgBell"), ("ZibBirthday", "Birthday"), ("ZibChat", "Chat"),
          ("ZibChatPage", "ChatBeep"), ("ZibChatEmote", "ChatEmote"), ("ZibChatAction", "ChatAction"),
          ("ZibContact", "Contact"), ("ZibEMail", "Mail"), ("ZibExternal", "External"), ("ZibFile", "File"),
          ("ZibGeneralOnline", "Global"), ("ZibHomePage", "Homepage"), ("ZibMessage", "Message"),
          ("ZibMsgSent", "MsgSent"), ("ZibNotify", "Notify"), ("ZibOnline", "Online"), ("ZibPhone", "Phone"),
          ("ZibPicture", "Picture"), ("ZibPIN", "Auth"), ("ZibReminder", "Reminder"), ("ZibStartup", "Startup"),
          ("ZibSystem", "System"), ("ZibType", "MsgType"), ("ZibURL", "URL"), ("ZibChatLOL", "ChatLOL"),
          ("ZibPlugin", "Plugin"), ("ZibFtDone", "FileDone"), ("ZibWebSearch", "WebSearch")]
DATAFILES = [("group", "group.txt"), ("topic", "topic.tre"), ("banner", "banner.fld"), ("keyword", "keyword.tre"),
             ("datafiles", "datafiles.fld"), ("patch", "patch.fld"), ("pastbg", "pastbg.txt"), ("reader", "reader.fld"),
             ("partner", "partner.fld"), ("occupation", "occupation.txt"), ("registry", "registry.fld"),
             ("providers", "providers.fld"), ("random", "random.txt"), ("ZibGreet", "ZibGreet.crd"),
             ("countries", "countries.fld"), ("interest", "interest.fld"), ("wordslist", "wordslist.wrd"),
             ("languages", "languages.fld"), ("websearch", "websearch.fld"), ("plugins", "plugin.fld"), ("ldap", "LDAP.fld")]
U = "Only urgent messages please!"
PRESETS = {
    "Away": [("Away", "I am currently away from Zib.\r\nPlease leave your message and I will get back to you as soon as I return!"),
             ("Lunch", "I am out to lunch. I will return shortly."), ("Be right back", "Don't go anywhere! I'll be back in a jiffy!"),
             ("Dog Walk", "I'm out with the dog. Be back when he's finished."), ("Smoke", "Went out for a smoke. "),
             ("Coffee", "On my Coffee break."), ("Air", "Went to get some fresh air."), ("Empty", "Enter your away message here")],
    "Busy": [("Busy", "Please do not disturb me now. Disturb me later.\r\n" + U),
             ("Meeting", "I am currently in a meeting. I can't be disturbed.\r\n" + U),
             ("Concentration", "Don't disturb my concentration!\r\n" + U),
             ("On the Phone", "I'm on the phone with a very important client. Don't disturb me!\r\n" + U),
             ("Can't chat ", "I can't chat with you now. I'm busy.\r\n" + U), ("Working", "Can't you see I'm working?\r\n" + U),
             ("Conversing", "I am conversing with my colleagues.\r\nOnly Urgent messages Please!"),
             ("Empty", "User is occupied. Only urgent messages will be delivered.")],
    "DND": [("DND", "Please do not disturb me now. Disturb me later."), ("Meeting", "I am currently in a meeting. I can't be disturbed."),
            ("Concentration", "Don't disturb my concentration!"),
            ("On the Phone", "I'm on the phone with a very important client. Don't disturb me!"),
            ("Can't chat ", "I can't chat with you now. I'm busy."), ("Working", "Can't you see I'm working?"),
            ("Empty", "Enter your occupied message here"), ("Empty", "Enter your occupied message here")],
    "Chat": [("Chat", "My Chat Room is open.\r\nYou are all welcome to join"), ("Come In", "Come Join my chat room!"),
             ("Fun", "Don't miss out on the fun! Join our chat!"), ("Don't Wait", "What are you waiting for? Come on in!"),
             ("Hear", "We'd love to hear what you have to say. Join our chat."), ("Empty", "Enter your chat room message here"),
             ("Empty", "Enter your chat room message here"), ("Empty", "Enter your chat room message here")],
    "Out": [("Out for the day", "I'm out'a here. See you tomorrow!"), ("Not here", "give it up! I'm not in!"),
            ("Closed", "I'm closed for the weekend/holidays."), ("Fishing", "Gone fishin'."),
            ("Sleeping", "I'm sleeping. Don't wake me."), ("Kids", "Went home. Had to feed the kids."),
            ("Gone", "Gone for good."), ("Empty", "Enter your out message here")],
}
EMOTES = ["Annoyed", "Disgusted", "Drooling", "Giggling", "Jokingly", "Shocked", "Whining", "Surprised-F", "Surprised-M"]
FILE_TYPES = [(".zid", "application/x-zib", "zibuser", "Zib User"),
              (".hpf", "application/x-zib-hpf", "zibhomepagefactory", "Zib Homepage Factory"),
              (".pnq", "application/x-zib-pnq", "zibplugin", "Zib Plugin"),
              (".scm", "application/x-zib-scm", "zibsoundscheme", "Zib Sound Scheme")]
YST = [("MOTD", ["link", "sizex", "sizey", "caption", "id"]), ("Networks", ["link", "sizex", "sizey", "caption", "id"]),
       ("Help Cards", ["", "link", "advanced", "caption", "id"]),
       ("ZibArchive", ["", "link", "sizex", "sizey", "caption", "id"]),
       ("ZibSurf", ["", "link", "sizex", None, "sizey", "id"]),
       ("Homepage", ["", "link", "sizex", "sizey", "caption", "id"]),
       ("ZibMore Plugins", ["", "link", "id", "caption"]), ("ZibHelp", ["", "link", "id", "caption"])]
PLUGIN_DIRS = ["Agent", "Dll", "PRInv", "Audio", "Greeting", "Zibmail", "Music", "Phone", "Picture", "RndChat", "VoiceMessage"]
SPACE1 = ("MAINDIR SYSDIR\t 0 54115359,35000,35000,35000,35000,35008,35008,35008 "
          "1 1761206,1723,1726,1736,1752,1776,1824,1984\n")
SPACE2 = ("SYSDIR MAINDIR\t 0 1761206,1723,1726,1736,1752,1776,1824,1984 "
          "1 14012423,13757,13840,13992,14224,14752,15712,17664\n")
FLAGS = ["DLL_VER_ERR", "DCOM_ERR", "ZIB_RUN_ERR", "WELCOME_CNCL", "LICENSE_CNCL", "SEL_DIR_CNCL", "PEL_ERR"]
SHELL_FOLDERS = CV + "\\Explorer\\Shell Folders"


def read_settings(path):
    out = {}
    with open(path, encoding="ascii") as f:
        text = f.readlines()
    for line in text:
        line = line.strip()
        if line and not line.startswith("#"):
            name, _, value = line.partition("=")
            out[name.strip()] = value.strip()
    for need in ("REPORT_HOST", "LOGIN_HOST", "WEB_ADDRESS", "SYSTEM_DOWNLOADS", "BUILD"):
        if not out.get(need):
            raise SystemExit("%s: %s is not set" % (path, need))
    if not out["BUILD"].isdigit():
        raise SystemExit("%s: BUILD is not a number" % path)
    if not out.get("SPACE_NEEDED_KB", "0").isdigit():
        raise SystemExit("%s: SPACE_NEEDED_KB is not a number" % path)
    return out


def read_files(path):
    files, folders = [], []
    with open(path, encoding="ascii") as f:
        text = f.readlines()
    for n, line in enumerate(text, 1):
        t = line.split("#")[0].split()
        if not t:
            continue
        if t[0] in ("file", "keep") and len(t) in (2, 3):
            version = t[2][len("version="):] if len(t) == 3 and t[2].startswith("version=") else None
            if len(t) == 3 and not version:
                raise SystemExit("%s:%d: unknown option %s" % (path, n, t[2]))
            files.append((t[1], version, t[0] == "file"))
        elif t[0] == "folder" and len(t) >= 3:
            sub = t[-1] == "sub"
            rest = t[1:-1] if sub else t[1:]
            folders.append((" ".join(rest[:-1]), rest[-1], sub))
        else:
            raise SystemExit("%s:%d: cannot read the line" % (path, n))
    return files, folders


def first_space_table(settings):
    """The first space check; a test build (SPACE_NEEDED_KB) may ask more
    room in MAINDIR than any drive has, to reach the shortfall message."""
    need = settings.get("SPACE_NEEDED_KB")
    if not need:
        return SPACE1
    return "MAINDIR SYSDIR\t 0 54115359,%s 1 %s" % (",".join([need] * 7), SPACE1.split(" 1 ", 1)[1])


def title(settings):
    return "Zib Installation (Ver V6b Build %s)" % settings["BUILD"]


def header(sc):
    sc.add("script flags=0x00 progressMaximum=19959100")
    sc.add('logPath "%MAINDIR%\\\\zibV6b.log"')
    sc.add('font face="MS Sans Serif" size=8 charset=0')
    sc.add('language name="U.S. English"')
    sc.add("title " + q(title(sc.s)))
    for i, m in enumerate(MESSAGES):
        sc.add("message %d %s" % (i, q(m)))
    sc.add("records")


def prologue(sc):
    sc.add("event Main")
    sc.add("# 1. prologue")
    sc.add('TempFileName variable="W32INST_PATH_"')
    sc.install("W32INST.DLL", "%TEMP%\\%W32INST_PATH_%", HELPER | QUIET | NO_PROGRESS)
    sc.regread(4, "PROGRAMS", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "C:\\Program Files", "ProgramFilesDir")
    sc.setvar("DEFAULTZIB", "%PROGRAMS%\\Zib")
    sc.regread(4, "MAINDIR", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zib.exe", "%DEFAULTZIB%", "Path")
    # A registry path that is not absolute (no "X:\" in front) would put the
    # client and its clean-ups wherever the current directory is.
    sc.add('If expr [ MAINDIR 2 left 1 right ":" ne MAINDIR 3 left 1 right "\\\\" ne or MAINDIR 2 left "\\\\\\\\" ne and ]')
    sc.setvar("MAINDIR", "%DEFAULTZIB%")
    sc.add("End")
    sc.regread(2, "STARTDIR", SHELL_FOLDERS, "C:\\WIN98\\", "Programs")
    sc.regread(2, "STARTMAINDIR", SHELL_FOLDERS, "C:\\WIN98\\", "Start Menu")
    sc.regread(2, "DESKDIR", SHELL_FOLDERS, "C:\\WIN98\\", "Desktop")
    sc.setvar("DIALOG", "L")
    sc.setvar("GROUP", "Zib")
    sc.setvar("VERSION", "V6b Beta")
    sc.setvar("BUILD", sc.s["BUILD"], 0x80)
    sc.setvar("INTERNALVER", "518")
    for f in FLAGS:
        sc.setvar(f, "No")
    # Cancel-event state: nothing of this run in the destination yet.
    sc.setvar("DEST_WRITTEN", "No")
    sc.setvar("OLD_CLIENT", "No")


def checks(sc):
    sc.add("# 2. start report")
    sc.reg(HKCU, PREFS, "CBPath", sc.s["REPORT_HOST"])
    sc.reg(HKCU, PREFS, "SRPKey", "Yes")
    sc.install("ZIBSRP.EXE", "%TEMP%\\ZIBSRP.exe", HELPER)
    sc.report("STPARAM=0 %INTERNALVER%", 0x04)
    sc.add("# 3. system DLL versions")
    sc.install("ZibSetupCheckDll.dll", "%TEMP%\\ZibSetupCheckDll.dll", HELPER)
    sc.regread(2, "LAST_OWNER", "Software\\Quillford\\Zib\\Owners", "0", "LastOwner")
    sc.setvar("ERROR_MESSAGE", "OS is not ready to run Zib")
    sc.setvar("DLLVERSLIST", "%TEMP%\\dllvers.lst", 20)
    # A helper file, so that a test run (/T) writes it too and the check can read it.
    sc.install("DLLVERS.LST", "%DLLVERSLIST%", HELPER)
    sc.add('CallDll flags=0x02 dll="%TEMP%\\\\ZibSetupCheckDll.dll" function="CheckDllVersions" parameter="DLLVERSLIST"')
    sc.add("Else")
    sc.setvar("DLL_VER_ERR", "Yes")
    sc.dialog("FILE0001.DAT")
    sc.report("STPARAM=-1 %INTERNALVER% PARAM=error1")
    sc.add("EndOfEvent")
    sc.add("End")
    sc.add("# 4. DCOM on Windows 9x")
    sc.builtin("f12", "185", mode=2)
    sc.regread(4, "DCOM_INSTALLED", "SOFTWARE\\Microsoft\\OLE", "N", "EnableDCOM")
    sc.add('If DCOM_INSTALLED ne "Y"')
    sc.setvar("DCOM_ERR", "Yes")
    sc.dialog("FILE0002.DAT")
    sc.report("STPARAM=-1 %INTERNALVER% PARAM=error4")
    sc.add("EndOfEvent")
    sc.add("End")
    sc.add("End")
    sc.add("# 5. running client")
    sc.setvar("CHECK_ZIB_RUN", "Yes")
    sc.add('While CHECK_ZIB_RUN eq "Yes" do')
    sc.add('CallDll flags=0x02 dll="%TEMP%\\\\ZibSetupCheckDll.dll" function="CheckZibRunning" parameter="LAST_OWNER"')
    sc.setvar("ZIB_RUN_ERR", "Yes")
    # Retry sets "Yes"; a page that was never shown (silent run) leaves "Skipped".
    sc.setvar("CHECK_ZIB_RUN", "Skipped")
    sc.dialog("FILE0003.DAT")
    sc.add('If CHECK_ZIB_RUN eq "Skipped"')
    sc.report("STPARAM=-1 %INTERNALVER% PARAM=error2")
    sc.add("EndOfEvent")
    sc.add("End")
    sc.add("Else")
    sc.setvar("CHECK_ZIB_RUN", "No")
    sc.add("End")
    sc.add("End")
    sc.setvar("ZIB_RUN_ERR", "No")


def wizard(sc):
    sc.add("# 6. preparation")
    sc.builtin("f11", "SYS")
    sc.install("LA.TXT", "%TEMP%\\LA.txt", HELPER)
    sc.add("# 7. wizard pages")
    sc.add('While DIALOG ne "Z"')
    # Each page's Next value is preset: a silent run, which shows no page,
    # then walks welcome, licence, done.
    def page(letter, cancel_flag, next_letter, dat, checks=lambda: None):
        """A page shown while DIALOG holds its letter; its cancel flag is
        raised while it shows, so that the cancel event can tell which."""
        sc.add('If DIALOG eq "%s"' % letter)
        sc.setvar(cancel_flag, "Yes")
        sc.setvar("DIALOG", next_letter)
        sc.dialog(dat)
        checks()
        sc.add("End")
        sc.setvar(cancel_flag, "No")

    def not_a_drive_root():
        # A drive root would make every clean-up below a sweep of the drive.
        sc.add("If expr [ MAINDIR ltrim rtrim len 3 le ]")
        sc.add('Message style=0x0A title="Zib Setup" text="Please choose a folder for Zib, not the root of a drive."')
        sc.setvar("DIALOG", "B")
        sc.add("End")
        sc.add("End")

    page("L", "WELCOME_CNCL", "Y", "FILE0004.DAT")
    page("Y", "LICENSE_CNCL", "Z", "FILE0005.DAT")
    page("B", "SEL_DIR_CNCL", "Y", "FILE0006.DAT", not_a_drive_root)


def own_temp_tree_delete(sc):
    """Removes the run's work tree, whole only where it is the run's own."""
    sc.add('If TEMP_OURS eq "Yes"')
    sc.delete("%ZIBTEMP%\\*.*", D_WILD | D_RMDIR | D_SUB)
    sc.add("End")


def extraction(sc):
    sc.add("# 8. second report and disk space")
    sc.report("STPARAM=1 %INTERNALVER%")
    sc.builtin("f23", "0", "35840000", "", first_space_table(sc.s))
    sc.add("# 9. client package extraction")
    sc.delete("%TEMP%\\LA.txt", D_TEST)
    # Old-version clean-ups run only over an installed client.
    sc.exists("%MAINDIR%\\Zib.exe")
    sc.setvar("OLD_CLIENT", "Yes")
    sc.add("End")
    # The run's work tree is "temp" in the destination. A "temp" there that
    # no client of ours left is the user's: the run takes a name of its own,
    # and where even that is taken it leaves its files rather than remove a
    # tree that is not its own.
    sc.setvar("ZIBTEMP", "%MAINDIR%\\temp")
    sc.setvar("TEMP_OURS", "Yes")
    sc.add('If OLD_CLIENT ne "Yes"')
    sc.exists("%MAINDIR%\\temp")
    sc.setvar("ZIBTEMP", "%MAINDIR%\\Zib Setup Files")
    sc.exists("%ZIBTEMP%")
    sc.setvar("TEMP_OURS", "No")
    sc.add("End")
    sc.add("End")
    sc.add("End")
    sc.setvar("DEST_WRITTEN", "Yes")
    sc.install("StandardClient.pel", "%ZIBTEMP%\\StandardClient.pel")
    sc.install("PelExtract.dll", "%ZIBTEMP%\\PelExtract.dll")
    sc.setvar("CABE_CABFILE", "%ZIBTEMP%\\StandardClient.pel")
    sc.setvar("CABE_DESTDIR", "%ZIBTEMP%")
    sc.setvar("CABE_FILECOUNT", "264")
    # A package the extractor refuses before it sets a reason still gets one.
    sc.setvar("CABE_ERROR", "Not a cabinet")
    sc.setvar("PEL_OK", "No")
    # A test run (/T) writes no ordinary file, so there is nothing to extract.
    sc.exists("%ZIBTEMP%\\PelExtract.dll")
    sc.add('CallDll flags=0x02 dll="%ZIBTEMP%\\\\PelExtract.dll" function="KstPelExtract" '
           'parameter="CABE_CABFILE,CABE_DESTDIR,CABE_FILECOUNT"')
    sc.setvar("PEL_ERR", "Yes")
    sc.dialog("FILE0007.DAT")
    sc.report("STPARAM=-1 %INTERNALVER% PARAM=error3%CABE_ERROR%")
    own_temp_tree_delete(sc)
    sc.add("EndOfEvent")
    sc.add("Else")
    sc.setvar("PEL_OK", "Yes")
    sc.add("End")
    sc.add("End")
    sc.setvar("PEL_ERR", "No")
    sc.delete("%ZIBTEMP%\\StandardClient.pel")
    sc.delete("%ZIBTEMP%\\PelExtract.dll", D_RMDIR)
    sc.delete("%TEMP%\\ZibSetupCheckDll.dll", D_TEST)
    sc.delete("%TEMP%\\dllvers.lst", D_TEST)


def old_files(sc):
    sc.add("# 10. removal of old files")
    sc.add('If OLD_CLIENT eq "Yes"')
    sc.delete("%MAINDIR%\\zibmsav.dll")
    for d in PLUGIN_DIRS:
        sc.delete("%%MAINDIR%%\\Plugins\\%s\\*.dll" % d, D_WILD | D_RMDIR)
        if d == "Agent":
            sc.delete("%MAINDIR%\\Plugins\\Agent\\*.ocx", D_WILD | D_RMDIR)
    sc.delete("%MAINDIR%\\Plugins\\*.dll", D_WILD)
    sc.delete("%MAINDIR%\\YstBrowser\\*.*", D_WILD | D_RMDIR | D_SUB)
    sc.delete("%MAINDIR%\\Partner\\*.*", D_WILD)
    sc.delete("%MAINDIR%\\Zib*.*", D_WILD)
    sc.add("End")
    sc.builtin("f23", "0", "0", "", SPACE2)
    sc.setvar("MAINDIR", "%MAINDIR%", 20)
    sc.add('If OLD_CLIENT eq "Yes"')
    sc.delete("%MAINDIR%\\zibV6b.log")
    sc.add("End")
    sc.builtin("f11", "SYSDIR")
    sc.delete("%SYSDIR%\\zib*.dll", D_WILD)
    sc.add("# 11. system run-time DLLs")
    sc.builtin("f12", "210", mode=2)
    sc.copy("%ZIBTEMP%\\Msvcrt.dll", "%SYSDIR%\\Msvcrt.dll", SOURCE | VERSION_CHECK | SHARED | DATE_OLDER, "6.0.8397.0")
    sc.copy("%ZIBTEMP%\\Mfc42.dll", "%SYSDIR%\\MFC42.DLL", SOURCE | VERSION_CHECK | SHARED | DATE_OLDER | SELFREG, "6.0.8447.0")
    sc.add("End")
    sc.delete("%ZIBTEMP%\\Msvcrt.dll")
    sc.delete("%ZIBTEMP%\\Mfc42.dll")
    sc.add("# 12. uninstall entry")
    sc.add('AddLogText text="RegDB TREE: Software\\\\Quillford\\r\\n"')
    sc.add('AddLogText text="RegDB Root: 1\\r\\n"')
    sc.reg(HKLM, CV + "\\Uninstall\\Zib", "DisplayName", "Zib")
    # Quoted: a folder with blanks must not split the command line.
    sc.reg(HKLM, CV + "\\Uninstall\\Zib", "UninstallString", '"%MAINDIR%\\ZibUninstall.EXE"')
    sc.copy("%ZIBTEMP%\\ZibUninstall.exe", "%MAINDIR%\\ZibUninstall.exe")
    sc.delete("%ZIBTEMP%\\ZibUninstall.exe")
    sc.setvar("MAINDIR", "%MAINDIR%", 16)


def registry(sc):
    s = sc.s
    sc.add("# 13. registry")
    sc.regnum(HKCU, PREFS, "StopUsing", 0)
    sc.regnum(HKCU, PREFS, "LastPatchTime", 950000000)
    sc.reg(HKCU, PREFS, "Default Server Host", s["LOGIN_HOST"])
    sc.reg(HKCU, PREFS, "CatchUnhandledExceptions", "No")
    sc.regnum(HKCU, PREFS, "Default Server Port", 5190)
    sc.regnum(HKCU, PREFS, "CheckCount", 0)
    sc.reg(HKCU, PREFS, "OpenNotice", "No")
    sc.regread(2, "OLDDB", PREFS, "", "DataBase")
    sc.add('If OLDDB eq ""')
    sc.reg(HKCU, PREFS, "DataBase", "%MAINDIR%\\DB")
    sc.add("End")
    sc.regread(2, "OLDNEWDB", PREFS, "", "New DataBase")
    sc.add('If OLDNEWDB eq ""')
    sc.reg(HKCU, PREFS, "New Database", "%MAINDIR%\\NewDb")
    sc.reg(HKCU, PREFS, "Auto Update", "Yes")
    sc.add("End")
    sc.reg(HKCU, PREFS, "Receive Path", "%MAINDIR%\\Received Files")
    sc.reg(HKCU, PREFS, "ZID Dir", "%MAINDIR%\\ZID")
    sc.reg(HKCU, PREFS, "NetTips", "%MAINDIR%\\Help\\NetTips.txt")
    sc.regnum(HKCU, PREFS, "OnlineAlertDelay", 300)
    for ed in ("V5a", "V5b", "V6a"):
        sc.reg(HKCU, PREFS, ed + " Database", "%MAINDIR%\\" + ed)
    sc.regkey(HKLM, "SOFTWARE\\Quillford\\Zib\\%VERSION%")
    # File types: stale keys first (".hpf" keeps its other values).
    sc.deltree(HKCR, ".scm")
    sc.deltree(HKCR, ".zid")
    sc.deltree(HKCR, ".pnq")
    sc.delvalue(HKCR, ".hpf", "")
    for _, _, progid, _ in FILE_TYPES:
        sc.deltree(HKCR, progid)
    for ext, _, progid, _ in FILE_TYPES:
        # Before Windows 2000 HKCR is this very key: deleting ".hpf" whole
        # here would take the values that HKCR keeps.
        if ext == ".hpf":
            sc.delvalue(HKLM, "SOFTWARE\\Classes\\" + ext, "")
        else:
            sc.deltree(HKLM, "SOFTWARE\\Classes\\" + ext)
    for _, _, progid, _ in FILE_TYPES:
        sc.deltree(HKLM, "SOFTWARE\\Classes\\" + progid)
    command = '"%MAINDIR%\\ZibRun.exe" "%%1"'  # quoted program and argument
    for ext, mime, progid, name in FILE_TYPES:
        sc.reg(HKCR, ext, "Content Type", mime)
        sc.reg(HKCR, "MIME\\Database\\Content Type\\" + mime, "Extension", ext)
        sc.reg(HKCR, progid, "", name)
        sc.reg(HKCR, progid, "EditFlags", "00,00,01,00", 4)
        sc.reg(HKCR, progid + "\\shell\\open\\command", "", command)
        sc.reg(HKCR, progid + "\\DefaultIcon", "", "%MAINDIR%\\Zib.exe,0")
        if progid == "zibuser":
            sc.deltree(HKCR, "zibuser\\shell\\open\\ddeexec")
    for ext, mime, progid, name in FILE_TYPES:
        c = "SOFTWARE\\Classes\\"
        sc.reg(HKLM, c + ext, "", progid)
        sc.reg(HKLM, c + ext, "Content Type", mime)
        sc.reg(HKLM, c + "MIME\\Database\\Content Type\\" + mime, "Extension", ext)
        sc.reg(HKLM, c + progid, "", name)
        sc.reg(HKLM, c + progid + "\\shell\\open\\command", "", command)
        sc.reg(HKLM, c + progid + "\\DefaultIcon", "", "%MAINDIR%\\Zib.exe,0")
    for name, f in SOUNDS:
        sc.reg(HKCU, PREFS + "\\Sounds", name, "%%MAINDIR%%\\Sounds\\%s.wav" % f)
    for v in ("UserChat", "UserContact", "UserFile", "UserWeb", "UserPhone", "UserOnline", "UserMsg", "UserExt"):
        sc.delvalue(HKCU, PREFS + "\\UserName", v)
    for clsid, name in (("307E43FD-E76F-11D3-BCDE-0004AC961EA6", "Outlook Express"),
                        ("30C7EEE2-DC7A-11D3-BCDD-0004AC961EA6", "Outlook"),
                        ("43E5F7CE-E85C-11D3-BCDF-0004AC961EA6", "Netscape Communicator 4.5"),
                        ("B86631CE-E9C8-11D3-BCDF-0004AC961EA6", "Eudora")):
        sc.reg(HKCU, PREFS + "\\AddressBooks\\" + clsid, "", name)
    sc.reg(HKCU, PREFS + "\\Sec", "crlFile", "crl.crl")
    sc.reg(HKCU, PREFS + "\\Sec", "secDir", "%MAINDIR%\\Sec")
    inst = "Software\\Quillford\\Zib\\Install"
    sc.deltree(HKCU, inst)
    for k in ("Downloaded Packages", "General", "Installed Packages"):
        sc.reg(HKCU, inst + "\\" + k, "", "")
    sc.reg(HKCU, inst + "\\General", "InstalledDir", "%MAINDIR%")
    up = PREFS + "\\UpdatedFiles\\"
    for v in ("Path", "URL"):
        sc.delvalue(HKCU, up + "DataFiles", v)
    for k in ("Reader", "Partner"):
        for v in ("Path", "URL", "Transaction", "RelativePath"):
            sc.delvalue(HKCU, up + k, v)
    sc.reg(HKCU, PREFS, "ZibDataFilesPath", "%MAINDIR%\\DataFiles")
    sc.reg(HKCU, PREFS, "ZibFilesPath", "%MAINDIR%\\ZibFiles")
    for name, f in DATAFILES:
        sc.reg(HKCU, PREFS + "\\DataFiles", name, f)
    sc.reg(HKCU, "Software\\Quillford\\Zib\\Agent", "Helpfile Name", "%MAINDIR%\\Help\\NetDetect.hlp")
    sc.reg(HKCU, PREFS, "Convert Help", "%MAINDIR%\\Help\\DBConver.hlp")
    for group in ("Away", "Busy", "DND", "Chat", "Out"):
        sc.reg(HKCU, PREFS + "\\Presets", "", "")
        for i, (t, m) in enumerate(PRESETS[group]):
            sc.reg(HKCU, PREFS + "\\Presets", "%s PresetsMsg %d" % (group, i), t)
            sc.reg(HKCU, PREFS + "\\Presets", "%sMsg Presets %d" % (group, i), m)
    chat = "%MAINDIR%\\Bitmaps\\Chat\\"
    for v in ("Action", "Join", "Left", "Kicked"):
        sc.reg(HKCU, PREFS + "\\ChatBmps", v, chat + v + ".bmp")
    for i in range(18):
        sc.reg(HKCU, PREFS + "\\ChatBmps\\Smileys", "Smiley%d" % i, chat + "Smiley%d.bmp" % i)
    for i, e in enumerate(EMOTES, 1):
        sc.reg(HKCU, PREFS + "\\ChatBmps\\EmoteBmps", "Emote%d" % i, chat + e + ".bmp")
    sc.reg(HKCU, PREFS + "\\SMS", "DefaultSignatureWithName", "From: %%s, Zib# %%u.")
    sc.reg(HKCU, PREFS + "\\SMS", "DefaultSignatureWithoutName", "From: Zib# %%u.")
    sc.deltree(HKCU, PREFS + "\\GlobalExt")
    sc.reg(HKCU, PREFS, "Novice", "Yes")
    sc.regnum(HKCU, PREFS, "MOTDTime", 30)
    for v in ("LoadYst", "ZibBChangeTime", "ZibBChangeAlways"):
        sc.delvalue(HKCU, PREFS, v)
    for name, value in (("ZibMailSubject", "I wish to contact you on the Zib Network"),
                        ("ZibMailFile", "%MAINDIR%\\Help\\MailFile.txt"),
                        ("ZibWWPSubject", "My Zib Pager Address"), ("ZibWWPFile", "%MAINDIR%\\Help\\WWPFile.txt"),
                        ("ZibReRequestSubject", "Please let me add you to my Zib Contact List"),
                        ("ZibReRequestFile", "%MAINDIR%\\Help\\ReRequest.txt"),
                        ("ZibOfflineSubject", "Where are you my Zib friend?"),
                        ("ZibOfflineReminderFile", "%MAINDIR%\\Help\\offlinereminder.txt"),
                        ("ZibSMSInvitationSubject", "Zib sms Invitation letter"),
                        ("ZibSMSInvitationFile", "%MAINDIR%\\Help\\SMSInvitation.txt"),
                        ("Email Message", "\r\n" + "-" * 34 + "\r\nGet your own Zib at " + s["WEB_ADDRESS"] + " and talk with me there!"),
                        ("HelpFile Name", "%MAINDIR%\\Help\\Zib.hlp"), ("ChatHelpFile Name", "%MAINDIR%\\Help\\ChatHlp.hlp")):
        sc.reg(HKCU, PREFS, name, value)
    sc.regnum(HKCU, PREFS, "HelpFile Index", 999)
    sc.reg(HKCU, "Software\\Quillford\\Zib\\ZibMail\\ZibMailServer", "Server", s["WEB_ADDRESS"].replace("://", ":\\\\", 1))
    for name, dll in (("Eudora", "ZibEud.dll"), ("Microsoft Outlook", "ZibOut.dll"), ("Communicator", "ZibCommu45.dll"),
                      ("PalmPilot Address Book", "ZibPalm.dll"), ("Netscape", "ZibNtsc.dll"), ("Windows Address Book", "ZibWab.dll")):
        sc.reg(HKCU, PREFS + "\\ContactsDLL", name, dll)
    sc.regread(5, "PRDIR", CV + "\\App Paths\\PeerRosterServer.exe", "%MAINDIR%\\PeerRoster", "")
    for prog in ("PeerRosterServer.exe", "PeerRosterManager.exe"):
        sc.reg(HKLM, CV + "\\App Paths\\" + prog, "", "%PRDIR%\\" + prog)
        sc.reg(HKLM, CV + "\\App Paths\\" + prog, "Path", "%PRDIR%;%MAINDIR%")
    ext = "Software\\Microsoft\\Internet Explorer\\Extensions\\{6224f700-cba3-4071-b251-47cb894244cd}"
    for name, value in (("", ""), ("ButtonText", "Zib"), ("MenuText", "Zib"), ("Default Visible", "YES"),
                        ("Exec", "%MAINDIR%\\Zib.exe"), ("Icon", "%MAINDIR%\\Zib.exe,1084"),
                        ("HotIcon", "%MAINDIR%\\Zib.exe,1083"), ("clsid", "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}")):
        sc.reg(HKLM, ext, name, value)
    sc.reg(HKCU, PREFS, "ZibPath", "%MAINDIR%")
    for k in ("Plugins", "Accessories", "Bookmarks"):
        sc.deltree(HKCU, "Software\\Quillford\\Zib\\" + k)
    for sub, values in YST:
        for v in values:
            if v is None:
                sc.deltree(HKCU, PREFS + "\\Yst\\" + sub)
            else:
                sc.delvalue(HKCU, PREFS + "\\Yst\\" + sub, v)
    for v in ("application/x-zib", "zib", "application/x-zib-scm", "application/x-zib-hpf", "application/x-zib-pnq"):
        sc.reg(HKCU, "Software\\Netscape\\Netscape Navigator\\Automation Viewers", v, "ZibMimeViewer")
    for m in ("application/x-zib", "application/x-zib-scm", "application/x-zib-hpf", "application/x-zib-pnq"):
        sc.deltree(HKCR, "PROTOCOLS\\Filter\\" + m)
    sc.deltree(HKLM, "SOFTWARE\\Classes\\PROTOCOLS\\Filter\\application/x-zib")
    clsid = "{DB40C160-09A1-11D3-BAF2-000000000000}"
    sc.deltree(HKLM, "SOFTWARE\\Classes\\" + clsid)
    sc.deltree(HKCR, "CLSID\\" + clsid)
    sc.deltree(HKCR, clsid)
    sc.reg(HKCU, PREFS, "Zib Version", "%INTERNALVER%", 3)
    sc.reg(HKCU, PREFS, "NoFirstScreen", "No")


def client_files(sc, files, folders):
    sc.add("# 14. client files")
    sc.builtin("f11", "SYSDIR")
    sc.add('If OLD_CLIENT eq "Yes"')
    sc.delete("%MAINDIR%\\PRCache\\*.dll", D_WILD | D_RMDIR | D_SUB)
    sc.delete("%MAINDIR%\\ZibFiles\\updates\\update.dat", D_SUB)
    sc.delete("%MAINDIR%\\ZibOld.dll", D_SUB)
    sc.delete("%MAINDIR%\\ZibHook.dll")
    sc.delete("%MAINDIR%\\ZibTray.dll")
    sc.delete("%MAINDIR%\\ZibCache.dat")
    sc.delete("%MAINDIR%\\Install\\*.*", D_WILD | D_RMDIR | D_SUB)
    sc.delete("%MAINDIR%\\yst*.dll", D_WILD)
    sc.delete("%MAINDIR%\\Plugins\\ZibOldPlug1.dll")
    sc.delete("%MAINDIR%\\Plugins\\ZibOldPlug2.dll")
    sc.delete("%MAINDIR%\\Plugins\\ZibOldPlug3.dll")
    sc.delete("%MAINDIR%\\ZibNet*.old", D_WILD)
    sc.add("End")
    # Folders end in a backslash: a path ending in a name makes only its parents.
    for d in ("Install\\InfFiles", "Plugins\\VoiceMessage\\Outgoing", "Plugins\\VoiceMessage\\Incoming", "YstBrowser",
              "Bitmaps", "Bitmaps\\Chat", "Bookmark", "Pictures", "Received Files", "ZID", "ZibPhoneSkin", "CL"):
        sc.mkdir("%MAINDIR%\\" + d + "\\")
    for path, version, delete_after in files:
        flags = SOURCE | (VERSION_CHECK if version else 0)
        sc.copy("%ZIBTEMP%\\" + path, "%MAINDIR%\\" + path, flags, version)
        if delete_after:
            sc.delete("%ZIBTEMP%\\" + path)
    for src, dest in (("setupapi.dll", "setupapi.dll"), ("cfgmgr32.dll", "cfgmgr32.dll")):
        sc.copy("%ZIBTEMP%\\" + src, "%SYSDIR%\\" + dest, SOURCE | VERSION_CHECK | DATE_OLDER, "5.1.6.3645")
    for d, pattern, sub in folders:
        sc.copy("%%ZIBTEMP%%\\%s\\%s" % (d, pattern), "%MAINDIR%\\" + d, SOURCE | WILDCARD | (SUBDIRS if sub else 0))
        if d == "Help":
            sc.delete("%MAINDIR%\\Help\\*.GID", D_WILD | D_RMDIR | D_SUB)
        if d == "DataFiles":
            sc.delete("%MAINDIR%\\DataFiles\\*.scc", D_WILD)
    sc.builtin("f12", "210", mode=2)
    sc.builtin("f12", "160", mode=2)
    sc.copy("%ZIBTEMP%\\NT\\atl.dll", "%SYSDIR%\\atl.dll", SOURCE | VERSION_CHECK | SHARED | SELFREG, "3.0.8449.0")
    sc.add("Else")
    sc.copy("%ZIBTEMP%\\95\\atl.dll", "%SYSDIR%\\atl.dll", SOURCE | VERSION_CHECK | SHARED | SELFREG, "3.0.8168.0")
    sc.add("End")
    sc.add("End")
    sc.add('If OLD_CLIENT eq "Yes"')
    sc.delete("%MAINDIR%\\atl.dll")
    sc.add("End")
    sc.delete("%ZIBTEMP%\\NT\\atl.dll")
    sc.delete("%ZIBTEMP%\\95\\atl.dll")
    own_temp_tree_delete(sc)
    sc.exists("%MAINDIR%\\Partner\\PartnerOffer.exe")
    sc.run("%MAINDIR%\\Partner\\PartnerOffer.exe", "PartnerOffer.exe", "%MAINDIR%\\Partner", 0x02)
    sc.delete("%MAINDIR%\\Partner\\PartnerOffer.exe")
    sc.add("End")
    sc.builtin("f29", "0", "Registering Zib DLL's (this may take a few minutes)")


def shell(sc):
    sc.add("# 15. Start menu, application paths and autostart")
    sc.delete("%STARTDIR%\\%GROUP%\\*.*", D_WILD | D_RMDIR)
    sc.delete("%STARTMAINDIR%\\Zib\\*.*", D_WILD | D_RMDIR)
    sc.delete("%STARTDIR%\\Zib Partner Offer\\*.lnk", D_WILD | D_RMDIR)
    ap = CV + "\\App Paths\\"
    sc.reg(HKLM, ap + "Zib.exe", "", "%MAINDIR%\\Zib.exe")
    sc.reg(HKLM, ap + "Zib.exe", "Path", "%MAINDIR%")
    sc.reg(HKLM, ap + "Zib.exe", "Agent", "%MAINDIR%\\NDetect.exe")
    sc.reg(HKLM, ap + "ZibPatchManager.exe", "", "%MAINDIR%\\ZibPatchManager.exe")
    sc.deltree(HKCU, "Software\\Microsoft\\Office\\Outlook\\addins\\ZibExpress.CExpressClient.1")
    agent = "Software\\Quillford\\Zib\\Agent"
    sc.regnum(HKCU, agent, "NetCheck Delay", 10000)
    sc.reg(HKCU, agent, "Run Browser", "Yes")
    sc.reg(HKCU, agent, "Launch Warning", "Yes")
    sc.reg(HKCU, agent + "\\Apps", "Launch Browser", "No")
    sc.reg(HKLM, ap + "NetDetectEdit.exe", "", "%MAINDIR%\\NDEdit.exe")
    sc.reg(HKLM, ap + "NetDetectEdit.exe", "Blank.html", "%MAINDIR%\\Help\\Launch\\Launch.html")
    sc.regread(2, "NETSTART", CV + "\\Run", "", "Quillford Zib")
    sc.add('If NETSTART contains "ZibDetect.exe"')
    sc.reg(HKCU, CV + "\\Run", "Quillford Zib", '"%MAINDIR%\\NDetect.exe"')
    sc.add("Else")
    sc.reg(HKCU, CV + "\\Run", "Quillford Zib", '"%MAINDIR%\\zib.exe" -minimize')
    sc.add("End")
    sc.add("# 16. shortcuts")
    links = [("%STARTDIR%\\Zib\\Zib.lnk", "%MAINDIR%\\Zib.exe", ""),
             ("%DESKDIR%\\Zib.lnk", "%MAINDIR%\\Zib.exe", "%MAINDIR%\\Zib.exe"),
             ("%DESKDIR%\\Zib Shared Files.lnk", "%MAINDIR%\\Shared Files", "%MAINDIR%\\ZibSharedFiles.ico"),
             ("%STARTDIR%\\Zib\\Zib Database Converter.lnk", "%MAINDIR%\\DbConvert.exe", ""),
             ("%STARTDIR%\\Zib\\Zib NetDetect Agent.lnk", "%MAINDIR%\\NDetect.exe", ""),
             ("%STARTDIR%\\Zib\\Uninstall Zib.lnk", "%MAINDIR%\\ZibUninstall.exe", ""),
             ("%STARTDIR%\\Zib\\License Agreement.lnk", "%MAINDIR%\\License\\LA.txt", ""),
             ("%STARTMAINDIR%\\Zib.lnk", "%MAINDIR%\\Zib.exe", "")]
    for n, (link, target, icon) in enumerate(links, 1):
        if n == 8:
            sc.delete("%STARTMAINDIR%\\Zib\\*.lnk", D_WILD | D_RMDIR)
        sc.mkdir(link)
        fields = ["1", target, link, "", "%MAINDIR%", "0", icon, "", "1536"]
        sc.add('CallDll flags=0x01 dll="%%TEMP%%\\\\%%W32INST_PATH_%%" function="ShellLink" parameter=%s' % q("\x7f".join(fields)))
    sc.delete("%DESKDIR%\\FREE! Zib Click Here.lnk ", D_RMDIR)


def finish(sc):
    sc.add("# 17. end")
    sc.report("STPARAM=2 %INTERNALVER%", 0x02)
    sc.delete("%TEMP%\\zibsrp.exe", D_TEST)
    sc.setvar("RESWIN", "No")
    sc.add('If RESTART eqi "S"')
    sc.setvar("RESWIN", "Yes")
    sc.add('ElseIf RESTART eqi "W"')
    sc.setvar("RESWIN", "Yes")
    sc.add("End")
    sc.add('If RESWIN eqi "Yes"')
    sc.add('Message style=0x06 title="Update Complete - Reboot Needed" text=%s' % q(
        "Zib Installation Update is complete. Your Windows session must be restarted in order to update your files. "
        "After rebooting, make sure you are connected to the Internet and re-activate your Zib program through the Start menu."))
    sc.reg(HKLM, CV + "\\RunOnce", "TestInstall", '"%MAINDIR%\\ZibRebootDll.exe"')
    sc.add("Else")
    sc.exists("%MAINDIR%\\ZibRebootDll.exe")
    sc.run("%MAINDIR%\\ZibRebootDll.exe", "", "%MAINDIR%", 0x02)
    sc.add("End")
    sc.add('Message style=0x06 title="Zib Setup " text="Installation Complete"')
    sc.exists("%MAINDIR%\\Zib.exe")
    sc.run("%MAINDIR%\\Zib.exe", "", "%MAINDIR%")
    sc.add("End")
    sc.add("End")
    sc.add("EndOfEvent")


def cancel_event(sc):
    sc.add("event Cancel")
    chain = [("DLL_VER_ERR", "-1", "error1"), ("ZIB_RUN_ERR", "-1", "error2"), ("PEL_ERR", "-1", "error3"),
             ("DCOM_ERR", "-1", "error4"), ("WELCOME_CNCL", "-2", "error1"), ("LICENSE_CNCL", "-2", "error2"),
             ("SEL_DIR_CNCL", "-2", "error3")]
    for i, (flag, stage, code) in enumerate(chain):
        sc.add('%s %s eq "Yes"' % ("If" if i == 0 else "ElseIf", flag))
        sc.report("STPARAM=%s %%INTERNALVER%% PARAM=%s" % (stage, code))
    sc.add("Else")
    sc.report("STPARAM=-1 %INTERNALVER% PARAM=error5")
    sc.add("End")
    sc.delete("%TEMP%\\ZibSetupCheckDll.dll", D_TEST)
    sc.delete("%TEMP%\\LA.txt", D_TEST)
    sc.delete("%TEMP%\\dllvers.lst", D_TEST)
    # The temporary tree goes with the run that made it.
    sc.add('If DEST_WRITTEN eq "Yes"')
    own_temp_tree_delete(sc)
    sc.add("End")
    # Nothing of this run in a folder without a client: the log is dropped,
    # so the end of the run makes no folder for it.
    sc.add('If DEST_WRITTEN ne "Yes"')
    sc.missing("%MAINDIR%\\Zib.exe")
    sc.add('LogControl mode=1 path=""')
    sc.add("End")
    sc.add("End")
    # An old log belongs to an installed client; only an empty default folder goes.
    sc.missing("%DEFAULTZIB%\\Zib.exe")
    sc.delete("%DEFAULTZIB%\\zibV6b.log", D_RMDIR)
    sc.add("End")
    sc.add("EndOfEvent")


def make_script(settings, files, folders):
    sc = Script(settings)
    header(sc)
    prologue(sc)
    checks(sc)
    wizard(sc)
    extraction(sc)
    old_files(sc)
    registry(sc)
    client_files(sc, files, folders)
    shell(sc)
    finish(sc)
    cancel_event(sc)
    return "\n".join(sc.lines) + "\n"


def make_dllvers(settings):
    dcom = [("compobj.dll", "2.30.200.0"), ("ole2.dll", "2.30.200.0"), ("ole32.dll", "4.71.3328.0"),
            ("olecnv32.dll", "4.71.3328.0"), ("olethk32.dll", "4.71.3328.0"), ("rpcltc1.dll", "4.71.3328.0"),
            ("rpcltc5.dll", "4.71.3328.0"), ("rpclts5.dll", "4.71.3328.0"), ("rpcrt4.dll", "4.71.3328.0"),
            ("storage.dll", "2.30.200.0"), ("rpcns4.dll", "4.71.3328.0"), ("rpcss.exe", "4.71.3328.0"),
            ("comcat.dll", "5.0.0.0"), ("iprop.dll", "4.0.0.0"), ("secur32.dll", "4.10.0.2177"),
            ("rpcltccm.dll", "4.71.3328.0"), ("rpcltscm.dll", "4.71.3328.0"), ("rpcltspx.dll", "4.71.3328.0"),
            ("rpcmqcl.dll", "4.71.3328.0"), ("rpcmqsvr.dll", "4.71.3328.0"), ("dllhost.exe", "4.71.3328.0"),
            ("dcom2w98.dll", "2.10.0.0"), ("oleaut32.dll", "2.40.4275.0"), ("olepro32.dll", "5.0.4275.0"),
            ("asycfilt.dll", "2.40.4275.0")]
    update = ["PACKAGE:50comupd.exe",
              "ERROR:The operating file 50comupd.exe (x86) is required to install Zib.\\nYou can download it from:",
              "URL:" + settings["SYSTEM_DOWNLOADS"] + "/msdownload/ieplatform/ie/comctrlx86.asp"]
    lines = ["#95"] + [";%s %s" % d for d in dcom] + [""] + update + ["comctl32.dll 4.72.2106.4", ""]
    lines += ["#4.0"] + update + ["comctl32.dll 5.80.2314.1000"]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def make_dialog_sources(settings, src_dir, out_dir):
    """The dialog sources with the settings' addresses filled in."""
    import os
    os.makedirs(out_dir, exist_ok=True)
    for name in sorted(os.listdir(src_dir)):
        if name.endswith(".dlg"):
            with open(os.path.join(src_dir, name), encoding="latin-1") as f:
                text = f.read()
            text = text.replace("@DOWNLOADS@", settings["SYSTEM_DOWNLOADS"]).replace("@WEB@", settings["WEB_ADDRESS"])
            with open(os.path.join(out_dir, name), "w", encoding="latin-1") as f:
                f.write(text)


def main(argv):
    if len(argv) == 5 and argv[1] == "dialogs":
        make_dialog_sources(read_settings(argv[2]), argv[3], argv[4])
        return 0
    if len(argv) == 5 and argv[1] == "script":
        files, folders = read_files(argv[3])
        text = make_script(read_settings(argv[2]), files, folders)
        open(argv[4], "w", encoding="latin-1", newline="\n").write(text)
        return 0
    if len(argv) == 4 and argv[1] == "dllvers":
        open(argv[3], "wb").write(make_dllvers(read_settings(argv[2])))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
