#!/usr/bin/env python3
"""The library's section-3 manual pages, written from the comments of its header.

    library_man_pages.py HEADER VERSION OUTPUT_DIR

Writes into OUTPUT_DIR (emptied of earlier pages first), compressed as Debian keeps them:
  libMorvane.3.gz   the overview, from the header's opening comment: its first line is the
                    page's summary, its next paragraph the description, and every further
                    paragraph opens with a title ("Connecting. ...") that becomes a section;
  one page per family of exports, named for its first export, from a comment that opens
                    with "---- Title ----": the comment's text, then each declaration of the
                    family with the comment before it (one comment may head several) or
                    after it on its line;
  a symbolic link for every other export of a family, and Morvane.3.gz, to their page,
                    so that "man 3 NAME" finds each export.
In the comments, a line indented by two spaces is a row of a list, "NAME  text"; further
indented lines continue the row's text. A reference to the opening comment's sections,
"(see Errors above)", points to libMorvane(3) on the pages.
"""
import gzip
import pathlib
import re
import sys

FAMILY_MARK = re.compile(r"^-{4} (.+?) -+$")
SECTION_TITLE = re.compile(r"^([A-Z][a-z]+(?: [a-z]+)*)\. (.*)$")
LIST_ROW = re.compile(r"^  (\S.*?)  +(\S.*)$")
SEE_ABOVE = re.compile(r"\(see (\w+) above\)")
MANUAL_REFERENCE = re.compile(r"\b([A-Za-z_]\w*)\((\d)\)")
OVERVIEW = "libMorvane"


class Declaration:
    def __init__(self, text, comment):
        self.text = " ".join(text.replace("MORVANE_API ", "").split())
        self.comment = comment
        found = re.search(r"\(\*(\w+)\)", self.text) if self.text.startswith("typedef") else None
        self.name = found.group(1) if found else re.search(r"(\w+)\s*\(", self.text).group(1)
        self.is_export = not self.text.startswith("typedef")


class Family:
    def __init__(self, title, comment):
        self.title = title
        self.comment = comment
        self.declarations = []

    def exports(self):
        return [d.name for d in self.declarations if d.is_export]


def comment_lines(raw):
    """The text of a block comment, one string per line, without its markers."""
    body = raw.strip()[2:-2]
    lines = []
    for line in body.split("\n"):
        line = line.rstrip()
        stripped = line.lstrip()
        if stripped.startswith("* ") or stripped == "*":
            line = stripped[2:]
        else:
            line = stripped  # the line of the opening marker, or one continued under it
        lines.append(line)
    while lines and not lines[0].strip():
        lines.pop(0)
    return lines


def read_header(text):
    """The opening comment's lines and the families in the header's order."""
    opening_end = text.index("*/") + 2
    opening = comment_lines(text[:opening_end])
    families = []
    pending = []  # the comment that heads the next declarations
    position = text.index("/* ----")  # what comes before (macros, the result codes) is in the opening comment
    comment_or_declaration = re.compile(r"/\*.*?\*/|(?:MORVANE_API|typedef)\b[^;]*;|\n\s*\n", re.S)
    for match in comment_or_declaration.finditer(text, position):
        piece = match.group(0)
        if piece.startswith("/*"):
            lines = comment_lines(piece)
            mark = FAMILY_MARK.match(lines[0])
            line_start = text.rfind("\n", 0, match.start()) + 1
            after_code = text[line_start:match.start()].strip() != ""
            if mark:
                families.append(Family(mark.group(1), lines[1:]))
                pending = []
            elif after_code:
                families[-1].declarations[-1].comment = lines
            elif re.match(r"[ \t]*\n[ \t]*\n", text[match.end():]):
                families[-1].comment += [""] + lines  # a comment of its own: the family's text
            else:
                pending = lines
        elif piece.strip() == "":
            pending = []
        else:
            families[-1].declarations.append(Declaration(piece, pending))
    return opening, families


def paragraphs(lines):
    """Blank-line separated paragraphs of comment lines."""
    groups, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line)
        elif current:
            groups.append(current)
            current = []
    return groups


class Roff:
    def __init__(self, exports):
        names = sorted(exports, key=len, reverse=True)
        self.bold = re.compile(r"\b(" + "|".join(names) + r"|RC_[A-Z_]+|MORVANE_[A-Z_]+)\b")

    def text(self, words):
        words = SEE_ABOVE.sub(r"(see \1 in " + OVERVIEW + "(3))", words)
        words = words.replace("\\", "\\e")
        words = re.sub(r"(?<![\w-])-(?=[\w])", r"\\-", words)
        words = self.bold.sub(r"\\fB\1\\fR", words)
        words = MANUAL_REFERENCE.sub(r"\\fB\1\\fR(\2)", words)
        return "\\&" + words if words[:1] in (".", "'") else words

    def block(self, lines):
        """Comment lines as running text, with its rows of lists as tagged paragraphs."""
        out = []
        for paragraph in paragraphs(lines):
            running = True
            out.append(".PP")
            for line in paragraph:
                row = LIST_ROW.match(line)
                if row:
                    out += [".TP", ".B " + row.group(1), self.text(row.group(2))]
                    running = False
                elif line.startswith("  "):
                    out.append(self.text(line.strip()))
                else:
                    if not running:
                        out.append(".PP")
                        running = True
                    out.append(self.text(line))
        return out


def title_line(name, version):
    return f'.TH {name} 3 "" "Morvane {version}" "Morvane Library Functions"'


def overview_page(opening, families, version, roff):
    summary = opening[0].rstrip(".")
    groups = paragraphs(opening[1:])
    out = [title_line(OVERVIEW, version), ".SH NAME", f"{OVERVIEW} \\- {summary}",
           ".SH SYNOPSIS", ".nf", ".B #include <Morvane.h>", ".fi", ".SH DESCRIPTION"]
    out += roff.block(groups[0])
    for group in groups[1:]:
        heading = SECTION_TITLE.match(group[0])
        if not heading:
            sys.exit(f"the opening comment's paragraph has no title: {group[0]}")
        out.append(".SH " + heading.group(1).upper())
        out += roff.block([heading.group(2)] + group[1:])
    out.append(".SH FUNCTIONS")
    for family in families:
        out += [".TP", f".BR {family.exports()[0]} (3)", roff.text(family.title)]
    out += [".SH SEE ALSO", ".BR morvane (1),", ".BR morvane\\-sim (1),", ".BR morvaned (8)"]
    return out


def family_page(family, version, roff):
    exports = family.exports()
    out = [title_line(exports[0], version), ".SH NAME",
           ", ".join(exports) + f" \\- Morvane device library: {family.title}",
           ".SH SYNOPSIS", ".nf", ".B #include <Morvane.h>", ".PP"]
    out += [".B " + d.text.replace("\\", "\\e") for d in family.declarations]
    out += [".fi", ".PP", "Link with \\fI\\-lMorvane\\fR.", ".SH DESCRIPTION"]
    out += roff.block(family.comment)
    described = [d for d in family.declarations if d.comment]
    for number, declaration in enumerate(described):
        shares_comment = number + 1 < len(described) and described[number + 1].comment is declaration.comment
        out += [".TP" if number == 0 or described[number - 1].comment is not declaration.comment else ".TQ",
                ".B " + declaration.name]
        if not shares_comment:
            out.append(roff.text(" ".join(line.strip() for line in declaration.comment)))
    out += [".SH SEE ALSO", f".BR {OVERVIEW} (3)"]
    return out


def write_page(path, lines):
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as page:
        page.write(("\n".join(lines) + "\n").encode())


def main():
    header, version, output = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    opening, families = read_header(header.read_text())
    exports = [name for family in families for name in family.exports()]
    if len(set(exports)) != len(exports) or not all(family.exports() for family in families):
        sys.exit("every family needs an export, and every export one family")
    roff = Roff(exports)
    output.mkdir(parents=True, exist_ok=True)
    for old in output.glob("*.3.gz"):
        old.unlink()
    write_page(output / f"{OVERVIEW}.3.gz", overview_page(opening, families, version, roff))
    (output / "Morvane.3.gz").symlink_to(f"{OVERVIEW}.3.gz")
    for family in families:
        page = f"{family.exports()[0]}.3.gz"
        write_page(output / page, family_page(family, version, roff))
        for name in family.exports()[1:]:
            (output / f"{name}.3.gz").symlink_to(page)


if __name__ == "__main__":
    main()
