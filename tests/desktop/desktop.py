"""A private desktop for one test of the real program, driven the way a screen reader drives it.

Desktop() starts an X server, a session bus, the accessibility bus with its registry and a sound
server with a null sink, all in a temporary folder and each in a process group of its own, and
ends them by their ids when the test ends, however it ends. pyatspi is imported only once the
buses are up, since it binds to the session bus of the environment it is imported in.
"""

import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = os.environ.get("QUENBY_PROGRAM", "")

# X keysyms of the keys the tests press.
KEYS = {
    "Down": 0xFF54,
    "Up": 0xFF52,
    "Home": 0xFF50,
    "End": 0xFF57,
    "Return": 0xFF0D,
    "Escape": 0xFF1B,
    "F5": 0xFFC2,
    "F9": 0xFFC6,
    "Tab": 0xFF09,
}

WINDOW_ROLES = ("frame", "dialog", "alert")
# Roles of controls that do something when used: each needs an action a screen reader can call.
ACTING_ROLES = {
    "push button",
    "toggle button",
    "check box",
    "radio button",
    "menu item",
    "check menu item",
    "radio menu item",
    "link",
    "page tab",
    "combo box",
}
# Roles of controls the user works with: each needs a name.
CONTROL_ROLES = ACTING_ROLES | {
    "menu",
    "text",
    "entry",
    "password text",
    "spin button",
    "slider",
    "tree table",
    "table",
    "list",
    "tree",
    "scroll bar",
    "progress bar",
    "page tab list",
}


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(what, probe, timeout=15.0, interval=0.1):
    """Calls probe until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes under us while we walk it
            last_error = error
        if time.monotonic() > deadline:
            detail = f" ({last_error})" if last_error else ""
            raise Failure(f"timed out waiting for {what}{detail}")
        pump(interval)


_atspi = None


def pump(seconds):
    """Lets events through for a while (the GLib loop pyatspi's listeners hang on)."""
    if _atspi is None:
        time.sleep(seconds)
        return
    from gi.repository import GLib

    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


class NewsServer:
    """The maker's web server on 127.0.0.1: the version answer naming a news list, the list with
    one item, and the item's page."""

    def __init__(self, headline="Quenby 1.1 converts to FLAC",
                 page="The next version converts to FLAC"):
        self.headline = headline
        self.page_text = page
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?", 1)[0]
                server.requests.append(path)
                body, kind = server.reply(path)
                if body is None:
                    self.send_error(404)
                    return
                data = body.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def reply(self, path):
        if path.startswith("/cgi-bin/version"):
            return ("quenby-app\tq\t1.0\tBuild 64 from 8/29/12\t1000\t1000\t"
                    f"{self.base}/news.xml\r\n", "text/plain")
        if path == "/news.xml":
            return ('<?xml version="1.0" encoding="UTF-8"?><News><NewsList><Item><ID>1</ID>'
                    f"<Headline><English>{self.headline}</English></Headline><MessageURL><english>"
                    f"{self.base}/news/1.htm</english></MessageURL></Item></NewsList></News>",
                    "text/xml")
        if path == "/news/1.htm":
            return (f"<html><body><h2>News</h2><p>{self.page_text}.</p></body></html>", "text/html")
        return None, None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Desktop:
    def __init__(self, settings=None):
        self.dir = tempfile.mkdtemp(prefix="quenby-desktop-")
        self.groups = []  # process group ids, started in this order
        self.app = None
        self.settings = settings or {}
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "WAYLAND_DISPLAY", "PULSE_SERVER", "SESSION_MANAGER"):
            self.env.pop(name, None)

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _spawn(self, args, **kwargs):
        process = subprocess.Popen(args, env=self.env, start_new_session=True, **kwargs)
        self.groups.append(process)
        return process

    def _start(self):
        home = self.path("home")
        runtime = self.path("run")
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(home, "Music"))
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), LANG="C.UTF-8",
                        LC_ALL="C.UTF-8", NO_AT_BRIDGE="0")

        # The X server picks a free display and writes its number to the pipe.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = self._read_line(read_end, "the X server's display number")
        self.env["DISPLAY"] = ":" + number

        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self._read_line(bus.stdout.fileno(), "the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll("the accessibility bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True).returncode == 0)

        pulse = self.path("pulse")
        os.makedirs(pulse)
        self.env.update(PULSE_RUNTIME_PATH=pulse, PULSE_STATE_PATH=pulse,
                        PULSE_SERVER=f"unix:{pulse}/pa.sock")
        self._spawn(["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                     "--disallow-exit", "--use-pid-file=no",
                     f"--load=module-native-protocol-unix auth-anonymous=1 socket={pulse}/pa.sock",
                     "--load=module-null-sink sink_name=probe rate=44100"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll("the sound server", lambda: subprocess.run(
            ["pactl", "info"], env=self.env, capture_output=True).returncode == 0)

        # pyatspi binds to the buses of the environment it is imported in.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        global _atspi
        import pyatspi

        _atspi = pyatspi

    @staticmethod
    def _read_line(fd, what):
        data = b""
        deadline = time.monotonic() + 15
        os.set_blocking(fd, False)
        while not data.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {what}")
            try:
                chunk = os.read(fd, 256)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                raise Failure(f"no {what}")
            data += chunk
        return data.decode().strip()

    def write_settings(self, values):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Velmora")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "QuenbyApp.ini"), "w") as ini:
            ini.write("[General]\n")
            for key, value in values.items():
                ini.write(f"{key}={value}\n")

    def start_program(self, *args):
        """Starts the program and returns its application object in the accessibility tree."""
        check(PROGRAM and os.access(PROGRAM, os.X_OK), f"no program to run: {PROGRAM!r}")
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        self.log = open(self.path("program.log"), "w")
        self.app = subprocess.Popen([PROGRAM, *args], env=env, start_new_session=True,
                                    stdout=self.log, stderr=subprocess.STDOUT)
        self.groups.append(self.app)
        desktop = _atspi.Registry.getDesktop(0)

        def application():
            check(self.app.poll() is None, f"the program ended with {self.app.returncode}")
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.get_process_id() == self.app.pid:
                    return child
            return None

        return poll("the program in the accessibility tree", application, timeout=30)

    def hand_over(self, *args):
        """A second start of the program, as a file manager makes: it hands its files to the
        running window and ends."""
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        second = subprocess.run([PROGRAM, *args], env=env, capture_output=True, timeout=30)
        check(second.returncode == 0, f"the second start ended with {second.returncode}")

    def close(self):
        for process in reversed(self.groups):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.groups):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=5)
        self.groups = []
        if getattr(self, "log", None):
            self.log.close()
        if os.environ.get("QUENBY_KEEP_DESKTOP"):
            print("kept", self.dir, file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def program_log(self):
        try:
            with open(self.path("program.log")) as log:
                return log.read()
        except OSError:
            return ""


# --- The accessibility tree ---


def role(acc):
    return acc.getRoleName()


def children(acc):
    try:
        return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]
    except Exception:
        return []


def walk(acc, depth=0):
    yield acc
    if depth < 40:
        for child in children(acc):
            yield from walk(child, depth + 1)


def states(acc):
    return acc.getState()


def has_state(acc, name):
    return states(acc).contains(getattr(_atspi, "STATE_" + name))


def find(root, predicate):
    for acc in walk(root):
        try:
            if predicate(acc):
                return acc
        except Exception:
            continue
    return None


def wait_for(root, what, predicate, timeout=15.0):
    return poll(what, lambda: find(root, predicate), timeout)


def named(name, *roles):
    """A predicate: the object's name is the text (a mnemonic's & left out) and its role one of
    roles."""
    def predicate(acc):
        return acc.name.replace("&", "") == name and (not roles or role(acc) in roles)
    return predicate


def top_levels(app):
    return [w for w in children(app) if has_state(w, "SHOWING")]


def identity(acc):
    """What tells one object from another: its path on the bus."""
    return acc.path


def gone(app, window):
    return identity(window) not in {identity(w) for w in top_levels(app)}


def wait_window(app, what, predicate, timeout=15.0):
    return poll(what, lambda: next((w for w in top_levels(app) if predicate(w)), None), timeout)


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def act(acc, name=None):
    """Does the object's action of that name, or its first one, as a screen reader does."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(names, f"{role(acc)} {acc.name!r} has no action")
    index = names.index(name) if name else 0
    check(action.doAction(index), f"{role(acc)} {acc.name!r}: action {names[index]} refused")


def key(name):
    _atspi.Registry.generateKeyboardEvent(KEYS[name], None, _atspi.KEY_SYM)
    pump(0.05)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount)


def audit_window(window):
    """What a screen reader would miss in a window: faults as readable lines."""
    faults = []
    if role(window) not in WINDOW_ROLES:
        faults.append(f"window {window.name!r} has role {role(window)!r}")
    if not window.name.strip():
        faults.append(f"window of role {role(window)!r} has no name")
    for acc in walk(window):
        try:
            kind = role(acc)
            where = f"{kind} {acc.name!r} in {window.name!r}"
            if kind == "unknown":
                faults.append(f"{where} has role unknown")
                continue
            if kind not in CONTROL_ROLES or not (has_state(acc, "SHOWING")
                                                 and has_state(acc, "ENABLED")):
                continue
            if not acc.name.strip():
                faults.append(f"unnamed {kind} in {window.name!r}")
            if kind in ACTING_ROLES and not actions(acc):
                faults.append(f"{where} has no action")
        except Exception as error:  # gone while we looked: the window changed, not a fault
            if "not exist" not in str(error).lower() and "unknown object" not in str(error).lower():
                faults.append(f"{window.name!r}: {error}")
    return faults


def run(test):
    """Runs one test function with a result line and an exit code for CTest."""
    started = time.monotonic()
    try:
        test()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print(f"PASS in {time.monotonic() - started:.1f} s")


def is_active_item(acc):
    return has_state(acc, "FOCUSED") or has_state(acc, "SELECTED")


def menu_command(window, menu_name, item_predicate):
    """Runs a menu command the way a keyboard user does: the menu opened, the arrow keys down to
    the item, Return. The item is returned, for its name."""
    def title(acc):
        return acc.name.replace("&", "")

    heading = poll(f"the {menu_name} menu", lambda: find(
        window, lambda a: role(a) == "menu item" and title(a).startswith(menu_name)
        and role(a.parent) == "menu bar"))
    names = actions(heading)
    act(heading, "ShowMenu" if "ShowMenu" in names else None)
    item = poll(f"the item in {menu_name}", lambda: find(
        heading, lambda a: role(a) in ("menu item", "check menu item", "radio menu item")
        and item_predicate(title(a)) and has_state(a, "SHOWING")))
    for _ in range(20):
        if is_active_item(item):
            break
        key("Down")
        pump(0.1)
    name = item.name
    check(is_active_item(item), f"{name!r} never became the active item of {menu_name}")
    key("Return")
    return name


def activate(window):
    """Gives the window the keyboard as a window manager would on a click: a click on its top
    right corner, where no control stands. (The private X server runs no window manager.)"""
    if has_state(window, "ACTIVE"):
        return
    x, y, width, _ = window.queryComponent().getExtents(_atspi.DESKTOP_COORDS)
    _atspi.Registry.generateMouseEvent(x + width - 3, y + 3, "b1c")
    poll(f"{window.name!r} to become active", lambda: has_state(window, "ACTIVE"), timeout=5)


def focus_by_tab(window, target, limit=40):
    """Moves the keyboard focus to the target with Tab, as a keyboard user does."""
    activate(window)
    for _ in range(limit):
        if has_state(target, "FOCUSED"):
            return
        key("Tab")
        pump(0.05)
    check(has_state(target, "FOCUSED"), f"Tab never reached {role(target)} {target.name!r}")
