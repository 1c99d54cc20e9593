#include "tablature/track_output.h"

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "tablature/note_store.h"
#include "tablature/tab_line.h"

int32_t current_ticks = 0;

void reset_layout()
{
    current_ticks = 0;
}

namespace {

tab_column& column_at_hand()
{
    return tab_line.columns[static_cast<size_t>(tab_line.current_column)];
}

// Moves to the next column; a full line is printed and a fresh one begun.
void advance()
{
    ++tab_line.current_column;
    if (tab_line.current_column == line_column_count()) {
        render_tab_line();
        reset_line();
    }
}

// The bar length of the last time signature asked for: every note asks, and
// the division it takes would cost more than the rest of the note's layout.
struct known_bar_length {
    int16_t numerator = 0;
    int16_t denominator = 0;
    int32_t division = 0;
    uint32_t ticks = 0;  // bar_length(0, 0) at any division
};
known_bar_length known_bar;

uint32_t bar_of(int16_t numerator, int16_t denominator)
{
    if (numerator != known_bar.numerator || denominator != known_bar.denominator || division != known_bar.division)
        known_bar = {numerator, denominator, division, bar_length(numerator, denominator)};
    return known_bar.ticks;
}

void print_header(const track_record& track, uint32_t index)
{
    if (!tab_options.raw_track) {
        out_printf("Track %lld:%s", static_cast<long long>(index) + 1, line_end);
        struct {
            text_kind kind;
            const char* format;
        } const shown[] = {{text_kind::track_name, "Name: %.99s.%s"},
                           {text_kind::copyright, "Copyright Notice: %.99s.%s"},
                           {text_kind::text, "Text: %.99s.%s"},
                           {text_kind::instrument, "Instrument: %.99s.%s"}};
        for (const auto& line : shown) {
            const char* text = track_text(track, line.kind);
            if (text[0] != '\0')
                out_printf(line.format, text, line_end);
        }
        out_printf("Time Signature: %d/%d.%s", track.time_sig_numerator, track.time_sig_denominator, line_end);
    }
    out_printf("%s", line_end);
}

}

// The bar in ticks, computed as the file format's 16- and 32-bit fields
// combine: numerator times 4 wraps at 16 bits and is sign-extended, the
// product with the division wraps at 32 bits, and the division by the
// denominator is unsigned. 0 (numerator or division 0, denominator 0) means
// the track has no bar lines.
uint32_t bar_length(int16_t numerator, int16_t denominator)
{
    const int16_t beats = static_cast<int16_t>(static_cast<uint16_t>(numerator) * 4u);
    const uint32_t product = static_cast<uint32_t>(static_cast<int32_t>(beats)) * static_cast<uint32_t>(division);
    const uint32_t divisor = static_cast<uint32_t>(static_cast<int32_t>(denominator));
    if (divisor == 0)
        return 0;
    return product / divisor;
}

namespace {

// lay_out_note in full: the trace, a line not begun yet, bar lines.
[[gnu::noinline]] void lay_out_note_in_full(int pitch, int channel, int special, int32_t dt, int16_t numerator,
                                            int16_t denominator)
{
    if (tab_options.debug) {
        out_printf("Note = %d, DT = %ld.%s", pitch, static_cast<long>(dt), line_end);
        out_printf("current_ticks before: %ld.%s", static_cast<long>(current_ticks), line_end);
    }

    // Called on its own, before any track began a line, it starts one.
    if (tab_line.current_column < 0 || tab_line.current_column >= static_cast<int>(tab_line.columns.size()))
        reset_line();

    const uint32_t bar = bar_of(numerator, denominator);
    uint32_t ticks = static_cast<uint32_t>(current_ticks);
    const uint32_t delta = static_cast<uint32_t>(dt);
    if (bar != 0 && ticks + delta >= bar) {
        ticks += delta;
        do {
            // A delta can ask for billions of bar lines: once the output
            // has stopped, none of them can be written.
            if (output_stopped())
                return;
            if (column_at_hand().info_label != empty_column)
                advance();
            place_note(column_at_hand(), bar_column, special, channel);
            ++tab_line.current_column;
            if (tab_line.current_column == line_column_count()) {
                // The bar took the last column: it is repeated at the start
                // of the next line, drawn there as the second half.
                render_tab_line();
                reset_line();
                place_note(column_at_hand(), bar_column, special, channel);
                bar_continued = 1;
                advance();
            }
            ticks -= bar;
        } while (ticks >= bar);
    } else {
        ticks += delta;
    }
    current_ticks = static_cast<int32_t>(ticks);

    if (tab_options.debug)
        out_printf("current_ticks after: %ld.%s", static_cast<long>(current_ticks), line_end);

    if (dt != 0 && column_at_hand().info_label != empty_column)
        advance();
    place_note(column_at_hand(), pitch, special, channel);
}

}

void lay_out_note(int pitch, int channel, int special, int32_t dt, int16_t numerator, int16_t denominator)
{
    // Most notes fall inside the bar or just after one bar line, on a line
    // begun, without the trace.
    const uint32_t ticks = static_cast<uint32_t>(current_ticks) + static_cast<uint32_t>(dt);
    const uint32_t bar = bar_of(numerator, denominator);
    const int16_t column = tab_line.current_column;
    const int16_t full = line_column_count();
    const bool crosses_bar = bar != 0 && ticks >= bar;
    if (tab_options.debug || column < 0 || column >= static_cast<int>(tab_line.columns.size()) ||
        (crosses_bar && (ticks - bar >= bar || column + 2 >= full))) {
        lay_out_note_in_full(pitch, channel, special, dt, numerator, denominator);
        return;
    }
    tab_column* columns = tab_line.columns.data();
    if (crosses_bar) {
        // One bar line, with room on the line for it and the note: the bar
        // takes the next free column and the note the one after it.
        const int16_t bar_at = static_cast<int16_t>(column + (columns[column].info_label != empty_column));
        place_note(columns[bar_at], bar_column, special, channel);
        tab_line.current_column = static_cast<int16_t>(bar_at + 1);
        current_ticks = static_cast<int32_t>(ticks - bar);
        place_note(columns[bar_at + 1], pitch, special, channel);
        return;
    }
    current_ticks = static_cast<int32_t>(ticks);

    // Whether a note starts with its predecessor or after it follows the
    // music, not a pattern a branch could learn: the column moves on by a
    // count, and only a full line branches off.
    const bool moves_on = (dt != 0) & (columns[column].info_label != empty_column);
    const int16_t next = static_cast<int16_t>(column + moves_on);
    tab_line.current_column = next;
    if (moves_on & (next == full)) {
        render_tab_line();
        reset_line();
        columns = tab_line.columns.data();
    }
    place_note(columns[tab_line.current_column], pitch, special, channel);
}

void output_track(uint32_t index)
{
    const track_record* track = find_track(index);
    if (track == nullptr) {
        report_error(format_error_text("Can't find track %lld !", static_cast<long long>(index) + 1));
        return;
    }
    if (track->notes.count == 0)
        return;

    print_header(*track, index);

    reset_line();
    current_ticks = 0;
    place_note(column_at_hand(), track_start_column, ' ', -1);
    advance();

    const int16_t numerator = track->time_sig_numerator;
    const int16_t denominator = track->time_sig_denominator;
    // A note writes a line or two at most, unless its delta crosses many
    // bars, and that loop asks by itself: between blocks is often enough to
    // ask whether the output stopped.
    for (const note_block* block = track->notes.first; block != nullptr && !output_stopped(); block = block->next) {
        for (uint32_t i = 0; i < block->count; ++i) {
            const note_entry& note = block->entries[i];
            lay_out_note(note.pitch, note.channel, static_cast<unsigned char>(note.special), note.dt, numerator,
                         denominator);
        }
    }
    if (output_stopped())
        return;

    advance();
    place_note(column_at_hand(), track_end_column, ' ', -1);
    ++tab_line.current_column;
    render_tab_line();
}
