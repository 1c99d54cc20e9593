// quintaro_fuzz_seeds: writes the seed corpus of every fuzz target.
//
//   quintaro_fuzz_seeds DIRECTORY [song.mid...]
//
// makes DIRECTORY/run, desktop_run, switches, chord_name, options_file and
// score (the MIDI files of the run seeds without their settings prefix).
// The run seeds are a settings prefix (fuzz_support.h) and a MIDI file: files
// spelled here with one feature each, the small files of the bench generator
// where it is built in, and the MIDI files named on the command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/midi_builder.h"
#ifdef QUINTARO_HAVE_GENERATOR
#include "bench/midi_generator.h"
#endif

namespace {

std::string root;
int written = 0;

void put(const std::string& target, const std::string& name, const bytes& data)
{
    std::string path = root + "/" + target + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (!data.empty() && std::fwrite(data.data(), 1, data.size(), file) != data.size()) ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ++written;
}

bytes read_file(const char* path)
{
    bytes data;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    int c;
    while ((c = std::fgetc(file)) != EOF)
        data.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return data;
}

// Settings prefixes: plain; everything shown with the trace, through a pipe;
// forced onto the neck in another tuning; errors overridden, raw tracks, no
// tablature, and in tab a store that runs out of memory.
const bytes prefixes[] = {
    {0x00, 0x00, 0x00, 40, 16, 0x00},
    {0xC3, 0x01, 0x00, 40, 16, 0x01},
    {0x50, 0x01, 0x02, 45, 0, 0x00},
    {0x2C, 0x00, 0x01, 35, 40, 0xC4},
};

void put_song(const std::string& name, const bytes& midi)
{
    int i = 0;
    for (const bytes& prefix : prefixes) {
        put("run", name + "-" + std::to_string(i), prefix + midi);
        put("desktop_run", name + "-" + std::to_string(i), prefix + midi);
        ++i;
    }
    // The score reader takes the file alone.
    put("score", name, midi);
}

bytes all_event_kinds()
{
    return note_on(0, 0, 64, 80) + spell("10 A0 40 20  10 B0 07 64  10 C0 05  10 D0 30  10 E0 00 40") +
           note_off(10, 0, 64) + spell("00 F0 05 7E 7F 09 01 F7  00 F0 02 7E 7F  00 F7  00 F1") +
           meta(0, 0x00, {0x00, 0x01}) + meta(0, 0x20, {0x05}) + meta(0, 0x21, {0x00}) + meta(0, 0x51, {7, 0xA1, 0x20}) +
           meta(0, 0x54, {0, 0, 0, 0, 0}) + meta(0, 0x59, {0xFF, 0}) + meta(0, 0x74, {1}) + meta(0, 0x7F, {1, 2}) +
           note_on(96, 9, 36, 100) + end_of_track();
}

bytes texts()
{
    bytes events;
    for (int type = 1; type <= 15; ++type)
        events = events + meta_text(0, type, "Text\x01\t" + std::string(1, static_cast<char>(0xE9)) + " \r\n");
    return events + meta_text(0, 3, std::string(120, 'n')) + note_on(0, 0, 60, 9) + end_of_track();
}

bytes chords_in_bars()
{
    bytes events = time_signature(0, 3, 2);
    const int chord[] = {60, 64, 67};
    for (int bar = 0; bar < 6; ++bar)
        for (int i = 0; i < 3; ++i)
            events = events + note_on(i == 0 ? 288 : 0, 0, chord[i] + bar, 64);
    return events + end_of_track();
}

bytes running_status()
{
    return note_on(0, 3, 60, 64) + spell("60 3E 40  60 40 00  00 41 40  81 80 00 43 40") + end_of_track();
}

bytes out_of_range()
{
    return note_on(0, 0, 20, 64) + note_on(10, 0, 127, 64) + note_on(10, 0, 39, 64) + note_on(10, 0, 100, 64) +
           end_of_track();
}

void run_seeds(int argc, char** argv)
{
    put_song("every-event", midi_file_of(0, 96, {all_event_kinds()}));
    put_song("texts", midi_file_of(1, 96, {texts(), note_on(0, 1, 50, 9) + end_of_track()}));
    put_song("chords", midi_file_of(1, 96, {chords_in_bars(), chords_in_bars()}));
    put_song("running-status", midi_file_of(0, 480, {running_status()}));
    put_song("range", midi_file_of(2, 96, {out_of_range(), bytes{}, out_of_range()}));
    put_song("no-tracks", header_chunk(1, 0, 96));
    put_song("smpte", midi_file_of(0, static_cast<int>(0xE728), {running_status()}));
    put_song("ends-early", header_chunk(1, 3, 96) + track_chunk(running_status()) + spell("\"MTrk\" 00 00 00 20 00 90 3C"));
    put_song("two-meta-statuses", midi_file_of(0, 96, {spell("00 FF 2F 00 2F 00") + note_on(0, 0, 60, 9) + end_of_track()}));
#ifdef QUINTARO_HAVE_GENERATOR
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        // The shape that quintaro_generate --small draws: 1 to 3 tracks of 8 to 40 notes.
        generator_options options;
        options.small = true;
        options.seed = seed;
        splitmix64 shape(seed ^ 0x5A11F11Eull);
        options.tracks = static_cast<uint32_t>(shape.between(1, 3));
        options.notes_per_track = static_cast<uint32_t>(shape.between(8, 40));
        put_song("generated-" + std::to_string(seed), generate_midi(options).bytes);
    }
#endif
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        size_t slash = name.find_last_of('/');
        put_song("file-" + name.substr(slash == std::string::npos ? 0 : slash + 1), read_file(argv[i]));
    }
}

void switches_seeds()
{
    const std::vector<std::vector<std::string>> lines = {
        {"song.mid"},
        {"-h", "-l", "song.mid"},
        {"-d", "-c", "12", "-t", "-3", "-g", "2", "song.mid"},
        {"-p", "-a", "-d", "-f", "-o", "-s", "-l", "-h", "-r", "-w", "song.mid"},
        {"-n", "out.txt", "-d", "song.mid"},
        {"-n", "song.mid", "song.mid"},
        {"-n", "a.txt", "-n", "b.txt", "-v"},
        {"-v"},
        {"-c", "65546", "-t", "+40", "-g", "x", "a.mid", "b.mid"},
        {"-Analyze", "-", "-c"},
        {},
    };
    int i = 0;
    for (const std::vector<std::string>& line : lines) {
        bytes data{'t', 'a', 'b', 'c', 'l', 'i'};
        for (const std::string& word : line) {
            data.push_back(0);
            data.insert(data.end(), word.begin(), word.end());
        }
        put("switches", "line-" + std::to_string(i++), data);
    }
}

void chord_name_seeds()
{
    const char* names[] = {"C", " C#m7 ", "Bb", "b-m7", "e-", "f-7", "C-", "a#m", "  ", "Dm7\t\r\n", "G-m",
                           "c - ", "X", "Am7  ", "-"};
    int i = 0;
    for (const char* name : names) {
        std::string text = name;
        put("chord_name", "name-" + std::to_string(i++), bytes(text.begin(), text.end()));
    }
}

// Options files of tab: the signature and thirteen 16-bit fields, low byte
// first, in the order debug, analyze, raw_track, show_version, print_tab,
// force_fit, override_errors, show_channel, show_special, show_chords,
// transpose, tab_line_count, tuning.
void options_file_seeds()
{
    const std::vector<std::vector<int>> records = {
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 26, 0},
        {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, -30, 1, 3},
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 30, 10, 5},
        {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 26, 0},
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 27, 0},
    };
    int i = 0;
    for (const std::vector<int>& fields : records) {
        bytes data{'Z', 'A', 'R', 'V', 'O', 'V', '1', '.', '9', 0};
        for (int value : fields) {
            data.push_back(static_cast<uint8_t>(value & 0xFF));
            data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
        put("options_file", "record-" + std::to_string(i++), data);
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quintaro_fuzz_seeds DIRECTORY [song.mid...]\n");
        return 2;
    }
    root = argv[1];
    for (const char* target : {"", "/run", "/desktop_run", "/switches", "/chord_name", "/options_file", "/score"})
        mkdir((root + target).c_str(), 0755);
    run_seeds(argc, argv);
    switches_seeds();
    chord_name_seeds();
    options_file_seeds();
    std::printf("%d seeds in %s\n", written, root.c_str());
    return 0;
}
