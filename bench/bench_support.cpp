/*
 * Supplies the benchmarks with repeatable input made by generate_midi: the raw events of one
 * track, a whole file on disk, decoded notes and filled tab columns. The later forms build on the
 * earlier: generated_columns takes generated_notes, which runs the real decoder over
 * generated_track_events. Decoder, store and placement share global state, so generated_notes
 * resets the settings first and frees the tracks once the notes are copied. A benchmark must
 * therefore set its own options after asking for notes or columns.
 */
#include "bench/bench_support.h"

#include <cstdlib>
#include <unistd.h>

#include "bench/midi_generator.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "midi/event_decoder.h"
#include "midi/midi_input.h"
#include "tablature/note_store.h"
#include "tablature/tab_line.h"

FILE* null_output()
{
    static FILE* sink = [] {
        FILE* f = std::fopen("/dev/null", "wb");
        // It stands for tabcli's standard output, and is never closed.
        if (f != nullptr)
            give_output_buffer(f, output_buffer::standard_output);
        return f;
    }();
    // Done on each call, not just the first: the sink is opened once, but out_stream may have been
    // pointed elsewhere since.
    out_stream = sink;
    return sink;
}

std::vector<uint8_t> generated_track_events(uint32_t notes, uint64_t seed, bench_part part)
{
    generator_options options;
    // Tracks are written in index order, so the file can end with the wanted one: mixed_part,
    // index 2, needs three. The loop below has no other end than finding it.
    options.tracks = part + 1;
    options.notes_per_track = notes;
    options.seed = seed;
    std::vector<uint8_t> file = generate_midi(options).bytes;
    // 14 header bytes, then per track "MTrk", a 4-byte length and the events.
    size_t position = 14;
    for (uint32_t t = 0;; ++t) {
        const uint8_t* p = file.data() + position + 4;
        size_t length = static_cast<size_t>(p[0]) << 24 | static_cast<size_t>(p[1]) << 16 |
                        static_cast<size_t>(p[2]) << 8 | p[3];
        if (t == part)
            return std::vector<uint8_t>(file.begin() + static_cast<long>(position + 8),
                                        file.begin() + static_cast<long>(position + 8 + length));
        position += 8 + length;
    }
}

namespace {

std::vector<std::string> temporary_files;

void remove_temporary_files()
{
    for (const std::string& path : temporary_files)
        unlink(path.c_str());
}

}

std::string generated_file_path(uint32_t tracks, uint32_t notes_per_track, uint64_t seed)
{
    generator_options options;
    options.tracks = tracks;
    options.notes_per_track = notes_per_track;
    options.seed = seed;
    std::vector<uint8_t> bytes = generate_midi(options).bytes;

    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/quintaro_bench_XXXXXX";
    // mkstemp writes the real name over the six X, so path is valid as a file name only from here
    // on.
    int fd = mkstemp(path.data());
    if (fd < 0)
        return std::string();
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    // The handler is registered with the first file only; at exit it goes through all the paths
    // listed by then.
    if (temporary_files.empty())
        std::atexit(remove_temporary_files);
    temporary_files.push_back(path);
    return path;
}

void reset_settings()
{
    tab_options = tab_options_record{};
    reset_engine_state();
    division = 480;
}

std::vector<bench_note> generated_notes(uint32_t notes, uint64_t seed, bench_part part)
{
    // The decoder itself turns the events into the store's notes.
    reset_settings();
    midi_file file;
    file.bytes = generated_track_events(notes, seed, part);
    track_bytes_left = static_cast<int32_t>(file.bytes.size());
    start_track();
    while (track_bytes_left > 0 && !end_of_input)
        if (read_event(file) == 0)
            break;

    std::vector<bench_note> result;
    result.reserve(notes);
    for_each_note(*current_track, [&](const note_entry& note) {
        result.push_back({note.pitch, note.channel, note.special, note.dt != 0});
    });
    free_tracks();
    return result;
}

std::vector<tab_column> generated_columns(uint32_t columns, uint64_t seed, bench_part part, int per_line)
{
    // The generator's groups have up to four notes, so 20000 columns ask for 80000 notes.
    std::vector<bench_note> notes = generated_notes(columns * 4, seed, part);
    tab_column fresh{};
    for (int16_t& fret : fresh.frets)
        fret = -1;
    fresh.info_label = empty_column;
    fresh.channel = -1;
    fresh.special = ' ';

    std::vector<tab_column> result;
    result.reserve(columns);
    tab_column column = fresh;
    hand_fret = 0;
    for (const bench_note& note : notes) {
        if (note.new_column && column.info_label != empty_column) {
            result.push_back(column);
            if (result.size() == columns)
                break;
            column = fresh;
            // The hand's position carries over from column to column, so it is cleared where a
            // line begins: with 26 per line, before columns 26, 52 and so on, counted from 0.
            if (result.size() % static_cast<size_t>(per_line) == 0)
                hand_fret = 0;
        }
        place_note(column, note.pitch, note.special, note.channel);
    }
    // Does something only when the notes ran out early: the first pass adds the column still being
    // filled, further passes repeat it.
    while (result.size() < columns)
        result.push_back(column);
    return result;
}
