#!/usr/bin/env python3
"""Installs a build tree into a private prefix and checks what came out, or
removes that install again and checks that nothing of it is left, both through
the user's command (scripts/install, which runs cmake --install and the
uninstall by the kept manifest), without building or restarting fcitx5.

  kx_install_check.py install BUILD PREFIX
  kx_install_check.py uninstall BUILD PREFIX

The install checks: every program, the model bridge and the fcitx5 addon lie in
the program folder, with ONNX Runtime, the character model and the base
dictionaries where the build tree has them; the addon is one fcitx5 can load
(not sanitized) and its description names it by its installed path; the links
in bin lead into the program folder; the kept manifest lists exactly the files
under the prefix; and the installed host, started through its link with a
private profile, answers the pipe and converts typed keys through the
installed console client. The build tree's own install_manifest.txt is left
as it was, so a user's uninstall from that tree still removes the user's
install.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INSTALL = [os.path.join(SOURCE, "scripts", "install"), "--no-build", "--no-restart"]
PROGRAMS = ["virelune_ime_host", "virelune_ime_tray_host", "virelune_ime_console", "virelune_ime_profile_reg"]
CHAR_LM_FILES = ["char_lm.onnx", "char_lm_vocab.bin", "pinyin_readings.json", "runtime_manifest.json"]
BASE_DICT_FILES = ["dict_sc.db", "dict_tc.db", "wubi86_table.txt"]
# Generous: a sanitized host on a loaded machine.
HOST_WAIT_S = 60


class Check:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    return ""


def program_dir(build, prefix):
    return os.path.join(prefix, cache_value(build, "VIRELUNE_INSTALL_PROGRAM_DIR"))


def files_under(prefix):
    found = set()
    for root, _, names in os.walk(prefix):
        for name in names:
            found.add(os.path.join(root, name))
    return found


def run_install(build, prefix):
    manifest = os.path.join(build, "install_manifest.txt")
    kept = manifest + ".kx_install_check"
    if os.path.exists(manifest):
        shutil.copy2(manifest, kept)
    try:
        result = subprocess.run(INSTALL + ["--build-dir", build, "--prefix", prefix],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    finally:
        if os.path.exists(kept):
            os.replace(kept, manifest)
        elif os.path.exists(manifest):
            os.remove(manifest)
    return result


def check_layout(check, build, prefix):
    programs = program_dir(build, prefix)
    bin_dir = os.path.join(build, "bin")
    for name in PROGRAMS:
        path = os.path.join(programs, name)
        check.expect(os.path.isfile(path) and os.access(path, os.X_OK), f"{path} is an installed program")
        link = os.path.join(prefix, "bin", name)
        check.expect(os.path.islink(link) and not os.path.isabs(os.readlink(link)),
                     f"{link} is a relative link")
        check.expect(os.path.realpath(link) == os.path.realpath(path), f"{link} leads to {path}")
    check.expect(os.path.isfile(os.path.join(programs, "virelune_pinyin_transformer_ort.so")),
                 "the model bridge is in the program folder")
    if os.path.exists(os.path.join(bin_dir, "libonnxruntime.so.1")):
        ort = os.path.join(programs, "libonnxruntime.so.1")
        check.expect(os.path.isfile(ort) and not os.path.islink(ort), "ONNX Runtime is installed as a file")
    for name in CHAR_LM_FILES:
        if os.path.exists(os.path.join(bin_dir, "char_lm", name)):
            check.expect(os.path.isfile(os.path.join(programs, "char_lm", name)), f"char_lm/{name} is installed")
    for name in BASE_DICT_FILES:
        built = os.path.exists(os.path.join(bin_dir, "base_dict", name))
        installed = os.path.isfile(os.path.join(programs, "base_dict", name))
        check.expect(built == installed, f"base_dict/{name} is installed exactly when the tree has it")


def check_addon(check, build, prefix):
    if not os.path.exists(os.path.join(build, "bin", "libvirelune_ime_fcitx5.so")):
        return
    addon = os.path.join(program_dir(build, prefix), "libvirelune_ime_fcitx5.so")
    if not check.expect(os.path.isfile(addon), f"{addon} is installed"):
        return
    with open(addon, "rb") as library:
        check.expect(b"libasan.so" not in library.read(), "the installed addon is not sanitized")
    conf = os.path.join(prefix, "share", "fcitx5", "addon", "virelune_ime_fcitx5.conf")
    with open(conf, encoding="utf-8") as description:
        lines = description.read().splitlines()
    check.expect(f"Library={addon[:-len('.so')]}" in lines, f"{conf} names {addon}")
    check.expect("Category=InputMethod" in lines, f"{conf} is an input-method addon")
    method = os.path.join(prefix, "share", "fcitx5", "inputmethod", "virelune_ime.conf")
    with open(method, encoding="utf-8") as description:
        check.expect("Addon=virelune_ime_fcitx5" in description.read().splitlines(), f"{method} names the addon")
    for mode in ("zh", "en"):
        for theme in ("light", "dark"):
            icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps",
                                f"virelune-ime-mode-{mode}-{theme}.svg")
            check.expect(os.path.isfile(icon), f"{icon} is installed")


def check_manifest(check, build, prefix):
    manifest = os.path.join(program_dir(build, prefix), "install_manifest.txt")
    if not check.expect(os.path.isfile(manifest), f"{manifest} is kept"):
        return
    with open(manifest, encoding="utf-8") as listed:
        named = {line for line in listed.read().splitlines() if line}
    found = files_under(prefix)
    check.expect(named == found, "the kept manifest lists every installed file and nothing else: "
                 f"unlisted {sorted(found - named)}, missing {sorted(named - found)}")


def private_profile(root):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    for name in ("run", "local", "home", "data", "config", "state"):
        os.makedirs(os.path.join(root, name), mode=0o700, exist_ok=True)
    env.update({"XDG_RUNTIME_DIR": os.path.join(root, "run"), "LOCALAPPDATA": os.path.join(root, "local"),
                "HOME": os.path.join(root, "home"), "XDG_DATA_HOME": os.path.join(root, "data"),
                "XDG_CONFIG_HOME": os.path.join(root, "config"), "XDG_STATE_HOME": os.path.join(root, "state")})
    return env


def check_host(check, build, prefix):
    console = os.path.join(prefix, "bin", "virelune_ime_console")
    with tempfile.TemporaryDirectory(prefix="kx_install_check_") as root:
        env = private_profile(root)
        output = open(os.path.join(root, "host.out"), "w")
        host = subprocess.Popen([os.path.join(prefix, "bin", "virelune_ime_host")], env=env, stdin=subprocess.DEVNULL,
                                stdout=output, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + HOST_WAIT_S
            answered = False
            while time.monotonic() < deadline and host.poll() is None:
                ping = subprocess.run([console, "--ping", "--timeout-ms", "2000"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if ping.returncode == 0:
                    answered = True
                    break
                time.sleep(0.2)
            if not check.expect(answered, "the installed host answers PING within 60 s"):
                return
            exe = os.path.realpath(f"/proc/{host.pid}/exe")
            check.expect(exe == os.path.realpath(os.path.join(program_dir(build, prefix), "virelune_ime_host")),
                         f"the host runs from the program folder, not {exe}")
            typed = subprocess.run([console, "--timeout-ms", "60000"], env=env, input="nihao\n",
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
            check.expect(typed.returncode == 0 and "candidates:" in typed.stdout and "commit:" in typed.stdout,
                         f"the installed console types through the host:\n{typed.stdout}")
            if os.path.isfile(os.path.join(program_dir(build, prefix), "base_dict", "dict_sc.db")):
                check.expect("commit: 你好" in typed.stdout, f"nihao becomes 你好:\n{typed.stdout}")
        finally:
            host.terminate()
            try:
                host.wait(timeout=HOST_WAIT_S)
            except subprocess.TimeoutExpired:
                host.kill()
                host.wait()
            output.close()
        if check.failures:
            with open(os.path.join(root, "host.out"), encoding="utf-8", errors="replace") as out:
                print("--- host output ---\n" + out.read())


def install(build, prefix):
    check = Check()
    shutil.rmtree(prefix, ignore_errors=True)
    result = run_install(build, prefix)
    print(result.stdout)
    if not check.expect(result.returncode == 0, "the install succeeds"):
        return check
    check_layout(check, build, prefix)
    check_addon(check, build, prefix)
    check_manifest(check, build, prefix)
    check_host(check, build, prefix)
    return check


def uninstall(build, prefix):
    check = Check()
    result = subprocess.run(INSTALL + ["--uninstall", "--build-dir", build, "--prefix", prefix],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout)
    check.expect(result.returncode == 0, "the uninstall succeeds")
    left = files_under(prefix)
    check.expect(not left, f"no installed file is left: {sorted(left)}")
    check.expect(not os.path.exists(program_dir(build, prefix)), "the program folder is gone")
    return check


def main(argv):
    if len(argv) != 4 or argv[1] not in ("install", "uninstall"):
        print(__doc__)
        return 2
    build, prefix = os.path.abspath(argv[2]), os.path.abspath(argv[3])
    check = install(build, prefix) if argv[1] == "install" else uninstall(build, prefix)
    for failure in check.failures:
        print("FAILED:", failure)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
