#!/usr/bin/env python3
"""The web edition's page in a real browser: Debian's Chromium, driven by
Selenium through chromedriver, loads build-web/site from a server on
127.0.0.1 that the test starts and stops. A file chosen through the page's
own file input is shown as quintaro shows it, the settings change the text
as quintaro's options do, the notation view draws the tab's frets, the
downloads are quintaro's outputs, and a damaged file shows quintaro's own
message. Playback moves the player's position and both cursors, and its
speed and loop take effect; a file too large for notation leaves the
renderer's memory bounded; the layout fits a phone; axe-core finds no
serious fault; and the page works with its server gone once visited.
With --screenshot, the page is pictured for the guide (and, with
--playing-screenshot, playing).

Exit status 77 (skipped) when the site has not been built.
"""

import argparse
import contextlib
import functools
import http.server
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--quintaro", required=True, help="the native quintaro")
    parser.add_argument("--examples", required=True)
    parser.add_argument("--screenshot", help="a PNG of the page for the guide")
    parser.add_argument("--playing-screenshot", help="a PNG of the page playing, for the guide")
    parser.add_argument("--axe", help="axe-core's axe.min.js (the web build's npm folder has it)")
    known, rest = parser.parse_known_args()
    return known, rest


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def midi_file(tracks, division=96):
    """A format 1 file of the given tracks, each a list of event bytes."""
    def chunk(name, body):
        return name + len(body).to_bytes(4, "big") + body
    data = chunk(b"MThd", (1).to_bytes(2, "big") + len(tracks).to_bytes(2, "big") + division.to_bytes(2, "big"))
    for events in tracks:
        data += chunk(b"MTrk", bytes(events) + b"\x00\xff\x2f\x00")
    return data


def notes(channel, keys, length=48):
    events = []
    for key in keys:
        events += [0x00, 0x90 | channel, key, 90, length, 0x80 | channel, key, 0]
    return events


def track_name(text):
    return [0x00, 0xFF, 0x03, len(text)] + list(text.encode())


# ---- Chromium ---------------------------------------------------------------------
# The setuid helper of Debian's chromium-sandbox, beside the browser's
# binary, where Chromium looks for it.
SANDBOX_HELPER = "/usr/lib/chromium/chrome-sandbox"


def sandbox_refusal():
    """None where Chromium's sandbox can work for this user, else why not.

    The sandbox needs unprivileged user namespaces or the setuid helper;
    containers and chroots often turn the namespaces off, and Chromium
    then refuses to start at all. As root it refuses the sandbox itself."""
    if os.getuid() == 0:
        return "running as root, where Chromium refuses to start with its sandbox"
    try:
        info = os.stat(SANDBOX_HELPER)
        if info.st_uid == 0 and info.st_mode & stat.S_ISUID:
            return None
    except OSError:
        pass
    try:
        probe = subprocess.run(["unshare", "--user", "true"], capture_output=True, text=True, timeout=60)
        if probe.returncode == 0:
            return None
        why = probe.stderr.strip() or "status %d" % probe.returncode
    except (OSError, subprocess.TimeoutExpired) as error:
        why = str(error)
    return ("unprivileged user namespaces are off here (unshare --user: %s) and the setuid helper %s is "
            "missing (install chromium-sandbox; scripts/build-web --tests does)" % (why, SANDBOX_HELPER))


def start_chromium(work, downloads):
    """Chromium through chromedriver, with its sandbox where it can have
    one; a failed start is reported with Chromium's own output."""
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 # Playback starts from the test's clicks as from a person's.
                 "--autoplay-policy=no-user-gesture-required",
                 "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1280,1000"]:
        options.add_argument(flag)
    refusal = sandbox_refusal()
    if refusal:
        print("Chromium starts without its sandbox (--no-sandbox): " + refusal, file=sys.stderr)
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    # chromedriver passes the browser's own standard error on with
    # --enable-chrome-logs: the words of a browser that will not start.
    log = os.path.join(work, "chromedriver.log")
    with open(log, "wb") as output:
        service = Service(shutil.which("chromedriver"), service_args=["--enable-chrome-logs"], log_file=output)
        try:
            return webdriver.Chrome(options=options, service=service)
        except WebDriverException as error:
            with open(log, "rb") as f:
                said = f.read().decode(errors="replace")[-20000:]
            raise RuntimeError("Chromium did not start (%s): %s\nChromium's and chromedriver's own output:\n%s" % (
                "without its sandbox: " + refusal if refusal else "with its sandbox",
                (error.msg or "").strip(), said)) from None


# ---- Chromium for a normal user without user namespaces -----------------------------
# The first stage waits for the map of its user namespace, which the parent
# writes from outside; the second, started once root is mapped and so with
# root's powers inside the namespace, closes nested user namespaces (as a
# container does for its users), may hide the setuid helper, and becomes
# nobody.
WITHOUT_NAMESPACES_STAGES = (
    'until [ -n "$(cat /proc/self/uid_map)" ]; do sleep 0.01; done\n'
    'exec bash "$0.second" "$@"\n',
    'echo 0 >/proc/sys/user/max_user_namespaces || exit 97\n'
    'if [ "$HIDE_HELPER" = yes ]; then mount --bind /dev/null "$SANDBOX_HELPER" || exit 97; fi\n'
    'exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"\n')


def run_without_user_namespaces(work, hide_helper, command):
    """Runs command as nobody in a user namespace (ids mapped one to one)
    that allows no further ones: a normal user where unprivileged user
    namespaces are off. Returns (status, output)."""
    first = os.path.join(work, "stage")
    for path, text in zip((first, first + ".second"), WITHOUT_NAMESPACES_STAGES):
        with open(path, "w") as f:
            f.write(text)
    env = dict(os.environ, HOME=work, HIDE_HELPER="yes" if hide_helper else "no", SANDBOX_HELPER=SANDBOX_HELPER)
    child = subprocess.Popen(["unshare", "--user", "--mount", "--fork", "bash", first, *command],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=work)
    own = os.readlink("/proc/self/ns/user")
    deadline = time.monotonic() + 30
    try:
        while os.readlink("/proc/%d/ns/user" % child.pid) == own:
            if time.monotonic() > deadline or child.poll() is not None:
                raise RuntimeError("unshare made no user namespace")
            time.sleep(0.01)
        for name in ("uid_map", "gid_map"):
            with open("/proc/%d/%s" % (child.pid, name), "w") as f:
                f.write("0 0 65536\n")
    except BaseException:
        child.kill()
        child.wait()
        raise
    output, _ = child.communicate(timeout=180)
    return child.returncode, output.decode(errors="replace")


class SandboxTest(unittest.TestCase):
    """Show that the page's browser starts for a normal user where
    unprivileged user namespaces are off (containers, chroots): with its
    sandbox through chromium-sandbox's setuid helper, and without the
    helper on --no-sandbox with a word of why, instead of Chromium exiting
    at once. Needs root to make such a user."""

    def setUp(self):
        if os.getuid() != 0:
            self.skipTest("needs root to run a user without user namespaces")
        for tool in ("unshare", "setpriv"):
            if shutil.which(tool) is None:
                self.skipTest(tool + " is missing")
        if subprocess.run(["unshare", "--user", "true"], capture_output=True).returncode != 0:
            self.skipTest("this machine gives even root no user namespace")
        self.work = tempfile.mkdtemp(prefix="quintaro-web-sandbox-")
        os.chmod(self.work, 0o777)
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def start_as_nobody(self, hide_helper):
        # The user may not read the tree (a clone in a private folder), so
        # it imports a copy of this file from the folder made for it.
        copy = os.path.join(self.work, "browser_test.py")
        shutil.copyfile(os.path.abspath(__file__), copy)
        os.chmod(copy, 0o644)
        script = ("import sys; sys.path.insert(0, %r); import browser_test as t\n"
                  "browser = t.start_chromium(%r, %r)\n"
                  "browser.get('about:blank'); print('started'); browser.quit()\n" % (self.work, self.work, self.work))
        return run_without_user_namespaces(self.work, hide_helper, [sys.executable, "-c", script])

    def test_chromium_starts_for_a_user_without_user_namespaces(self):
        helper = os.stat(SANDBOX_HELPER) if os.path.exists(SANDBOX_HELPER) else None
        if helper is not None and helper.st_mode & stat.S_ISUID:
            status, output = self.start_as_nobody(hide_helper=False)
            self.assertEqual((status, output.splitlines()[-1:]), (0, ["started"]), output)
            self.assertNotIn("without its sandbox", output)
        else:
            print("the setuid helper is missing (chromium-sandbox): only its absence is tried", file=sys.stderr)
        status, output = self.start_as_nobody(hide_helper=True)
        self.assertEqual((status, output.splitlines()[-1:]), (0, ["started"]), output)
        self.assertIn("Chromium starts without its sandbox (--no-sandbox): unprivileged user namespaces are off here",
                      output)


class BrowserCase(unittest.TestCase):
    """The page in one Chromium for a class of tests, served from a server
    of its own, with the examples and a few files made here to choose."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="quintaro-web-browser-")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.mkdir(cls.downloads)
        cls.files = os.path.join(cls.work, "files")
        os.mkdir(cls.files)
        for name in os.listdir(ARGS.examples):
            if name.endswith(".mid"):
                shutil.copy(os.path.join(ARGS.examples, name), cls.files)
        # A band: a bass line and a drum track on channel 10.
        with open(os.path.join(cls.files, "band.mid"), "wb") as f:
            f.write(midi_file([track_name("Bass") + notes(1, [40, 43, 45, 47, 40]),
                               track_name("Kit") + notes(9, [36, 38, 42, 36])]))
        # A long one: over 2 MB of text, more than the page lays out.
        with open(os.path.join(cls.files, "long.mid"), "wb") as f:
            f.write(midi_file([notes(0, [40 + i % 40 for i in range(160000)], length=24)]))
        with open(os.path.join(cls.files, "damaged.mid"), "wb") as f:
            f.write(midi_file([notes(0, [60, 62, 64])])[:-9])

        handler = functools.partial(QuietHandler, directory=ARGS.site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        cls.server_thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.server_thread.start()
        cls.url = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]

        try:
            cls.browser = start_chromium(cls.work, cls.downloads)
        except BaseException:
            cls.server.shutdown()
            cls.server.server_close()
            shutil.rmtree(cls.work, ignore_errors=True)
            raise
        cls.browser.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        # Every test starts from the page as it opens, with its own settings.
        self.browser.get(self.url)
        self.wait_for("the page", lambda: self.js("return document.readyState === 'complete'"))

    # ---- helpers --------------------------------------------------------------------
    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def wait_for(self, what, condition, seconds=30):
        deadline = time.monotonic() + seconds
        with self.step(what):
            while time.monotonic() < deadline:
                value = condition()
                if value:
                    return value
                time.sleep(0.05)
        self.fail("timed out waiting for %s%s" % (what, self.page_errors()))

    def page_errors(self):
        """The errors the page's console has shown, for a failure's message."""
        try:
            said = [e["message"] for e in self.browser.get_log("browser") if e.get("level") == "SEVERE"]
        except Exception as error:  # a browser that is gone says so here
            said = ["(the browser's log could not be read: %s)" % error]
        return "\nthe page's console:\n  " + "\n  ".join(said) if said else ""

    @contextlib.contextmanager
    def step(self, what):
        """A failure of the browser or its driver, named by the step."""
        from selenium.common.exceptions import WebDriverException
        try:
            yield
        except WebDriverException as error:
            self.fail("%s: the browser said: %s%s" % (what, (error.msg or str(error)).strip(), self.page_errors()))

    def native(self, *args):
        run = subprocess.run([ARGS.quintaro, *args], cwd=self.files, capture_output=True)
        return run

    def converted(self):
        """Waits for the conversion of the settings now shown; returns the text."""
        self.wait_for("the conversion", lambda: self.js(
            "return document.getElementById('status').textContent !== 'converting\u2026'"
            " && (document.getElementById('text').textContent !== ''"
            " || !document.getElementById('message').hidden)"))
        return self.js("return document.getElementById('text').textContent")

    def choose(self, name):
        from selenium.webdriver.common.by import By
        self.js("document.getElementById('text').textContent = '';"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.browser.find_element(By.ID, "file").send_keys(os.path.join(self.files, name))
        self.wait_for("the track list", lambda: self.js(
            "return !document.getElementById('settings').hidden"
            " && document.getElementById('file-name').textContent.startsWith(arguments[0])", name))
        return self.converted()

    def set_value(self, element_id, value):
        self.js("const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                "e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input'));"
                "document.getElementById('status').textContent = 'converting\u2026';", element_id, value)

    def command(self):
        return self.js("return document.getElementById('command').textContent")

    def assert_shows_native(self, *args):
        text = self.converted()
        run = self.native(*args)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(text, run.stdout.decode())
        self.assertEqual(self.command(), " ".join(["quintaro", *args]))

    def click(self, element_id):
        """A click as a person's, through the browser's input."""
        from selenium.webdriver.common.by import By
        self.browser.find_element(By.ID, element_id).click()


class PageTest(BrowserCase):
    def test_a_chosen_file_is_shown_as_quintaro_shows_it(self):
        self.choose("blues.mid")
        self.assert_shows_native("blues.mid")
        listed = self.js("return [...document.querySelectorAll('#track-list code')].map(e => e.textContent)")
        self.assertEqual(listed, self.native("--list", "blues.mid").stdout.decode().rstrip("\n").split("\n"))

        self.set_value("capo", "2")
        self.assert_shows_native("--capo=2", "blues.mid")
        self.set_value("tuning", "drop-d")
        self.assert_shows_native("--tuning=drop-d", "--capo=2", "blues.mid")
        self.set_value("fingering", "classic")
        self.assert_shows_native("--fingering=classic", "--tuning=drop-d", "blues.mid")
        self.js("document.querySelector('.lines input[value=\"--channel-line\"]').click();"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.assert_shows_native("--fingering=classic", "--tuning=drop-d", "--channel-line", "blues.mid")
        self.set_value("width", "12")
        self.assert_shows_native("--fingering=classic", "--tuning=drop-d", "--width=12", "--channel-line", "blues.mid")
        # Back to playable: the capo chosen before applies again.
        self.set_value("fingering", "playable")
        self.set_value("tuning", "standard")
        self.assert_shows_native("--capo=2", "blues.mid")

    def test_the_drums_are_left_out_until_chosen(self):
        self.choose("band.mid")
        boxes = self.js("return [...document.querySelectorAll('#track-list input')].map(b => b.checked)")
        self.assertEqual(boxes, [True, False])
        self.assert_shows_native("band.mid")
        self.js("document.querySelectorAll('#track-list input')[1].click();"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.assert_shows_native("--tracks=1,2", "--drums", "band.mid")
        self.js("document.querySelectorAll('#track-list input')[0].click();"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.assert_shows_native("--tracks=2", "--drums", "band.mid")

    def test_one_guitar_passes_the_tracks_chosen_as_solo(self):
        """Show that "one guitar" names the tracks chosen to --solo, the
        melody's track first, and that the classic fingering, which has no
        such part, leaves it out."""
        self.choose("blues.mid")
        self.js("document.getElementById('solo').click();"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.assert_shows_native("--solo=1,2,3", "blues.mid")
        self.set_value("solo-melody", "2")
        self.assert_shows_native("--solo=2,1,3", "blues.mid")
        self.js("document.querySelectorAll('#track-list input')[2].click();"
                "document.getElementById('status').textContent = 'converting\u2026';")
        self.assert_shows_native("--solo=2,1", "blues.mid")
        self.assertEqual(self.js("return [...document.getElementById('solo-melody').options].map(o => o.value)"),
                         ["1", "2"])
        self.set_value("fingering", "classic")
        self.assert_shows_native("--fingering=classic", "--tracks=1,2", "blues.mid")
        self.assertTrue(self.js("return document.getElementById('solo').closest('[data-playable]').hidden"))

    def test_the_notation_draws_the_frets_of_the_tab(self):
        self.choose("chords.mid")
        self.js("document.getElementById('show-notation').click()")
        self.wait_for("the notation", lambda: self.js(
            "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)
        drawn = self.js("return [...document.querySelectorAll('#notation svg text')].map(t => t.textContent.trim())")
        musicxml = self.native("--format=musicxml", "chords.mid").stdout.decode()
        frets = set(re.findall(r"<fret>(\d+)</fret>", musicxml))
        self.assertTrue(frets, "the MusicXML holds frets")
        self.assertTrue(frets <= set(drawn), "frets %s, drawn %s" % (sorted(frets), sorted(set(drawn))))
        # Script, worker, module and font all came from the page's own server.
        loaded = self.js("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(any(name.endswith("quintaro.wasm") for name in loaded), loaded)
        self.assertTrue(any("Bravura" in name for name in loaded), loaded)
        origin = self.url[:self.url.index("/index.html")]
        self.assertEqual([n for n in loaded if not n.startswith(origin + "/")], [])
        if ARGS.screenshot:
            # For the guide: the blues, its three tracks drawn.
            before = self.js("return Number(document.getElementById('notation').dataset.rendered || 0)")
            self.choose("blues.mid")
            self.wait_for("the blues drawn", lambda: self.js(
                "const n = document.getElementById('notation');"
                "return !n.dataset.drawing && Number(n.dataset.rendered) > arguments[0]", before), seconds=60)
            self.js("window.scrollTo(0, 0)")
            self.browser.save_screenshot(ARGS.screenshot)
        # The standard staff on request: a second staff drawn above the tab.
        count = "return document.querySelectorAll('#notation svg *').length"
        drawings = "return Number(document.getElementById('notation').dataset.rendered)"
        tab_only, before = self.js(count), self.js(drawings)
        self.js("document.getElementById('standard-staff').click()")
        self.wait_for("the standard staff", lambda: self.js(drawings) > before)
        self.assertGreater(self.js(count), tab_only * 3 // 2)

    def test_the_downloads_are_quintaros_outputs(self):
        self.choose("scale.mid")
        for button, name, args in [("download-text", "scale.txt", []),
                                   ("download-json", "scale.json", ["--format=json"]),
                                   ("download-musicxml", "scale.musicxml", ["--format=musicxml"])]:
            path = os.path.join(self.downloads, name)
            self.js("document.getElementById(arguments[0]).click()", button)
            # Chromium writes a download under a partial name and gives it
            # its own name once it is whole.
            self.wait_for(name, lambda: os.path.exists(path))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), self.native(*args, "scale.mid").stdout, name)

    def test_a_long_text_is_shown_in_part_and_downloaded_whole(self):
        text = self.choose("long.mid")
        whole = self.native("long.mid").stdout
        self.assertGreater(len(whole), 2 << 20)
        shown = whole[:whole.rindex(b"\n", 0, 2 << 20) + 1]
        self.assertEqual(text, shown.decode())
        self.assertTrue(self.js("return !document.getElementById('partial').hidden"))
        path = os.path.join(self.downloads, "long.txt")
        self.js("document.getElementById('download-text').click()")
        self.wait_for("long.txt", lambda: os.path.exists(path) and os.path.getsize(path) == len(whole))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), whole)

    def test_printing_leaves_the_controls_out(self):
        self.choose("scale.mid")
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            shown = self.js("return ['settings', 'input', 'text', 'notation-view'].map("
                            "id => getComputedStyle(document.getElementById(id)).display !== 'none')")
            self.assertEqual(shown, [False, False, True, False])
            self.js("document.getElementById('show-notation').click()")
            shown = self.js("return ['text', 'notation-view'].map("
                            "id => getComputedStyle(document.getElementById(id)).display !== 'none')")
            self.assertEqual(shown, [False, True])
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    def test_musicxml_is_asked_for_only_when_shown_and_within_bounds(self):
        bounded_notation_checks(self)

    def test_a_damaged_file_shows_quintaros_message(self):
        self.choose("damaged.mid")
        message = self.js("return document.getElementById('message').textContent")
        run = self.native("damaged.mid")
        self.assertEqual(run.returncode, 1)
        self.assertEqual(message, run.stderr.decode().rstrip("\n"))
        self.assertTrue(self.js("return !document.getElementById('message').hidden"))
        # A good file afterwards clears it.
        self.choose("scale.mid")
        self.assertTrue(self.js("return document.getElementById('message').hidden"))


# ---- practice, the page's faults mended, offline ------------------------------------
def latin1_and_utf8_names():
    """One note in a track named F-u-umlaut-r, its name in Latin-1 and in UTF-8."""
    made = {}
    for name, raw in [("latin1.mid", b"F\xfcr"), ("utf8.mid", "F\u00fcr".encode())]:
        made[name] = midi_file([[0x00, 0xFF, 0x03, len(raw)] + list(raw) + notes(0, [60, 64, 67])])
    return made


def big_file(size):
    """A file of `size` bytes or a little less: eight tracks of short notes."""
    def chunk(name, body):
        return name + len(body).to_bytes(4, "big") + body
    tracks = []
    for t in range(8):
        unit = bytearray()
        for i in range(64):
            key = 40 + (i * 7 + t * 5) % 36
            unit += bytes([0, key, 90, 12, key, 0])
        body = bytes([0x00, 0x90 | t, 40, 90, 12, 40, 0]) + bytes(unit) * ((size // 8 - 40) // len(unit))
        tracks.append(chunk(b"MTrk", body + b"\x00\xff\x2f\x00"))
    return chunk(b"MThd", (1).to_bytes(2, "big") + len(tracks).to_bytes(2, "big") + (96).to_bytes(2, "big")) + \
        b"".join(tracks)


def descendants(pid):
    """The processes under pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def renderer_rss():
    """The largest resident memory, in bytes, of this test's Chromium
    renderers (the page, its workers with it)."""
    largest = 0
    for pid in descendants(os.getpid()):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"--type=renderer" not in f.read():
                    continue
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        largest = max(largest, int(line.split()[1]) * 1024)
        except OSError:
            continue
    return largest


class PracticeTest(BrowserCase):
    # ---- helpers --------------------------------------------------------------------
    def player(self, what):
        return self.js("return document.getElementById('player').dataset[arguments[0]]", what)

    def tick(self):
        return int(self.player("tick") or 0)

    def playing(self):
        """Plays the file on view from where it is; waits for the position to move."""
        if self.player("state") != "playing":
            self.click("play")
        self.wait_for("playback to start", lambda: self.player("state") == "playing", seconds=60)
        start = self.tick()
        self.wait_for("the player's position to advance", lambda: self.tick() > start)

    def ticks_a_second(self, seconds=1.5):
        first, started = self.tick(), time.monotonic()
        self.wait_for("the position to move on", lambda: time.monotonic() - started >= seconds and
                      self.tick() != first, seconds=seconds + 30)
        return (self.tick() - first) / (time.monotonic() - started)

    def bar_ticks(self, bar):
        """[start, end) in the player's ticks of a bar counted from 1."""
        return self.js("const b = notationApi.score.masterBars[arguments[0] - 1];"
                       "return [b.start, b.start + b.calculateDuration()]", bar)

    def write(self, name, data):
        with open(os.path.join(self.files, name), "wb") as f:
            f.write(data)

    # ---- the tests ---------------------------------------------------------------------
    def test_the_sample_plays_with_both_cursors_following(self):
        """Show that the first screen's sample loads, that Play starts the
        player and its position advances, that the text view marks the bar
        that sounds and the notation's cursor moves with the beat, and that
        Space pauses and Stop goes back to the start."""
        self.assertEqual(self.js("return document.getElementById('settings').hidden"), True)
        self.click("try-sample")
        self.wait_for("the sample's text", lambda: self.js(
            "return document.getElementById('text').textContent.startsWith('File: blues.mid')"))
        self.assertEqual(self.converted(), self.native("blues.mid").stdout.decode())
        self.js("const e = document.getElementById('speed'); e.value = '150'; e.dispatchEvent(new Event('input'))")
        self.playing()
        bar_of_text = "return [...document.querySelectorAll('#text .text-cursor')].map(m => m.dataset.bar)"
        self.wait_for("the text view's mark on bar 1", lambda: self.js(bar_of_text) == ["1", "1", "1"])
        self.wait_for("the text view's mark on bar 2", lambda: self.js(bar_of_text) == ["2", "2", "2"])
        # The mark stands over the bar's stretch of the first string line.
        place = self.js("const m = document.querySelector('#text .text-cursor');"
                        "const p = document.getElementById('text').getBoundingClientRect();"
                        "const r = m.getBoundingClientRect(); return [r.left - p.left, r.width]")
        char = self.js("const s = document.createElement('span'); s.textContent = '0'.repeat(100);"
                       "document.getElementById('text').append(s); const w = s.getBoundingClientRect().width / 100;"
                       "s.remove(); return w")
        self.assertAlmostEqual(place[0] / char, 12, delta=0.1)   # "e|---------|" then bar 2
        self.assertAlmostEqual(place[1] / char, 9, delta=0.1)

        self.click("show-notation")
        self.wait_for("the notation drawn", lambda: self.js(
            "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)
        cursor = ("const c = document.querySelector('#notation .at-cursor-beat');"
                  "return c ? c.getBoundingClientRect().left + ',' + c.getBoundingClientRect().top : null")
        first = self.wait_for("alphaTab's beat cursor", lambda: self.js(cursor))
        self.wait_for("the beat cursor to move", lambda: self.js(cursor) not in (None, first))
        if ARGS.playing_screenshot:
            # For the guide: the practice controls and the cursor in the notation.
            self.js("document.getElementById('player').scrollIntoView()")
            self.browser.save_screenshot(ARGS.playing_screenshot)

        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.common.by import By
        with self.step("Space on the page"):
            self.browser.find_element(By.TAG_NAME, "body").send_keys(Keys.SPACE)
        self.wait_for("Space to pause", lambda: self.player("state") == "paused")
        paused = self.tick()
        time.sleep(0.3)  # a paused player's position must not move meanwhile
        self.assertLessEqual(abs(self.tick() - paused), 0)
        self.click("play")
        self.wait_for("Play to go on", lambda: self.player("state") == "playing" and self.tick() > paused)
        self.click("stop")
        # Back to the start: alphaTab's first beat is a few ticks in.
        self.wait_for("Stop to go back to the start", lambda: self.player("state") == "stopped"
                      and self.tick() < 240 and self.js(bar_of_text) == ["1", "1", "1"])

    def test_speed_loop_and_sound_take_effect(self):
        """Show that the speed control changes how fast the position runs,
        that a loop of bars keeps the position inside those bars and comes
        round again, and that the sound and click choices reach the player."""
        self.choose("blues.mid")
        self.set_value("speed", "25")
        self.playing()
        slow = self.ticks_a_second()
        self.set_value("speed", "150")
        self.wait_for("the speed shown", lambda: self.js(
            "return document.getElementById('speed-shown').textContent") == "150 %")
        fast = self.ticks_a_second()
        self.assertGreater(fast, slow * 3, "150 %% runs %.0f ticks/s, 25 %% %.0f" % (fast, slow))

        start, end = self.bar_ticks(3)[0], self.bar_ticks(4)[1]
        self.js("document.getElementById('loop-from').value = '3';"
                "document.getElementById('loop-to').value = '4';"
                "document.getElementById('loop').click()")
        self.wait_for("the position inside the loop", lambda: start <= self.tick() < end)
        seen, wrapped, last = [], False, self.tick()
        deadline = time.monotonic() + 60
        while not wrapped or len(seen) < 40:
            self.assertLess(time.monotonic(), deadline, "the loop never came round: %s" % seen[-20:])
            now = self.tick()
            seen.append(now)
            wrapped = wrapped or now < last
            last = now
            time.sleep(0.05)
        # The synthesizer reports a block of sound at a time and may name a
        # few ticks past the end before it comes round: a 32nd at most.
        outside = [t for t in seen if not start <= t < end + 120]
        self.assertEqual(outside, [], "bars 3-4 are ticks [%d, %d)" % (start, end))
        self.js("document.getElementById('loop').click()")
        self.wait_for("the loop let go", lambda: self.js("return notationApi.playbackRange === null"
                                                         " && !notationApi.isLooping"))

        programs = "return notationApi.score.tracks.map(t => t.playbackInfo.program)"
        own = self.js(programs)
        self.assertEqual(own, [29, 27, 24])  # the file's own, counted from 0
        for sound, expected in [("guitar", [25] * 3), ("nylon", [24] * 3), ("own", own)]:
            self.set_value("sound", sound)
            self.assertEqual(self.js(programs), expected, sound)
            # A new sound goes on playing, from where the old one was.
            self.wait_for("playing on with the sound " + sound, lambda: self.player("state") == "playing")
            self.wait_for("the position inside the loop's end", lambda: self.tick() > 0)
        for box, volume in [("metronome", "metronomeVolume"), ("count-in", "countInVolume")]:
            self.assertEqual(self.js("return notationApi[arguments[0]]", volume), 0, box)
            self.js("document.getElementById(arguments[0]).click()", box)
            self.assertEqual(self.js("return notationApi[arguments[0]]", volume), 1, box)
        self.click("stop")

    def test_a_30_mb_file_keeps_the_renderer_under_1_5_gb(self):
        """Show that a 30 MB file's text comes in part, that notation and
        playback say plainly it is too large for them, and that the page's
        renderer stays under 1.5 GB all the while and after the next file."""
        self.write("big.mid", big_file(30 * 1000 * 1000))
        largest = [0]
        stop = threading.Event()

        def watch():
            while not stop.is_set():
                largest[0] = max(largest[0], renderer_rss())
                stop.wait(0.1)
        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        try:
            text = self.choose("big.mid")
            self.assertTrue(text.startswith("File: big.mid\n"), text[:200])
            self.assertLessEqual(len(text.encode()), 2 << 20)
            self.assertIn("the page shows its first", self.js("return document.getElementById('partial').textContent"))
            too_large = "This file is too large for notation and playback here"
            self.click("show-notation")
            self.wait_for("the notation's word on the size", lambda: too_large in self.js(
                "return document.getElementById('notation-note').textContent"), seconds=120)
            self.click("show-text")
            self.click("play")
            self.wait_for("playback's word on the size", lambda: too_large in self.js(
                "return document.getElementById('player-status').textContent"), seconds=120)
            self.assertNotEqual(self.player("state"), "playing")
            self.choose("scale.mid")
            after = renderer_rss()
        finally:
            stop.set()
            watcher.join()
        print("renderer's resident memory: at most %.0f MB with the 30 MB file, %.0f MB after the next" % (
            largest[0] / 1e6, after / 1e6), file=sys.stderr)
        self.assertGreater(largest[0], 0, "no renderer found to measure")
        self.assertLess(largest[0], 1.5e9)
        # The large file's memory is given back once the next file is on view.
        self.assertLess(after, 0.7e9)

    def test_a_second_file_never_shows_the_first_files_output(self):
        """Show that once a second file is chosen the page never shows the
        first file's text, command or status under the second's name, and
        that a download saves the file named."""
        self.choose("long.mid")
        # Every frame from here on: the name shown and what is shown with it.
        self.js("window.frames_seen = []; const look = () => { frames_seen.push(["
                "document.getElementById('file-name').textContent,"
                "document.getElementById('text').textContent.slice(0, 40),"
                "document.getElementById('command').textContent,"
                "[...document.querySelectorAll('#track-list code')].map(c => c.textContent).join('|')]);"
                "if (frames_seen.length < 100000) requestAnimationFrame(look); }; look();")
        from selenium.webdriver.common.by import By
        with self.step("choosing the second file"):
            self.browser.find_element(By.ID, "file").send_keys(os.path.join(self.files, "scale.mid"))
        self.wait_for("the second file's text", lambda: self.js(
            "return document.getElementById('text').textContent.startsWith('File: scale.mid')"), seconds=60)
        frames = self.js("return frames_seen")
        second = [f for f in frames if f[0].startswith("scale.mid")]
        self.assertTrue(second, "no frame showed the second file's name")
        wrong = [f for f in second if (f[1] and not f[1].startswith("File: scale.mid"))
                 or (f[2] and f[2] != "quintaro scale.mid") or "long" in f[3]]
        self.assertEqual(wrong[:3], [])
        self.click("download-text")
        path = os.path.join(self.downloads, "scale.txt")
        self.wait_for("scale.txt", lambda: os.path.exists(path))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), self.native("scale.mid").stdout)
        self.assertFalse(os.path.exists(os.path.join(self.downloads, "long.txt")))

    def test_no_sideways_scroll_at_320_and_390_pixels(self):
        """Show that the page fits a phone: nothing scrolls sideways at 320
        and 390 pixels, on the first screen or with a file in either view."""
        try:
            for width in (320, 390):
                # Not as a phone: a phone's browser widens its viewport to
                # content that overflows, which would hide the fault.
                self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": 800, "deviceScaleFactor": 1, "mobile": False})
                self.browser.get(self.url)
                self.wait_for("the page", lambda: self.js("return document.readyState === 'complete'"))
                sideways = "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]"
                places = [("first screen", self.js(sideways))]
                self.choose("blues.mid")
                places.append(("text view", self.js(sideways)))
                self.click("show-notation")
                self.wait_for("the notation", lambda: self.js(
                    "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)
                places.append(("notation view", self.js(sideways)))
                for place, (scroll, inner) in places:
                    self.assertLessEqual(scroll, inner, "%d px wide, %s" % (width, place))
                    self.assertLessEqual(inner, width, "%d px wide, %s" % (width, place))
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_axe_core_finds_no_serious_fault(self):
        """Show that axe-core, injected into the page, finds no serious or
        critical fault on the first screen or with a file in either view,
        and that the view's tabs answer the arrow keys."""
        self.assertTrue(ARGS.axe and os.path.exists(ARGS.axe),
                        "axe-core is missing at %s (scripts/build-web installs it with the site)" % ARGS.axe)
        with open(ARGS.axe, encoding="utf-8") as f:
            axe = f.read()

        def faults(where):
            if not self.js("return typeof axe !== 'undefined'"):
                self.js(axe)
            self.browser.set_script_timeout(60)
            result = self.browser.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "axe.run(document).then(r => done(r.violations.filter(v => v.impact === 'serious' ||"
                " v.impact === 'critical').map(v => [v.id, v.impact, v.help, v.nodes.map(n => n.target.join(' '))])),"
                " e => done([['axe-core failed', String(e)]]))")
            return [[where] + v for v in result]

        found = faults("first screen")
        self.choose("band.mid")
        found += faults("text view")
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.common.by import By
        with self.step("the arrow keys on the tabs"):
            tab = self.browser.find_element(By.ID, "show-text")
            tab.send_keys(Keys.ARROW_RIGHT)
        self.wait_for("the notation tab chosen by its arrow key", lambda: self.js(
            "return document.activeElement.id === 'show-notation'"
            " && document.getElementById('show-notation').getAttribute('aria-selected') === 'true'"
            " && document.body.dataset.view === 'notation'"))
        self.wait_for("the notation", lambda: self.js(
            "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)
        found += faults("notation view")
        with self.step("Home on the tabs"):
            self.browser.switch_to.active_element.send_keys(Keys.HOME)
        self.wait_for("the text tab chosen by Home", lambda: self.js(
            "return document.activeElement.id === 'show-text' && document.body.dataset.view === 'text'"))
        self.assertEqual(found, [])

    def test_a_width_that_is_no_number_gets_a_plain_word(self):
        """Show that a Width that is no number gets a plain word about Width
        and clears the output, instead of quintaro's error about the file."""
        self.choose("scale.mid")
        for value, words in [("abc", "Width takes a whole number of characters a line, not 'abc'."),
                             ("", "Width is empty: give a whole number of characters a line.")]:
            self.set_value("width", value)
            self.wait_for("the word on Width " + repr(value), lambda: self.js(
                "return document.getElementById('message').textContent") == words)
            self.assertEqual([self.js("return document.getElementById(arguments[0]).textContent", e)
                              for e in ("text", "command")], ["", ""])

    def test_a_name_reads_the_same_in_list_text_and_notation(self):
        """Show that a track name in Latin-1 or in UTF-8 bytes reads the same
        in the track list, the text and the notation."""
        for name, data in latin1_and_utf8_names().items():
            self.write(name, data)
            text = self.choose(name)
            listed = self.js("return document.querySelector('#track-list code').textContent")
            self.assertRegex(listed, r"^\s*1\s+F\u00fcr\s", name)
            self.assertIn("Track 1: F\u00fcr\n", text, name)
            self.click("show-notation")
            self.wait_for("the notation of " + name, lambda: self.js(
                "return notationApi && notationApi.score && notationApi.score.tracks[0].name") == "F\u00fcr")
            self.click("show-text")

    def test_the_page_works_offline_once_visited(self):
        """Show that after one visit the service worker has the whole site:
        with its server gone the page opens, converts the sample, draws its
        notation and plays it."""
        handler = functools.partial(QuietHandler, directory=ARGS.site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
        try:
            with self.step("the first visit"):
                self.browser.get(url)
            self.wait_for("the service worker in control", lambda: self.js(
                "return navigator.serviceWorker.controller !== null"), seconds=60)
            self.assertEqual(self.js("return document.querySelector('link[rel=manifest]').href"),
                             url.replace("index.html", "manifest.webmanifest"))
        finally:
            server.shutdown()
            server.server_close()
        with self.step("the visit without a server"):
            self.browser.get(url)
        self.wait_for("the page offline", lambda: self.js("return document.readyState === 'complete'"))
        self.click("try-sample")
        self.wait_for("the sample's text offline", lambda: self.js(
            "return document.getElementById('text').textContent.startsWith('File: blues.mid')"), seconds=60)
        self.click("show-notation")
        self.wait_for("the notation offline", lambda: self.js(
            "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)
        self.playing()
        self.click("stop")


# ---- bounded MusicXML ------------------------------------------------------------------
def held_chord(ticks):
    """Six notes struck at once and held `ticks` (at most 2^28 - 1): some
    60 bytes for hundreds of thousands of bars."""
    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return out
    keys = [40, 45, 50, 55, 59, 64]
    events = [0x00, 0x90, keys[0], 90]
    for key in keys[1:]:
        events += [0x00, key, 90]
    for k, key in enumerate(keys):
        events += vlq(ticks if k == 0 else 0) + [key, 0]
    return midi_file([events])


def bounded_notation_checks(page):
    """Show that the page asks for MusicXML only when the notation is shown
    or downloaded, never more of it than it draws, and says plainly when a
    file is too large for notation."""
    for name, ticks in [("held.mid", (1 << 28) - 1), ("long-chord.mid", 1 << 26)]:
        with open(os.path.join(page.files, name), "wb") as f:
            f.write(held_chord(ticks))
    asked = "return shown !== null && (shown.notationAsked || shown.musicxml !== null)"
    note = "return document.getElementById('notation-note').textContent"

    # The text view asks for no MusicXML; the notation view does, once.
    page.choose("scale.mid")
    page.assertFalse(page.js(asked), "MusicXML made for the text view")
    page.js("document.getElementById('show-notation').click()")
    page.wait_for("the notation", lambda: page.js(
        "return Number(document.getElementById('notation').dataset.rendered || 0) > 0"), seconds=60)

    # Past quintaro's budget: its own message, in plain words.
    page.choose("held.mid")
    page.wait_for("the note on held.mid", lambda: "too large for notation" in page.js(note), seconds=60)
    page.assertIn("more than 262144 measures", page.js(note))
    page.assertTrue(page.js("return document.getElementById('notation').hidden"))
    # Its download asks again, with quintaro's budget, and saves nothing.
    page.js("document.getElementById('download-musicxml').click()")
    page.wait_for("the download's refusal", lambda: page.js(
        "return !document.getElementById('message').hidden"
        " && document.getElementById('message').textContent.includes('too large to write')"))
    page.assertFalse(os.path.exists(os.path.join(page.downloads, "held.musicxml")))

    # Within the budget but past what the page draws: stopped at the limit.
    page.choose("long-chord.mid")
    page.wait_for("the note on long-chord.mid", lambda: "too large for notation" in page.js(note), seconds=60)
    page.assertIn("passes 3 MB", page.js(note))
    held = page.js("return shown.musicxml.stdout.length")
    page.assertLessEqual(held, 3 << 20)

    # Back to the text view: a new file asks for none.
    page.js("document.getElementById('show-text').click()")
    page.choose("chords.mid")
    page.assertFalse(page.js(asked), "MusicXML made for the text view")


def main():
    global ARGS
    ARGS, rest = parse_arguments()
    if not os.path.exists(os.path.join(ARGS.site, "quintaro.wasm")):
        print("skipped: no web build at %s (scripts/build-web makes it)" % ARGS.site)
        return 77
    for tool in ("chromium", "chromedriver"):
        if shutil.which(tool) is None:
            print("%s is missing (scripts/build-web --tests installs it)" % tool)
            return 1
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
