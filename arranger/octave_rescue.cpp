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
    std::array<int, guitar_string_count> pitches{};
    int count = 0;
    uint32_t strings = 0;  // bit s: string s (1..6) is taken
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

    // Frets a folded note may take: open, or where the hand already is.
    const int top = top_fret(instrument_);
    int window = 0;
    if (sound.low_fret > 0)
        window = std::min(span_, std::max(fingering_weights::easy_stretch_frets, sound.high_fret - sound.low_fret + 1));
    const auto fret_allowed = [&](int fret) {
        return fret == 0 || (window > 0 && fret >= sound.low_fret && fret - sound.low_fret < window);
    };

    for (;;) {
        // Octave doublings merge into the nearest note of their pitch class.
        for (uint32_t i = 0; i < count; ++i) {
            arranged_note& n = notes[i];
            if (!rescuable(n))
                continue;
            const int unfolded = n.pitch + move_;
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

        // Of the rest, the one that folds by the fewest octaves (then up,
        // then the higher note) onto a free string, at its lowest fret
        // (then the higher string).
        struct choice {
            uint32_t note = 0;
            int octaves = 0, unfolded = 0, string = 0, fret = 0;
        };
        choice best;
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!rescuable(notes[i]))
                continue;
            const int unfolded = notes[i].pitch + move_;
            for (int string = 1; string <= guitar_string_count; ++string) {
                if ((sound.strings >> string) & 1u)
                    continue;
                const int open = sounding_pitch(instrument_, string, 0);
                // The fret of each octave of the note on this string.
                int fret = ((unfolded - open) % 12 + 12) % 12;
                for (; fret <= top; fret += 12) {
                    const int pitch = open + fret;
                    if (pitch > 127 || !fret_allowed(fret))
                        continue;
                    // The melody stays on top.
                    if (pitch > sound.highest && unfolded < sound.highest)
                        continue;
                    const choice c{i, (pitch - unfolded) / 12, unfolded, string, fret};
                    bool better = !found;
                    if (found) {
                        if (c.octaves != best.octaves)
                            better = fewer_octaves(c.octaves, best.octaves);
                        else if (c.unfolded != best.unfolded)
                            better = c.unfolded > best.unfolded;
                        else if (c.note != best.note)
                            better = false;  // the same pitch: the earlier note
                        else
                            better = c.fret < best.fret;  // strings come from 1, so of equal frets the higher stands
                    }
                    if (better) {
                        best = c;
                        found = true;
                    }
                }
            }
        }
        if (!found)
            return;
        arranged_note& n = notes[best.note];
        n.fate = best.octaves == 0 ? note_fate::played : note_fate::folded;
        n.reason = drop_reason::none;
        n.fold = static_cast<int8_t>(best.octaves);
        n.sounding = static_cast<uint8_t>(best.unfolded + 12 * best.octaves);
        n.string = static_cast<uint8_t>(best.string);
        n.fret = static_cast<uint8_t>(best.fret);
        sound.add(n.sounding, best.string, best.fret);
    }
}
