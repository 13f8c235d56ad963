"""The main flow with the keyboard and a screen reader alone: files from the command line, the
arrow keys in the list, File > Remove, Play, the output format, Convert, the finish dialog and
the reason a file failed."""

import os

import desktop as d
import fixtures


def rows(table):
    names = []
    t = table.queryTable()
    for row in range(t.nRows):
        names.append(os.path.basename(t.getAccessibleAt(row, 0).name))
    return names


def selected_rows(table):
    return list(table.queryTable().getSelectedRows())


def test():
    with d.NewsServer() as server, d.Desktop() as desk:
        first = fixtures.tone(desk.path("a.m4a"), 2)
        broken = fixtures.garbage(desk.path("broken.m4a"))
        last = fixtures.tone(desk.path("b.m4a"), 2)
        # WAV to start with, so that choosing MP3 shows in what is written.
        desk.write_settings({"Language": "English", "ServerURL": server.base + "/",
                             "CheckInterval": "0", "OutputFormat": "0"})
        app = desk.start_program(first, broken, last)
        main = d.wait_window(app, "the main window", lambda w: w.name.startswith("Quenby"))
        table = d.wait_for(main, "the list", lambda a: d.role(a) in ("tree table", "table", "tree")
                           and a.queryTable().nRows == 3)
        d.check(rows(table) == ["a.m4a", "broken.m4a", "b.m4a"], f"listed: {rows(table)}")

        # Down to the last row with the arrow keys.
        d.focus_by_tab(main, table)
        for _ in range(4):
            if selected_rows(table) == [2]:
                break
            d.key("Down")
            d.pump(0.2)
        d.poll("the last row to be chosen", lambda: selected_rows(table) == [2])

        # File > Remove, by the keyboard in the open menu.
        d.menu_command(main, "File", lambda n: n == "Remove")
        d.poll("the last row to go", lambda: rows(table) == ["a.m4a", "broken.m4a"])
        d.poll("the list to get the focus back", lambda: d.has_state(table, "FOCUSED"))
        d.pump(0.3)

        # Play: nothing is chosen, so the program asks for a file instead of playing one.
        d.key("F9")
        alert = d.wait_window(app, "Play's message", lambda w: d.role(w) == "alert")
        said = " ".join(a.name for a in d.walk(alert) if d.role(a) == "label")
        d.check("Select the file to play" in said, f"Play said: {said!r}")
        d.act(d.find(alert, d.named("OK", "push button")))
        d.poll("the message to close", lambda: all(d.role(w) != "alert" for w in d.top_levels(app)))

        # MP3 in the output format list, by the keyboard.
        formats = d.find(main, lambda a: d.role(a) == "combo box" and
                         d.find(a, d.named("MP3")) is not None)
        d.check(formats is not None, "no output format list with MP3")
        d.focus_by_tab(main, formats)
        d.key("Down")

        d.key("F5")
        finish = d.wait_window(app, "the finish dialog", lambda w: w.name == "Result", timeout=60)
        said = " ".join(a.name for a in d.walk(finish) if d.role(a) == "label")
        d.check("1 file(s) could not be converted" in said, f"the finish dialog said: {said!r}")
        d.act(d.find(finish, d.named("OK", "push button")))

        d.check(os.path.getsize(desk.path("a.mp3")) > 0, "a.mp3 was not written")
        d.check(not os.path.exists(desk.path("b.mp3")), "the removed b.m4a was converted")
        d.check(not os.path.exists(desk.path("a.wav")), "WAV was written, not MP3")

        # The failed entry's status cell: its state as name, the reason as description.
        t = table.queryTable()
        status_column = next(c for c in range(t.nColumns) if t.getColumnDescription(c) == "Status"
                             or (t.getColumnHeader(c) and t.getColumnHeader(c).name == "Status"))
        cell = d.poll("the failed entry's status",
                      lambda: d.find(t.getAccessibleAt(1, status_column),
                                     lambda a: a.name == "Failed"), timeout=10)
        d.check(cell.description.strip() and cell.description != "Failed",
                f"the failed entry gives no reason: {cell.description!r}")
        print("the failed entry says:", cell.description)


if __name__ == "__main__":
    d.run(test)
