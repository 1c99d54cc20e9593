// The most a writer makes of one file. A few bytes of MIDI can announce a
// note held for hours, so size follows the announced numbers, not the
// input: past a budget the writer stops and says so rather than fill a disk
// or a browser's memory. The defaults let every real song through. A
// writer enforces its bytes through bounded_sink (writer/text_sink.h).
#pragma once

#include <cstdint>

struct output_budget {
    // The playable text and JSON grow with the notes (about 100 bytes a
    // note in JSON); 1 GiB is the bound tab also puts on the classic text.
    uint64_t text_bytes = uint64_t{1} << 30;
    // Notation programs read a MusicXML document whole into a tree several
    // times its size before they draw a bar, so a document past 256 MiB is
    // one nothing opens.
    uint64_t musicxml_bytes = uint64_t{1} << 28;
    // Parts x measures of a MusicXML document: every measure of every part
    // is written even when it holds only a rest or a tie (some 500 bytes),
    // so one note held 2^28 ticks is 700,000 measures. 2^18 leaves a score
    // of 64 parts x 4096 measures room, far past any real one.
    uint64_t musicxml_measures = uint64_t{1} << 18;
};
