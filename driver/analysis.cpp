/*
 * Reports the range of a finished run, naming the lowest and highest notes and deriving a -t
 * suggestion from the open strings, so the notes must be stored and the strings built beforehand.
 */
#include "driver/analysis.h"

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "tablature/note_store.h"

std::string classic_note_name(int note)
{
    // A table of its own: the classic engine links nothing of the modern
    // layer's harmony/note_names.h, and its octaves are numbered differently.
    static const char* const pitch_classes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder of a negative number can be negative in C++, so without this clamp -1 would
    // index before the table.
    if (note < 0)
        note = 0;
    // For 64, 64 % 12 is 4 and 64 / 12 is 5, giving "E5".
    return pitch_classes[note % 12] + std::to_string(note / 12);
}

void print_analysis()
{
    out_printf("Notes:%s", line_end);
    out_printf("------%s%s", line_end, line_end);
    std::string lowest = classic_note_name(lowest_note);
    std::string highest = classic_note_name(highest_note);
    if (desktop_build) {
        out_printf("Lowest note:  %s'.%s", lowest.c_str(), line_end);
        out_printf("Highest note: %s'.%s", highest.c_str(), line_end);
    } else {
        out_printf("Lowest note:  %s.%s", lowest.c_str(), line_end);
        out_printf("Highest note: %s.%s", highest.c_str(), line_end);
    }
    // Index 5 is string 6, the lowest. An open string at 40 gives 4 for a lowest note of 36, and
    // -5 for 45.
    int lowest_open = open_strings[5];
    int suggestion = lowest_open - lowest_note;
    if (suggestion > 0)
        out_printf("Lowest note is low!  Suggest option: '-t %d'.%s", suggestion, line_end);
    else if (suggestion < 0)
        out_printf("Lowest note isn't low.  Suggest option: '-t %d'.%s", suggestion, line_end);
    else if (desktop_build)
        out_printf("Suggest: No transpose option necessary.%s", line_end);
    else
        out_printf("Suggestion: No transpose values needed.%s", line_end);
    if (!desktop_build)
        out_printf("%s", line_end);
}
