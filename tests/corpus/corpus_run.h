// One file of the corpus, measured: read, every track arranged with the
// playable and the classic method and in every tuning, and its text tab
// written and proved by the text check.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/corpus/corpus_measure.h"

struct check_tally {
    uint64_t files = 0;
    uint64_t passed = 0;
    uint64_t notes_checked = 0;
    std::vector<std::string> mismatches;  // the first few
    void add(const check_tally& other);
};

// One instrument's share of the corpus: the tracks it plays, measured as
// the guitar's are but over its own strings, and their text proved.
struct instrument_tally {
    uint64_t files = 0;  // files with a track played on it
    tally arranged;
    check_tally check;
    void add(const instrument_tally& other);
};

// The instruments the report measures besides the guitar: the bass plays
// the tracks of bass programs under --instrument auto, the others every
// track in their first tuning.
constexpr std::array<const char*, 3> measured_instruments = {"bass", "ukulele", "guitar-7"};

struct file_result {
    uint64_t files = 0;        // 1 when read, 0 when not a MIDI file at all
    uint64_t unreadable = 0;
    uint64_t incomplete = 0;   // damaged or cut short; what could be read is measured
    uint64_t tracks = 0;
    uint64_t notes = 0;
    tally playable;            // standard tuning, default settings
    tally classic;
    std::vector<tally> tunings;  // playable, one per tuning_names() entry
    check_tally check;         // default settings
    check_tally check_other;   // --marks, drop D, capo 2
    std::array<instrument_tally, measured_instruments.size()> instruments;
    std::vector<std::string> unread;  // why the first unreadable files could not be read
    void add(const file_result& other);
};

// The text check's second settings, as the report names them.
constexpr const char* other_check_settings = "--marks --tuning drop-d --capo 2";

// `name` is the file's name as the report shows it.
file_result measure_file(const std::string& path, const std::string& name);

// The instruments' shares of one score, into `into.instruments`.
void measure_instruments(const score& s, const std::string& name, file_result& into);
