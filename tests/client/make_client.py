"""Builds the synthetic client: the tree the extractor rebuilds under
%MAINDIR%\\temp, and from it the client package StandardClient.pel.

    make_client.py STANDINS_DIR FILE_LIST LICENCE OUT_DIR MODELENC CABPACK

STANDINS_DIR holds the built stand-ins (qmzibstandin.exe, qmrecorder.exe,
qmcl*.dll). OUT_DIR gets tree/, client.desc and StandardClient.pel. Every
file gets one old write time, so the copy records' date rules never count
them newer than a system's own DLLs.
"""
import calendar
import os
import shutil
import subprocess
import sys

TOTAL_FILES = 281
OLD_TIME = calendar.timegm((1999, 6, 1, 12, 0, 0))
SYSTEM_FILES = {"Msvcrt.dll": "qmclmsvcrt.dll", "Mfc42.dll": "qmclmfc42.dll", "NT\\atl.dll": "qmclatlnt.dll",
                "95\\atl.dll": "qmclatl95.dll", "setupapi.dll": "qmclsetupapi.dll",
                "cfgmgr32.dll": "qmclcfgmgr32.dll", "ZibUninstall.exe": "qmrecorder.exe"}
SOUNDS = ["MsgBack", "MsgBell", "Birthday", "Chat", "ChatBeep", "ChatEmote", "ChatAction", "Contact", "Mail",
          "External", "File", "Global", "Homepage", "Message", "MsgSent", "Notify", "Online", "Phone", "Picture",
          "Auth", "Reminder", "Startup", "System", "MsgType", "URL", "ChatLOL", "Plugin", "FileDone", "WebSearch"]
CHAT = (["Action", "Join", "Left", "Kicked"] + ["Smiley%d" % i for i in range(18)] +
        ["Annoyed", "Disgusted", "Drooling", "Giggling", "Jokingly", "Shocked", "Whining", "Surprised-F", "Surprised-M"])
HELP = ["Zib.hlp", "ChatHlp.hlp", "NetTips.txt", "DBConver.hlp", "NetDetect.hlp", "MailFile.txt", "WWPFile.txt",
        "ReRequest.txt", "offlinereminder.txt", "SMSInvitation.txt", "Launch\\Launch.html", "Zib.cnt", "ZIB.GID"]
DATAFILES = ["group.txt", "topic.tre", "banner.fld", "keyword.tre", "datafiles.fld", "patch.fld", "pastbg.txt",
             "reader.fld", "partner.fld", "occupation.txt", "registry.fld", "providers.fld", "random.txt",
             "ZibGreet.crd", "countries.fld", "interest.fld", "wordslist.wrd", "languages.fld", "websearch.fld",
             "plugin.fld", "LDAP.fld", "vssver.scc"]


def data_bytes(path):
    """Small, deterministic and distinct per file."""
    seed = sum(path.encode()) % 97
    return ("%s\r\n" % path).encode() * (3 + seed)


def tree_files(file_list):
    """(relative path, stand-in name or None for data) for the whole tree."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "script"))
    import make_script
    files, folders = make_script.read_files(file_list)
    out = []
    for path, version, _ in files:
        low = path.lower()
        if path == "Zib.exe":
            out.append((path, "qmzibstandin.exe"))
        elif low.endswith(".exe"):
            out.append((path, "qmrecorder.exe"))
        elif path == "ZibNet.dll":
            out.append((path, "qmclzibnet.dll"))
        elif low.endswith((".dll", ".ocx")):
            out.append((path, "qmclclient.dll"))
        else:
            out.append((path, None))
    out += sorted(SYSTEM_FILES.items())
    out += [("Help\\" + h, None) for h in HELP]
    out += [("License\\LA.txt", "LICENCE")]
    out += [("Sounds\\%s.wav" % s, None) for s in SOUNDS]
    out += [("Bitmaps\\Chat\\%s.bmp" % c, None) for c in CHAT]
    out += [("Bookmark\\%s.html" % b, None) for b in ("Zib", "Help", "News")]
    out += [("Defaults\\%s.dat" % d, None) for d in ("prefs", "lists", "skins")]
    out += [("DataFiles\\" + d, None) for d in DATAFILES]
    out += [("ZibAcc\\%s" % a, None) for a in ("acc.ini", "Games\\games.fld", "Tools\\tools.fld")]
    out += [("shared files\\readme.txt", None)]
    out += [("ZibPhoneSkin\\%s" % s, None) for s in ("skin.ini", "skin.bmp", "keys.bmp", "dial.wav")]
    k = 0
    while len(out) < TOTAL_FILES:
        out.append(("ZibFiles\\%s\\item%03d.dat" % (("Cards", "Skins", "Emotes", "Lists")[k % 4], k), None))
        k += 1
    return out


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    standins, file_list, licence, out_dir, modelenc, cabpack = argv[1:]
    tree = os.path.join(out_dir, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    desc = []
    portions_dir = os.path.join(out_dir, "portions")
    os.makedirs(portions_dir, exist_ok=True)
    for rel, source in tree_files(file_list):
        dest = os.path.join(tree, *rel.split("\\"))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        if source == "LICENCE":
            shutil.copyfile(licence, dest)
        elif source:
            shutil.copyfile(os.path.join(standins, source), dest)
            portions = os.path.join(portions_dir, rel.replace("\\", "_") + ".por")
            r = subprocess.run([modelenc, "encode", dest, portions], stdout=subprocess.DEVNULL)
            if r.returncode == 0:
                desc.append("model %s %s" % (rel.replace("\\", "/"), portions))
            elif r.returncode != 2:
                raise SystemExit("modelenc failed on " + rel)
        else:
            with open(dest, "wb") as f:
                f.write(data_bytes(rel))
        os.utime(dest, (OLD_TIME, OLD_TIME))
    desc_path = os.path.join(out_dir, "client.desc")
    with open(desc_path, "w") as f:
        f.write("\n".join(desc) + "\n")
    pel = os.path.join(out_dir, "StandardClient.pel")
    subprocess.run([cabpack, "package", "--tree", tree, "--out", pel, "--desc", desc_path], check=True)
    count = sum(len(fs) for _, _, fs in os.walk(tree))
    print("client: %d files, %d modelled, package %d bytes" % (count, len(desc), os.path.getsize(pel)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
