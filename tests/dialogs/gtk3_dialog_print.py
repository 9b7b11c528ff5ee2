#!/usr/bin/python3
"""Prints one page through GTK 3's own print dialog, driving the dialog as a user would.

End-to-end tests use this to check what a standard GTK application sends to a queue whose PPD
carries the options for standard print dialogs (job notes as custom PickOne options, watermarks as
plain PickOne options).

Usage:
  gtk3_dialog_print.py --printer QUEUE [--choose "Option label=Choice label"]...
                       [--type "Option label=TEXT"]... [--billing TEXT]
                       [--screenshot PNG] [--title TITLE]

  --printer QUEUE   the queue to select in the dialog's printer list (its CUPS name)
  --choose L=C      pick the choice labelled C of the option labelled L (as the dialog shows them,
                    without mnemonic underscores or the trailing colon; case does not matter)
  --type L=TEXT     type TEXT into the text entry of the option labelled L (a job note: GTK shows
                    a custom PickOne option as a combo box with an entry and sends KEY=Custom.TEXT)
  --billing TEXT    fill the Job tab's "Billing info" (sent as job-billing)
  --screenshot PNG  save the dialog, showing its Advanced tab, just before Print is pressed
  --title TITLE     the job's name and the text on the page (default "Quill dialog test")

It needs a display (run it under `xvfb-run -a`) and finds the spooler as every CUPS client does,
so CUPS_SERVER=127.0.0.1:PORT points it at a private cupsd. The packages are python3-gi,
python3-gi-cairo (to draw the page) and gir1.2-gtk-3.0; run it with Debian's /usr/bin/python3,
which is where they live. What GTK itself writes to stderr (no D-Bus system bus, no colord under
Xvfb) is dropped unless QUILL_DIALOG_VERBOSE is set. With QUILL_DIALOG_PRESSED_FILE set, the moment
Print is pressed (time.monotonic()) is written to that file, for benchmarks that time the print
from there.

What GTK 3 sends: an option whose choice differs from the PPD default as KEY=CHOICE; text typed
into a custom option's entry as KEY=Custom.TEXT (a passcode parameter keeps only the digits typed);
the billing info as job-billing=TEXT. GTK leaves out a PickOne option whose only choice is its
default, and libcups adds the "Custom" choice only for a *CustomKEY line outside the option's
OpenUI/CloseUI block, so a job note whose *CustomKEY line sits inside the block is not shown at all.

Exit status: 0 once the job has been handed to the spooler; 1 with one line on stderr naming what
was not found or what failed (a queue missing from the list, an option on no tab, a choice the
option does not offer, a job GTK could not send, a step that timed out); 2 for a bad command line.

How it works: Gtk.PrintOperation.run() shows the dialog modally; GLib timeouts, which the dialog's
nested main loop keeps running, step through a script (a generator that yields how long to wait
before its next step). Widgets are found by walking the dialog's tree (internal children included)
and matching label texts, never by position: an option's label is the GtkLabel whose mnemonic
widget is the option's control, which is how GTK lays out both its own rows (Page Setup, Job) and
the PPD options it puts on the Advanced tab in frames titled by PPD group. The dialog and printer
classes are not in the GTK 3 typelib, so they are recognised by their GType names.
"""

import argparse
import os
import sys
import time

# No accessibility bus under Xvfb: keep GTK from warning that it cannot reach one.
os.environ.setdefault("NO_AT_BRIDGE", "1")

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, GObject, Gdk, Gtk  # noqa: E402

PRINTER_WAIT_S = 20  # the CUPS backend lists printers asynchronously
DETAILS_WAIT_S = 20  # and fetches a selected printer's PPD before its options appear
OPTION_WAIT_S = 5  # options of a tab may be built a moment after the Print button wakes up
SEND_WAIT_S = 60  # from pressing Print to the spooler's answer
TICK_MS = 100


class Failure(Exception):
    """A step that could not be done; its text is the one stderr line."""


def gtype_name(widget):
    return type(widget).__gtype__.name


def is_printer(obj):
    """A GtkPrinter or a subclass of it (the CUPS backend's printers are GtkPrinterCups)."""
    printer_type = GObject.type_from_name("GtkPrinter")
    return GObject.type_is_a(type(obj).__gtype__, printer_type)


def strip_mnemonic(text):
    """'_Billing info:' -> 'Billing info:' ('__' stays one underscore)."""
    return text.replace("__", "\0").replace("_", "").replace("\0", "_")


def norm(text):
    """How labels are compared: no mnemonic, no trailing colon, spaces collapsed, any case."""
    text = " ".join(strip_mnemonic(text or "").split())
    return text.rstrip(":").strip().casefold()


def children(widget):
    kids = []
    if isinstance(widget, Gtk.Container):
        # forall includes internal children (a dialog's action area, a notebook's tab labels).
        widget.forall(lambda child, acc: acc.append(child), kids)
    return kids


def walk(widget):
    yield widget
    for child in children(widget):
        yield from walk(child)


def label_text(widget):
    if isinstance(widget, Gtk.Label):
        return widget.get_text()
    if isinstance(widget, Gtk.Button):
        return widget.get_label() or ""
    return ""


def notebook_page_of(widget):
    """(notebook, page index) of the tab holding widget, or (None, -1)."""
    child = widget
    parent = widget.get_parent()
    while parent is not None:
        if isinstance(parent, Gtk.Notebook):
            return parent, parent.page_num(child)
        child, parent = parent, parent.get_parent()
    return None, -1


def tab_name(widget):
    notebook, index = notebook_page_of(widget)
    if notebook is None or index < 0:
        return "no tab"
    return notebook.get_tab_label_text(notebook.get_nth_page(index)) or "tab %d" % index


def show_tab_of(widget):
    """Brings the tab holding widget to the front, as a user clicking the tab would."""
    notebook, index = notebook_page_of(widget)
    if notebook is not None and index >= 0:
        notebook.set_current_page(index)


def string_columns(model):
    return [c for c in range(model.get_n_columns()) if model.get_column_type(c) == GObject.TYPE_STRING]


def combo_labels(combo):
    """The texts a combo box shows for its rows, with their tree iterators."""
    model = combo.get_model()
    if model is None:
        return []
    column = combo.get_entry_text_column() if combo.get_has_entry() else -1
    if column < 0:
        columns = string_columns(model)
        if not columns:
            return []
        column = columns[0]  # GTK's option combos keep the shown text first, the PPD keyword next
    return [(row[column] or "", row.iter) for row in model]


def find_control(root, option):
    """The control (combo, entry, check button) of the option labelled option, and its label.

    The label is looked for among visible widgets only: the dialog's template keeps hidden rows
    (resolution, output tray, ...) for printers that lack them.
    """
    wanted = norm(option)
    for widget in walk(root):
        if isinstance(widget, Gtk.Label) and widget.is_visible() and norm(widget.get_text()) == wanted:
            target = widget.get_mnemonic_widget()
            if target is not None and target.is_visible():
                return control_inside(target), widget
    # A boolean option is a check button that carries its own label.
    for widget in walk(root):
        if isinstance(widget, Gtk.CheckButton) and widget.is_visible() and norm(label_text(widget)) == wanted:
            return widget, widget
    return None, None


def control_inside(widget):
    """GTK's option widget is a box around the real control; other labels point at it directly."""
    if isinstance(widget, (Gtk.ComboBox, Gtk.Entry, Gtk.ToggleButton)):
        return widget
    for inner in walk(widget):
        if isinstance(inner, (Gtk.ComboBox, Gtk.Entry, Gtk.CheckButton)) and inner.is_visible():
            return inner
    return widget


def visible_option_labels(root):
    """What a failure message lists: labelled controls and check boxes, not buttons."""
    names = []
    for widget in walk(root):
        if not isinstance(widget, (Gtk.Label, Gtk.CheckButton)) or not widget.is_visible():
            continue
        if isinstance(widget, Gtk.Label):
            target = widget.get_mnemonic_widget()
            if target is None or isinstance(target, Gtk.Button):
                continue
        elif isinstance(widget, Gtk.RadioButton):
            continue
        name = "%s (%s)" % (norm(label_text(widget)), tab_name(widget))
        if name not in names:
            names.append(name)
    return names


def split_pair(text, flag):
    label, sep, value = text.partition("=")
    if not sep or not label.strip():
        raise SystemExit("%s wants \"Option label=Value\", got %r" % (flag, text))
    return label.strip(), value


class DialogDriver:
    """Steps through the dialog: printer, options, billing info, screenshot, Print."""

    def __init__(self, args):
        self.args = args
        self.error = None
        self.dialog = None
        self.pressed_print = False

    # --- the script -----------------------------------------------------------------------
    def script(self):
        yield from self.wait_for(self.find_dialog, 10, "the print dialog did not open")
        yield from self.select_printer()
        yield from self.wait_for(self.print_button_ready, DETAILS_WAIT_S,
                                 "queue '%s' never became ready to print (its options were not "
                                 "fetched)" % self.args.printer)
        for option, choice in self.args.choose:
            control, label = yield from self.wait_for_option(option)
            show_tab_of(label)
            yield TICK_MS
            self.choose(option, control, choice)
        for option, text in self.args.type:
            control, label = yield from self.wait_for_option(option)
            show_tab_of(label)
            yield TICK_MS
            self.type_text(option, control, text)
        if self.args.billing is not None:
            control, label = yield from self.wait_for_option("Billing info")
            show_tab_of(label)
            yield TICK_MS
            if not isinstance(control, Gtk.Entry):
                raise Failure("'Billing info' on the Job tab is not a text entry")
            control.grab_focus()
            control.set_text(self.args.billing)
        if self.args.screenshot:
            yield from self.screenshot(self.args.screenshot)
        self.press_print()

    def wait_for(self, ready, seconds, message):
        waited = 0
        while True:
            result = ready()
            if result:
                return result
            if waited >= seconds * 1000:
                raise Failure(message)
            waited += TICK_MS
            yield TICK_MS

    def wait_for_option(self, option):
        waited = 0
        while True:
            control, label = find_control(self.dialog, option)
            if control is not None:
                return control, label
            if waited >= OPTION_WAIT_S * 1000:
                shown = ", ".join(visible_option_labels(self.dialog))
                raise Failure("no option labelled '%s' on any tab (the dialog shows: %s)" % (option, shown))
            waited += TICK_MS
            yield TICK_MS

    # --- steps ----------------------------------------------------------------------------
    def find_dialog(self):
        for window in Gtk.Window.list_toplevels():
            if gtype_name(window) == "GtkPrintUnixDialog" and window.get_visible():
                self.dialog = window
                return True
        return False

    def printer_rows(self):
        """(name, tree view, row) for each printer the dialog lists."""
        for widget in walk(self.dialog):
            if not isinstance(widget, Gtk.TreeView) or widget.get_model() is None:
                continue
            model = widget.get_model()
            for row in model:
                for column in range(model.get_n_columns()):
                    value = row[column]
                    if isinstance(value, GObject.Object) and is_printer(value):
                        yield value.get_property("name"), widget, row
                        break

    def select_printer(self):
        wanted = self.args.printer
        waited = 0
        while True:
            for name, view, row in self.printer_rows():
                if name == wanted:
                    show_tab_of(view)
                    view.get_selection().select_iter(row.iter)
                    view.scroll_to_cell(row.path, None, False, 0, 0)
                    view.set_cursor(row.path, None, False)
                    return
            if waited >= PRINTER_WAIT_S * 1000:
                listed = ", ".join(sorted(name for name, _, _ in self.printer_rows())) or "none"
                raise Failure("queue '%s' is not in the print dialog's printer list after %d s "
                              "(listed: %s; CUPS_SERVER=%s)"
                              % (wanted, PRINTER_WAIT_S, listed, os.environ.get("CUPS_SERVER", "unset")))
            waited += TICK_MS
            yield TICK_MS

    def print_button(self):
        for widget in walk(self.dialog):
            if isinstance(widget, Gtk.Button) and norm(label_text(widget)) == "print":
                return widget
        return None

    def print_button_ready(self):
        button = self.print_button()
        if button is not None:
            return button.get_sensitive()
        # Without a labelled button, the response itself tells whether printing is possible.
        return self.dialog.get_widget_for_response(Gtk.ResponseType.OK) is not None

    def choose(self, option, control, choice):
        if not control.is_sensitive():
            raise Failure("option '%s' is greyed out on the %s tab" % (option, tab_name(control)))
        if isinstance(control, Gtk.ComboBox):
            rows = combo_labels(control)
            for text, tree_iter in rows:
                if norm(text) == norm(choice):
                    control.set_active_iter(tree_iter)
                    return
            raise Failure("option '%s' has no choice labelled '%s' (it offers: %s)"
                          % (option, choice, ", ".join(t for t, _ in rows)))
        if isinstance(control, Gtk.ToggleButton):
            if norm(choice) in ("yes", "true", "on"):
                control.set_active(True)
            elif norm(choice) in ("no", "false", "off"):
                control.set_active(False)
            else:
                raise Failure("option '%s' is a check box: choose Yes or No, not '%s'" % (option, choice))
            return
        raise Failure("option '%s' is a %s, not a list of choices" % (option, gtype_name(control)))

    def type_text(self, option, control, text):
        if not control.is_sensitive():
            raise Failure("option '%s' is greyed out on the %s tab" % (option, tab_name(control)))
        if isinstance(control, Gtk.ComboBox):
            if not control.get_has_entry():
                raise Failure("option '%s' offers no text entry (it is a plain list of choices)" % option)
            entry = control.get_child()
        elif isinstance(control, Gtk.Entry):
            entry = control
        else:
            raise Failure("option '%s' is a %s, which takes no typed text" % (option, gtype_name(control)))
        entry.grab_focus()
        # Setting the entry's text emits "changed" on the combo box with no row active, which is
        # how GTK's option widget learns a custom value.
        entry.set_text(text)

    def screenshot(self, path):
        for widget in walk(self.dialog):
            if isinstance(widget, Gtk.Notebook):
                for index in range(widget.get_n_pages()):
                    if norm(widget.get_tab_label_text(widget.get_nth_page(index))) == "advanced":
                        widget.set_current_page(index)
        # Let the tab be laid out and drawn before reading the window back.
        for _ in range(5):
            yield TICK_MS
        window = self.dialog.get_window()
        width, height = window.get_width(), window.get_height()
        pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, width, height)
        if pixbuf is None:
            raise Failure("could not read the dialog's window for the screenshot")
        try:
            pixbuf.savev(path, "png", [], [])
        except GLib.Error as error:
            raise Failure("could not save the screenshot to %s: %s" % (path, error.message))

    def press_print(self):
        button = self.print_button()
        self.pressed_print = True
        # Benchmarks time the print from here (CLOCK_MONOTONIC, as Python's time.monotonic).
        pressed = os.environ.get("QUILL_DIALOG_PRESSED_FILE")
        if pressed:
            with open(pressed, "w") as out:
                out.write("%.6f\n" % time.monotonic())
        if button is not None and button.get_sensitive():
            button.clicked()
        else:
            self.dialog.response(Gtk.ResponseType.OK)

    # --- running the script from GLib timeouts --------------------------------------------
    def start(self):
        steps = self.script()

        def step():
            try:
                delay = next(steps)
            except StopIteration:
                return False
            except Failure as failure:
                self.fail(str(failure))
                return False
            GLib.timeout_add(delay, step)
            return False

        GLib.timeout_add(TICK_MS, step)

    def fail(self, message):
        if self.error is None:
            self.error = message
        if self.dialog is not None:
            self.dialog.response(Gtk.ResponseType.CANCEL)


def draw_page(operation, context, _page, title, driver):
    try:
        draw_text(context, title)
    except Exception as error:  # a page that cannot be drawn must not be printed blank
        driver.error = driver.error or "could not draw the page: %s" % error
        operation.cancel()


def draw_text(context, title):
    cr = context.get_cairo_context()
    cr.select_font_face("Sans")
    cr.set_font_size(24)
    cr.move_to(72, 96)
    cr.show_text(title)
    cr.set_font_size(12)
    cr.move_to(72, 130)
    cr.show_text("Printed through the GTK 3 print dialog.")


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Print one page through GTK 3's print dialog.")
    parser.add_argument("--printer", required=True)
    parser.add_argument("--choose", action="append", default=[], metavar="OPTION=CHOICE")
    parser.add_argument("--type", action="append", default=[], metavar="OPTION=TEXT")
    parser.add_argument("--billing")
    parser.add_argument("--screenshot")
    parser.add_argument("--title", default="Quill dialog test")
    args = parser.parse_args(argv)
    args.choose = [split_pair(c, "--choose") for c in args.choose]
    args.type = [split_pair(t, "--type") for t in args.type]
    return args


def quiet_native_warnings():
    """Sends what GTK and its print backends write to stderr (no D-Bus, no colord under Xvfb) to
    /dev/null, keeping Python's own stderr (this program's messages, tracebacks) on the real one."""
    if os.environ.get("QUILL_DIALOG_VERBOSE"):
        return
    sys.stderr.flush()
    real_stderr = os.dup(2)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 2)
    os.close(devnull)
    sys.stderr = os.fdopen(real_stderr, "w", buffering=1)


def main(argv):
    args = parse_args(argv)
    quiet_native_warnings()
    ok, _ = Gtk.init_check(None)
    if not ok:
        print("gtk3_dialog_print: cannot open a display (run it under xvfb-run -a)", file=sys.stderr)
        return 1

    operation = Gtk.PrintOperation()
    operation.set_job_name(args.title)
    operation.set_n_pages(1)
    driver = DialogDriver(args)
    operation.connect("draw-page", draw_page, args.title, driver)
    loop = GLib.MainLoop()
    operation.connect("done", lambda *_: loop.quit())

    driver.start()
    try:
        result = operation.run(Gtk.PrintOperationAction.PRINT_DIALOG, None)
    except GLib.Error as error:
        print("gtk3_dialog_print: printing failed: %s" % error.message, file=sys.stderr)
        return 1
    if driver.error is not None:
        print("gtk3_dialog_print: %s" % driver.error, file=sys.stderr)
        return 1
    if result != Gtk.PrintOperationResult.APPLY or not driver.pressed_print:
        print("gtk3_dialog_print: the dialog closed without printing (%s)" % result.value_nick, file=sys.stderr)
        return 1

    # The pages are rendered; GTK hands the job to the spooler in the background and says "done".
    if not operation.is_finished():
        timer = GLib.timeout_add_seconds(SEND_WAIT_S, loop.quit)
        loop.run()
        GLib.source_remove(timer)
    status = operation.get_status()
    if status == Gtk.PrintStatus.FINISHED:
        return 0
    detail = operation.get_status_string() or status.value_nick
    if status == Gtk.PrintStatus.FINISHED_ABORTED:
        print("gtk3_dialog_print: GTK could not send the job to '%s': %s" % (args.printer, detail), file=sys.stderr)
    else:
        print("gtk3_dialog_print: the job was not sent within %d s (status: %s)" % (SEND_WAIT_S, detail),
              file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
