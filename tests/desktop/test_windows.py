"""Every window of the program, opened the way a user opens it, as a screen reader finds it: a
window's role and its caption as name, every control named and, where it acts, with an action."""

import desktop as d
import fixtures


def test():
    with d.NewsServer() as server, d.Desktop() as desk:
        short = fixtures.tone(desk.path("short.m4a"), 2)
        # Long enough that the progress window is there to be looked at before the run ends.
        long = fixtures.tone(desk.path("long.m4a"), 600, rate=8000)
        desk.write_settings({"Language": "English", "ServerURL": server.base + "/",
                             "CheckInterval": "1", "OutputFormat": "1"})
        app = desk.start_program()
        main = d.wait_window(app, "the main window", lambda w: w.name.startswith("Quenby"))
        d.activate(main)
        seen = {}

        def audit(window, what):
            faults = d.audit_window(window)
            d.check(not faults, f"{what}: " + "; ".join(faults))
            seen[what] = (d.role(window), window.name)

        def open_window(what, opener, predicate=lambda w: True):
            before = {d.identity(w) for w in d.top_levels(app)}
            opener()
            return d.wait_window(app, what, lambda w: d.identity(w) not in before and predicate(w))

        # The toolbar's buttons take no keyboard focus; they are used through the bus alone.
        toolbar = d.wait_for(main, "the toolbar", lambda a: d.role(a) == "tool bar" and
                             d.find(a, d.named("Convert", "push button")) is not None)
        buttons = [b.name for b in d.walk(toolbar) if d.role(b) == "push button"]
        for name in ("Add Files", "Remove", "Play", "Stop", "Convert"):
            d.check(name in [b.replace("&", "") for b in buttons],
                    f"the toolbar lacks {name}: {buttons}")
        d.wait_for(main, "the Messages menu", lambda a: a.name.startswith("Messages ("), timeout=30)
        audit(main, "main window")

        # Play with an empty list: a message box.
        alert = open_window("the message box", lambda: d.key("F9"))
        audit(alert, "message box")
        d.act(d.find(alert, d.named("OK", "push button")))
        d.poll("the message box to close", lambda: d.gone(app, alert))

        for what, menu, item, close in (("options", "File", "Options...", "OK"),
                                        ("about box", "Help", "About...", "OK"),
                                        ("check dialog", "Help", "Check new version...", "OK")):
            window = open_window(what, lambda: d.menu_command(main, menu, lambda n: n == item))
            audit(window, what)
            d.act(d.wait_for(window, f"the {what}'s {close}", d.named(close, "push button")))
            d.poll(f"the {what} to close", lambda: d.gone(app, window))

        news = open_window("the news window",
                           lambda: d.menu_command(main, "Messages", lambda n: n == server.headline),
                           lambda w: w.name == server.headline)
        d.wait_for(news, "the news page", lambda a: server.page_text in d.text_of(a))
        audit(news, "news window")
        d.act(d.find(news, d.named("OK", "push button")))

        # Files from a second start, then Convert: the progress window, held by its Pause while it
        # is looked at, then stopped; then the finish dialog.
        desk.hand_over(short, long)
        d.wait_for(main, "the handed-over files",
                   lambda a: d.role(a) == "table cell" and a.name == long)
        d.activate(main)
        progress = open_window("the progress window", lambda: d.key("F5"),
                               lambda w: d.find(w, d.named("Pause", "push button")) is not None)
        d.act(d.find(progress, d.named("Pause", "push button")))
        audit(progress, "progress window")
        d.act(d.wait_for(progress, "Stop", d.named("Stop", "push button")))
        finish = open_window("the finish dialog", lambda: None, lambda w: w.name == "Result")
        audit(finish, "finish dialog")
        d.act(d.find(finish, d.named("OK", "push button")))

        for what, (kind, name) in seen.items():
            print(f"{what}: {kind} {name!r}")


if __name__ == "__main__":
    d.run(test)
