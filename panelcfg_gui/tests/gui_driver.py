#!/usr/bin/python3
"""Drives panelcfg_gui through the accessibility tree on a private X server.

Runs itself inside dbus-run-session.  Starts Xvfb, then the program; waits until the window shows the
loaded configuration, reads the widgets named on the command line, saves a screenshot of each
step, runs the scenario's steps and closes the program with "btn_exit".  Writes a JSON report:
{"values": {id: value}, "steps": {...}, "exit_code": n, "screenshots": [...]}.

Starting the bus, the accessibility bus and Xvfb costs about as much as a short scenario.  A test
program that drives several scenarios one after another starts them once: "--hold-session FILE"
starts them, writes what a driver needs to join them into FILE and keeps them until its standard
input closes; each scenario's driver then runs with "--session FILE".
"""
import argparse
import json
import shutil
import tempfile
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def start_xvfb(width, height):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        piece = os.read(read_end, 16)
        if not piece:
            raise RuntimeError("Xvfb did not start")
        number += piece
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


class Gui:
    def __init__(self, pid):
        self.pid = pid
        self.app = None

    def find_app(self, deadline):
        while time.monotonic() < deadline:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                try:
                    if app is not None and app.get_process_id() == self.pid and app.get_child_count() > 0:
                        self.app = app
                        return True
                except gi.repository.GLib.Error:
                    pass
            time.sleep(0.2)
        desktop = Atspi.get_desktop(0)
        seen = []
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                seen.append((app.get_name(), app.get_process_id(), app.get_child_count()))
            except gi.repository.GLib.Error as error:
                seen.append(str(error))
        self.seen = seen
        return False

    def find(self, ident):
        # Windows opened last (dialogs) first: the main window's tree is large.
        try:
            count = self.app.get_child_count()
        except gi.repository.GLib.Error:
            return None
        for i in reversed(range(count)):
            hit = self.walk(self.app.get_child_at_index(i), ident)
            if hit is not None:
                return hit
        return None

    def walk(self, node, ident):
        def walk(node, depth):
            if node is None or depth > 60:
                return None
            try:
                if node.get_accessible_id() == ident:
                    return node
                count = node.get_child_count()
            except gi.repository.GLib.Error:
                return None
            for i in range(count):
                hit = walk(node.get_child_at_index(i), depth + 1)
                if hit is not None:
                    return hit
            return None
        return walk(node, 0)

    def find_activatable(self, ident, name):
        """An item named `name` below the widget `ident` (a file in a chooser's list, say) that has an
        "activate" action; the index of that action is kept in its `actions`."""
        top = self.find(ident)
        if top is None:
            return None
        stack = [(top, 0)]
        while stack:
            node, depth = stack.pop()
            try:
                if node.get_name() == name:
                    # The action's name is what its replacement (a localised name) is not.
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", DeprecationWarning)
                        actions = {node.get_action_name(i): i for i in range(node.get_n_actions())}
                    if "activate" in actions:
                        node.actions = actions
                        return node
                if depth < 60:
                    stack.extend((node.get_child_at_index(i), depth + 1) for i in range(node.get_child_count()))
            except (gi.repository.GLib.Error, NotImplementedError, AttributeError):
                continue
        return None

    def wait_for(self, ident, deadline):
        while time.monotonic() < deadline:
            node = self.find(ident)
            if node is not None:
                return node
            time.sleep(0.2)
        return None

    def read(self, ident):
        node = self.find(ident)
        if node is None:
            return None
        role = node.get_role()
        if role in (Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX):
            return node.get_state_set().contains(Atspi.StateType.CHECKED)
        if role in (Atspi.Role.SLIDER, Atspi.Role.SPIN_BUTTON):
            return node.get_current_value()
        if role == Atspi.Role.TEXT:
            return node.get_text(0, -1)
        return node.get_name()

    def visible(self, ident):
        node = self.find(ident)
        return None if node is None else node.get_state_set().contains(Atspi.StateType.VISIBLE)

    def press(self, ident):
        node = self.find(ident)
        if node is None:
            raise RuntimeError(f"no widget {ident}")
        node.do_action(0)


def screenshot(display, folder, name, shots):
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-display", display, "-window", "root", path], check=False, timeout=30)
    shots.append(path)


def own_session():
    """Runs this driver again inside a session bus of its own, with a runtime folder of its own:
    the accessibility bus's socket lies in that folder, and drivers running side by side would
    otherwise take over each other's bus."""
    if os.environ.get("PANELCFG_GUI_DRIVER_SESSION"):
        return
    runtime = tempfile.mkdtemp(prefix="panelcfg_gui_driver_")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, PANELCFG_GUI_DRIVER_SESSION="1", XDG_RUNTIME_DIR=runtime)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    try:
        code = subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(code)


def hold_session(path, size):
    """Keeps the bus and an X server for the drivers that join them (--session) until standard
    input closes (the test program that started it ends or lets it go)."""
    width, height = (int(v) for v in size.split("x"))
    xvfb, display = start_xvfb(width, height)
    try:
        info = {"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "DISPLAY": display}
        with open(path + ".part", "w") as f:
            json.dump(info, f)
        os.rename(path + ".part", path)
        sys.stdin.read()
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)
    return 0


def join_session(path):
    """The bus and X server of a held session: its display, or None without --session."""
    if not path:
        return None
    with open(path) as f:
        info = json.load(f)
    os.environ.update(info, PANELCFG_GUI_DRIVER_SESSION="1")
    return info["DISPLAY"]


def main():
    if "--session" not in sys.argv:
        own_session()
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screens", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--size", default="1280x800", help="the X screen (a held session has its own)")
    parser.add_argument("--read", nargs="*", default=[])
    parser.add_argument("--loaded", default="screen_resolution", help="a label that leaves '-' once loaded")
    parser.add_argument("--timeout", type=float, default=40)
    parser.add_argument("--wait", action="append", default=[],
                        help="a widget whose value must leave None, '' and '?' before the values are read")
    parser.add_argument("--step", action="append", default=[],
                        help="press:ID, set:ID=NUMBER, page:NOTEBOOK=N, wait:ID=TEXT, read:ID (its value now), shot:NAME, "
                             "size:ID (its width and height), "
                             "activate:ID=NAME (an item below ID), "
                             "or brightness:NAME (a screenshot's mean grey), in order, before the values are read")
    parser.add_argument("--no-window", action="store_true", help="the program is expected to end by itself")
    parser.add_argument("--arg", action="append", default=[], help="one argument of the program (--arg=X)")
    parser.add_argument("--fake", help="a JSON description: the program talks to a scripted panelcfg (panelcfg_fake)")
    parser.add_argument("--fake-modules", help="the folder of the service's generated Python modules")
    parser.add_argument("--session", help="a held session's file (--hold-session): its bus and X server serve this run")
    args = parser.parse_args()
    os.makedirs(args.screens, exist_ok=True)
    report = {"values": {}, "steps": {}, "exit_code": None, "screenshots": []}
    xvfb = None
    display = join_session(args.session)
    if display is None:
        width, height = (int(v) for v in args.size.split("x"))
        xvfb, display = start_xvfb(width, height)
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="0", GTK_MODULES="")
    fake = None
    if args.fake:
        from panelcfg_fake import FakePanelcfg
        with open(args.fake) as f:
            fake = FakePanelcfg(args.fake_modules, json.load(f))
        env["VEMTIC_PORT_62110"] = str(fake.port)
    program = subprocess.Popen([args.program] + args.arg, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + args.timeout
    try:
        if args.no_window:
            try:
                report["exit_code"] = program.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                report["steps"]["exit"] = "still running"
            return 0
        os.environ["DISPLAY"] = display
        gui = Gui(program.pid)
        if not gui.find_app(deadline):
            report["steps"]["window"] = f"no application in the accessibility tree: {gui.seen}"
            return finish(report, program, args)
        while time.monotonic() < deadline and gui.read(args.loaded) in (None, "-"):
            time.sleep(0.2)
        report["steps"]["loaded"] = gui.read(args.loaded)
        for ident in args.wait:
            while time.monotonic() < deadline and gui.read(ident) in (None, "", "?"):
                time.sleep(0.2)
        for step in args.step:
            kind, _, what = step.partition(":")
            if report["steps"].get("error"):
                break
            # The steps that act on a widget wait for it first; one that never comes ends the steps.
            ident = what.partition("=")[0]
            node = None
            if kind in ("press", "visible", "page", "size"):
                node = gui.wait_for(ident, deadline)
                if node is None:
                    report["steps"]["error"] = f"no widget {ident}"
                    continue
            if kind == "press":
                gui.press(ident)
            elif kind == "set":
                ident, _, number = what.partition("=")
                gui.wait_for(ident, deadline).set_current_value(float(number))
            elif kind == "wait":
                ident, _, text = what.partition("=")
                while time.monotonic() < deadline and str(gui.read(ident)) != text:
                    time.sleep(0.1)
                report["steps"][step] = gui.read(ident)
            elif kind == "visible":
                # Whether the widget itself is set visible (its window may be hidden), once it
                # matches the expected answer or the deadline has passed.
                expected = what.partition("=")[2]
                while time.monotonic() < deadline and str(gui.visible(ident)).lower() != expected:
                    time.sleep(0.1)
                report["steps"][step] = gui.visible(ident)
            elif kind == "page":
                node.select_child(int(what.partition("=")[2]))
            elif kind == "read":
                report["steps"][step] = gui.read(what)
            elif kind == "shot":
                screenshot(display, args.screens, args.name + "_" + what, report["screenshots"])
            elif kind == "activate":
                ident, _, name = what.partition("=")
                node = None
                while time.monotonic() < deadline and node is None:
                    node = gui.find_activatable(ident, name)
                    if node is None:
                        time.sleep(0.2)
                if node is None:
                    report["steps"]["error"] = f"nothing named {name} to activate in {ident}"
                    continue
                node.do_action(node.actions["activate"])
            elif kind == "size":
                extents = node.get_extents(Atspi.CoordType.SCREEN)
                report["steps"][step] = [extents.width, extents.height]
            elif kind == "brightness":
                # The screen's mean grey level (0..1) after a short settling time: tells the themes apart.
                time.sleep(0.5)
                screenshot(display, args.screens, args.name + "_" + what, report["screenshots"])
                from PIL import Image, ImageStat
                with Image.open(report["screenshots"][-1]) as image:
                    report["steps"][step] = ImageStat.Stat(image.convert("L")).mean[0] / 255.0
            time.sleep(0.1)
        for ident in args.read:
            report["values"][ident] = gui.read(ident)
        screenshot(display, args.screens, args.name + "_main", report["screenshots"])
        gui.press("btn_exit")
        try:
            report["exit_code"] = program.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            report["steps"]["exit"] = "still running after btn_exit"
    finally:
        if fake is not None:
            fake.stop()
            report["calls"] = fake.calls
        finish(report, program, args)
        for path in report["screenshots"]:
            print(path)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=10)
    return 0


def finish(report, program, args):
    if program.poll() is None:
        program.kill()
        program.wait()
    report["output"] = program.stdout.read().decode(errors="replace")[-20000:]
    with open(args.out, "w") as f:
        json.dump(report, f, indent=1)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--hold-session":
        own_session()
        sys.exit(hold_session(sys.argv[2], sys.argv[3]))
    sys.exit(main())
