#!/usr/bin/env python3
"""scripts/notation-report's counting of the parts both sides have, on
small MusicXML documents made here: a track MuseScore splits by channel
into several parts is counted whole, a name MuseScore escapes twice still
matches, and MuseScore's drums are not counted where no name matches."""

import importlib.machinery
import importlib.util
import os
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
# REPORT: another copy of the script to check (an older one).
loader = importlib.machinery.SourceFileLoader("notation_report", os.environ.get("REPORT", str(ROOT / "scripts" / "notation-report")))
spec = importlib.util.spec_from_loader("notation_report", loader)
report = importlib.util.module_from_spec(spec)
loader.exec_module(report)


def note(tie=None, kind="quarter"):
    ties = ""
    if tie:
        ties = "".join(f'<tie type="{t}"/>' for t in tie)
    return f"<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>{ties}<type>{kind}</type></note>"


def document(parts):
    """parts: (name, clef sign, [notes]) each; one measure a part."""
    head = "".join(f'<score-part id="P{i}"><part-name>{name}</part-name></score-part>'
                   for i, (name, _, _) in enumerate(parts))
    body = "".join(f'<part id="P{i}"><measure number="1"><attributes><clef><sign>{sign}</sign></clef></attributes>'
                   f'{"".join(notes)}</measure></part>' for i, (_, sign, notes) in enumerate(parts))
    return f'<score-partwise version="3.1"><part-list>{head}</part-list>{body}</score-partwise>'


class PartMatching(unittest.TestCase):
    def measure(self, ours, theirs):
        with tempfile.TemporaryDirectory() as folder:
            mine = os.path.join(folder, "ours.musicxml")
            other = os.path.join(folder, "theirs.musicxml")
            pathlib.Path(mine).write_text(document(ours))
            pathlib.Path(other).write_text(document(theirs))
            o = report.measure_xml(mine)
            more = {"only_notes": o["part_notes"]} if "part_notes" in o else {}
            t = report.measure_xml(other, o["names"], **more)
            if t["matched"]:
                o = report.measure_xml(mine, t["matched"], exact=True)
            return o, t

    def test_a_track_split_by_channel_is_counted_whole(self):
        tied = [note(["start"]), note(["stop"])]
        ours = [("Lead", "TAB", [note(), note()] + tied)]
        # MuseScore: the track's first channel named after it, its other
        # channel after the instrument alone, then another track entirely.
        theirs = [("Piano, Lead", "G", [note(), note()]), ("Piano", "G", tied), ("Piano", "G", [note()] * 4)]
        o, t = self.measure(ours, theirs)
        self.assertEqual(t["notes"], 3)
        self.assertAlmostEqual(t["per_note"], o["per_note"])

    def test_a_name_escaped_twice_matches(self):
        ours = [("MUS->MID", "TAB", [note(), note(["start"]), note(["stop"])])]
        theirs = [("Strings, MUS-&amp;gt;MID", "G", [note(), note(), note()]), ("Organ", "G", [note()] * 9)]
        o, t = self.measure(ours, theirs)
        self.assertEqual(t["matched"], ["MUS->MID"])
        self.assertEqual(t["notes"], 3)

    def test_drums_are_left_out_where_no_name_matches(self):
        ours = [("Track 3", "TAB", [note(["start"]), note(["stop"])])]
        theirs = [("Organ", "G", [note(["start"]), note(["stop"])]), ("Percussion", "percussion", [note()] * 20)]
        o, t = self.measure(ours, theirs)
        self.assertEqual(t["notes"], 1)
        self.assertAlmostEqual(t["per_note"], 2.0)


if __name__ == "__main__":
    sys.exit(unittest.main())
