#!/usr/bin/python3
"""Types into real GTK 3 and Qt 6 text editors through fcitx5 and the addon.

Run inside a private session bus:
  kx_fcitx5_desktop.py drive FCITX5 ADDON WORK_DIR
starts a virtual X display (Xvfb), FCITX5 with the keyboard, the X11 and
D-Bus front ends and ADDON, then for each editor (a GTK 3 text view, a Qt 6
text edit) opens it, types with xdotool and reads back what the editor holds.
Prints one line per step; exits 0 when every step gave the expected text, 1
on a wrong text, 2 when the desktop could not be set up, 77 (after a line
starting "SKIP:") when something it needs is not installed.

  kx_fcitx5_desktop.py gtk STATE_FILE     (the GTK 3 editor)
  kx_fcitx5_desktop.py qt STATE_FILE      (the Qt 6 editor)
run one editor: it writes {"text", "preedit", "focus"} to STATE_FILE (by a
rename, so a reader never sees half a file) whenever any of them changes.

When a run is being looked into: KX_DESKTOP_EDITORS="gtk" (or "qt") types
into that editor only; KX_DESKTOP_TRACE=FOLDER keeps the session bus's
traffic (dbus.txt) and fcitx5's debug log (desktop.log) there.
"""
import json
import re
import os
import shutil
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
    from gi.repository import Gtk

    state = {"text": "", "preedit": "", "focus": False}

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
    window.show_all()
    view.grab_focus()
    write_state(state_path, state)
    Gtk.main()


def run_qt_editor(state_path):
    from PyQt6.QtWidgets import QApplication, QTextEdit

    state = {"text": "", "preedit": "", "focus": False}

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
DRIVE_SECONDS = 255
drive_deadline = None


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
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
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


def run_steps(editor, fcitx5):
    """Types the steps into one editor up to the first wrong one; returns the
    number of wrong steps (0 or 1)."""
    try:
        type_steps(editor, fcitx5)
        return 0
    except StepWrong:
        print("%s: the steps after a wrong one are not typed" % editor.kind)
        return 1


def type_steps(editor, fcitx5):
    text = ""

    def expect(name, want_text, want_preedit=""):
        nonlocal text
        try:
            wait_for("%s: text %r, preedit %r" % (name, want_text, want_preedit),
                     lambda: editor.state().get("text") == want_text and editor.state().get("preedit") == want_preedit,
                     STEP_SECONDS, editor.alive)
            print("%s %s: ok %r" % (editor.kind, name, want_text))
        except Failed as e:
            state = editor.state()
            print("%s %s: WRONG (%s) got text %r preedit %r" % (editor.kind, name, e, state.get("text"),
                                                                 state.get("preedit")))
            raise StepWrong() from e
        text = editor.state().get("text", "")

    def composing(name, want_preedit):
        """Waits for the preedit: a text, or a test of it."""
        test = want_preedit if callable(want_preedit) else lambda p: p == want_preedit
        try:
            wait_for("%s: preedit %r" % (name, want_preedit), lambda: test(editor.state().get("preedit", "")),
                     STEP_SECONDS, editor.alive)
        except Failed as e:
            print("%s %s: WRONG (%s) got preedit %r" % (editor.kind, name, e, editor.state().get("preedit")))
            raise StepWrong() from e

    editor.type("nihao")
    composing("nihao", "你好")
    editor.key("space")
    expect("nihao Space", "你好")

    editor.type("woshixuesheng")
    composing("a sentence", "我是学生")
    editor.key("space")
    expect("a sentence", text + "我是学生")

    editor.type("shi")
    composing("shi", "是")
    editor.key("2")
    expect("digit 2 chooses the second row", text + "十")

    editor.type("?!:")
    expect("shifted punctuation", text + "？！：")

    editor.type("nihaoa")
    # Whatever the last letter adds, it goes again with Backspace.
    composing("nihaoa", lambda p: p.startswith("你好") and len(p) > 2)
    editor.key("BackSpace")
    composing("Backspace in the composition", "你好")
    editor.key("space")
    expect("Backspace then Space", text + "你好")
    editor.key("BackSpace")
    expect("Backspace in the text", text[:-1])

    editor.type("nihao")
    composing("nihao before the switch", "你好")
    editor.key("ctrl+space")
    expect("switching the input method keeps the composition", text + "你好")
    try:
        wait_for("the keyboard layout after the switch", lambda: fcitx5.current_input_method() == "keyboard-us",
                 STEP_SECONDS, editor.alive)
    except Failed as e:
        print("%s switch: WRONG (%s) input method %r" % (editor.kind, e, fcitx5.current_input_method()))
        raise StepWrong() from e
    editor.type("ok")
    expect("letters on the keyboard layout", text + "ok")
    editor.key("ctrl+space")
    try:
        wait_for("the addon after switching back", lambda: fcitx5.current_input_method() == "virelune_ime",
                 STEP_SECONDS, editor.alive)
    except Failed as e:
        print("%s switch back: WRONG (%s)" % (editor.kind, e))
        raise StepWrong() from e
    editor.type("nihao")
    composing("nihao after switching back", "你好")
    editor.key("space")
    expect("nihao after switching back", text + "你好")


def drive(fcitx5_program, addon, work_dir):
    global drive_deadline
    drive_deadline = time.time() + DRIVE_SECONDS
    missing = missing_prerequisites()
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return SKIP
    log = open(os.path.join(work_dir, "desktop.log"), "w")
    xvfb = fcitx5 = monitor = None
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
                    wrong += run_steps(editor, fcitx5)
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


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "gtk":
        run_gtk_editor(sys.argv[2])
        return 0
    if mode == "qt":
        run_qt_editor(sys.argv[2])
        return 0
    if mode == "drive" and len(sys.argv) == 5:
        return drive(*sys.argv[2:5])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.stdout.reconfigure(line_buffering=True)
    sys.exit(main())
