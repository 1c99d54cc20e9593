#include "arranger/octave_rescue.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "arranger/fingering_board.h"

namespace {

bool rescuable(const arranged_note& n)
{
    return n.fate == note_fate::dropped &&
           (n.reason == drop_reason::outside_span || n.reason == drop_reason::too_many_pitches);
}

// What sounds on the column's strings, and where the hand is.
struct column_sound {
    std::array<int, max_string_count> pitches{};
    int count = 0;
    uint32_t strings = 0;  // bit s: string s (1..10) is taken
    int highest = 0;              // sounding pitch, when count > 0
    int low_fret = 0;             // lowest fretted fret; 0 when nothing is fretted
    int high_fret = 0;

    void add(int pitch, int string, int fret)
    {
        pitches[static_cast<size_t>(count)] = pitch;
        highest = count == 0 ? pitch : std::max(highest, pitch);
        ++count;
        strings |= 1u << string;
        if (fret > 0) {
            low_fret = low_fret == 0 ? fret : std::min(low_fret, fret);
            high_fret = std::max(high_fret, fret);
        }
    }
};

// Whether a move of `a` octaves is better than one of `b`: fewer, and of
// as many, up.
bool fewer_octaves(int a, int b)
{
    return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a > b;
}

// Frets a folded note may take: open, or where the hand already is (at or
// above the column's lowest fretted note, within the span and without a
// stretch the column did not have).
struct fret_window {
    int low = 0;
    int width = 0;  // 0: only open strings (nothing is fretted)

    fret_window(const column_sound& sound, int span, int stretch)
        : low(sound.low_fret),
          width(sound.low_fret > 0 ? std::min(span, std::max(stretch, sound.high_fret - sound.low_fret + 1))
                    : 0)
    {
    }
    bool allows(int fret) const { return fret == 0 || (width > 0 && fret >= low && fret - low < width); }
};

// Step 1: each rescuable note whose pitch class already sounds on a string
// merges into the nearest such note.
void merge_octave_doublings(arranged_note* notes, uint32_t count, const column_sound& sound, int move)
{
    for (uint32_t i = 0; i < count; ++i) {
        arranged_note& n = notes[i];
        if (!rescuable(n))
            continue;
        const int unfolded = n.pitch + move;
        int best = 0;
        bool found = false;
        for (int s = 0; s < sound.count; ++s) {
            const int apart = sound.pitches[static_cast<size_t>(s)] - unfolded;
            if (apart % 12 == 0 && (!found || fewer_octaves(apart / 12, best))) {
                best = apart / 12;
                found = true;
            }
        }
        if (found) {
            n.fate = note_fate::merged;
            n.reason = drop_reason::none;
            n.fold = static_cast<int8_t>(best);
            n.sounding = static_cast<uint8_t>(unfolded + 12 * best);
        }
    }
}

// A place on a free string for one of the column's rescuable notes.
struct fold_choice {
    uint32_t note = 0;
    int octaves = 0, unfolded = 0, string = 0, fret = 0;
};

// The order among places: the fewest octaves (then up), then the higher
// note, then the earlier note of one pitch, then the lower fret (strings
// come from 1, so of equal frets the higher string stands).
bool better_fold(const fold_choice& c, const fold_choice& best)
{
    if (c.octaves != best.octaves)
        return fewer_octaves(c.octaves, best.octaves);
    if (c.unfolded != best.unfolded)
        return c.unfolded > best.unfolded;
    if (c.note != best.note)
        return false;
    return c.fret < best.fret;
}

// Step 2: the best place on a free string, within the window, for any of
// the rescuable notes; false when there is none. The melody stays on top:
// a note below the column's highest never goes above it.
bool best_fold(const arranged_note* notes, uint32_t count, const column_sound& sound, const fret_window& window,
               const guitar& g, int move, fold_choice& best)
{
    const int top = top_fret(g);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!rescuable(notes[i]))
            continue;
        const int unfolded = notes[i].pitch + move;
        for (int string = 1; string <= string_count(g); ++string) {
            if ((sound.strings >> string) & 1u)
                continue;
            const int open = sounding_pitch(g, string, 0);
            // The fret of each octave of the note on this string.
            for (int fret = ((unfolded - open) % 12 + 12) % 12; fret <= top; fret += 12) {
                const int pitch = open + fret;
                if (pitch > 127 || !window.allows(fret) || !fret_on_string(g, string, fret))
                    continue;
                if (pitch > sound.highest && unfolded < sound.highest)
                    continue;
                const fold_choice c{i, (pitch - unfolded) / 12, unfolded, string, fret};
                if (!found || better_fold(c, best)) {
                    best = c;
                    found = true;
                }
            }
        }
    }
    return found;
}

void place_fold(arranged_note& n, const fold_choice& c)
{
    n.fate = c.octaves == 0 ? note_fate::played : note_fate::folded;
    n.reason = drop_reason::none;
    n.fold = static_cast<int8_t>(c.octaves);
    n.sounding = static_cast<uint8_t>(c.unfolded + 12 * c.octaves);
    n.string = static_cast<uint8_t>(c.string);
    n.fret = static_cast<uint8_t>(c.fret);
}

}  // namespace

octave_rescue::octave_rescue(const arrange_settings& settings, int move)
    : instrument_(settings.instrument),
      span_(std::clamp(settings.span, 1, fingering_max_fret + 1)),
      move_(move),
      on_(settings.fold && settings.method == fingering_method::playable)
{
}

void octave_rescue::column(arranged_note* notes, uint32_t count) const
{
    if (!on_ || !std::any_of(notes, notes + count, rescuable))
        return;
    column_sound sound;
    for (uint32_t i = 0; i < count; ++i)
        if (notes[i].string != 0)
            sound.add(notes[i].sounding, notes[i].string, notes[i].fret);
    if (sound.count == 0)
        return;  // nothing sounds to keep notes by (a column is never emptied by the fingering)
    // The window is the hand's before any fold: a folded note never moves it.
    const fret_window window(sound, span_, instrument_.stretch);
    // Each fold frees no string and may give a later note a pitch class to
    // merge into, so merging and folding alternate until nothing moves.
    for (;;) {
        merge_octave_doublings(notes, count, sound, move_);
        fold_choice best;
        if (!best_fold(notes, count, sound, window, instrument_, move_, best))
            return;
        place_fold(notes[best.note], best);
        sound.add(notes[best.note].sounding, best.string, best.fret);
    }
}
