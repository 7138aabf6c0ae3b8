#!/usr/bin/python3
"""Types into a running fcitx5 daemon the way an application does, over D-Bus.

Run inside a private session bus:
  kx_fcitx5_dbus_client.py FCITX5 ADDON LOG TEXT EXPECTED
Starts FCITX5 with only the keyboard, the D-Bus front end and ADDON, makes
an input context, switches it to the addon's input method, types TEXT key
by key (a blank is Space) and waits for EXPECTED to be committed. Prints the
commits and the preedits seen; exits 0 when EXPECTED was committed.
"""
import subprocess
import sys
import time

from gi.repository import Gio, GLib

FCITX = "org.fcitx.Fcitx5"
CAP_PREEDIT = 1 << 1
CAP_FORMATTED_PREEDIT = 1 << 4
CAP_SURROUNDING_TEXT = 1 << 6


def main():
    fcitx5, addon, log_path, text, expected = sys.argv[1:6]
    log = open(log_path, "w")
    daemon = subprocess.Popen([fcitx5, "--disable=all", "--enable=keyboard,dbus,dbusfrontend," + addon],
                              stdout=log, stderr=log)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, iface, method, args=None, reply=None):
        return bus.call_sync(FCITX, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 20000, None)

    def pump(seconds, done=lambda: False):
        end = time.time() + seconds
        context = GLib.MainContext.default()
        while time.time() < end and not done():
            while context.pending():
                context.iteration(False)
            time.sleep(0.01)

    try:
        # The bus name comes before the input methods are ready.
        deadline = time.time() + 60
        while True:
            try:
                ims = call("/controller", "org.fcitx.Fcitx.Controller1", "AvailableInputMethods", None,
                           "(a(ssssssb))").unpack()[0]
                if any(im[0] == "virelune_ime" for im in ims):
                    break
            except GLib.Error:
                pass
            if time.time() > deadline or daemon.poll() is not None:
                print("fcitx5 did not list the input method")
                return 2
            time.sleep(0.2)

        path, _ = call("/org/freedesktop/portal/inputmethod", "org.fcitx.Fcitx.InputMethod1", "CreateInputContext",
                       GLib.Variant("(a(ss))", ([("program", "kx_dbus_client")],)), "(oay)").unpack()
        commits, preedits = [], []

        def on_signal(_conn, _sender, _path, _iface, name, params):
            if name == "CommitString":
                commits.append(params.unpack()[0])
            elif name == "UpdateFormattedPreedit":
                preedits.append("".join(part[0] for part in params.unpack()[0]))

        bus.signal_subscribe(None, "org.fcitx.Fcitx.InputContext1", None, path, None, Gio.DBusSignalFlags.NONE,
                             on_signal)

        def ic(method, args=None, reply=None):
            return call(path, "org.fcitx.Fcitx.InputContext1", method, args, reply)

        ic("SetCapability", GLib.Variant("(t)", (CAP_PREEDIT | CAP_FORMATTED_PREEDIT | CAP_SURROUNDING_TEXT,)))
        ic("FocusIn")
        ic("SetCursorRect", GLib.Variant("(iiii)", (100, 200, 1, 20)))
        ic("SetSurroundingText", GLib.Variant("(suu)", ("", 0, 0)))
        call("/controller", "org.fcitx.Fcitx.Controller1", "SetCurrentIM", GLib.Variant("(s)", ("virelune_ime",)))
        pump(0.5)
        stamp = 0
        for ch in text:
            sym = 0x20 if ch == " " else ord(ch)
            for release in (False, True):
                stamp += 10
                ic("ProcessKeyEvent", GLib.Variant("(uuubu)", (sym, 0, 0, release, stamp)), "(b)")
            pump(0.2)
        pump(20, lambda: expected in commits)
        print("commits:", commits)
        print("preedits:", preedits)
        return 0 if expected in commits else 1
    finally:
        try:
            call("/controller", "org.fcitx.Fcitx.Controller1", "Exit")
        except GLib.Error:
            pass
        try:
            daemon.wait(20)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()


if __name__ == "__main__":
    sys.exit(main())
