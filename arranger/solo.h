// One guitar part from several tracks of a score (`--solo`): the tracks'
// notes merged into one track, each note's voice found (melody, bass or
// inner), the inner voices thinned to what one hand holds, and the rest
// arranged by the playable fingering like any track. Values in, values
// out; the caller owns everything returned.
//
// The melody is the highest note of each column on the first track named;
// the bass the lowest note of the other tracks (or, with one track, the
// lowest of a column of two keys or more); every other note is inner. A
// column keeps at most `solo_pitches` distinct keys and none above the
// melody (the fingering keeps a column's top note, which must be the
// melody's): the melody's key, the bass's and then the inner keys nearest
// the melody. Where the fingering still finds no room for a melody note
// (a column wider than the hand, or a fold refused because it would cross
// the bass), or reaches a column only by a hand shift faster than a hand
// moves, the column gives up its lowest inner key, then its bass, even
// the bass that alone starts the column: the melody is never dropped for
// the bass. A column of accompaniment alone that the hand cannot reach in
// time goes whole; a melody that is alone and still out of reach moves an
// octave towards the hand from where it sounded (once; reported as
// folded), and where it has moved already (a run climbing off the top of
// the neck, whose next note folds down a long way), the run of melody
// alone that leads to it, each note within half a second of the next,
// moves an octave towards it instead. The part is then arranged again. A thinned note that a string of its column sounds, or an
// octave of one, is merged into it; the others are dropped as too many
// pitches, so that every report that counts drops by reason counts them.
// The voices line (tabtext/solo_text.h) says how many were thinned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/arrangement.h"
#include "score/score.h"

// A column of a solo part sounds at most this many distinct keys, so that
// one hand frets no more than four notes of it.
constexpr int solo_pitches = 4;

enum class solo_voice : uint8_t {
    melody,
    bass,
    inner,
    left_out,  // on a channel not arranged (drums): no voice, counted apart
};

struct note_origin {
    uint32_t track;   // 0-based track of the score
    uint32_t source;  // index in that track's notes
    solo_voice voice;
    bool thinned;     // kept from the fingering: more keys in its column than one hand holds, or above the melody
    int8_t octave = 0;  // a melody note the hand reached only by a shift faster than a hand moves: placed this many
                        // octaves from its key (reported as folded)
};

struct solo_part {
    std::vector<size_t> tracks;       // 0-based, the melody's first
    score merged;                     // the file's tempos, meters and keys, and one track: the tracks' notes in onset order
    std::vector<note_origin> origin;  // per note of merged.tracks[0]
    arrange_settings settings;        // those it was made for: its columns are formed by their strum and channels
};

// The tracks of `s` a solo of "all" takes: every track with a note on an
// arranged channel, the one whose notes lie highest on average first (the
// melody's), then the others in file order. Empty when no track has one.
std::vector<size_t> solo_tracks_all(const score& s, const arrange_settings& settings);

// Merges `tracks` (0-based, the melody's first; repeats and tracks past
// the score are passed over), finds every note's voice and thins the
// columns for `settings`' guitar (arranging the part up to solo_pitches
// times to do so).
solo_part make_solo(const score& s, const std::vector<size_t>& tracks, const arrange_settings& settings);

// The part's track arranged: every note of merged.tracks[0] appears once
// with its fate (`source` indexes merged.tracks[0].notes), the thinned
// notes dropped as too many pitches in their columns.
arranged_track arrange_solo(const solo_part& part, const arrange_settings& settings);

// The merged score without its thinned notes, as the fingering is given
// it: a melody note the solo moved by an octave at that key, and a column
// whose notes at its first onset were all thinned starting its kept notes
// there. What a writer that reports no fates (MusicXML) and the choice of
// guitar are given.
score solo_kept_score(const solo_part& part);

// The voice of each note of solo_kept_score's track, in its order: what a
// writer of notation splits the part by (the melody one voice, the bass
// and inner notes the other), through an arranged note's `source`.
std::vector<solo_voice> solo_kept_voices(const solo_part& part);

// Tracks 1-based as the header shows them: "2, 3".
std::string solo_track_list(const std::vector<size_t>& tracks);

// Notes per voice and per track of the part (left-out notes not counted).
struct solo_voice_counts {
    uint64_t melody = 0, bass = 0, inner = 0, thinned = 0;
};
solo_voice_counts count_voices(const solo_part& part);

// The name of a voice as the text and JSON write it.
const char* solo_voice_name(solo_voice v);
