// The score reader on any bytes: it must return, within the sanitizers'
// bounds, a reading whose grade, message and values agree with each other.
//
// Besides crashes, overruns and leaks this looks for what a wrong reader
// would show in its values: notes out of onset order, a note that ends
// before it starts (a wrapped duration), a channel used but not marked,
// tempos or meters out of tick order, and more values than the bytes can
// hold (a sign of allocation driven by announced counts).
#include <cstdint>
#include <cstdlib>

#include "score/score.h"

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const score_reading r = read_score(data, size);
    const score& value = r.value;
    check((r.grade == score_grade::complete) == r.message.empty());
    if (r.grade == score_grade::invalid)
        check(value.tracks.empty() && value.tempos.empty() && value.meters.empty());

    // Every track takes a chunk header of 8 bytes; a note-on at least 3
    // bytes (delta, key, velocity under running status); a program change
    // 2; a tempo 7 and a meter 6.
    check(value.tracks.size() <= size / 8);
    check(value.tempos.size() + value.meters.size() <= size / 6);
    size_t notes = 0;
    size_t programs = 0;
    for (const score_track& track : value.tracks) {
        notes += track.notes.size();
        programs += track.programs.size();
        for (char c : track.name)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        uint64_t previous = 0;
        for (const score_note& note : track.notes) {
            check(note.onset >= previous);
            previous = note.onset;
            check(note.onset + note.duration >= note.onset);
            check(note.pitch < 128 && note.velocity > 0 && note.velocity < 128 && note.channel < 16);
            check((track.channels >> note.channel) & 1);
        }
        for (const score_program_change& program : track.programs)
            check(program.channel < 16 && program.program < 128 && ((track.channels >> program.channel) & 1));
    }
    check(notes <= size / 3 && programs <= size / 2);
    for (size_t i = 1; i < value.tempos.size(); ++i)
        check(value.tempos[i - 1].tick <= value.tempos[i].tick);
    for (size_t i = 1; i < value.meters.size(); ++i)
        check(value.meters[i - 1].tick <= value.meters[i].tick);
    return 0;
}
