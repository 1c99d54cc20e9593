// Writes the songs of the Windows desktop test into a folder:
// song.mid is the three-track song of the desktop model's tests
// (windows/test_support/tab_fixture.cpp), whose views windows/testdata holds.
// Usage: windows_test_songs FOLDER
#include <cstdio>
#include <string>

#include "tests/support/midi_builder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_test_songs FOLDER\n");
        return 2;
    }
    const bytes song = midi_file_of(
        1, 96,
        {meta_text(0, 3, "Lead") + time_signature(0, 4, 2) + note_on(0, 0, 64, 90) + note_off(96, 0, 64) +
             note_on(0, 0, 67, 90) + note_off(96, 0, 67) + end_of_track(),
         meta_text(0, 3, "Silence") + end_of_track(),
         meta_text(0, 3, "Bass") + note_on(0, 1, 40, 80) + note_off(192, 1, 40) + end_of_track()});
    const std::string path = std::string(argv[1]) + "/song.mid";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(song.data(), 1, song.size(), file) != song.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "windows_test_songs: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
