// Files that end in an error: each message, its exit status 255, and the
// text written before it.
#include "tests/golden/golden.h"

namespace {

// Collects the runs that must end with status 255, most of them on bytes broken in one chosen
// place. failing() fills in that status and leaves standard input empty; error_cases() adds the
// switches and the bytes, and marks the cases that need song.mid to be absent. Headers and chunks
// that the builders would write correctly are spelled out byte by byte, so their lengths must be
// kept in step by hand.
golden_case failing(std::string name, std::string shows, std::vector<std::string> args, bytes midi)
{
    return {.name = std::move(name), .shows = std::move(shows), .args = std::move(args), .midi = std::move(midi), .status = 255};
}

bytes one_note_track() { return note_on(0, 0, 60, 64) + end_of_track(); }

}

std::vector<golden_case> error_cases()
{
    std::vector<golden_case> cases;
    // The case is held in a variable so that no_midi_file can be set before it is copied into the
    // list. Without that flag run_case() would write an empty song.mid, and this would become the
    // empty_file case.
    golden_case missing = failing("cannot_open", "Show that a missing file is named, with the CR LF inside the message.",
                                  {"song.mid"}, {});
    missing.no_midi_file = true;
    cases.push_back(missing);
    golden_case long_name = failing("long_file_name", "Show that a file name of 150 characters is kept and printed whole.",
                                    {std::string(146, 'n') + ".mid"}, {});
    long_name.no_midi_file = true;
    cases.push_back(long_name);
    cases.push_back(failing("short_header", "Show that a file of fewer than 14 bytes cannot give a header.",
                            {"song.mid"}, spell("\"MThd\" 00 00 00 06 00 00")));
    cases.push_back(failing("empty_file", "Show that an empty file cannot give a header.", {"song.mid"}, {}));
    // These 18 bytes are more than the 14 a header needs, so it is the name RIFF that fails and
    // not the size.
    cases.push_back(failing("riff_header", "Show that a RIFF-wrapped file is not MIDI.",
                            {"song.mid"}, spell("\"RIFF\" 00 00 10 00 \"RMIDdata\" 00 00")));
    cases.push_back(failing("format_3", "Show that format 3 is an invalid type, with CR LF in the message.",
                            {"song.mid"}, midi_file_of(3, 96, {one_note_track()})));
    cases.push_back(failing("format_3_override", "Show that with -o format 3 is read and refused at the summary.",
                            {"-o", "song.mid"}, midi_file_of(3, 96, {one_note_track()})));
    cases.push_back(failing("missing_track_chunk", "Show that fewer track chunks than announced stop at the first missing one.",
                            {"song.mid"}, header_chunk(1, 2, 96) + track_chunk(one_note_track())));
    cases.push_back(failing("unknown_track_header", "Show that a chunk of another name is not a track.",
                            {"song.mid"}, header_chunk(1, 1, 96) + spell("\"MTrx\" 00 00 00 04 00 FF 2F 00")));
    // The 14 header bytes end after the division 00 60. The two extra bytes are then taken as the
    // start of the track header, which reads 00 00 4D 54 instead of \"MTrk\".
    cases.push_back(failing("header_length_8", "Show that a header chunk of length 8 shifts the first track header.",
                            {"song.mid"}, spell("\"MThd\" 00 00 00 08 00 00 00 01 00 60 00 00") + track_chunk(one_note_track())));
    cases.push_back(failing("unknown_note_type", "Show that a data byte before any status is an unknown note type.",
                            {"song.mid"}, midi_file_of(0, 96, {spell("00 3C 40") + end_of_track()})));
    cases.push_back(failing("unknown_meta_type", "Show that meta type 0x60 is an unknown system command.",
                            {"song.mid"}, midi_file_of(0, 96, {note_on(0, 0, 60, 9) + meta(0, 0x60, {0x00}) + end_of_track()})));
    // The chunk announces 0x64 = 100 bytes and holds one note of 4, so the file ends exactly where
    // a delta time is due, with 96 bytes outstanding.
    cases.push_back(failing("premature_end", "Show that a file ending at a delta time with bytes outstanding is a premature end.",
                            {"song.mid"}, header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 64 00 90 3C 40")));
    cases.push_back(failing("premature_end_debug", "Show that the failing event has no In-loop line in the trace.",
                            {"-d", "song.mid"}, header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 64 00 90 3C 40")));
    // The third chunk announces 16 bytes and has 7, ending before a velocity. That alone ends
    // quietly, so the error comes from the absent fourth track.
    cases.push_back(failing("ends_in_third_of_five", "Show that a file ending inside the third of five tracks writes three and stops at the fourth.",
                            {"song.mid"}, header_chunk(1, 5, 96) + track_chunk(one_note_track()) + track_chunk(note_on(0, 0, 64, 9) + end_of_track()) +
                                              spell("\"MTrk\" 00 00 00 10 00 90 43 40 60 90 45")));
    cases.push_back(failing("unknown_note_type_debug", "Show that the trace written before an error stays in the output.",
                            {"-d", "song.mid"}, midi_file_of(0, 96, {spell("00 3C 40") + end_of_track()})));
    return cases;
}
