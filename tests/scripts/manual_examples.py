#!/usr/bin/python3
"""Runs every example of the reference manual and checks what it writes.

The manual marks each input-file example with a comment line just before
its fenced block:

    <!-- example file=NAME.kes [run="kes ARGS"] [writes="FILE ..."]
         [expect="FILE:REGEX"]... [status=N] -->

- `file`: the example's file in examples/.  The lines of the block must
  all be instruction lines of that file, in the file's order (the file may
  hold more, and its comments), so the manual never shows an input that is
  not the one the suite runs.
- `run`: the command line, always starting with "kes"; it is run in a
  scratch copy of examples/ with the shipped kes.ini and opamp.lib, and
  must end with exit status `status` (default 0).
- `writes`: files the run must leave behind, none of them empty.
- `expect`: a regular expression that must match a line of FILE (or of the
  run's "stdout" or "stderr").

Every fenced block of type kes must carry such a marker, every marked
file must exist, and every example named in a marker is run by at least
one marker.  A result table that is written must hold no NaN or infinite
value in its rows.

usage: manual_examples.py KES_BINARY SOURCE_DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- example (.*?) -->\s*$")


def instruction_lines(text):
    """The lines of an input file that are instructions: comments cut off
    at '#', blanks squeezed, empty lines dropped."""
    out = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            out.append(" ".join(line.split()))
    return out


def is_ordered_subset(part, whole):
    it = iter(whole)
    return all(any(p == w for w in it) for p in part)


def parse_markers(manual):
    """Yields (line number, attributes, block lines) for each marker, and
    a list of fenced kes blocks without a marker."""
    lines = manual.splitlines()
    examples, unmarked = [], []
    i = 0
    while i < len(lines):
        if lines[i].startswith("```kes"):
            prev = lines[i - 1] if i > 0 else ""
            m = MARK.match(prev)
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            block = lines[i + 1:j]
            if m:
                attrs = {}
                for word in shlex.split(m.group(1)):
                    key, _, value = word.partition("=")
                    attrs.setdefault(key, []).append(value)
                examples.append((i, attrs, block))
            else:
                unmarked.append(i + 1)
            i = j
        i += 1
    return examples, unmarked


def main():
    kes, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    manual_path = os.path.join(src, "docs", "manual.md")
    with open(manual_path) as f:
        manual = f.read()
    examples, unmarked = parse_markers(manual)
    failures = []
    for n in unmarked:
        failures.append("manual line %d: a kes block without an example marker" % n)
    if not examples:
        failures.append("no examples found in the manual")

    run_files = set()
    named_files = set()
    for line, attrs, block in examples:
        where = "manual line %d" % line
        name = attrs.get("file", [""])[0]
        path = os.path.join(src, "examples", name)
        named_files.add(name)
        if not name or not os.path.isfile(path):
            failures.append("%s: example file '%s' not in examples/" % (where, name))
            continue
        with open(path) as f:
            wanted = instruction_lines(f.read())
        shown = instruction_lines("\n".join(block))
        if not shown:
            failures.append("%s: empty example block" % where)
        elif not is_ordered_subset(shown, wanted):
            failures.append("%s: the block is not made of lines of examples/%s in their order"
                            % (where, name))
        if "run" not in attrs:
            continue
        run_files.add(name)
        failures += run_example(kes, src, where, attrs)

    for name in sorted(named_files - run_files):
        failures.append("example %s is shown but never run" % name)
    failures += coverage(src, manual)

    for f in failures:
        print("FAIL: " + f)
    print("%d examples checked, %d runs" % (len(examples), len(run_files)))
    return 1 if failures else 0


def coverage(src, manual):
    """Every init key, instruction keyword and long option of the sources
    is named in the manual, written as `name` (options as --name)."""
    failures = []
    def read(path):
        with open(os.path.join(src, path)) as f:
            return f.read()
    keys = re.findall(r'\b[RIT]\("(\w+)"', read("src/common/init_file.cpp"))
    keys += re.findall(r'Key\{"(\w+)"', read("src/common/init_file.cpp"))
    if len(keys) < 50:
        failures.append("only %d init keys found in init_file.cpp" % len(keys))
    for k in keys:
        if not re.search(r"`%s`" % re.escape(k), manual):
            failures.append("init key %s is not in the manual" % k)
    words = re.findall(r'\{"(\w+)", read_\w+', read("src/input/keyword_table.cpp"))
    if len(words) < 40:
        failures.append("only %d keywords found in keyword_table.cpp" % len(words))
    names = {"input": "inputnoise"}
    for w in words:
        if w in ("a", "b"):
            continue
        w = names.get(w, w)
        if not re.search(r"`%s\b" % re.escape(w), manual):
            failures.append("instruction %s is not in the manual" % w)
    opts = re.findall(r'\{"(\w+)", \w+_argument', read("src/run/run.cpp"))
    if len(opts) < 15:
        failures.append("only %d options found in run.cpp" % len(opts))
    for o in opts:
        if o != "perl1" and "`--%s" % o not in manual:
            failures.append("option --%s is not in the manual" % o)
    return failures


def run_example(kes, src, where, attrs):
    failures = []
    cmd = shlex.split(attrs["run"][0])
    if not cmd or cmd[0] != "kes":
        return ["%s: the run does not start with kes: %s" % (where, attrs["run"][0])]
    work = tempfile.mkdtemp(prefix="kes_manual_")
    try:
        shutil.copytree(os.path.join(src, "examples"), work, dirs_exist_ok=True)
        for f in ("kes.ini", "opamp.lib"):
            shutil.copy(os.path.join(src, "data", f), work)
        env = dict(os.environ)
        env["ZEMLO_DIR"] = os.path.join(src, "data")
        env["PATH"] = os.path.dirname(kes) + os.pathsep + env.get("PATH", "")
        before = set(os.listdir(work))
        p = subprocess.run([kes] + cmd[1:], cwd=work, env=env, capture_output=True,
                           text=True, errors="replace", timeout=600)
        streams = {"stdout": p.stdout, "stderr": p.stderr}
        want_status = int(attrs.get("status", ["0"])[0])
        if p.returncode != want_status:
            failures.append("%s: '%s' exit status %d, expected %d\n%s"
                            % (where, attrs["run"][0], p.returncode, want_status,
                               p.stderr[-2000:]))
        for w in attrs.get("writes", [""])[0].split():
            fp = os.path.join(work, w)
            if not os.path.isfile(fp) or os.path.getsize(fp) == 0:
                failures.append("%s: '%s' did not write %s" % (where, attrs["run"][0], w))
            elif w in before:
                failures.append("%s: %s is in examples/ already; the run must make it" % (where, w))
        for e in attrs.get("expect", []):
            fname, _, regex = e.partition(":")
            if fname in streams:
                text = streams[fname]
            else:
                try:
                    with open(os.path.join(work, fname), errors="replace") as f:
                        text = f.read()
                except OSError:
                    failures.append("%s: no file %s to check" % (where, fname))
                    continue
            if not re.search(regex, text, re.MULTILINE):
                failures.append("%s: %s has no line matching /%s/" % (where, fname, regex))
        for out in os.listdir(work):
            if out.endswith(".out") and out not in before:
                with open(os.path.join(work, out), errors="replace") as f:
                    for row in f:
                        if not row.startswith("#") and re.search(r"(?i)\b(nan|inf)\b", row):
                            failures.append("%s: %s has a row with %s" % (where, out, row.strip()))
                            break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures


if __name__ == "__main__":
    sys.exit(main())
