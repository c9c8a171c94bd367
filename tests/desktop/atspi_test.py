#!/usr/bin/env python3
"""The window as a screen reader sees it, through the accessibility bus (AT-SPI).

    atspi_test.py TONEMAK FILE

Run inside a D-Bus session and an X display (atspi_test.sh sets both up). Starts the
accessibility bus, then TONEMAK FILE, and checks the tree the program shows: the roles, names,
descriptions and label relations of the controls, the Name field's text, the preview's image
description and the status line; then presses "Wav Out" through its action and listens to the
status line's announcements until "Completion".
"""

import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def pump(seconds, until=None):
    """Runs the main loop for up to `seconds`, or until until() is true."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until is not None and until():
            return True
        time.sleep(0.02)
    return until() if until is not None else True


def walk(node, found):
    found.append(node)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, found)
    return found


def find_application(name, seconds):
    desktop = Atspi.get_desktop(0)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name and app.get_child_count() > 0:
                return app
        pump(0.2)
    return None


def main():
    tonemak, image = sys.argv[1], sys.argv[2]
    # In a process group of its own, so that the bus daemon it starts ends with it.
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                start_new_session=True)
    time.sleep(1.0)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    program = subprocess.Popen([tonemak, image], env=environment)
    try:
        run_checks(program)
    finally:
        program.kill()
        program.wait()
        os.killpg(launcher.pid, signal.SIGTERM)
        launcher.wait()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def run_checks(program):
    announced = []

    def on_name_change(event):
        if event.source is not None and event.source.get_role() == Atspi.Role.STATUS_BAR:
            announced.append(event.source.get_name())

    listener = Atspi.EventListener.new(on_name_change)
    listener.register("object:property-change:accessible-name")

    app = find_application("tonemak", 60)
    check(app is not None, "the program appears on the accessibility bus as tonemak")
    if app is None:
        return
    nodes = walk(app, [])
    by_name = {}
    for node in nodes:
        by_name.setdefault((node.get_role(), node.get_name()), node)

    def control(role, name):
        return by_name.get((role, name))

    # The status line shows the load of the file named on the command line.
    status = [node for node in nodes if node.get_role() == Atspi.Role.STATUS_BAR]
    check(len(status) == 1, "one status bar")
    check(pump(10, lambda: status[0].get_name() == " MZ Tape image File load completion"),
          "the status bar reads ' MZ Tape image File load completion' (got %r)"
          % (status[0].get_name() if status else None))

    fields = {"Type": "01", "Size": "0022", "LoadAdr": "1200", "ExecAdr": "1200"}
    for name, value in fields.items():
        node = control(Atspi.Role.TEXT, name)
        check(node is not None, "a text field named %s" % name)
        if node is None:
            continue
        check(Atspi.Text.get_text(node, 0, -1) == value, "%s reads %s" % (name, value))
        check(bool(node.get_description()), "%s has a description" % name)
        labels = [relation.get_target(0) for relation in node.get_relation_set()
                  if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY]
        names = [label.get_name() for label in labels]
        check(name in names, "%s is labelled by its caption (labels: %r)" % (name, names))

    name_field = control(Atspi.Role.TEXT, "Name")
    check(name_field is not None, "a text field named Name")
    if name_field is not None:
        shown = Atspi.Text.get_text(name_field, 0, -1)
        check(shown == "HELLO\u240d" + "\u2423" * 5,
              "the Name field's text shows its carriage return and end blanks (got %r)" % shown)
        check(name_field.get_description() == "HELLO, carriage return, 5 blanks",
              "the Name field is described as %r" % name_field.get_description())

    for role, name in [(Atspi.Role.PUSH_BUTTON, "Wav Out"), (Atspi.Role.PUSH_BUTTON, "MZT Out"),
                       (Atspi.Role.CHECK_BOX, "Expert mode"), (Atspi.Role.CHECK_BOX, "MTI mode"),
                       (Atspi.Role.CHECK_BOX, "HighCompressMode"),
                       (Atspi.Role.RADIO_BUTTON, "Sin wave"),
                       (Atspi.Role.SCROLL_BAR, "Volume"), (Atspi.Role.SCROLL_BAR, "Cut level"),
                       (Atspi.Role.TEXT, "Volume"), (Atspi.Role.TEXT, "Cut level"),
                       (Atspi.Role.TEXT, "Short pulse width"), (Atspi.Role.TEXT, "Baud rate")]:
        check(control(role, name) is not None, "a %s named %r" % (Atspi.role_get_name(role), name))

    preview = control(Atspi.Role.IMAGE, "Waveform preview")
    check(preview is not None, "an image named 'Waveform preview'")
    if preview is not None:
        description = preview.get_description()
        check("pulse" in description, "the preview describes itself (%r)" % description)

    # "Wav Out" pressed through its action: the status line announces each step of the write
    # (its sections, and the body's progress byte by byte: HELLO has 34) and its completion. An
    # announcement carries no text: the reader asks for the name when it comes to it, by which
    # time a write this short may be done, so the texts are not compared one by one.
    wav_out = control(Atspi.Role.PUSH_BUTTON, "Wav Out")
    if wav_out is not None:
        announced.clear()
        Atspi.Action.do_action(wav_out, 0)
        check(pump(30, lambda: "Completion" in announced), "the status bar announces 'Completion'")
        check(len(announced) >= 34, "the status bar announces every step (%d announcements)"
              % len(announced))
        check(announced[-1:] == ["Completion"], "'Completion' is announced last")
    check(program.poll() is None, "the program is still running")


if __name__ == "__main__":
    sys.exit(main())
