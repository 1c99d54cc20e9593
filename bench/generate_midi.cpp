// quintaro_generate: writes a large, realistic Standard MIDI File made from
// a seed, or counts the sounding notes of an existing file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/midi_generator.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a mistake.
void usage(FILE* to)
{
    std::fputs(
        "Usage: quintaro_generate [options] OUTPUT.mid\n"
        "       quintaro_generate --count FILE.mid\n"
        "\n"
        "  --tracks N            track chunks (default 16)\n"
        "  --notes N             sounding notes per track (default 400000)\n"
        "  --seed N              the same seed gives the same bytes (default 1)\n"
        "  --division N          ticks per quarter note (default 96)\n"
        "  --small               a tiny file whose shape and features come from the\n"
        "                        seed (1-3 tracks, 8-40 notes each), for fuzzing\n"
        "  --stats               print 'bytes B notes N in-range R' after writing\n"
        "  --count FILE          print the note-ons with velocity above 0 in FILE\n"
        "\n"
        "Features, all on unless turned off:\n"
        "  --no-chords --no-running-status --no-controllers --no-sysex --no-texts\n"
        "  --no-time-signatures --no-tempo --no-note-off --in-range\n",
        to);
}

// Accepts decimal text only when nothing follows the digits, so 12x fails, and leaves value
// untouched on failure. strtoull reports overflow through errno alone, which is why errno is
// cleared first. It would also turn -1 into 18446744073709551615, hence the test for a leading
// minus.
bool number(const char* text, uint64_t& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == '-')
        return false;
    value = parsed;
    return true;
}

// Gives an empty vector for a file that cannot be opened as well as for an empty one. With --count
// both end as not well-formed, because a header takes at least 14 bytes.
std::vector<uint8_t> read_whole(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return bytes;
    uint8_t block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(in);
    return bytes;
}

}

// Exit status 2 stands for a wrong command line, 1 for a file that could not be counted or
// written, 0 for success.
int main(int argc, char** argv)
{
    generator_options options;
    bool small_tracks_given = false;
    bool small_notes_given = false;
    bool stats = false;
    const char* output = nullptr;

    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        uint64_t value = 0;
        // Reads the argument after the option into value and moves i past it, so that the loop
        // does not take the number for an output name. It exits when the number is missing,
        // malformed or above max, so the narrowing casts below cannot lose bits.
        auto numeric = [&](uint64_t max) {
            if (i + 1 >= argc || !number(argv[i + 1], value) || value > max) {
                std::fprintf(stderr, "quintaro_generate: %s needs a number up to %llu\n", word.c_str(),
                             static_cast<unsigned long long>(max));
                std::exit(2);
            }
            ++i;
        };
        if (word == "--tracks") {
            // The header stores the track count in 16 bits.
            numeric(65535);
            options.tracks = static_cast<uint32_t>(value);
            small_tracks_given = true;
        } else if (word == "--notes") {
            numeric(100000000);
            options.notes_per_track = static_cast<uint32_t>(value);
            small_notes_given = true;
        } else if (word == "--seed") {
            numeric(UINT64_MAX);
            options.seed = value;
        } else if (word == "--division") {
            // The top bit of the division field marks SMPTE time, which leaves 15 bits for ticks
            // per quarter note. A 0 passes here and is taken by generate_midi as not set.
            numeric(0x7FFF);
            options.division = static_cast<int>(value);
        } else if (word == "--small") {
            options.small = true;
        } else if (word == "--stats") {
            stats = true;
        } else if (word == "--count") {
            if (i + 1 >= argc) {
                usage(stderr);
                return 2;
            }
            // Counting ends the program from inside the loop, so arguments after the file name are
            // not looked at.
            std::vector<uint8_t> bytes = read_whole(argv[i + 1]);
            int64_t notes = count_sounding_notes(bytes.data(), bytes.size());
            if (notes < 0) {
                std::fprintf(stderr, "quintaro_generate: %s is not a well-formed MIDI file\n", argv[i + 1]);
                return 1;
            }
            std::printf("%lld\n", static_cast<long long>(notes));
            return 0;
        } else if (word == "--no-chords") {
            options.chords = false;
        } else if (word == "--no-running-status") {
            options.running_status = false;
        } else if (word == "--no-controllers") {
            options.controllers = false;
        } else if (word == "--no-sysex") {
            options.system_exclusive = false;
        } else if (word == "--no-texts") {
            options.texts = false;
        } else if (word == "--no-time-signatures") {
            options.time_signatures = false;
        } else if (word == "--no-tempo") {
            options.tempo = false;
        } else if (word == "--no-note-off") {
            options.note_off_events = false;
        } else if (word == "--in-range") {
            options.outside_range = false;
        } else if (word == "--help" || word == "-h") {
            usage(stdout);
            return 0;
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            std::fprintf(stderr, "quintaro_generate: unknown option %s\n", word.c_str());
            usage(stderr);
            return 2;
        } else {
            // A lone "-" arrives here too and later selects stdout. Of several names the last one
            // counts.
            output = argv[i];
        }
    }
    if (output == nullptr) {
        usage(stderr);
        return 2;
    }
    // Handled after the loop, so that --small works the same before or after --tracks and --notes.
    if (options.small) {
        splitmix64 shape(options.seed ^ 0x5A11F11Eull);
        // Both numbers are drawn even if an option replaces one of them. Giving --tracks thus
        // leaves the note count that the seed stands for unchanged.
        uint32_t tracks = static_cast<uint32_t>(shape.between(1, 3));
        uint32_t notes = static_cast<uint32_t>(shape.between(8, 40));
        if (!small_tracks_given)
            options.tracks = tracks;
        if (!small_notes_given)
            options.notes_per_track = notes;
    }

    generated_midi file = generate_midi(options);
    FILE* out = std::string(output) == "-" ? stdout : std::fopen(output, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "quintaro_generate: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
    // The flush or close stands before the &&, so it happens even after a short fwrite. Buffered
    // data may fail to reach the disk only at this point, so its result counts as well.
    written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "quintaro_generate: writing %s failed\n", output);
        return 1;
    }
    if (stats)
        std::fprintf(out == stdout ? stderr : stdout, "bytes %zu notes %llu in-range %llu\n", file.bytes.size(),
                     static_cast<unsigned long long>(file.sounding_notes),
                     static_cast<unsigned long long>(file.pitches_in_guitar_range));
    return 0;
}
