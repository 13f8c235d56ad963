"""A library converted twice as a screen reader meets it: File > Add Folder and its folder
dialog, "When the output file exists" on the options page, Convert, the finish dialog; the
second run skips every file whose output is whole, and the list says so."""

import os

import desktop as d
import fixtures


def finish_said(app):
    finish = d.wait_window(app, "the finish dialog", lambda w: w.name == "Result", timeout=60)
    said = " ".join(a.name for a in d.walk(finish) if d.role(a) == "label")
    d.act(d.find(finish, d.named("OK", "push button")))
    d.poll("the finish dialog to close", lambda: d.gone(app, finish))
    return said


def test():
    with d.Desktop() as desk:
        music = desk.path("Music")
        album = os.path.join(music, "Nina Brandt", "Harbour Lights")
        os.makedirs(album)
        for name in ("01 Evening Tide.m4a", "02 Low Water.m4a"):
            fixtures.tone(os.path.join(album, name), 2)
        out = desk.path("out")
        os.makedirs(out)
        desk.write_settings({"Language": "English", "CheckInterval": "0", "OutputFormat": "0",
                             "FolderIndex": "1", "OutputFolder": out})
        app = desk.start_program()
        main = d.wait_window(app, "the main window", lambda w: w.name.startswith("Quenby"))
        d.activate(main)

        # File > Add Folder: the folder typed into the dialog's field, then Choose.
        before = {d.identity(w) for w in d.top_levels(app)}
        d.menu_command(main, "File", lambda n: n.startswith("Add Folder"))
        dialog = d.wait_window(app, "the folder dialog", lambda w: d.identity(w) not in before)
        field = d.wait_for(dialog, "the folder's field", lambda a: d.role(a) == "text" and
                           a.name.startswith("Directory") and d.has_state(a, "EDITABLE"))
        field.queryEditableText().setTextContents(music)
        d.act(d.wait_for(dialog, "the Choose button", d.named("Choose", "push button")))
        table = d.wait_for(main, "the listed folder", lambda a: d.role(a) in
                           ("tree table", "table", "tree") and a.queryTable().nRows == 2)

        # Options: what becomes of an output that exists, by the keyboard.
        before = {d.identity(w) for w in d.top_levels(app)}
        d.menu_command(main, "File", lambda n: n == "Options...")
        options = d.wait_window(app, "the options", lambda w: d.identity(w) not in before)
        d.wait_for(options, "the choice's label", d.named("When the output file exists:", "label"))
        choice = d.wait_for(options, "the choice", d.named("Replace it", "combo box"))
        d.focus_by_tab(options, choice)
        d.key("Down")
        d.poll("Skip the file to be chosen", lambda: choice.name == "Skip the file")
        faults = d.audit_window(options)
        d.check(not faults, "options: " + "; ".join(faults))
        d.act(d.find(options, d.named("OK", "push button")))
        d.poll("the options to close", lambda: d.gone(app, options))

        d.activate(main)
        d.key("F5")
        said = finish_said(app)
        d.check("could not be converted" not in said and "skipped" not in said,
                f"the first run's finish dialog said: {said!r}")
        written = sorted(os.listdir(os.path.join(out, "Music", "Nina Brandt", "Harbour Lights")))
        d.check(written == ["01 Evening Tide.wav", "02 Low Water.wav"], f"written: {written}")

        # The second run finds both outputs whole and skips them.
        d.activate(main)
        d.key("F5")
        said = finish_said(app)
        d.check("2 file(s) skipped: their output files exist." in said,
                f"the second run's finish dialog said: {said!r}")
        t = table.queryTable()
        status_column = next(c for c in range(t.nColumns) if t.getColumnDescription(c) == "Status"
                             or (t.getColumnHeader(c) and t.getColumnHeader(c).name == "Status"))
        for row in range(2):
            cell = d.poll(f"row {row}'s status", lambda: d.find(
                t.getAccessibleAt(row, status_column), lambda a: a.name == "Skipped"), timeout=10)
            d.check(cell.description == "the output exists",
                    f"row {row} says why: {cell.description!r}")


if __name__ == "__main__":
    d.run(test)
