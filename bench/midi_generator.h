// Large, realistic Standard MIDI Files made from a seed, for benchmarks and
// for the fuzzers' seed corpus, and a counter of the notes a file sounds.
//
// The same options give the same bytes on every machine and library: the
// generator draws from its own splitmix64 stream and uses no standard
// random distributions. Every track holds exactly `notes_per_track`
// note-ons with a velocity above 0 (the notes the converter stores).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct generator_options {
    uint32_t tracks = 16;
    uint32_t notes_per_track = 400000;
    uint64_t seed = 1;
    int division = 0;  // ticks per quarter note; 0: 96, or 96 or 480 by the seed for small files
    // Tiny files with every feature packed close together, for fuzzing.
    bool small = false;

    // Features; each can be turned off.
    bool chords = true;           // 2 to 4 notes starting together
    bool running_status = true;   // status bytes left out wherever they repeat
    bool controllers = true;      // control change, program, pitch wheel, pressure, aftertouch
    bool system_exclusive = true;
    bool texts = true;            // names, copyright, text, lyrics, markers
    bool time_signatures = true;  // changing often, 2/4 3/4 4/4 6/8 12/8
    bool tempo = true;
    bool outside_range = true;    // some pitches outside 40-88, a drum track
    bool note_off_events = true;  // some 0x80 note-offs besides velocity-0 note-ons
};

struct generated_midi {
    std::vector<uint8_t> bytes;
    uint64_t sounding_notes = 0;  // note-ons with a velocity above 0
    uint64_t pitches_in_guitar_range = 0;  // of those, pitches 40 to 88
};

generated_midi generate_midi(const generator_options& options);

// What a Standard MIDI File holds, event by event (running status
// understood): false when the bytes are not a well-formed file.
struct midi_census {
    uint64_t tracks = 0;
    uint64_t sounding_notes = 0;  // note-ons with a velocity above 0
    uint64_t pitches_in_guitar_range = 0;
    uint64_t silent_note_ons = 0;  // velocity 0: note-offs by another name
    uint64_t note_offs = 0;
    uint64_t aftertouch = 0;
    uint64_t controllers = 0;
    uint64_t programs = 0;
    uint64_t pressure = 0;
    uint64_t pitch_wheel = 0;
    uint64_t system_exclusive = 0;
    uint64_t running_status_events = 0;  // channel events without a status byte
    uint64_t meta[128] = {};             // by type (the low seven bits)
};
bool take_census(const uint8_t* data, size_t size, midi_census& census);

// The census's sounding notes, or -1 for a damaged file.
int64_t count_sounding_notes(const uint8_t* data, size_t size);

// The generator's random stream, public so that benchmarks can build
// inputs of their own from it.
struct splitmix64 {
    uint64_t state;
    explicit splitmix64(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1 (n above 0); the tiny modulo bias does not matter here.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<uint32_t>(high - low + 1))); }
    // True with probability per_mille / 1000.
    bool chance(uint32_t per_mille) { return below(1000) < per_mille; }
};
