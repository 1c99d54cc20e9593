/*
 * Draws chords as text diagrams, one line per string and six frets wide, from the fingerings in
 * chord_table. print_chords_used writes the entries marked in chord_used to the output stream,
 * while chord_diagram_text looks up a typed name and fills the caller's buffer; both draw their
 * strings with diagram_line. The lookup trims the name, rewrites a flat as a sharp, then compares
 * it with the table ignoring spaces and case.
 */
#include "chords/chords.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/out_stream.h"
#include "core/settings.h"
#include "core/text.h"

namespace {

// One string of a fingering: the open, muted or fretted head, then frets 1 to 6.
void diagram_line(int fret, char line[9])
{
    line[0] = fret == 0 ? 'o' : fret == -1 ? 'x' : ' ';
    line[1] = '|';
    // Fret 3 gives " |--X---"; an open or muted string, or a fret above 6, leaves six dashes.
    for (int f = 1; f <= 6; ++f)
        line[1 + f] = f == fret ? 'X' : '-';
    line[8] = '\0';
}

bool is_note_letter(char c)
{
    return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G');
}

}

void print_chords_used()
{
    out_printf("Chords:%s%s", line_end, line_end);
    bool any = false;
    for (int i = 0; i < 48; ++i) {
        if (!chord_used[i])
            continue;
        any = true;
        out_printf("%s:%s", chord_table[i].name, line_end);
        for (int16_t fret : chord_table[i].fingering) {
            char line[9];
            diagram_line(fret, line);
            out_printf("%s%s", line, line_end);
        }
        out_printf("%s", line_end);
    }
    if (!any)
        out_printf("  None.%s", line_end);
    out_printf("%s", line_end);
}

int16_t chord_names_equal(const char* a, const char* b)
{
    // Only ' ' is skipped, so "C# m7" equals "C#m7" but a tab counts as a character.
    for (;;) {
        if (*a == ' ') {
            ++a;
        } else if (*b == ' ') {
            ++b;
        } else if (*a != '\0' && *b != '\0'
                   && toupper(static_cast<unsigned char>(*a)) == toupper(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        } else {
            break;
        }
    }
    return (*a == '\0' && *b == '\0') ? 1 : 0;
}

void normalise_flat(char* name)
{
    char* dash = strchr(name, '-');
    if (dash == nullptr)
        return;
    // Walks back past other characters: in "Am-" the m is skipped and the result is "gm#". With no
    // note letter before the dash, as in "-C", the name stays unchanged.
    char* letter = dash;
    while (!is_note_letter(*letter)) {
        if (letter == name)
            return;
        --letter;
    }
    // The sharp of the note below; C and F have none, so B and E stand alone.
    switch (tolower(static_cast<unsigned char>(*letter))) {
    case 'a': *letter = 'g'; *dash = '#'; break;
    case 'b': *letter = 'a'; *dash = '#'; break;
    case 'c': *letter = 'b'; *dash = ' '; break;
    case 'd': *letter = 'c'; *dash = '#'; break;
    case 'e': *letter = 'd'; *dash = '#'; break;
    case 'f': *letter = 'e'; *dash = ' '; break;
    case 'g': *letter = 'f'; *dash = '#'; break;
    }
}

int16_t chord_diagram_text(char* name, char* text)
{
    if (text == nullptr)
        return 0;
    text[0] = '\0';
    if (name == nullptr)
        return 0;
    trim_trailing_space(name);
    normalise_flat(name);

    const chord_entry* chord = nullptr;
    for (const chord_entry& entry : chord_table) {
        if (chord_names_equal(name, entry.name)) {
            chord = &entry;
            break;
        }
    }
    if (chord == nullptr)
        return 0;

    // 85 characters at most (a 4-character name), within the 86 bytes given.
    constexpr size_t room = 86;
    // Heading and indent take 15 characters, the digits and line end 8, six strings 60 and the
    // last line end 2, which makes 85. snprintf returns the full length it needed, so used is a
    // valid offset only while everything fits.
    size_t used = static_cast<size_t>(snprintf(text, room, "Crd: %s%s%s  ", chord->name, line_end, line_end));
    for (int digit = 1; digit <= 6; ++digit)
        used += static_cast<size_t>(snprintf(text + used, room - used, "%d", digit));
    used += static_cast<size_t>(snprintf(text + used, room - used, "%s", line_end));
    for (int16_t fret : chord->fingering) {
        char line[9];
        diagram_line(fret, line);
        used += static_cast<size_t>(snprintf(text + used, room - used, "%s%s", line, line_end));
    }
    snprintf(text + used, room - used, "%s", line_end);
    return 1;
}
