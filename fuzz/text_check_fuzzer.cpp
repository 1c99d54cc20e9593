// The check of the playable text on any bytes taken as the text, against
// a small fixed score: it must return, within the sanitizers' bounds, and
// pass only what accounts for every note the score holds.
//
// Each input is checked three times, under requests that read the text
// differently: with marks, chord diagrams and folding and LF line ends;
// without marks or folding and with CR LF; and as the first but on a
// banjo, five re-entrant strings of which the fifth is short. With the environment
// variable QUINTARO_FUZZ_TEXT_SEEDS naming a folder, the writer's own
// texts of the score under both requests are put there as seeds first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arranger/guitar.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// A melody, a chord, notes off the neck either way, a drum note, a meter
// change and a second track with a name and no notes.
score fixed_score()
{
    score s;
    s.division = 96;
    s.meters = {{0, 4, 2}, {768, 3, 2}};
    s.tempos = {{0, 500000}};
    s.tracks.resize(2);
    score_track& lead = s.tracks[0];
    lead.name = "Lead";
    lead.programs = {{0, 0, 25}};
    uint64_t tick = 0;
    for (uint8_t key : {64, 65, 67, 69, 100, 20}) {
        lead.notes.push_back({tick, 96, key, 90, 0});
        tick += 96;
    }
    for (uint8_t key : {48, 52, 55, 60, 64, 64, 76})
        lead.notes.push_back({tick, 96, key, 90, 0});
    lead.notes.push_back({tick, 96, 36, 90, 9});
    tick += 480;
    lead.notes.push_back({tick, 96, 40, 90, 0});
    lead.notes.push_back({tick + 2, 96, 59, 90, 0});
    lead.channels = 1u | (1u << 9);
    s.tracks[1].name = "Empty";
    return s;
}

playable_request request_of(bool marks, bool banjo = false)
{
    playable_request r;
    if (banjo) {
        std::string ignored;
        instrument_of("banjo", r.arrange.instrument, ignored);
    }
    r.file_name = "fuzz.mid";
    r.text.width = 30;
    r.text.marks = marks;
    r.text.chord_diagrams = marks;
    r.arrange.fold = marks;
    r.text.line_end = marks ? "\n" : "\r\n";
    return r;
}

const score& the_score()
{
    static const score s = fixed_score();
    return s;
}

void write_seeds(const char* folder)
{
    for (int kind = 0; kind < 4; ++kind) {
        // The third: both tracks as one guitar part (--solo), which the
        // check knows by its header.
        const bool marks = kind != 1;
        playable_request request = request_of(marks, kind == 3);
        if (kind == 2)
            request.solo = {0, 1};
        std::string text;
        write_playable_text(the_score(), request, [&](std::string_view piece) { text += piece; });
        check(check_playable_text(text, the_score(), request_of(marks, kind == 3)).ok);
        const std::string path = std::string(folder) + (kind == 3   ? "/banjo.txt"
                                                        : kind == 2 ? "/solo.txt"
                                                        : marks     ? "/marks.txt"
                                                                    : "/plain.txt");
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("QUINTARO_FUZZ_TEXT_SEEDS"))
        write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uint64_t arranged = the_score().tracks[0].notes.size() - 1;  // the drum note is left out
    for (int kind = 0; kind < 3; ++kind) {
        const text_check_result r = check_playable_text(text, the_score(), request_of(kind != 1, kind == 2));
        check(r.ok == r.mismatch.empty());
        check(!r.ok || r.notes_checked == arranged);
        check(r.ok || r.mismatch.rfind("track ", 0) == 0 || r.mismatch.rfind("line ", 0) == 0);
    }
    return 0;
}
