#!/usr/bin/python3
"""Checks the command vocabulary and generates the command reference from it.

compiler/vocabulary.txt is the one source of truth: every entry line (name%code%signature) is
preceded by a remark ";: effect" giving its one-line effect, optionally by a remark ";= example"
with a statement that uses it, and ";## Family" remarks group the entries. This tool checks the
text against the rules the compiler's reader and its entry selection rely on, then writes
docs/commands.md (through a temporary file, so a failed run never leaves a half-written reference
behind). The reference is for the people who write programs: it shows how each command is written,
with its parameters in words, and leaves the command codes and signature letters out.

Standard library only; run with Debian's /usr/bin/python3.
"""

import argparse
import os
import sys
import tempfile
from dataclasses import dataclass, field

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_VOCABULARY = os.path.join(REPO, "compiler", "vocabulary.txt")
DEFAULT_OUTPUT = os.path.join(REPO, "docs", "commands.md")

# Table sizes of the compiler's reader: entries beyond these are ignored there, so they must fail here.
COMMAND_CAPACITY = 768
FUNCTION_CAPACITY = 512
NAME_LIMIT = 255
SIGNATURE_LIMIT = 32
HIGHEST_CODE = 9995

TYPE_WORDS = {"l": "integer", "f": "real", "s": "string"}
OPERATOR_NAMES = {"^", "/", "*", "+", "-", "==", ">", ">=", "<", "<=", "!", "&", "|", "@"}
# Characters the statement splitter and the parameter splitter treat specially.
FORBIDDEN_IN_NAMES = set('%,:;"()') | {"\t"}


def _array_rows():
    """The dim, undim, element store and element read groups, one row per element type and index count."""
    rows = []
    for first, letter in ((501, "l"), (511, "f"), (521, "s")):
        rows += [("dim", "command", first + k - 1, letter + "l" * k) for k in range(1, 6)]
        rows.append(("undim", "command", first + 5, letter))
    for first, array, value in ((561, "l", "l"), (566, "f", "f"), (571, "s", "s"), (576, "f", "l")):
        rows += [("@=", "command", first + k - 1, array + "l" * k + value) for k in range(1, 6)]
    for first, letter in ((661, "l"), (666, "f"), (671, "s")):
        rows += [("@", "function", first + k - 1, letter + letter + "l" * k) for k in range(1, 6)]
    return rows


def _operator_rows():
    table = {
        "^": "lll51 fff52 flf53 ffl54",
        "/": "lll61 flf64 ffl65 fff66",
        "*": "lll71 flf74 ffl75 fff76",
        "+": "lll81 flf84 ffl85 fff86 sss87",
        "-": "lll91 flf94 ffl95 fff96 sss97",
        "==": "lll101 lff102 lss103 llf131 lfl132",
        ">": "lll111 lff112 llf133 lfl134 lss143",
        ">=": "lll113 lff114 llf135 lfl136",
        "<": "lll115 lff116 llf137 lfl138 lss144",
        "<=": "lll117 lff118 llf139 lfl140",
        "!": "lll119 lff120 lss121 llf141 lfl142",
        "&": "lll123",
        "|": "lll124",
    }
    return [(name, "function", int(item[3:]), item[:3]) for name, items in table.items() for item in items.split()]


# Rows the compiler finds by name or by code: renaming or re-coding one of these breaks compiling.
REQUIRED_ROWS = [
    ("if", "command", 1, "l"), ("else", "command", 2, "0"), ("endif", "command", 3, "0"),
    ("do", "command", 4, "0"), ("exit", "command", 5, "0"), ("loop", "command", 6, "0"),
    ("for", "command", 7, "lll"), ("next", "command", 8, "l"), ("while", "command", 9, "l"),
    ("endwhile", "command", 10, "0"), ("repeat", "command", 11, "0"), ("until", "command", 12, "l"),
    ("gosub", "command", 41, "a"), ("goto", "command", 42, "a"), ("return", "command", 43, "0"),
    ("restore", "command", 31, "a"), ("restore", "command", 32, "0"),
    ("read", "command", 33, "l"), ("read", "command", 34, "f"), ("read", "command", 35, "s"),
    ("endfunction", "command", 22, "0"), ("endfunction", "command", 23, "l"),
    ("endfunction", "command", 24, "f"), ("endfunction", "command", 25, "s"),
    ("exitfunction", "command", 27, "0"), ("exitfunction", "command", 28, "l"),
    ("exitfunction", "command", 29, "f"), ("exitfunction", "command", 30, "s"),
    ("=", "command", 151, "ll"), ("=", "command", 152, "ff"), ("=", "command", 153, "ss"),
    ("remstart", "command", 401, "e"), ("remend", "command", 402, "e"),
    ("print", "command", 301, "l"), ("print", "command", 302, "f"), ("print", "command", 303, "s"),
    ("print", "command", 304, "0"),
    ("printc", "command", 305, "l"), ("printc", "command", 306, "f"), ("printc", "command", 307, "s"),
    ("input", "command", 351, "l"), ("input", "command", 355, "f"), ("input", "command", 352, "s"),
    ("end", "command", 213, "0"),
] + _array_rows() + _operator_rows()

# Statements that only steer the compiler: any code, signature beginning with e.
REQUIRED_STEERING = ["data", "#include", "remstart", "remend"]


@dataclass
class Entry:
    line: int
    name: str
    code: int
    signature: str
    effect: str
    family: str
    example: str = ""

    @property
    def is_function(self):
        return self.name.endswith("[")

    @property
    def bare_name(self):
        return self.name[:-1] if self.is_function else self.name

    @property
    def kind(self):
        return "function" if self.is_function else "command"

    @property
    def parameters(self):
        """Parameter letters: a function's signature without its result letter; nothing for 0 and e."""
        if self.is_function:
            return self.signature[1:]
        if self.signature[:1] in ("0", "e"):
            return ""
        return self.signature


@dataclass
class Vocabulary:
    entries: list = field(default_factory=list)
    families: list = field(default_factory=list)
    errors: list = field(default_factory=list)

    def error(self, line, message):
        self.errors.append((line, message))


def parse(data):
    """Reads the vocabulary bytes; format faults go into the result's error list with their line."""
    vocabulary = Vocabulary()
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as fault:
        vocabulary.error(text_line(data, fault.start), "only plain ASCII is allowed")
        return vocabulary
    if text and not text.endswith("\r\n"):
        vocabulary.error(text.count("\n") + 1, "the last line must end with CR LF")
    lines = text.split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    family = None
    effect = None
    example = ""
    for number, line in enumerate(lines, 1):
        if "\n" in line or "\r" in line:
            vocabulary.error(number, "line ends must be CR LF")
            continue
        if line.startswith(";## "):
            family = line[4:].strip()
            if family in vocabulary.families:
                vocabulary.error(number, f"family '{family}' is started twice")
            vocabulary.families.append(family)
            effect = None
            continue
        if line.startswith(";: "):
            effect = line[3:].strip()
            continue
        if line.startswith(";= "):
            example = line[3:].strip()
            continue
        if line.startswith(";") or line == "":
            continue
        fields = line.split("%")
        if len(fields) != 3:
            vocabulary.error(number, "an entry is name%code%signature")
            continue
        name, code_text, signature = fields
        if not code_text.strip().isdigit():
            vocabulary.error(number, f"code '{code_text}' is not a decimal number")
            continue
        if effect is None:
            vocabulary.error(number, f"'{name}' has no ';: effect' line before it")
        if family is None:
            vocabulary.error(number, f"'{name}' comes before the first ';## family' line")
        vocabulary.entries.append(Entry(number, name, int(code_text), signature, effect or "", family or "", example))
        effect = None
        example = ""
    return vocabulary


def text_line(data, offset):
    return data[:offset].count(b"\n") + 1


def check_entry(vocabulary, entry):
    error = lambda message: vocabulary.error(entry.line, message)
    name = entry.bare_name
    if not name:
        error("empty name")
        return
    if name != name.lower():
        error(f"'{name}': names are lower case")
    if name != name.strip() or "  " in name:
        error(f"'{name}': words are separated by single blanks")
    if FORBIDDEN_IN_NAMES & set(name):
        error(f"'{name}': a name may not hold any of % , : ; \" ( )")
    if len(name) > NAME_LIMIT:
        error(f"'{name[:20]}...': names are at most {NAME_LIMIT} characters")
    signature = entry.signature
    if not signature or len(signature) > SIGNATURE_LIMIT or signature != signature.strip().lower():
        error(f"'{name}': signature '{signature}' must be 1 to {SIGNATURE_LIMIT} lower-case letters")
        return
    if entry.is_function:
        if set(signature) - set("lfs"):
            error(f"'{name}': function signatures use only l, f and s (result first)")
        if name not in OPERATOR_NAMES:
            if not all(c.isalnum() or c in " $#" for c in name):
                error(f"'{name}': function names hold only letters, digits, blanks, $ and #")
            if name.endswith("$") != (signature[0] == "s"):
                error(f"'{name}': a function name ends in $ exactly when it returns a string")
        elif name.startswith("@") and name != "@":
            error(f"'{name}': only the array-read group may begin with @")
    else:
        if signature[0] in "0e" and len(signature) != 1:
            error(f"'{name}': signature '{signature}' must be just '{signature[0]}'")
        elif signature[0] == "a" and set(signature) != {"a"}:
            error(f"'{name}': a label signature holds only a")
        elif signature[0] not in "0ea" and set(signature) - set("lfs"):
            error(f"'{name}': command signatures use l, f and s, or begin with 0, e or a")
    if signature != "e" and not 1 <= entry.code <= HIGHEST_CODE:
        error(f"'{name}': code {entry.code} is outside 1 to {HIGHEST_CODE}")
    if entry.example and not uses_name(entry.example, name, entry.is_function):
        error(f"'{name}': its example '{entry.example}' does not use it")


def uses_name(example, name, is_function):
    """Whether an example statement uses the entry: a command begins a statement, a function is called."""
    text = " ".join(example.lower().split())
    if is_function:
        return f"{name}(" in text
    return any(part.strip().startswith(name) for part in text.split(":"))


def check(vocabulary):
    """Every rule the compiler relies on; returns the list of (line, message) faults."""
    entries = vocabulary.entries
    for entry in entries:
        check_entry(vocabulary, entry)

    commands = [e for e in entries if not e.is_function]
    functions = [e for e in entries if e.is_function]
    if commands and commands[0].signature != "e":
        vocabulary.error(commands[0].line, f"the first command entry must be a statement that only steers the "
                         f"compiler (signature e): index 0 means 'no entry' to the name look-up by code")
    if len(commands) > COMMAND_CAPACITY:
        vocabulary.error(commands[COMMAND_CAPACITY].line,
                         f"{len(commands)} command entries; the compiler keeps only {COMMAND_CAPACITY}")
    if len(functions) > FUNCTION_CAPACITY:
        vocabulary.error(functions[FUNCTION_CAPACITY].line,
                         f"{len(functions)} function entries; the compiler keeps only {FUNCTION_CAPACITY}")

    for table in (commands, functions):
        # Conversion of numeric arguments looks only at the adjacent run of a name.
        seen_runs = {}
        previous = None
        for entry in table:
            if entry.name != previous and entry.name in seen_runs:
                vocabulary.error(entry.line, f"'{entry.bare_name}' is not next to its other entries "
                                 f"(line {seen_runs[entry.name]}); keep entries of one name together")
            seen_runs.setdefault(entry.name, entry.line)
            previous = entry.name
        # The first entry whose parameters fit wins; a later one with the same parameters is never chosen.
        first_with = {}
        for entry in table:
            if entry.signature.startswith("e"):
                continue
            key = (entry.name, entry.parameters)
            if key in first_with and not entry.effect.startswith("Same as"):
                vocabulary.error(entry.line, f"'{entry.bare_name}' with parameters '{entry.parameters}' can "
                                 f"never be chosen: line {first_with[key]} has the same parameters")
            first_with.setdefault(key, entry.line)

    check_nested_calls(vocabulary, functions)

    by_code = {}
    for entry in entries:
        if entry.signature == "e":
            continue
        if entry.code in by_code:
            vocabulary.error(entry.line, f"code {entry.code} is already used on line {by_code[entry.code]}")
        by_code.setdefault(entry.code, entry.line)

    present = {(e.bare_name, e.kind, e.code, e.signature) for e in entries}
    for row in REQUIRED_ROWS:
        if row not in present:
            name, kind, code, signature = row
            vocabulary.error(0, f"the compiler needs the {kind} '{name}' with code {code} and signature '{signature}'")
    for name in REQUIRED_STEERING:
        if not any(e.name == name and e.signature == "e" for e in commands):
            vocabulary.error(0, f"the compiler needs the command '{name}' with signature 'e'")
    return vocabulary.errors


def check_nested_calls(vocabulary, functions):
    """A call nested in another call starts its search at the first entry of its name whose result
    has the expected type, and converts a numeric argument when no entry from there on has a
    parameter of that type at that place. So for each result type, the entries from the first one
    with that result onward must still offer the parameters of every entry of the name; otherwise
    an argument is converted and the call lands on the wrong entry (an integer array read inside a
    real expression would read its handle as a real array)."""
    runs = {}
    for entry in functions:
        if entry.bare_name in OPERATOR_NAMES and entry.bare_name != "@":
            continue  # operators choose by exact types, without converting
        if not entry.signature or set(entry.signature) - set("lfs"):
            continue  # reported by check_entry
        runs.setdefault(entry.name, []).append(entry)
    for run in runs.values():
        for result in sorted({e.signature[0] for e in run}):
            start = next(i for i, e in enumerate(run) if e.signature[0] == result)
            offered = [e.parameters for e in run[start:]]
            for entry in run:
                if not any(p.startswith(entry.parameters) for p in offered):
                    vocabulary.error(entry.line, f"'{entry.bare_name}' with parameters '{entry.parameters}' cannot be "
                                     f"reached from a place that expects {TYPE_WORDS[result]}: list an entry with "
                                     f"those parameters after line {run[start].line}")


PARAMETER_WORDS = {"l": "integer", "f": "real", "s": "string", "a": "label", "n": "number"}

# Statements and operators whose written form is not a name followed by its parameters: one row
# each, with the form a program uses. Their vocabulary entries are the compiler's own variants.
WRITTEN_FORMS = {
    "=": ("*variable* `=` *value*", "Store a value in a variable (an integer variable takes the whole part of a real)"),
    "@=": ("*array*`(`*index*, ...`)` `=` *value*", "Store a value in an array element"),
    "@": ("*array*`(`*index*, ...`)`", "The value of an array element (one integer index per dimension)"),
    "dim": ("`dim` *name*`(`*size*, ...`)`", "Make an array of up to five dimensions; indexes run from 0 to the size"),
    "undim": ("`undim` *name*", "Delete an array"),
    "if": ("`if` *condition* ... [`else` ...] `endif`, or `if` *condition* `then` *statements* [`else` *statements*]",
           "Run statements when the condition is true (not 0)"),
    "for": ("`for` *variable* `=` *start* `to` *end* [`step` *step*] ... `next` *variable*",
            "Repeat the statements up to `next` while the integer variable counts from start to end"),
    "next": ("`next` *variable*", "End a for loop"),
    "while": ("`while` *condition* ... `endwhile`", "Repeat the statements while the condition is true"),
    "repeat": ("`repeat` ... `until` *condition*", "Repeat the statements until the condition is true"),
    "until": ("`until` *condition*", "End a repeat loop when the condition is true"),
    "printc": ("`print` *value*`;`", "Print without ending the line (a `;` after the value)"),
    "data": ("`data` *value*, *value*, ...", "List numbers and quoted texts for read to take in order"),
    "#include": ("`#include` *file name*", "Take the functions of another source file into the program"),
}

# Operators, written between their operands; their entries differ only by the operands' types.
OPERATOR_FORMS = {
    "^": ("*a* `^` *b*", "a to the power of b"),
    "/": ("*a* `/` *b*", "a divided by b (two integers give the whole part)"),
    "*": ("*a* `*` *b*", "a times b"),
    "+": ("*a* `+` *b*", "a plus b; two texts joined"),
    "-": ("*a* `-` *b*", "a minus b; for texts, a without the first occurrence of b"),
    "==": ("*a* `=` *b*", "1 when a equals b, else 0 (numbers or texts)"),
    ">": ("*a* `>` *b*", "1 when a is greater than b, else 0 (texts compare by their bytes)"),
    ">=": ("*a* `>=` *b*", "1 when a is greater than or equal to b, else 0"),
    "<": ("*a* `<` *b*", "1 when a is less than b, else 0 (texts compare by their bytes)"),
    "<=": ("*a* `<=` *b*", "1 when a is less than or equal to b, else 0"),
    "!": ("*a* `<>` *b* (in conditions), *a* `!` *b*", "1 when a differs from b, else 0"),
    "&": ("*a* `and` *b* (in conditions), *a* `&` *b*", "Bitwise and of two integers"),
    "|": ("*a* `or` *b* (in conditions), *a* `|` *b*", "Bitwise or of two integers"),
}


def describe_parameters(letters):
    return ", ".join(f"*{PARAMETER_WORDS[c]}*" for c in letters)


def written_form(entry, parameters=None):
    """How a program writes the entry: the name and its parameters in words; a function with brackets."""
    name = markdown_cell(entry.bare_name)
    parameters = describe_parameters(entry.parameters if parameters is None else parameters)
    if entry.is_function:
        result = PARAMETER_WORDS.get(entry.signature[0], "?")
        call = f"`{name}(`{parameters}`)`" if parameters else f"`{name}()`"
        return f"{call} gives {'an' if result[0] in 'aeiou' else 'a'} {result}"
    return f"`{name}` {parameters}" if parameters else f"`{name}`"


def merged_numbers(a, b):
    """Two parameter lists that differ only in integer against real: one, 'n' where they differ."""
    if len(a) != len(b):
        return None
    merged = ""
    for x, y in zip(a, b):
        if x == y:
            merged += x
        elif {x, y} <= {"l", "f", "n"}:
            merged += "n"
        else:
            return None
    return merged


def markdown_cell(text):
    return text.replace("\\", "\\\\").replace("|", "\\|")


def reference_rows(entries):
    """The rows of a family's table: (written form, effect, example), statements and operators once each."""
    rows = []
    shown = set()
    functions = {}  # (name, result, parameter count) -> (row index, first entry, parameters shown)
    for entry in entries:
        name = entry.bare_name
        forms = OPERATOR_FORMS if entry.is_function else WRITTEN_FORMS
        if name in forms or (entry.is_function and name == "@"):
            if name not in shown:
                form, effect = (WRITTEN_FORMS if name == "@" else forms)[name]
                rows.append((markdown_cell(form), markdown_cell(effect), entry.example))
            shown.add(name)
            continue
        if entry.effect.startswith("Same as"):
            continue  # a second code for the same command: written the same way
        if entry.signature[:1] == "e":
            rows.append((f"`{markdown_cell(name)}`", markdown_cell(entry.effect), entry.example))
            continue
        if entry.is_function:
            # A function's integer and real variants with the same result take any number: one row.
            previous = functions.get((entry.name, entry.signature[0], len(entry.parameters)))
            if previous is not None:
                index, first, parameters = previous
                merged = merged_numbers(parameters, entry.parameters)
                if merged is not None:
                    form = written_form(first, merged)
                    rows[index] = (form, rows[index][1], rows[index][2] or entry.example)
                    functions[(entry.name, entry.signature[0], len(entry.parameters))] = (index, first, merged)
                    continue
            functions[(entry.name, entry.signature[0], len(entry.parameters))] = (len(rows), entry, entry.parameters)
        rows.append((written_form(entry), markdown_cell(entry.effect), entry.example))
    return rows


def render(vocabulary):
    entries = vocabulary.entries
    lines = [
        "# Command reference",
        "",
        "Generated by `tools/gen-commands-doc.py` from `compiler/vocabulary.txt`; edit the vocabulary, "
        "not this file.",
        "",
        "Commands are written at the start of a statement, their parameters separated by commas: "
        "`line 10, 20, 300, 200`. Functions are called with brackets, also when they take no "
        "parameters: `x = mouse x()`. Several statements can share a line, separated by `:`.",
        "",
        "Parameters are shown by their kind: *integer* a whole number, *real* a number with a decimal "
        "point (a variable whose name holds `#`), *string* a text in double quotes (a variable whose "
        "name ends in `$`), *label* the name of a label. An integer given where a real is expected, or "
        "the other way round, is converted; *number* takes either. Where a name is listed several "
        "times, the parameters decide which one runs. Colours are integers 0xRRGGBB, most easily made with `rgb(`red, "
        "green, blue`)`.",
        "",
        "| Family | Commands | Functions |",
        "|---|---:|---:|",
    ]
    for family in vocabulary.families:
        members = [e for e in entries if e.family == family]
        lines.append(f"| [{family}](#{anchor(family)}) | {len({e.name for e in members if not e.is_function})} "
                     f"| {len({e.name for e in members if e.is_function})} |")
    for family in vocabulary.families:
        rows = reference_rows([e for e in entries if e.family == family])
        with_examples = any(example for _, _, example in rows)
        lines += ["", f"## {family}", ""]
        if with_examples:
            lines += ["| Written as | What it does | Example |", "|---|---|---|"]
        else:
            lines += ["| Written as | What it does |", "|---|---|"]
        for form, effect, example in rows:
            shown = f" `{markdown_cell(example)}` |" if example else " |"
            lines.append(f"| {form} | {effect} |" + (shown if with_examples else ""))
    return "\n".join(lines) + "\n"


def anchor(title):
    kept = "".join(c for c in title.lower() if c.isalnum() or c in " -")
    return kept.replace(" ", "-")


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix=".commands-", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
        # mkstemp makes the file private; give it the usual permissions of a new file.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def load(path):
    with open(path, "rb") as source:
        vocabulary = parse(source.read())
    check(vocabulary)
    return vocabulary


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Check the command vocabulary and generate the command reference from it.")
    parser.add_argument("--vocabulary", default=DEFAULT_VOCABULARY, help="vocabulary text to read")
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="command reference to write")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when the vocabulary breaks a rule or the reference is out of date")
    arguments = parser.parse_args(argv)

    try:
        vocabulary = load(arguments.vocabulary)
    except OSError as fault:
        print(f"{arguments.vocabulary}: cannot read: {fault.strerror}", file=sys.stderr)
        return 2
    if vocabulary.errors:
        for line, message in sorted(vocabulary.errors):
            print(f"{arguments.vocabulary}:{line}: {message}", file=sys.stderr)
        print(f"{len(vocabulary.errors)} fault(s); {arguments.output} left unchanged", file=sys.stderr)
        return 1
    text = render(vocabulary)
    if arguments.check:
        try:
            with open(arguments.output, encoding="utf-8") as current:
                up_to_date = current.read() == text
        except OSError:
            up_to_date = False
        if not up_to_date:
            print(f"{arguments.output} is out of date; run tools/gen-commands-doc.py", file=sys.stderr)
            return 1
        return 0
    write_atomically(arguments.output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
