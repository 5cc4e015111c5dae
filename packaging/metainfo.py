#!/usr/bin/env python3
"""Writes the AppStream metadata: the template with the game's releases written in.

Usage: metainfo.py TEMPLATE CHANGELOG.md WHATS-NEW.md OUTPUT

The template is configured already but for the line "<!-- written in from CHANGELOG.md -->",
in its <releases>, which becomes one <release> for each release of the changelog, newest first,
with its version and date, and as its description what whats-new.md says of it for players: a
paragraph in English and one in Traditional Chinese. A release with no such lines is an error.
"""

import re
import sys
from xml.sax.saxutils import escape

from debian_changelog import releases

LANGUAGES = ("en", "zh_TW")


def joined(lines):
    """The lines as one: Chinese runs on from one line to the next, words of Latin letters and
    digits have a blank between them."""
    text = ""
    for line in lines:
        if text and (text[-1].isascii() or line[0].isascii()):
            text += " "
        text += line
    return text


def whats_new(text):
    """{version: {language: paragraph}} from whats-new.md."""
    found = {}
    for section in re.split(r"^## ", text, flags=re.M)[1:]:
        version, _, body = section.partition("\n")
        said = {}
        for paragraph in body.split("\n\n"):
            language, _, lines = paragraph.strip().partition(": ")
            if lines:
                said[language] = joined(line.strip() for line in lines.splitlines())
        found[version.strip()] = said
    return found


def release(version, time, said):
    paragraphs = ""
    for language in LANGUAGES:
        lang = "" if language == "en" else f' xml:lang="{language}"'
        paragraphs += f"        <p{lang}>{escape(said[language])}</p>\n"
    return (f'    <release version="{version}" date="{time:%Y-%m-%d}">\n'
            "      <description>\n"
            f"{paragraphs}"
            "      </description>\n"
            "    </release>")


def main():
    template, changelog, news, output = sys.argv[1:]
    with open(changelog, encoding="utf-8") as source:
        found = releases(source.read().splitlines())
    if not found:
        sys.exit(f"{changelog}: no release headings")
    with open(news, encoding="utf-8") as source:
        said = whats_new(source.read())
    for version, _, _ in found:
        missing = [language for language in LANGUAGES if language not in said.get(version, {})]
        if missing:
            sys.exit(f"{news}: release {version} has nothing for players in {', '.join(missing)}")
    with open(template, encoding="utf-8") as source:
        text = source.read()
    marker = "    <!-- written in from CHANGELOG.md -->"
    if marker not in text:
        sys.exit(f"{template}: no line {marker.strip()}")
    text = text.replace(marker, "\n".join(release(version, time, said[version])
                                          for version, time, _ in found))
    with open(output, "w", encoding="utf-8", newline="\n") as metainfo:
        metainfo.write(text)


if __name__ == "__main__":
    main()
