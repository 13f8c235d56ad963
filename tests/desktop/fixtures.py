"""Input files for the desktop tests, made with ffmpeg into the test's own folder."""

import os
import subprocess


def tone(path, seconds, rate=44100, **tags):
    """An AAC .m4a file holding a sine tone, with the given tags (title="...", track="4")."""
    metadata = [arg for key, value in tags.items() for arg in ("-metadata", f"{key}={value}")]
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                    "-i", f"sine=frequency=440:sample_rate={rate}:duration={seconds}",
                    "-c:a", "aac", "-b:a", "32k", *metadata, path], check=True)
    return path


def garbage(path):
    """A file named .m4a that holds no audio: what a broken download leaves behind."""
    with open(path, "wb") as out:
        out.write(b"\x00\x00\x00\x18ftypM4A " + os.urandom(2000))
    return path
