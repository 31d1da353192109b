#!/usr/bin/env python3
"""Compiles every C++ file of a build's compile database, and every tracked header,
on its own for its syntax only (scripts/check-includes.sh lays the build out).

    check-includes.py BUILD_DIR JOBS [SOURCE_DIR]

A header compiles as the only thing a translation unit includes, with the flags of
a source that includes it (directly or through other headers), or else of the
sources in its folder (or the nearest folder above it that has some); a header a
source includes before anything else is read on its own when that source is. Exits 1
naming each file that does not compile alone, with the compiler's first lines."""
import concurrent.futures
import json
import collections
import os
import re
import shlex
import subprocess
import sys
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
FOLDERS = ("src", "tests", "tools", "bench")


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def syntax_only(args, source):
    """The compile command of `args` for its syntax only, on `source` (None: a
    header, given as the arguments after the flags)."""
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c"):
            skip = True
            continue
        out.append(arg)
    # A compiler launcher (ccache) before the compiler is left out.
    while len(out) > 1 and os.path.basename(out[0]) in ("ccache", "sccache"):
        out.pop(0)
    return out + ["-fsyntax-only"] + source


def tracked_headers():
    """The headers git tracks in the checked folders."""
    listed = subprocess.run(["git", "ls-files", "--", *(f + "/*.h" for f in FOLDERS)], cwd=ROOT,
                            capture_output=True, text=True, check=True).stdout.split()
    return [os.path.realpath(os.path.join(ROOT, h)) for h in listed]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\b', re.MULTILINE)


def include_dirs(args):
    dirs = []
    for i, arg in enumerate(args):
        if arg in ("-I", "-isystem") and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I"):
            dirs.append(arg[2:])
    return dirs


def flags_of_includers(sources, headers):
    """Each header reached from a source through quoted #includes, with the flags
    (arguments, working folder) of the first source that reaches it; and the
    headers a source includes before anything else (its own header, as a source
    includes it), which compiling that source alone has already read on their own."""
    found = {}
    first = set()
    queue = collections.deque((path, args, directory, True) for path, args, directory in sources)
    while queue:
        path, args, directory, is_source = queue.popleft()
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        folders = [os.path.dirname(path)] + [os.path.join(directory, d) for d in include_dirs(args)]
        opening = ANY_INCLUDE.search(text)
        for match in INCLUDE.finditer(text):
            for folder in folders:
                candidate = os.path.realpath(os.path.join(folder, match.group(1)))
                if os.path.isfile(candidate):
                    if is_source and opening and opening.start() == match.start():
                        first.add(candidate)
                    if candidate in headers and candidate not in found:
                        found[candidate] = (args, directory)
                        queue.append((candidate, args, directory, False))
                    break
    return found, first


def main():
    global ROOT
    build, jobs = sys.argv[1], int(sys.argv[2])
    if len(sys.argv) > 3:
        ROOT = os.path.realpath(sys.argv[3])  # another tree than this script's (its test)
    with open(os.path.join(build, "compile_commands.json")) as f:
        database = json.load(f)
    work = []  # (file, command, working folder)
    by_folder = {}
    sources = []
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(path, ROOT)
        if relative.split(os.sep)[0] not in FOLDERS:
            continue  # the build's own generated sources
        args = arguments(entry)
        work.append((relative, syntax_only(args, ["-c", path]), entry["directory"]))
        by_folder.setdefault(os.path.dirname(path), (args, entry["directory"]))
        sources.append((path, args, entry["directory"]))
    tracked = tracked_headers()
    included, first = flags_of_includers(sources, set(tracked))
    sources = len(work)
    headers = 0
    for header in tracked:
        if header in first:
            headers += 1  # read first by a source compiled alone
            continue
        folder = os.path.dirname(header)
        while folder not in by_folder and folder.startswith(ROOT + os.sep):
            folder = os.path.dirname(folder)
        if header in included:
            args, directory = included[header]
        elif folder in by_folder:
            args, directory = by_folder[folder]
        else:
            continue  # no source of a built target includes it, beside it or above it
        source = ["-x", "c++", "-include", header, "-c", os.devnull]
        work.append((os.path.relpath(header, ROOT), syntax_only(args, source), directory))
        headers += 1

    def compile_one(job):
        name, command, directory = job
        run = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return name, run.returncode, run.stdout + run.stderr

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, status, output in pool.map(compile_one, work):
            if status != 0:
                failed.append(name)
                lines = output.splitlines()
                print(f"check-includes: {name} does not compile on its own:", file=sys.stderr)
                for line in lines[:12]:
                    print("  " + line, file=sys.stderr)
                if len(lines) > 12:
                    print(f"  ... ({len(lines) - 12} more lines)", file=sys.stderr)
    seconds = time.monotonic() - start
    if failed:
        print(f"check-includes: {len(failed)} of {sources} sources and {headers} headers do not compile on their "
              "own (each must include what it uses):", file=sys.stderr)
        for name in sorted(failed):
            print("  " + name, file=sys.stderr)
        return 1
    print(f"check-includes: {sources} sources and {headers} headers compile on their own ({seconds:.0f} s, "
          f"{jobs} jobs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
