"""Names from the tags on the options page, as a screen reader meets them: the choice, the
pattern field and the example of the first listed file's output name, which follows the
pattern as it changes and says why a pattern cannot be used."""

import desktop as d
import fixtures


def test():
    with d.Desktop() as desk:
        song = fixtures.tone(desk.path("song.m4a"), 2, artist="Nina Brandt",
                             album="Harbour Lights", title="Evening Tide", track="4")
        desk.write_settings({"Language": "English", "CheckInterval": "0", "OutputFormat": "1",
                             "NameFromTags": "1"})
        app = desk.start_program(song)
        main = d.wait_window(app, "the main window", lambda w: w.name.startswith("Quenby"))
        d.wait_for(main, "the listed song", lambda a: d.role(a) == "table cell" and a.name == song)
        d.activate(main)
        before = {d.identity(w) for w in d.top_levels(app)}
        d.menu_command(main, "File", lambda n: n == "Options...")
        options = d.wait_window(app, "the options", lambda w: d.identity(w) not in before)

        # The label names the choice; the choice reads as what it shows.
        d.wait_for(options, "the naming choice's label", d.named("Name the output files:", "label"))
        d.wait_for(options, "the naming choice", d.named("From the tags", "combo box"))
        pattern = d.wait_for(options, "the pattern field", d.named("Name pattern", "text"))
        d.check(d.has_state(pattern, "ENABLED"), "the pattern field is disabled")
        d.check(d.text_of(pattern) == "{albumartist}/{album}/{track:02} {title}",
                f"the pattern reads {d.text_of(pattern)!r}")

        def example():
            found = d.find(options, lambda a: d.role(a) == "label" and
                           (a.name.startswith("Example: ") or a.name.startswith("This pattern")))
            return found.name if found is not None else None

        # No album artist in the song's tags: the artist stands in for it.
        d.poll("the song's example", lambda: example() ==
               "Example: Nina Brandt/Harbour Lights/04 Evening Tide.mp3")
        pattern.queryEditableText().setTextContents("{artist} - {title}")
        d.poll("the example of the new pattern",
               lambda: example() == "Example: Nina Brandt - Evening Tide.mp3")
        pattern.queryEditableText().setTextContents("{artist}/../{title}")
        d.poll("the reason the pattern cannot be used",
               lambda: (example() or "").startswith("This pattern cannot be used: "))
        faults = d.audit_window(options)
        d.check(not faults, "options: " + "; ".join(faults))
        d.act(d.find(options, d.named("OK", "push button")))
        d.poll("the options to close", lambda: d.gone(app, options))


if __name__ == "__main__":
    d.run(test)
