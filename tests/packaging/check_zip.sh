#!/usr/bin/env bash
# Show that a zip of the web or the Windows edition holds what its user is
# told to use: the example songs, byte for byte those of examples/, and a
# README.txt whose every file name is in the zip. The Windows README.txt is
# plain text for Notepad: CR LF line ends, no Markdown links or markup,
# Windows paths.
#
# Usage: check_zip.sh SOURCE_DIR ZIP web|windows
set -uo pipefail
if [ $# -ne 3 ] || { [ "$3" != web ] && [ "$3" != windows ]; }; then
  echo "usage: check_zip.sh SOURCE_DIR ZIP web|windows" >&2
  exit 2
fi
python3 - "$@" <<'EOF'
import glob, os, re, sys, zipfile

source_dir, path, kind = sys.argv[1:4]
failures = []
fail = failures.append
try:
    archive = zipfile.ZipFile(path)
except (OSError, zipfile.BadZipFile) as e:
    print(f"FAIL: {path}: {e}")
    sys.exit(1)
names = [n for n in archive.namelist() if not n.endswith("/")]
tops = {n.split("/", 1)[0] for n in archive.namelist()}
if len(tops) != 1:
    print(f"FAIL: {path} holds {len(tops)} top folders, not one: {sorted(tops)}")
    sys.exit(1)
top = tops.pop()
inside = {n[len(top) + 1:] for n in names}

songs = sorted(glob.glob(os.path.join(source_dir, "examples", "*.mid")))
if not songs:
    fail(f"{source_dir}/examples holds no songs")
for song in songs:
    entry = "examples/" + os.path.basename(song)
    if entry not in inside:
        fail(f"no {entry}")
    else:
        with open(song, "rb") as f:
            if archive.read(f"{top}/{entry}") != f.read():
                fail(f"{entry} is not the song of examples/")

wanted = {"web": ["README.txt", "index.html", "quintaro.wasm", "quintaro.js", "worker.js"],
          "windows": ["README.txt", "LICENCE.txt", "ZARVO.HLP", "tabcli.exe", "quintaro.exe", "tab.exe"]}[kind]
for name in wanted:
    if name not in inside:
        fail(f"no {name}")

if "README.txt" in inside:
    data = archive.read(f"{top}/README.txt")
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        fail("README.txt is not plain ASCII")
        text = data.decode("latin-1")
    if "@" in text and re.search(r"@[A-Z_]+@", text):
        fail("README.txt keeps a placeholder: " + re.search(r"@[A-Z_]+@", text).group())
    # Every song and program the note names is in the zip (the other names
    # in its commands are the files those commands write).
    separator = "\\" if kind == "windows" else "/"
    named = re.findall(r"examples[\\/][A-Za-z0-9_.-]+|[A-Za-z0-9_-]+\.(?:exe|HLP|html)\b", text)
    for name in sorted(set(named)):
        if "examples" in name and separator not in name:
            fail(f"README.txt names {name}, not in the form of its system")
        if name.replace("\\", "/") not in inside:
            fail(f"README.txt names {name}, which the zip does not hold")
    if kind == "windows":
        lines = data.split(b"\n")
        if lines[-1] != b"":
            fail("README.txt does not end with a line end")
        bare = [i + 1 for i, line in enumerate(lines[:-1]) if not line.endswith(b"\r")]
        if bare:
            fail(f"README.txt has lines without CR LF: {bare[:5]}")
        markup = re.search(r"\]\(|<!--|^#|```|`[^`\n]+`", text, re.M)
        if markup:
            fail(f"README.txt holds Markdown: {markup.group()!r}")
        unix = re.search(r"(?<![A-Za-z0-9])(?:build|scripts|examples|docs)/\S*", text)
        if unix:
            fail(f"README.txt gives a path of the sources or in Unix form: {unix.group()}")
        for program in ("quintaro.exe", "tabcli.exe", "tab.exe", "ZARVO.HLP"):
            if program not in text:
                fail(f"README.txt does not say what {program} is")

for f in failures:
    print(f"FAIL: {path}: {f}")
if failures:
    print(f"{len(failures)} check(s) of {path} failed")
    sys.exit(1)
print(f"{path}: the example songs and README.txt: all checks passed")
EOF
