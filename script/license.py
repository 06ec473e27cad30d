"""Writes the licence text LA.TXT: Windows-1252, CR LF lines, a title block,
an important notice, the terms as one long line per paragraph and a
footnote. The wording is built from the sentences below, so the file's
figures (size, lines, longest line) are fixed by the constants.

    license.py OUT
"""
import sys

TOTAL_BYTES = 32693
LONGEST_LINE = 4692
TERM_PARAGRAPHS = 33
STARS = "*" * 78
APOS, LQUOTE, RQUOTE, SUPER_ONE = "\x92", "\x93", "\x94", "\xb9"

NOTICE = [
    "IMPORTANT NOTICE ABOUT USING AN INTERNET SERVICE - PLEASE READ",
    "",
    "Zib connects you with people you may not know. Messages, files and links that reach you "
    "through the service come from other members, and Quillford does not check them before "
    "they arrive. Please keep the following in mind whenever you use the service:",
    "",
    "* Do not open a file from someone you do not trust; a file may carry a program that harms your computer.",
    "* Never give your password to anyone, including people who say they work for Quillford.",
    "* Think before you share your address, your telephone number or other details about yourself.",
    "* A member may not be who he or she claims to be.",
    "",
    "Parents should watch how their children use the service. Some content shared by members "
    "may not be suitable for children, and Quillford cannot prevent members from sending it.",
    "",
    "* Use the contact list settings to decide who may send you messages.",
    "* Report abuse to Quillford through the web site.",
    "* Keep your virus protection up to date.",
    "",
    "By installing Zib you accept these risks as part of using any Internet service.",
]

SENTENCES = [
    "This agreement is a legal agreement between you and Quillford Ltd. about the Zib software and the service it connects to.",
    "The software includes the programs, the data files, the help files and any updates that Quillford provides to you.",
    "Quillford grants you a personal, non-exclusive and non-transferable licence to install and use the software on your computers.",
    "You may not sell, rent, lend or sublicense the software, and you may not give a copy to anyone else for a fee.",
    "You may not change, translate, decompile or disassemble the software, except where the law of your country allows it.",
    "The software may download updates from time to time, and this agreement applies to every update as well.",
    "Quillford may change the service, add features to it or take features away at any time and without notice.",
    "You are responsible for what you send through the service and for keeping your password secret.",
    "You agree not to use the service to send unwanted advertising, to harass other members or to break any law.",
    "Quillford may end your use of the service when you break this agreement, and you must then remove the software.",
    "The software and the service are provided " + LQUOTE + "as is" + RQUOTE + ", without any warranty of any kind.",
    "Quillford" + APOS + "s liability for any damage that the software causes is limited to the amount you paid for it, if any.",
    "Some countries do not allow these limits, and in those countries the limits apply only as far as the law allows.",
    "The software contains parts licensed to Quillford by other companies, who keep all rights in those parts.",
    "Your personal data is handled as described in the privacy statement on the web site.",
    "This agreement is the whole agreement between you and Quillford about the software.",
    "If a court finds a part of this agreement invalid, the rest of it stays in force.",
    "This agreement is governed by the law of the country in which Quillford has its seat.",
    "Export of the software may be limited by law, and you agree to follow those limits.",
    "Any notice under this agreement is given by e-mail or through the web site.",
]


def paragraph(length, start):
    """A line of exactly `length` characters made of whole sentences and
    short words, ending with a full stop."""
    text, i = "", start
    while len(text) < length:
        text += ("" if not text else " ") + SENTENCES[i % len(SENTENCES)]
        i += 1
    cut = text[:length - 1]
    cut = cut[:cut.rfind(" ")].rstrip(".,")
    while True:
        need = length - 1 - len(cut)
        if need != 1:
            break
        cut = cut[:cut.rfind(" ")]
    while need > 0:
        word = "a" if need in (2, 4) else "of"
        cut += " " + word
        need -= len(word) + 1
    return cut + "."


def build():
    head = ["", "ZIB END USER LICENSE AGREEMENT", "Zib V6b Beta", "Revised March 2001", STARS]
    head += NOTICE + [STARS, "LICENSE TERMS", ""]
    tail = [STARS,
            "1 Quillford" + APOS + "s service terms are kept on the Zib web site and may change from time to time.",
            "All rights not expressly granted in this agreement are reserved by Quillford Ltd."]
    fixed = sum(len(s) for s in head + tail)
    lines = len(head) + len(tail) + 2 * TERM_PARAGRAPHS - 1
    budget = TOTAL_BYTES - 2 * lines - fixed - LONGEST_LINE
    others = TERM_PARAGRAPHS - 1
    sizes = [budget // others + (1 if k < budget % others else 0) for k in range(others)]
    terms = [paragraph(LONGEST_LINE, 0)]
    for k, size in enumerate(sizes):
        terms.append(paragraph(size, 3 * k + 1))
    # The footnote mark sits in the paragraph that names the service terms.
    terms[3] = terms[3][:-2] + SUPER_ONE + "."
    body = []
    for k, t in enumerate(terms):
        body += ([""] if k else []) + [t]
    all_lines = head + body + tail
    return ("\r\n".join(all_lines) + "\r\n").encode("latin-1")  # the 0x80-0x9F marks are cp1252 bytes as written


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "wb") as f:
        f.write(build())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
