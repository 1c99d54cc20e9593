/*
 * Turns the leading input bytes into run settings and moves songs and results through files in a
 * temporary directory whose path is kept for the whole process. Failing to make the directory or
 * write a file aborts, so a broken setup is not taken for a result. The bar count reads the tracks
 * held in the note store, so a conversion must have filled it first.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

#include "core/run_state.h"
#include "tablature/note_store.h"
#include "tablature/track_output.h"

namespace {

std::string directory;

// Files go first because rmdir removes only an empty directory; subdirectories are not descended
// into.
void remove_private_directory()
{
    if (directory.empty())
        return;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((directory + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(directory.c_str());
}

}

// Reads p[0] to p[5], so the caller must have checked that the whole prefix is there.
run_settings settings_from(const uint8_t* p, bool desktop)
{
    run_settings s;
    tab_options_record& o = s.options;
    o.debug = p[0] & 1;
    o.analyze = (p[0] >> 1) & 1;
    o.raw_track = (p[0] >> 2) & 1;
    o.print_tab = ((p[0] >> 3) & 1) ? 0 : 1;
    o.force_fit = (p[0] >> 4) & 1;
    o.override_errors = (p[0] >> 5) & 1;
    o.show_channel = (p[0] >> 6) & 1;
    o.show_special = (p[0] >> 7) & 1;
    o.show_chords = p[1] & 1;
    o.wait_return = (p[1] >> 1) & 1;
    // The version line makes the run read nothing: keep it rare.
    o.show_version = (p[1] & 0xFC) == 0xFC;
    o.midi_file_given = 1;
    // Bytes from 0xE0 up give -16 to 15, so some of them still land on 0 to 3.
    o.tuning = p[2] < 0xE0 ? p[2] % 4 : p[2] - 0xF0;
    o.transpose = static_cast<int16_t>(p[3] % 81 - 40);
    if (!desktop)
        o.tab_line_count = static_cast<int16_t>(10 + p[4] % 51);
    else if (p[4] < 0xF0)
        o.tab_line_count = static_cast<int16_t>(1 + p[4] % 60);
    else
        o.tab_line_count = static_cast<int16_t>(0xF8 - p[4]) * 4096;  // -28672 to 32767
    // 0xC4 gives 4, for example; lower bytes keep the default of -1.
    if (desktop && p[5] >= 0xC0)
        s.allocations_left = p[5] - 0xC0;
    return s;
}

const std::string& private_directory()
{
    if (directory.empty()) {
        const char* base = std::getenv("QUINTARO_FUZZ_DIR");
        std::string pattern = std::string(base != nullptr ? base : "/dev/shm") + "/quintaro-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        directory = name.data();
        atexit(remove_private_directory);
    }
    return directory;
}

void write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

std::string read_whole_file(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, not as an error.
    if (file == nullptr)
        return text;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    fclose(file);
    return text;
}

uint64_t bar_columns_in_store()
{
    uint64_t bars = 0;
    for (const track_record* track = track_list; track != nullptr; track = track->next) {
        const uint32_t bar = bar_length(track->time_sig_numerator, track->time_sig_denominator);
        // A zero length would divide by zero below.
        if (bar == 0)
            continue;
        // Ticks left over carry into the next note: with bars of 288, deltas 300 and 280 count one
        // bar each and leave 12, then 4.
        uint32_t ticks = 0;
        for_each_note(*track, [&](const note_entry& note) {
            ticks += static_cast<uint32_t>(note.dt);
            bars += ticks / bar;
            ticks %= bar;
        });
    }
    return bars;
}

void check_line_ends(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF at byte 0 has nothing before it and fails too; a CR without an LF passes.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            fprintf(stderr, "a lone LF at byte %zu of the output\n", i);
            abort();
        }
    }
}
