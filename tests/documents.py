#!/usr/bin/env python3
"""Holds the documents in two languages to each other, and the Chinese ones to Taiwan's usage.

Usage: documents.py SOURCE_FOLDER [--windows-readme README.txt] [-- unittest arguments]

The Traditional Chinese manual has the English one's sections, in order, and its example's
dialogue line for line; each Chinese Markdown document (the players' README, the hosting guide,
the contributors' guide) links to its English one at its top and back, has the same sections,
the same code blocks (commands, a server's settings, what a program writes) but for their
comments, the same names in code (none cut across two lines), tables whose rows name the same
and give the same figures, and its English one's links, in order, but to the Chinese guides;
the contributors' guides have the same tables, their layout naming every file of the project and
nothing that is not there;
the README sends a newcomer to the hosting guide and the contributors' guide before its first
section; every relative link of a Markdown document leads to a file that is there; the check a
host runs on its settings names the same commands, headers and settings in every document and
language; the Chinese documents hold no simplified character and none of the mainland's words
where Taiwan has its own. With --windows-readme, the Windows zip's README as built: a byte-order
mark, CR LF line ends, the Chinese first and then the English, so that every Notepad shows it.
"""

import glob
import os
import re
import subprocess
import sys
import unittest

SOURCE = "."
WINDOWS_README = None

# The Chinese manual's headings for the English one's (man(7) and mdoc(7) respectively).
SECTIONS = {
    "NAME": "名稱",
    "SYNOPSIS": "用法",
    "DESCRIPTION": "說明",
    "Input": "輸入",
    "Texts": "文字",
    "EXIT STATUS": "結束狀態",
    "SEE ALSO": "參閱",
    "HISTORY": "歷史",
}

# Characters only simplified Chinese writes (each stands for one or more traditional ones).
SIMPLIFIED = set(
    "这们说时对会为来没发开关问题过还进动现样经长门见请让认识读写输键盘档网页软机终资讯视设预码"
    "号简体戏记录态选项环变数执错误显画换种两该处从无将线连图标储载删复际试验统户")

# The mainland's words, where Taiwan says the one after it.
MAINLAND = {
    "程序": "程式", "文件": "檔案", "文件夾": "資料夾", "默認": "預設", "缺省": "預設",
    "屏幕": "螢幕", "軟件": "軟體", "硬件": "硬體", "信息": "資訊", "窗口": "視窗",
    "字符": "字元", "字節": "位元組", "服務器": "伺服器", "網絡": "網路", "數據": "資料",
    "支持": "支援", "界面": "介面", "運行": "執行", "用戶": "使用者", "設置": "設定",
    "菜單": "選單", "光標": "游標", "鼠標": "滑鼠", "代碼": "程式碼", "內存": "記憶體",
    "在線": "線上", "文本": "文字",
}
# 終端 alone is the mainland's; Taiwan says 終端機.
MAINLAND_PATTERNS = {re.compile(r"終端(?!機)"): "終端機"}

CHINESE_DOCUMENTS = [
    "README.zh-Hant.md",
    "HOSTING.zh-Hant.md",
    "CONTRIBUTING.zh-Hant.md",
    "packaging/1a2b.zh_TW.6",
    "packaging/README-web.txt",
    "packaging/README-windows.txt",
    "packaging/desktop/whats-new.md",
    "web/index.html",
    "web/manifest.webmanifest",
]


# Each English Markdown document and its Traditional Chinese translation.
PAIRS = {
    "README.md": "README.zh-Hant.md",
    "HOSTING.md": "HOSTING.zh-Hant.md",
    "CONTRIBUTING.md": "CONTRIBUTING.zh-Hant.md",
}


def read(path):
    with open(f"{SOURCE}/{path}", encoding="utf-8-sig") as document:
        return document.read()


def sections(text, macros):
    """The section and subsection headings, in order."""
    pattern = re.compile(rf"^\.(?:{macros}) (.*)$", re.M)
    return [heading.strip('"') for heading in pattern.findall(text)]


def block(text, start, end):
    """The lines between the first line start and the line end after it."""
    lines = text.splitlines()
    first = lines.index(start) + 1
    return lines[first : lines.index(end, first)]


def shell_blocks(text):
    return [body for language, body in code_blocks(text) if language == "sh"]


def code_blocks(text):
    """Each fenced block, in a list item too, as its language and its lines unindented; in a
    shell command or a server's setting, a comment is only marked: it is the reader's language."""
    found = []
    for indent, language, body in re.findall(r"^( *)```(\w*)\n(.*?)^\1```$", text, re.M | re.S):
        lines = [line[len(indent) :] if line.startswith(indent) else line
                 for line in body.splitlines()]
        if language in ("sh", "nginx"):
            lines = [re.sub(r"(^|\s)#.*$", r"\1#", line) for line in lines]
        found.append((language, "\n".join(lines)))
    return found


def without_code_blocks(text):
    return re.sub(r"^( *)```.*?^\1```$", "", text, flags=re.M | re.S)


def heading_levels(text):
    """Each heading's level, in order."""
    return [len(marks) for marks in re.findall(r"^(#+) ", without_code_blocks(text), re.M)]


def top(text):
    """What a document says before its first section."""
    return text.split("\n## ")[0]


def relative_links(text):
    """The targets of a Markdown document's links that lead to a file of the project."""
    targets = re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`\n]*`", "", text))
    return [target for target in targets if not re.match(r"[a-z][a-z0-9+.-]*:|#", target)]


def project_files():
    """Every file of the project: git's, those not yet added too, or in a copy without git (a
    source tarball) every file but the builds'."""
    top = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True)
    if top.returncode == 0 and os.path.samefile(top.stdout.strip(), SOURCE):
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, text=True, check=True)
        return {path for path in listed.stdout.split("\0")
                if path and os.path.lexists(os.path.join(SOURCE, path))}
    files = set()
    for folder, folders, names in os.walk(SOURCE):
        relative = os.path.relpath(folder, SOURCE)
        folders[:] = [name for name in folders if name not in (".git", "__pycache__")
                      and os.path.join(relative, name) not in ("./build", "./dist",
                                                               "web/node_modules")]
        files.update(os.path.normpath(os.path.join(relative, name)) for name in names)
    return files


def check(text):
    """The check of a host's settings: the paragraph before its curl commands, the commands, the
    paragraph after them and the list of what else an answer means."""
    paragraphs = text.split("\n\n")
    at = [i for i, paragraph in enumerate(paragraphs) if re.match(r"(```sh\n| *)curl ", paragraph)]
    return "\n\n".join(paragraphs[at[0] - 1 : at[0] + 3]) if at else ""


def check_commands(text):
    return re.findall(r"^ *(curl .*)$", text, re.M)


def code_spans(text):
    return re.findall(r"`([^`\n]+)`", text)


class TheManualsAgree(unittest.TestCase):
    def setUp(self):
        self.english = read("packaging/1a2b.6")
        self.chinese = read("packaging/1a2b.zh_TW.6")

    def test_the_same_sections_in_the_same_order(self):
        english = sections(self.english, "Sh|Ss")
        self.assertEqual(sorted(english), sorted(SECTIONS), "a section with no Chinese heading")
        self.assertEqual(sections(self.chinese, "SH|SS"), [SECTIONS[name] for name in english])

    def test_the_same_example_line_for_line(self):
        english = block(self.english, ".Bd -literal -offset indent", ".Ed")
        self.assertGreater(len(english), 5)
        self.assertEqual(block(self.chinese, ".EX", ".EE"), english)


class TheTranslationsAgree(unittest.TestCase):
    """Each English document and its Chinese translation, and the links between documents."""

    maxDiff = None

    def test_a_chinese_document_has_the_english_ones_code_blocks_in_order(self):
        # Every block: commands, a server's settings, what a program writes; but comments.
        self.assertGreaterEqual(len(shell_blocks(read("README.zh-Hant.md"))), 4)
        self.assertIn("packaging/make-release", "".join(shell_blocks(read("CONTRIBUTING.md"))))
        for english, chinese in PAIRS.items():
            with self.subTest(document=chinese):
                self.assertEqual(code_blocks(read(chinese)), code_blocks(read(english)))

    def test_each_pair_has_the_same_sections(self):
        for english, chinese in PAIRS.items():
            with self.subTest(document=english):
                levels = heading_levels(read(english))
                self.assertGreaterEqual(levels.count(2), 5)
                self.assertEqual(heading_levels(read(chinese)), levels)

    def test_the_readme_sends_hosts_and_contributors_on_before_its_first_section(self):
        for readme, guides in (("README.md", ("HOSTING.md", "CONTRIBUTING.md")),
                               ("README.zh-Hant.md",
                                ("HOSTING.zh-Hant.md", "CONTRIBUTING.zh-Hant.md"))):
            links = relative_links(top(read(readme)))
            for guide in guides:
                with self.subTest(document=readme, guide=guide):
                    self.assertIn(guide, links)

    def test_every_relative_link_leads_to_a_file(self):
        documents = sorted(path for path in project_files() if path.endswith(".md"))
        self.assertIn("HOSTING.md", documents)
        for document in documents:
            folder = os.path.dirname(document)
            for target in sorted(set(relative_links(read(document)))):
                path = os.path.normpath(os.path.join(folder, target.split("#")[0]))
                with self.subTest(document=document, link=target):
                    self.assertTrue(os.path.exists(os.path.join(SOURCE, path)), "no such file")

    def test_the_web_zips_readme_is_plain_utf8_chinese_first(self):
        with open(f"{SOURCE}/packaging/README-web.txt", "rb") as readme:
            raw = readme.read()
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"))
        self.assertNotIn(b"\r", raw)
        text = raw.decode("utf-8")
        self.assertLess(text.index("== 中文說明 =="), text.index("== English =="))

    def test_windows_programs_are_run_as_every_windows_shell_runs_them(self):
        # PowerShell runs a program of the current folder only by its path; cmd takes that too.
        for path in ("README.md", "README.zh-Hant.md", "packaging/README-windows.txt"):
            text = read(path)
            with self.subTest(document=path):
                for program in ("1a2b-utf8", "1a2b"):
                    self.assertRegex(text, rf"\.\\{program}\b(?!\.)", "no command for it")
                self.assertNotRegex(text, r"(?m)^ +1a2b", "a command by the bare name")
                self.assertNotRegex(text, r"run `1a2b|執行 `1a2b", "a command by the bare name")

    def test_each_pair_names_the_same_in_code(self):
        # A command, a file, a setting written in the text: in both languages, or in neither.
        for english, chinese in PAIRS.items():
            with self.subTest(document=chinese):
                names = set(code_spans(without_code_blocks(read(english))))
                self.assertGreater(len(names), 40)
                self.assertEqual(sorted(set(code_spans(without_code_blocks(read(chinese))))),
                                 sorted(names))

    def test_no_code_span_is_cut_across_two_lines(self):
        # Cut, it is a command no one can copy whole, and one the checks here cannot see.
        for document in [*PAIRS, *PAIRS.values()]:
            text = re.sub(r"`[^`\n]*`", "", without_code_blocks(read(document)))
            with self.subTest(document=document):
                self.assertEqual([line for line in text.splitlines() if "`" in line], [])

    def test_each_tables_rows_name_the_same_and_give_the_same_figures(self):
        # A test's time, a preset's flags, a package's processors: the same in both languages.
        self.assertGreaterEqual(len(rows_named_and_figures(read("CONTRIBUTING.md"))), 5)
        for english, chinese in PAIRS.items():
            with self.subTest(document=chinese):
                self.assertEqual(rows_named_and_figures(read(chinese)),
                                 rows_named_and_figures(read(english)))

    def test_a_chinese_document_links_where_its_english_one_does_to_the_chinese_guides(self):
        # Each guide's link to the other language's is the one exception, the other way round.
        other = {**PAIRS, **{chinese: english for english, chinese in PAIRS.items()}}
        for english, chinese in PAIRS.items():
            with self.subTest(document=chinese):
                links = relative_links(read(english))
                self.assertGreaterEqual(len(links), 3)
                self.assertEqual(relative_links(read(chinese)),
                                 [other.get(link, link) for link in links])

    def test_each_links_to_the_other(self):
        for english, chinese in PAIRS.items():
            with self.subTest(document=english):
                self.assertIn(f"[繁體中文]({chinese})", read(english).split("\n\n")[1])
                self.assertIn(f"[English]({english})", read(chinese).split("\n\n")[1])


class TheHostsCheckAgrees(unittest.TestCase):
    """The check a host runs after uploading the page, in every document and language."""

    def setUp(self):
        web = read("packaging/README-web.txt")
        self.english = check(read("HOSTING.md"))
        self.others = {
            "HOSTING.zh-Hant.md": check(read("HOSTING.zh-Hant.md")),
            "README-web.txt, 中文": check(web.split("== English ==")[0]),
            "README-web.txt, English": check(web.split("== English ==")[1]),
        }

    def test_the_same_commands(self):
        commands = check_commands(self.english)
        self.assertEqual(len(commands), 2)
        for document, text in self.others.items():
            with self.subTest(document=document):
                self.assertEqual(check_commands(text), commands)

    def test_the_same_headers_answers_and_settings(self):
        # All the English check names in code (headers, answers, settings, modules, commands),
        # the Chinese guide names in code too, and the web zip's README in each language.
        names = set(code_spans(self.english))
        self.assertGreater(len(names), 15)
        for document, text in self.others.items():
            with self.subTest(document=document):
                if document.endswith(".md"):
                    self.assertEqual(sorted(set(code_spans(text))), sorted(names))
                else:
                    self.assertEqual(sorted(name for name in names if name not in text), [])


class TheChineseIsTaiwans(unittest.TestCase):
    def test_no_simplified_character_and_no_mainland_word(self):
        for path in CHINESE_DOCUMENTS:
            text = read(path)
            with self.subTest(document=path):
                self.assertEqual(sorted(SIMPLIFIED & set(text)), [], "simplified characters")
                found = [f"{word} (say {ours})" for word, ours in MAINLAND.items() if word in text]
                found += [f"{pattern.pattern} (say {ours})"
                          for pattern, ours in MAINLAND_PATTERNS.items() if pattern.search(text)]
                self.assertEqual(found, [], "the mainland's words")

    def test_the_check_finds_what_it_looks_for(self):
        # The same table, on a sentence as the mainland writes it.
        sentence = "请在终端中运行这个程序，默认的文件夹在屏幕上"
        self.assertTrue(SIMPLIFIED & set(sentence))
        self.assertTrue([word for word in MAINLAND if word in "在終端中運行這個程序，默認的文件夾"])


class TheWindowsReadme(unittest.TestCase):
    def setUp(self):
        if WINDOWS_README is None:
            self.skipTest("needs --windows-readme")
        with open(WINDOWS_README, "rb") as readme:
            self.bytes = readme.read()

    def test_notepad_shows_it_in_both_languages(self):
        self.assertTrue(self.bytes.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertNotRegex(self.bytes, rb"[^\r]\n", "a line end that is not CR LF")
        text = self.bytes.decode("utf-8-sig")
        self.assertLess(text.index("== 中文說明 =="), text.index("== English =="))


# The contributors' guide in each language, and the heading of its layout table.
CONTRIBUTING = {"CONTRIBUTING.md": "## Layout", "CONTRIBUTING.zh-Hant.md": "## 專案結構"}


def tables(text):
    """Each table's rows below its header, as the code spans of their first cells."""
    found = []
    for table in re.findall(r"(?:^\|.*\n)+", without_code_blocks(text), re.M):
        rows = table.splitlines()[2:]
        found.append([code_spans(row.split("|")[1]) for row in rows])
    return found


def rows_named_and_figures(text):
    """Each table's rows below its header, as all that its cells name in code and every figure
    outside code, each in order of its own: a translation may order a row's words anew."""
    found = []
    for table in re.findall(r"(?:^\|.*\n)+", without_code_blocks(text), re.M):
        found.append([(sorted(set(code_spans(row))),
                       sorted(re.findall(r"\d+(?:[.,]\d+)*", re.sub(r"`[^`\n]*`", "", row))))
                      for row in table.splitlines()[2:]])
    return found


def layout(text, heading):
    """The layout table's rows: what each names."""
    section = text.split(f"\n{heading}\n", 1)[1].split("\n## ", 1)[0]
    (rows,) = tables(section)
    return rows


class TheContributorsGuidesAgree(unittest.TestCase):
    """The contributors' guide in English and in Chinese: the same tables, and a layout that
    names every file of the project and nothing that is not there."""

    def setUp(self):
        self.english, self.chinese = (read(path) for path in CONTRIBUTING)

    def test_each_links_to_the_other_and_to_the_readers_guides(self):
        self.assertIn("[繁體中文](CONTRIBUTING.zh-Hant.md)", self.english.split("\n\n")[1])
        self.assertIn("[English](CONTRIBUTING.md)", self.chinese.split("\n\n")[1])
        for text, suffix in ((self.english, ".md"), (self.chinese, ".zh-Hant.md")):
            for guide in ("README", "HOSTING"):
                with self.subTest(guide=guide + suffix):
                    self.assertIn(f"]({guide}{suffix})", text.split("\n\n")[2])

    def test_the_same_tables_naming_the_same(self):
        english = tables(self.english)
        self.assertGreaterEqual(len(english), 5)
        self.assertEqual(tables(self.chinese), english)

    def test_the_layout_names_every_file(self):
        files = project_files()
        self.assertGreater(len(files), 100)
        for path, heading in CONTRIBUTING.items():
            with self.subTest(document=path):
                named = set()
                for row in layout(read(path), heading):
                    for pattern in row:
                        named.update(glob.glob(pattern, root_dir=SOURCE, include_hidden=True))
                self.assertEqual(sorted(files - named), [], "files the layout does not name")

    def test_the_layout_names_nothing_that_is_not_there(self):
        for path, heading in CONTRIBUTING.items():
            with self.subTest(document=path):
                rows = layout(read(path), heading)
                self.assertGreater(len(rows), 50)
                self.assertEqual([row for row in rows if not row], [], "a row that names nothing")
                missing = [pattern for row in rows for pattern in row
                           if not glob.glob(pattern, root_dir=SOURCE, include_hidden=True)]
                self.assertEqual(missing, [], "named but not there")


def main():
    global SOURCE, WINDOWS_README
    args = sys.argv[1:]
    ours, rest = (args[: args.index("--")], args[args.index("--") + 1 :]) if "--" in args else (args, [])
    SOURCE = ours.pop(0)
    if ours[:1] == ["--windows-readme"]:
        WINDOWS_README = ours[1]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
