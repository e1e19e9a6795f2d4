#!/usr/bin/env python3
"""The translation checker on a small tree: what it takes as looked-up text, and what it reports."""

import ast
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import xml.etree.ElementTree as ET

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "i18n-check")

CPP = r'''
#include "core/i18n.h"
// tr("commented out")
/* tr("also commented out") */
const QString kGone = QStringLiteral("Gone for good");
inline constexpr char kBound[] = QT_TRANSLATE_NOOP("zelto", "Too \"long\" line");
const char *const kDaysLeft = QT_TRANSLATE_N_NOOP("zelto", "%n days left");
#define LABEL tr("in a directive")
void f(bool live, const QString &kind) {
    show(tr(QStringLiteral("Split over "
                           "two lines")));
    show(zelto::tr(live ? QStringLiteral("Caf\u00e9") : QStringLiteral("Tab\there")));
    show(tr(kind == QLatin1String("live") ? kGone : QString()));
    show(tr(kGone));
    show(tr(format(QStringLiteral("not a key"))));
    show(tr(u8R"(Raw "quoted")"));
    show(tr(QString::fromUtf8("From UTF-8")));
    show(tr(QStringLiteral("%n hours")));
    other.tr("a member of something else");
}
'''

QML = r'''
import QtQuick
Item {
    property var model: [{ key: QT_TRANSLATE_NOOP("zelto", "From a model") }]
    Tx { source: "Label \u2019one\u2019" }
    Label { source: "not looked up"; text: I18n.tr(
            "Multi-line call", AppState.lang) }
    Tx {
        id: t
        source: root.busy ? "Busy"
                          : "Idle"
        Rectangle { source: "nested, not a Tx" }
    }
    Label { text: I18n.tr(mode === "quiet" ? "Quiet" : "Loud", AppState.lang) }
    Label { text: I18n.tr("Version " + version, AppState.lang) }
    property string counted: I18n.tr("%n files", AppState.lang, count)
    property string marked: QT_TRANSLATE_N_NOOP("zelto", "%n folders")
    function t(text) { return I18n.tr(text, AppState.lang) }
    Label { text: root.t("Via a shorthand") }
}
'''

FOUND = {"Gone for good", 'Too "long" line', "Split over two lines", "Café", "Tab\there",
         'Raw "quoted"', "%n hours", "From a model", "Label \u2019one\u2019", "Multi-line call",
         "Busy", "Idle", "Quiet", "Loud", "From UTF-8", "%n days left", "%n files", "%n folders",
         "Via a shorthand"}
# Counted texts that every test file translates with all their plural forms.
COUNTED = {"%n days left", "%n files", "%n folders"}


def numerus(source, forms):
    from xml.sax.saxutils import escape
    return (f'    <message numerus="yes">\n        <source>{escape(source)}</source>\n'
            '        <translation>' + "".join(f"<numerusform>{f}</numerusform>" for f in forms) +
            '</translation>\n    </message>\n')


def counted(lang):
    return [numerus(text, ["%n x"] * (6 if lang == "ar" else 2)) for text in sorted(COUNTED)]


def ts(lang, messages):
    body = "".join(messages)
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
            f'<TS version="2.1" language="{lang}">\n<context>\n    <name>zelto</name>\n'
            f'{body}</context>\n</TS>\n')


def message(source, translation):
    from xml.sax.saxutils import escape
    return (f"    <message>\n        <source>{escape(source)}</source>\n"
            f"        <translation>{escape(translation)}</translation>\n    </message>\n")


class I18nCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        os.makedirs(os.path.join(self.root, "app", "i18n"))
        os.makedirs(os.path.join(self.root, "app", "qml"))
        with open(os.path.join(self.root, "app", "screen.cpp"), "w", encoding="utf-8") as f:
            f.write(CPP)
        with open(os.path.join(self.root, "app", "qml", "View.qml"), "w", encoding="utf-8") as f:
            f.write(QML)

    def tearDown(self):
        self.dir.cleanup()

    def write_ts(self, lang, messages):
        with open(os.path.join(self.root, "app", "i18n", lang + ".ts"), "w",
                  encoding="utf-8") as f:
            f.write(ts(lang, messages))

    def run_checker(self, *args):
        return subprocess.run([sys.executable, CHECKER, "--root", self.root, *args],
                              capture_output=True, text=True, encoding="utf-8")

    def test_finds_exactly_the_looked_up_texts(self):
        for lang in ("ar", "fr", "es"):
            self.write_ts(lang, [])
        listed = self.run_checker("--list")
        self.assertEqual(listed.returncode, 1)
        found = set()
        for line in listed.stdout.splitlines():
            if line.startswith("app/"):
                found.add(ast.literal_eval(line.split(": ", 1)[1]))
        self.assertEqual(found, FOUND)
        self.assertIn("View.qml:15: a looked-up text is joined", listed.stderr)

    def test_reports_missing_texts_as_blocks_to_paste(self):
        plain = sorted(FOUND - COUNTED - {"%n hours", "Busy"})
        done = [message(text, "x " + text) for text in plain]
        self.write_ts("fr", done + counted("fr") + [
            message("Busy", ""),  # empty: still untranslated
            '    <message numerus="yes">\n        <source>%n hours</source>\n'
            '        <translation><numerusform>%n heure</numerusform>'
            '<numerusform>%n heures</numerusform></translation>\n    </message>\n',
            message("No code uses this", "Rien")])
        self.write_ts("es", done + counted("es") + [message("Busy", "Ocupado"),
                                    message("%n hours", "horas")])  # not numerus
        self.write_ts("ar", [m for m in done if "Multi-line" not in m] + counted("ar") + [
            message("Busy", "مشغول"),
            '    <message numerus="yes">\n        <source>%n hours</source>\n'
            '        <translation>' + "<numerusform>ساعات %n</numerusform>" * 6 +
            '</translation>\n    </message>\n'])

        result = self.run_checker("--unused")
        self.assertEqual(result.returncode, 1, result.stdout)
        missing, unused = {}, {}
        for part in result.stdout.split("<!-- app/i18n/")[1:]:
            header, body = part.split("-->", 1)
            (missing if "without a translation" in header else unused)[part[:2]] = body
        self.assertEqual(set(missing), {"ar", "fr", "es"})
        self.assertEqual(list(unused), ["fr"])
        self.assertIn("No code uses this", unused["fr"])

        def blocks(lang):
            root = ET.fromstring("<TS>" + missing[lang] + "</TS>")
            return {m.findtext("source"): m for m in root.iter("message")}

        self.assertEqual(set(blocks("fr")), {"Busy"})
        es = blocks("es")
        self.assertEqual(set(es), {"%n hours"})
        self.assertEqual(es["%n hours"].get("numerus"), "yes")
        self.assertEqual(len(es["%n hours"].findall("translation/numerusform")), 2)
        self.assertEqual(set(blocks("ar")), {"Multi-line call"})

        for lang in ("fr", "es"):
            self.write_ts(lang, [message(text, text) for text in FOUND - COUNTED
                                 if text != "%n hours"] + counted(lang) + [
                '    <message numerus="yes">\n        <source>%n hours</source>\n'
                '        <translation><numerusform>%n h</numerusform>'
                '<numerusform>%n h</numerusform></translation>\n    </message>\n'])
        self.write_ts("ar", [message(text, text) for text in FOUND - COUNTED
                             if text != "%n hours"] + counted("ar") + [
            '    <message numerus="yes">\n        <source>%n hours</source>\n'
            '        <translation>' + "<numerusform>%n س</numerusform>" * 6 +
            '</translation>\n    </message>\n'])
        self.assertEqual(self.run_checker().returncode, 0)
        # A translation that drops a placeholder is as good as missing.
        self.write_ts("es", [message(text, text) for text in FOUND - COUNTED
                             if text != "%n hours"] + counted("es") + [
            '    <message numerus="yes">\n        <source>%n hours</source>\n'
            '        <translation><numerusform>una hora</numerusform>'
            '<numerusform>%n horas</numerusform></translation>\n    </message>\n'])
        dropped = self.run_checker()
        self.assertEqual(dropped.returncode, 1)
        self.assertIn("placeholders", dropped.stdout)


# Each case: a file of one view or screen, and the texts the checker must call plain.
PLAIN_CASES = [
    ("a literal label", "View.qml", 'Item {\n    Label { text: "Set PIN" }\n}\n', {"Set PIN"}),
    ("both arms of a choice", "View.qml",
     'Item {\n    Label {\n        text: on ? "Change PIN"\n                 : "Set PIN"\n    }\n}\n',
     {"Change PIN", "Set PIN"}),
    ("a label in a view's model", "View.qml",
     'Item {\n    Repeater { model: [{ day: 0, label: "Today" }, { day: 1, label:\n'
     '        QT_TRANSLATE_NOOP("zelto", "Tomorrow") }] }\n}\n', {"Today"}),
    ("a tool tip", "View.qml", 'Item {\n    Button { ToolTip.text: "Favorite" }\n}\n',
     {"Favorite"}),
    ("lookups, comparisons, symbols, formats and markup", "View.qml",
     'Item {\n    function t(text) { return I18n.tr(text, AppState.lang) }\n'
     '    Label { text: I18n.tr("Set PIN", AppState.lang) }\n'
     '    Label { text: t("Cast:") }\n'
     '    Label { text: mode === "live" ? "\\u25B6" : Qt.formatTime(at, "HH:mm") }\n'
     '    Label { text: I18n.tr("Agree", AppState.lang) + " <a href=\\"terms\\"><u>" }\n'
     '    Label { objectName: "Not Shown" }\n}\n', set()),
    # The view that keeps its headings in English; "Set PIN" above is plain in any other file.
    ("texts one file keeps in English", "screens/qml/SettingsScreenView.qml",
     'Item {\n    Label { text: "Playlists" }\n    Label { text: "Set PIN" }\n'
     '    Label { text: "Not Kept" }\n}\n', {"Not Kept"}),
    ("words built in C++", "screen.cpp",
     'QString name(int n) {\n    return QStringLiteral("Track ") + QString::number(n);\n}\n'
     'const QString kLabel = QStringLiteral("Never looked up");\n', {"Track ", "Never looked up"}),
    ("data, patterns, logs and marked texts in C++", "screen.cpp",
     'const QString kKey = QStringLiteral("Looked up later");\n'
     'void f(const QString &x) {\n'
     '    headers = {{"User-Agent", agent}};\n'
     '    static const QRegularExpression re(QStringLiteral("could not open codec"));\n'
     '    qWarning("Guide could not be read");\n'
     '    if (x == QLatin1String("Not A Key") || x.startsWith(u"Last updated"))\n'
     '        show(tr(kKey));\n'
     '    show(QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Marked text")));\n'
     '    show(QStringLiteral("live"));\n}\n', set()),
]


class PlainTextTest(unittest.TestCase):
    def test_reports_texts_shown_without_the_lookup(self):
        for name, file_name, source, plain in PLAIN_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "app", "i18n"))
                os.makedirs(os.path.dirname(os.path.join(root, "app", file_name)), exist_ok=True)
                with open(os.path.join(root, "app", file_name), "w", encoding="utf-8") as f:
                    f.write(source)
                run = lambda *args: subprocess.run([sys.executable, CHECKER, "--root", root, *args],
                                                   capture_output=True, text=True,
                                                   encoding="utf-8")
                # Every looked-up text is translated, so only plain texts can fail the check.
                for lang in ("ar", "fr", "es"):
                    with open(os.path.join(root, "app", "i18n", lang + ".ts"), "w",
                              encoding="utf-8") as f:
                        f.write(ts(lang, []))
                keys = [ast.literal_eval(line.split(": ", 1)[1])
                        for line in run("--list").stdout.splitlines() if line.startswith("app/")]
                for lang in ("ar", "fr", "es"):
                    with open(os.path.join(root, "app", "i18n", lang + ".ts"), "w",
                              encoding="utf-8") as f:
                        f.write(ts(lang, [message(key, "x " + key) for key in keys]))
                result = run()
                found = {ast.literal_eval(line.split(": plain ", 1)[1].rsplit(" -->", 1)[0])
                         for line in result.stdout.splitlines() if ": plain " in line}
                self.assertEqual(found, plain, result.stdout)
                self.assertEqual(result.returncode, 1 if plain else 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
