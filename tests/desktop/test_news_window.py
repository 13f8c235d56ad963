"""The news window, opened from the Messages menu, is announced as a window under its headline,
and its page reads as text."""

import desktop as d


def test():
    with d.NewsServer() as server, d.Desktop() as desk:
        desk.write_settings({"Language": "English", "ServerURL": server.base + "/",
                             "CheckInterval": "1"})
        app = desk.start_program()
        main = d.wait_window(app, "the main window", lambda w: w.name.startswith("Quenby"))
        d.activate(main)
        d.wait_for(main, "the Messages menu", lambda a: a.name.startswith("Messages ("), timeout=30)

        # What a screen reader hears of: windows that open and become active.
        announced = []

        def heard(event):
            try:
                announced.append((event.type, d.role(event.source), event.source.name))
            except Exception:
                pass

        d._atspi.Registry.registerEventListener(heard, "window:activate", "window:create")
        try:
            d.menu_command(main, "Messages", lambda n: n == server.headline)
            news = d.wait_window(app, "the news window", lambda w: w.name == server.headline)
            d.check(d.role(news) in d.WINDOW_ROLES,
                    f"the news window has role {d.role(news)!r}, not a window's")
            d.poll("the news window to be announced", lambda: any(
                name == server.headline and kind in d.WINDOW_ROLES for _, kind, name in announced),
                timeout=10)
        except d.Failure as failure:
            raise d.Failure(f"{failure}; heard {announced}")
        finally:
            d._atspi.Registry.deregisterEventListener(heard, "window:activate", "window:create")

        page = d.wait_for(news, "the page text", lambda a: server.page_text in d.text_of(a))
        d.check(d.role(page) not in ("filler", "unknown"), f"the page has role {d.role(page)!r}")


if __name__ == "__main__":
    d.run(test)
