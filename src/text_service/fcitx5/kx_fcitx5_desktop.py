#!/usr/bin/python3
"""Types into real GTK 3 and Qt 6 text editors through fcitx5 and the addon.

Run inside a private session bus:
  kx_fcitx5_desktop.py drive FCITX5 ADDON WORK_DIR HOST HOST_SOCKET HOST_LOG DICTIONARY
starts a virtual X display (Xvfb), the engine host program HOST on it (its
pipe at HOST_SOCKET, its debug log at HOST_LOG; it starts the tray program
beside it), FCITX5 with the keyboard, the X11 and D-Bus front ends and ADDON,
then for each editor (a GTK 3 text view, a Qt 6 text edit) opens it, types
with xdotool, clicks into the candidate window and reads back what the editor
holds. DICTIONARY says what the host converts with: "fixture" (the test's
few rows, whose every candidate the steps know) or "base" (the base
dictionaries the build makes, where the steps check what a page must show,
not which words).
Prints one line per step; exits 0 when every step gave the expected text, 1
on a wrong text, 2 when the desktop could not be set up, 77 (after a line
starting "SKIP:") when something it needs is not installed.

  kx_fcitx5_desktop.py gtk STATE_FILE     (the GTK 3 editor)
  kx_fcitx5_desktop.py qt STATE_FILE      (the Qt 6 editor)
run one editor: it writes {"text", "preedit", "focus"} to STATE_FILE (by a
rename, so a reader never sees half a file) whenever any of them changes,
and "caret": the caret line's [left, top, width, height] on the screen.

When a run is being looked into: KX_DESKTOP_EDITORS="gtk" (or "qt") types
into that editor only; KX_DESKTOP_TRACE=FOLDER keeps the session bus's
traffic (dbus.txt), fcitx5's debug log (desktop.log), the host's log and its
output (host.txt) there.
"""
import base64
import json
import re
import os
import shutil
import socket
import subprocess
import sys
import time

SKIP = 77
# Generous: a loaded two-core machine running sanitized programs.
STEP_SECONDS = 60
START_SECONDS = 90
# How long one editor process is given its focus back before a new one is
# started, and how many are started.
REFOCUS_SECONDS = 35
EDITOR_ATTEMPTS = 3

GTK_IM_MODULE_FILES = [
    "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-fcitx5.so",
    "/usr/lib/gtk-3.0/3.0.0/immodules/im-fcitx5.so",
]
QT6_IM_PLUGIN_FILES = [
    "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so",
]


def write_state(path, state):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
    os.replace(tmp, path)


# ---- the editors ----

def run_gtk_editor(state_path):
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    state = {"text": "", "preedit": "", "focus": False, "caret": None}

    def publish(**changes):
        if any(state[k] != v for k, v in changes.items()):
            state.update(changes)
            write_state(state_path, state)

    window = Gtk.Window(title="kx-desktop-gtk")
    window.set_default_size(600, 200)
    window.move(50, 50)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.connect("changed", lambda b: publish(text=b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
    view.connect("preedit-changed", lambda _v, preedit: publish(preedit=preedit))
    view.connect("focus-in-event", lambda *_: publish(focus=True) or False)
    view.connect("focus-out-event", lambda *_: publish(focus=False) or False)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)

    def caret_on_screen():
        # The caret's line: left, top, width, height in screen pixels.
        text_window = view.get_window(Gtk.TextWindowType.TEXT)
        if text_window is not None:
            r = view.get_iter_location(buffer.get_iter_at_mark(buffer.get_insert()))
            x, y = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, r.x, r.y)
            _, ox, oy = text_window.get_origin()
            publish(caret=[ox + x, oy + y, max(r.width, 1), r.height])
        return True

    GLib.timeout_add(100, caret_on_screen)
    window.show_all()
    view.grab_focus()
    write_state(state_path, state)
    Gtk.main()


def run_qt_editor(state_path):
    from PyQt6.QtCore import QTimer
    from PyQt6.QtWidgets import QApplication, QTextEdit

    state = {"text": "", "preedit": "", "focus": False, "caret": None}

    def publish(**changes):
        if any(state[k] != v for k, v in changes.items()):
            state.update(changes)
            write_state(state_path, state)

    class Editor(QTextEdit):
        def inputMethodEvent(self, event):
            super().inputMethodEvent(event)
            publish(preedit=event.preeditString())

        def focusInEvent(self, event):
            super().focusInEvent(event)
            publish(focus=True)

        def focusOutEvent(self, event):
            super().focusOutEvent(event)
            publish(focus=False)

    app = QApplication(["kx-desktop-qt"])
    editor = Editor()
    editor.setAcceptRichText(False)
    editor.setWindowTitle("kx-desktop-qt")
    editor.resize(600, 200)
    editor.move(50, 50)
    editor.textChanged.connect(lambda: publish(text=editor.toPlainText()))

    def caret_on_screen():
        r = editor.cursorRect()
        top_left = editor.viewport().mapToGlobal(r.topLeft())
        publish(caret=[top_left.x(), top_left.y(), max(r.width(), 1), r.height()])

    caret_timer = QTimer()
    caret_timer.timeout.connect(caret_on_screen)
    caret_timer.start(100)
    editor.show()
    editor.setFocus()
    write_state(state_path, state)
    app.exec()


# ---- the driver ----

class Failed(Exception):
    pass


class ContextNeverFocused(Failed):
    """fcitx5 has the editor's input context but never gets its focus."""


# The whole run ends within this, so the test that starts the driver (and
# gives it 280 s) always gets its transcript and its clean-up.
DRIVE_SECONDS = 560
drive_deadline = None

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024


def wait_for(what, check, seconds=STEP_SECONDS, alive=None):
    end = time.time() + seconds
    while True:
        value = check()
        if value:
            return value
        if alive is not None and not alive():
            raise Failed("gave up waiting for %s: a process it needs ended" % what)
        if drive_deadline is not None and time.time() > drive_deadline:
            raise Failed("the run's %d s were over while waiting for %s" % (DRIVE_SECONDS, what))
        if time.time() > end:
            raise Failed("timed out after %d s waiting for %s" % (seconds, what))
        time.sleep(0.05)


def missing_prerequisites():
    missing = []
    for program in ("Xvfb", "xdotool"):
        if shutil.which(program) is None:
            missing.append(program)
    if not any(os.path.exists(p) for p in GTK_IM_MODULE_FILES):
        missing.append("the GTK 3 fcitx5 module (fcitx5-frontend-gtk3)")
    if not any(os.path.exists(p) for p in QT6_IM_PLUGIN_FILES):
        missing.append("the Qt 6 fcitx5 plugin (fcitx5-frontend-qt6)")
    probes = {
        "python3-gi with GTK 3 (gir1.2-gtk-3.0)": "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk",
        "python3-pyqt6": "from PyQt6.QtWidgets import QApplication",
    }
    for name, code in probes.items():
        if subprocess.run([sys.executable, "-c", code], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=dict(os.environ, DISPLAY="")).returncode != 0:
            missing.append(name)
    return missing


def start_xvfb(work_dir, log):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    end = time.time() + START_SECONDS
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n"):
        try:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        except BlockingIOError:
            if xvfb.poll() is not None or time.time() > end:
                break
            time.sleep(0.05)
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        xvfb.wait()
        raise Failed("Xvfb gave no display number")
    return xvfb, ":" + number.decode().strip()


class Fcitx5:
    def __init__(self, program, addon, env, log, verbose=False):
        from gi.repository import Gio
        self.process = subprocess.Popen(
            [program, "--disable=all", "--enable=keyboard,xcb,dbus,dbusfrontend," + addon]
            + (["--verbose=*=5"] if verbose else []), env=env, stdout=log, stderr=log)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(self, method, args=None, reply=None):
        from gi.repository import Gio, GLib
        result = self.bus.call_sync("org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", method, args,
                                    GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 20000, None)
        return result.unpack() if result is not None and reply else None

    def alive(self):
        return self.process.poll() is None

    def ready(self):
        from gi.repository import GLib
        try:
            ims = self.call("AvailableInputMethods", None, "(a(ssssssb))")[0]
            return any(im[0] == "virelune_ime" for im in ims)
        except GLib.Error:
            return False

    def current_input_method(self):
        from gi.repository import GLib
        try:
            return self.call("CurrentInputMethod", None, "(s)")[0]
        except GLib.Error:
            return ""

    def dbus_contexts(self):
        """The input contexts of the D-Bus front end (the editors'): id -> has the focus."""
        from gi.repository import GLib
        try:
            info = self.call("DebugInfo", None, "(s)")[0]
        except GLib.Error:
            return {}
        return {uuid: focus == "1" for uuid, focus in re.findall(r"IC \[(\w+)\].*frontend:dbus.*focus:(\d)", info)}

    def stop(self):
        from gi.repository import GLib
        try:
            self.call("Exit")
        except GLib.Error:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Host:
    """The engine host program on the virtual display, and what its windows show."""

    def __init__(self, program, socket_path, log_path, env, log):
        self.socket_path = socket_path
        self.log_path = log_path
        self.env = env
        self.process = subprocess.Popen([program], env=env, stdout=log, stderr=log)

    def alive(self):
        return self.process.poll() is None

    def request(self, line):
        """One request on the host's pipe; None when it does not answer."""
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        connection.settimeout(STEP_SECONDS)
        try:
            connection.connect(self.socket_path)
            connection.sendall(line.encode("utf-8"))
            return connection.recv(65536).decode("utf-8", "replace")
        except OSError:
            return None
        finally:
            connection.close()

    def serving(self):
        return self.request("PING") == "OK"

    def ready(self):
        """The host has an engine with its dictionaries open waiting for the
        next session: the first key of an editor does not wait for them."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return "standby session ready" in f.read()
        except OSError:
            return False

    def session(self):
        """The session the addon types in: the last one its log names for a key."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                found = re.findall(r"request cmd=PROCESS_KEY session=(\S+)", f.read())
        except OSError:
            return None
        return found[-1] if found else None

    def page(self):
        """What the session's candidate window shows: {"visible", "preedit",
        "rows"} with each row's text without its selection label; None while
        the host cannot tell."""
        session = self.session()
        reply = self.request("GET_CANDIDATE_PAGE\t" + session) if session else None
        fields = reply.split("\t") if reply else []
        if len(fields) < 7 or fields[0] != "OK":
            return None

        def text(field):
            return base64.b64decode(field).decode("utf-8") if field else ""

        rows = [re.sub(r"^\S\. ", "", text(f)) for f in fields[7:7 + int(fields[4])]]
        return {"visible": fields[1] == "1", "preedit": text(fields[5]), "rows": rows}

    def candidate_window(self):
        """The candidate window's (left, top, width, height) while it shows, else None."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VireluneImeCandidates$"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               timeout=STEP_SECONDS).stdout.split()
        for window in found:
            geometry = window_geometry(self.env, window)
            if geometry:
                return geometry
        return None

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def window_geometry(env, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=STEP_SECONDS).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    try:
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    except (KeyError, ValueError):
        return None


def visible_windows(env, name=".*"):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=STEP_SECONDS).stdout
    return set(out.split())


def new_menu_windows(env, before):
    """Windows that showed since before, but for the host's own two."""
    shown = visible_windows(env) - before
    return shown - visible_windows(env, "^VireluneIme(Candidates|ModeHint)$")


# The default colour scheme's fill of the selected candidate's cell.
SELECTED_CELL = (0xE8, 0xF0, 0xFE)


def candidate_cells(geometry):
    """Where the first two candidates are, from the window's pixels: the
    centre of the selected (first) cell, and a point on the second one's
    selection label, the first dark pixels right of the first cell; None
    while the window shows no selected cell."""
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    left, top, width, height = geometry
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), left, top, width, height)
    if pixbuf is None:
        return None
    data, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    width, height = pixbuf.get_width(), pixbuf.get_height()

    def pixel(x, y):
        o = y * stride + x * channels
        return data[o], data[o + 1], data[o + 2]

    cell = [(x, y) for y in range(height) for x in range(width) if pixel(x, y) == SELECTED_CELL]
    if not cell:
        return None
    x0, x1 = min(x for x, _ in cell), max(x for x, _ in cell)
    y0, y1 = min(y for _, y in cell), max(y for _, y in cell)
    first = (left + (x0 + x1) // 2, top + (y0 + y1) // 2)
    for x in range(x1 + 2, width):
        if any(sum(pixel(x, y)) < 450 for y in range(y0, y1 + 1)):
            return first, (left + x + 2, top + (y0 + y1) // 2)
    return first, None


def read_state(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


class Editor:
    def __init__(self, kind, work_dir, env, log, known_contexts):
        self.kind = kind
        self.known_contexts = known_contexts
        self.state_path = os.path.join(work_dir, kind + "-state.json")
        # An editor started again must not be read through its predecessor's state.
        if os.path.exists(self.state_path):
            os.remove(self.state_path)
        self.env = env
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), kind, self.state_path], env=env,
                                        stdout=log, stderr=log)
        self.window = None

    def alive(self):
        return self.process.poll() is None

    def state(self):
        return read_state(self.state_path) or {"text": "", "preedit": "", "focus": False}

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=STEP_SECONDS)

    def focus(self, fcitx5):
        title = "kx-desktop-" + self.kind

        def window_id():
            out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title).stdout.split()
            return out[0] if out else None

        self.window = wait_for("the %s editor's window" % self.kind, window_id, START_SECONDS, self.alive)

        def new_contexts():
            return {c: f for c, f in fcitx5.dbus_contexts().items() if c not in self.known_contexts}

        # Both modules, once fcitx5 has made a context, send it the context's
        # id in an X client message (to put it into the X display's focus
        # group) and then, when their window has the focus, FocusIn over
        # D-Bus. fcitx5 takes the two in the order they reach it, and putting
        # a context into a focus group takes its focus away: when the X
        # message comes second, fcitx5 keeps the context unfocused until the
        # module's next FocusIn (a user's first key sends one; this test waits
        # for the focus before it types). The GTK module makes its context
        # when the editor starts, so its window is focused only once fcitx5
        # lists that context; the Qt one makes it when its window first has
        # the focus, so the race is there on every start.
        if self.kind == "gtk":
            wait_for("the %s editor's input context in fcitx5" % self.kind, new_contexts, START_SECONDS, self.alive)
        # No window manager: give the window the keyboard focus by hand.
        self.give_focus()
        wait_for("the %s editor's input context in fcitx5" % self.kind, new_contexts, START_SECONDS, self.alive)
        # While fcitx5 has the context unfocused, take the focus away and give
        # it back: the module sends FocusOut and FocusIn again, now after its
        # X message. Each round waits until the editor itself saw the focus go
        # and come back, so that each is sure to be one FocusOut and FocusIn.
        end = time.time() + REFOCUS_SECONDS
        while True:
            try:
                wait_for("fcitx5 to focus the %s editor's input context" % self.kind,
                         lambda: any(new_contexts().values()), 10, self.alive)
                break
            except Failed as e:
                if time.time() > end:
                    print("%s: input contexts %r" % (self.kind, fcitx5.dbus_contexts()))
                    raise ContextNeverFocused(str(e)) from e
            print("%s: focusing again, input contexts %r" % (self.kind, new_contexts()))
            self.xdotool("windowunmap", "--sync", self.window)
            try:
                wait_for("the %s editor to lose the focus" % self.kind, lambda: not self.state().get("focus"), 20,
                         self.alive)
            except Failed as e:
                raise ContextNeverFocused(str(e)) from e
            self.xdotool("windowmap", "--sync", self.window)
            self.give_focus()
        wait_for("the addon as the %s editor's input method" % self.kind,
                 lambda: fcitx5.current_input_method() == "virelune_ime", START_SECONDS, self.alive)

    def give_focus(self):
        self.xdotool("mousemove", "--window", self.window, "100", "100")
        self.xdotool("windowfocus", "--sync", self.window)
        wait_for("the %s editor's focus" % self.kind, lambda: self.state().get("focus"), START_SECONDS, self.alive)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def key(self, *names):
        self.xdotool("key", "--delay", "60", *names)

    def click(self, point, button):
        self.xdotool("mousemove", str(point[0]), str(point[1]), "click", str(button))

    def move(self, left, top):
        self.xdotool("windowmove", "--sync", self.window, str(left), str(top))

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class StepWrong(Exception):
    """A step gave another text: the steps after it would start from it."""


def run_steps(editor, fcitx5, host, dictionary):
    """Types the steps into one editor up to the first wrong one; returns the
    number of wrong steps (0 or 1)."""
    steps = Steps(editor, fcitx5, host, dictionary)
    try:
        steps.typing()
        steps.clicks()
        steps.keys_inside_a_composition()
        steps.long_sentence()
        steps.bottom_edge()
        return 0
    except StepWrong:
        print("%s: the steps after a wrong one are not typed" % editor.kind)
        return 1


def is_han(text):
    return bool(text) and all("\u3400" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff" for c in text)


class Steps:
    """The steps typed into one editor; each waits for what it expects and
    raises StepWrong with a line saying what it got."""

    def __init__(self, editor, fcitx5, host, dictionary):
        self.editor = editor
        self.fcitx5 = fcitx5
        self.host = host
        self.fixture = dictionary == "fixture"
        self.text = ""

    def alive(self):
        return self.editor.alive() and self.host.alive()

    def wrong(self, name, error, got=""):
        state = self.editor.state()
        print("%s %s: WRONG (%s) got text %r preedit %r%s" % (self.editor.kind, name, error, state.get("text"),
                                                              state.get("preedit"), got))
        raise StepWrong()

    def wait(self, name, what, check):
        try:
            return wait_for("%s: %s" % (name, what), check, STEP_SECONDS, self.alive)
        except Failed as e:
            self.wrong(name, e)

    def expect(self, name, want_text, want_preedit=""):
        self.wait(name, "text %r, preedit %r" % (want_text, want_preedit),
                  lambda: self.editor.state().get("text") == want_text and
                  self.editor.state().get("preedit") == want_preedit)
        print("%s %s: ok %r" % (self.editor.kind, name, want_text))
        self.text = self.editor.state().get("text", "")

    def composing(self, name, want_preedit):
        """Waits for the preedit: a text, or a test of it; gives it back."""
        test = want_preedit if callable(want_preedit) else lambda p: p == want_preedit
        self.wait(name, "preedit %r" % (want_preedit,), lambda: test(self.editor.state().get("preedit", "")))
        return self.editor.state().get("preedit", "")

    def shown_page(self, name, typed):
        """Waits until the candidate window shows the page of all the typed
        letters and the editor its first row; gives (page, window geometry,
        cells)."""
        found = {}

        def shown():
            page = self.host.page()
            if not page or not page["visible"] or page["preedit"] != typed or len(page["rows"]) < 2:
                return False
            if self.editor.state().get("preedit") != page["rows"][0]:
                return False
            geometry = self.host.candidate_window()
            cells = candidate_cells(geometry) if geometry else None
            if not cells or not cells[1]:
                return False
            found.update(page=page, geometry=geometry, cells=cells)
            return True

        self.wait(name, "the candidate window with the page of %r" % typed, shown)
        return found["page"], found["geometry"], found["cells"]

    def switch_input_method(self, name, want):
        try:
            wait_for("%s: input method %s" % (name, want), lambda: self.fcitx5.current_input_method() == want,
                     STEP_SECONDS, self.alive)
        except Failed as e:
            self.wrong(name, e, " input method %r" % self.fcitx5.current_input_method())

    # ---- typing ----

    def typing(self):
        editor = self.editor
        editor.type("nihao")
        self.composing("nihao", "你好")
        editor.key("space")
        self.expect("nihao Space", "你好")

        editor.type("woshixuesheng")
        self.composing("a sentence", "我是学生")
        editor.key("space")
        self.expect("a sentence", self.text + "我是学生")

        editor.type("shi")
        if self.fixture:
            self.composing("shi", "是")
            editor.key("2")
            self.expect("digit 2 chooses the second row", self.text + "十")
        else:
            page, _, _ = self.shown_page("shi", "shi")
            editor.key("2")
            self.expect("digit 2 chooses the second row", self.text + page["rows"][1])

        editor.type("?!:")
        self.expect("shifted punctuation", self.text + "？！：")

        editor.type("nihaoa")
        # Whatever the last letter adds, it goes again with Backspace.
        self.composing("nihaoa", lambda p: p.startswith("你好") and len(p) > 2)
        editor.key("BackSpace")
        self.composing("Backspace in the composition", "你好")
        editor.key("space")
        self.expect("Backspace then Space", self.text + "你好")
        editor.key("BackSpace")
        self.expect("Backspace in the text", self.text[:-1])

        editor.type("nihao")
        self.composing("nihao before the switch", "你好")
        editor.key("ctrl+space")
        self.expect("switching the input method keeps the composition", self.text + "你好")
        self.switch_input_method("the keyboard layout after the switch", "keyboard-us")
        editor.type("ok")
        self.expect("letters on the keyboard layout", self.text + "ok")
        editor.key("ctrl+space")
        self.switch_input_method("the addon after switching back", "virelune_ime")
        editor.type("nihao")
        self.composing("nihao after switching back", "你好")
        editor.key("space")
        self.expect("nihao after switching back", self.text + "你好")

    # ---- the candidate window's mouse ----

    def clicks(self):
        editor = self.editor
        # A click on the second candidate commits it, as its digit would.
        editor.type("shiyan")
        page, _, (_, second) = self.shown_page("click on the second candidate", "shiyan")
        picked = page["rows"][1]
        editor.click(second, 1)
        self.expect("click on the second candidate", self.text + picked)

        # What was picked comes first when the same letters come again: at
        # once, or after a second pick of it.
        editor.type("shiyan")
        page, _, _ = self.shown_page("a learnt pick typed again", "shiyan")
        if page["rows"][0] != picked:
            if page["rows"][1] != picked:
                self.wrong("a learnt pick typed again", "the pick is neither first nor second: %r" % page["rows"])
            editor.key("2")
            self.expect("a learnt pick chosen again", self.text + picked)
            editor.type("shiyan")
            page, _, _ = self.shown_page("a learnt pick typed again", "shiyan")
            if page["rows"][0] != picked:
                self.wrong("a learnt pick typed again", "two picks and it is not first: %r" % page["rows"])
        editor.key("space")
        self.expect("a learnt pick typed again", self.text + picked)

        # A right click opens the tray's menu and changes nothing else: the
        # composition stays, the editor keeps the focus.
        editor.type("nihao")
        self.composing("right click", "你好")
        _, _, (first_cell, _) = self.shown_page("right click", "nihao")
        before = visible_windows(editor.env)
        editor.click(first_cell, 3)
        menus = self.wait("right click", "the tray's menu", lambda: new_menu_windows(editor.env, before))
        state = editor.state()
        if state.get("text") != self.text or state.get("preedit") != "你好" or not state.get("focus"):
            self.wrong("right click", "the menu changed the editor", " focus %r" % state.get("focus"))
        # A click elsewhere closes the menu (and goes nowhere else).
        editor.click((5, SCREEN_HEIGHT - 5), 1)
        self.wait("right click", "the menu to close", lambda: not (visible_windows(editor.env) & menus))
        editor.key("space")
        self.expect("right click then Space", self.text + "你好")

    # ---- keys inside a composition ----

    def keys_inside_a_composition(self):
        editor = self.editor
        # The caret two characters before the end, as in "abc|de".
        editor.key("Left", "Left")
        head, tail = self.text[:-2], self.text[-2:]
        editor.type("nihao")
        self.composing("caret keys inside a composition", "你好")
        # Right and Left move the highlight there and back.
        for key in ("Home", "End", "Delete", "Right", "Left"):
            editor.key(key)
            self.composing("%s inside a composition" % key, is_han)
            if editor.state().get("text") != self.text:
                self.wrong("%s inside a composition" % key, "the key reached the editor's text")
        self.composing("caret keys inside a composition", "你好")
        editor.key("space")
        self.expect("caret keys inside a composition", head + "你好" + tail)
        editor.key("End")
        editor.type("nihao")
        self.composing("the caret back at the end", "你好")
        editor.key("space")
        self.expect("the caret back at the end", self.text + "你好")

    # ---- where the window goes ----

    def window_on_screen(self, name, typed, check=lambda geometry: True):
        """Waits until the window shows the page of the typed letters, lies
        wholly on the screen and passes check; gives its geometry."""
        found = []

        def placed():
            page = self.host.page()
            geometry = self.host.candidate_window()
            if not page or not page["visible"] or page["preedit"] != typed or not geometry:
                return False
            found[:] = [geometry]
            left, top, width, height = geometry
            return (left >= 0 and top >= 0 and left + width <= SCREEN_WIDTH and top + height <= SCREEN_HEIGHT and
                    check(geometry))

        try:
            wait_for("%s: the window on the screen" % name, placed, STEP_SECONDS, self.alive)
        except Failed as e:
            self.wrong(name, e, " window %r on a %dx%d screen" % (found[0] if found else None, SCREEN_WIDTH,
                                                                  SCREEN_HEIGHT))
        print("%s %s: ok window %r" % (self.editor.kind, name, found[0]))
        return found[0]

    def long_sentence(self):
        # Over 64 letters: the window fits the screen, whatever its rows.
        letters = ("woshixuesheng" * 6 if self.fixture else
                   "womenjintianxiawusandianzaixuexiaomenkoujianmianranhouyiqiqutushuguankanshu")
        # A few letters at a time, each group once the host has it: keys that
        # pile up behind slow (sanitized) lookups are not what is tested, and
        # the Qt module hands some of a long backlog to the editor itself.
        typed = ""
        for i in range(0, len(letters), 5):
            self.editor.type(letters[i:i + 5])
            typed += letters[i:i + 5]
            self.wait("a long sentence", "the host to have %r" % typed,
                      lambda: (self.host.page() or {}).get("preedit") == typed)
        self.composing("a long sentence", lambda p: is_han(p) and len(p) >= 15)
        self.window_on_screen("a long sentence", letters)
        self.editor.key("Escape")
        self.expect("a long sentence given up", self.text)

    def bottom_edge(self):
        editor = self.editor
        # The editor at the bottom of the screen: the window goes above the
        # caret's line, not over it.
        editor.move(50, SCREEN_HEIGHT - 60)
        try:
            wait_for("at the bottom edge: the caret near the bottom",
                     lambda: (editor.state().get("caret") or [0, 0])[1] >= SCREEN_HEIGHT - 60, STEP_SECONDS, self.alive)
        except Failed as e:
            self.wrong("at the bottom edge", e, " caret %r window %r" % (
                editor.state().get("caret"), window_geometry(editor.env, editor.window)))
        editor.type("nihao")
        self.composing("at the bottom edge", "你好")
        caret = editor.state().get("caret")
        self.window_on_screen("at the bottom edge", "nihao", lambda g: g[1] + g[3] <= caret[1])
        editor.key("space")
        self.expect("at the bottom edge", self.text + "你好")
        editor.move(50, 50)


def drive(fcitx5_program, addon, work_dir, host_program, host_socket, host_log, dictionary):
    global drive_deadline
    drive_deadline = time.time() + DRIVE_SECONDS
    missing = missing_prerequisites()
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return SKIP
    log = open(os.path.join(work_dir, "desktop.log"), "w")
    xvfb = fcitx5 = monitor = host = None
    wrong = 0
    trace = os.environ.get("KX_DESKTOP_TRACE")
    try:
        if trace:
            os.makedirs(trace, exist_ok=True)
            monitor = subprocess.Popen(["dbus-monitor", "--session"], stdout=open(os.path.join(trace, "dbus.txt"), "w"),
                                       stderr=subprocess.STDOUT)
        xvfb, display = start_xvfb(work_dir, log)
        env = dict(os.environ, DISPLAY=display, GTK_IM_MODULE="fcitx", QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx",
                   GDK_BACKEND="x11", QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        env.pop("WAYLAND_DISPLAY", None)
        os.environ["DISPLAY"] = display
        # The host draws its windows on the display, where the editors are.
        # A sanitized host on a real display: xkbcommon copies counted names
        # with strndup (no terminator to check), and Qt keeps its display
        # connection to the end; the host's own tests check its memory.
        host_env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":strict_string_checks=0:detect_leaks=0")
        host = Host(host_program, host_socket, host_log, host_env, open(os.path.join(work_dir, "host.txt"), "w"))
        wait_for("the host to answer", host.serving, START_SECONDS, host.alive)
        wait_for("the host's engine for the first session", host.ready, START_SECONDS, host.alive)
        fcitx5 = Fcitx5(fcitx5_program, addon, env, log, verbose=bool(trace))
        wait_for("fcitx5 to list the input method", fcitx5.ready, START_SECONDS, fcitx5.alive)
        for kind in os.environ.get("KX_DESKTOP_EDITORS", "gtk qt").split():
            for attempt in range(1, EDITOR_ATTEMPTS + 1):
                editor = Editor(kind, work_dir, env, log, set(fcitx5.dbus_contexts()))
                try:
                    try:
                        editor.focus(fcitx5)
                    except ContextNeverFocused:
                        # The race above is between fcitx5-frontend-qt6 and
                        # fcitx5 (a focus-group message over X, FocusIn over
                        # D-Bus), outside this system. Should a context still
                        # stay unfocused through the refocusing, a new editor
                        # process makes a new one.
                        if attempt == EDITOR_ATTEMPTS:
                            raise
                        print("%s: input context never focused; starting the editor again" % kind)
                        continue
                    wrong += run_steps(editor, fcitx5, host, dictionary)
                    break
                finally:
                    editor.stop()
        return 0 if wrong == 0 else 1
    except Failed as e:
        print("desktop: %s" % e)
        return 2
    finally:
        if fcitx5 is not None:
            fcitx5.stop()
        if host is not None:
            host.stop()
        if xvfb is not None:
            xvfb.terminate()
            try:
                xvfb.wait(20)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
        if monitor is not None:
            monitor.terminate()
            monitor.wait()
        log.close()
        if trace:
            shutil.copy(os.path.join(work_dir, "desktop.log"), trace)
            for kept in (host_log, os.path.join(work_dir, "host.txt")):
                if os.path.exists(kept):
                    shutil.copy(kept, trace)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "gtk":
        run_gtk_editor(sys.argv[2])
        return 0
    if mode == "qt":
        run_qt_editor(sys.argv[2])
        return 0
    if mode == "drive" and len(sys.argv) == 9:
        return drive(*sys.argv[2:9])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.stdout.reconfigure(line_buffering=True)
    sys.exit(main())
