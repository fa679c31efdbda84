#!/usr/bin/env python3
"""End-to-end tests of tools/generate_registry.py, run as a child process.

Usage: tests/generate_registry_test.py REGISTRY_TOOL [unittest arguments]
(for example `Generation` or `Check` to run one group).
"""

from __future__ import annotations

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
GENERATOR = REPO / "tools" / "generate_registry.py"
DOCUMENT = REPO / "src" / "services" / "restaurant" / "phase_1_registry.json"
ROSTER_SOURCE = REPO / "src" / "services" / "restaurant.cpp"
FAULTY_SUITE_DOCUMENT = REPO / "tests" / "fixtures" / "suite" / "faulty_registry.json"
REGISTRY_TOOL = Path()  # set from the command line


def generate(*arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(GENERATOR), "--registry-tool", str(REGISTRY_TOOL), *arguments],
                          capture_output=True, text=True, timeout=120)


def cpp_tokens(text: str) -> list:
    """Strings, std::nullopt, braces and commas, whatever the line breaks and spaces between them."""
    return re.findall(r'"[^"]*"|std::nullopt|[{},]', text)


def small_document() -> str:
    """Another document that holds every convention: the committed document's
    first expanded entry and its whole compact block."""
    lines = DOCUMENT.read_text(encoding="utf-8").split("\n")
    first = lines.index("\t{")
    end = lines.index("\t{", first + 1)
    compact = [line for line in lines if line.startswith('\t{"')]
    return "\n".join(["["] + lines[first:end] + compact + ["]", ""])


class Generation(unittest.TestCase):
    def test_reproduces_the_committed_document(self):
        with tempfile.TemporaryDirectory() as folder:
            output = Path(folder) / "registry.json"
            done = generate("--output", str(output))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(output.read_bytes() == DOCUMENT.read_bytes(),
                            f"{output} differs from {DOCUMENT.relative_to(REPO)}")

    def test_roster_rows_are_those_of_the_check_module(self):
        done = generate("--roster")
        self.assertEqual(done.returncode, 0, done.stderr)
        source = ROSTER_SOURCE.read_text(encoding="utf-8")
        start = source.index("kRoster = {{") + len("kRoster = {{")
        table = source[start:source.index("}};", start)]
        self.assertEqual(cpp_tokens(done.stdout), cpp_tokens(table))


class Check(unittest.TestCase):
    def test_judges_by_the_conventions(self):
        small = small_document()
        bad_address = small.replace('"address": "', '"address": "Nowhere, ', 1)
        cases = [
            # name, document, extra arguments, exit status, text in the output
            ("the committed document", DOCUMENT.read_text(encoding="utf-8"), [], 0,
             "every check and convention holds"),
            ("the committed document and its figures", DOCUMENT.read_text(encoding="utf-8"), ["--committed"], 0,
             "every figure of the committed document"),
            ("another document that holds every convention", small, [], 0, "every check and convention holds"),
            ("another document held to the committed figures", small, ["--committed"], 1, "broken: byte count"),
            ("an address of no form", bad_address, [], 1, "broken: convention address: entry `1`"),
            ("the suite's faulty document", FAULTY_SUITE_DOCUMENT.read_text(encoding="utf-8"), [], 1,
             "broken: convention roster:"),
        ]
        self.assertTrue(cases)
        self.assertNotEqual(bad_address, small)
        with tempfile.TemporaryDirectory() as folder:
            for name, text, extra, status, expected in cases:
                with self.subTest(name):
                    path = Path(folder) / "document.json"
                    path.write_text(text, encoding="utf-8")
                    done = generate("--check", str(path), *extra)
                    self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                    self.assertIn(expected, done.stdout + done.stderr)

    def test_a_missing_registry_tool_is_named_with_how_to_build_it(self):
        done = subprocess.run([sys.executable, str(GENERATOR), "--check", str(DOCUMENT),
                               "--registry-tool", str(REPO / "no-such-folder" / "registry_tool")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("registry_tool not found at `no-such-folder/registry_tool`", done.stderr)
        self.assertIn("cmake --build build --target registry_tool", done.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    REGISTRY_TOOL = Path(sys.argv.pop(1)).resolve()
    unittest.main()
