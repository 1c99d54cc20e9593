/*
 * Starts the real program for the end-to-end suites and makes the inputs they feed it. The song
 * builders return whole MIDI files in memory, which a test writes to a scratch folder or sends to
 * standard input. run_quintaro packs its arguments into one request and hands back what
 * run_program reports. The text and folder helpers turn what a run leaves into values that compare
 * directly.
 */
#include "tests/console/console_fixture.h"

#include <algorithm>
#include <dirent.h>
#include <sstream>

program_result run_quintaro(const std::string& directory, const std::vector<std::string>& args, const std::string& input)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = args;
    request.directory = directory;
    request.input = input;
    request.seconds = 60;
    return run_program(request);
}

namespace {

bytes program_change(int channel, int program)
{
    // Channels count from 0 in the status byte: channel 1 gives 0xC0 | 1 = 0xC1, which users know
    // as channel 2.
    return vlq(0) + bytes{static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)};
}

}

bytes simple_song()
{
    // A note_on with velocity 0 ends the note; 96 ticks at 96 per quarter make a quarter note.
    return midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_on(96, 0, 64, 0) + note_on(0, 0, 67, 90) +
                                note_on(96, 0, 67, 0) + note_on(0, 0, 71, 90) + note_on(96, 0, 71, 0) + end_of_track()});
}

bytes two_track_song()
{
    return midi_file_of(1, 96, {
        meta_text(0, 3, "Guitar") + program_change(0, 25) + note_on(0, 0, 64, 90) + note_on(96, 0, 64, 0) +
            note_on(0, 0, 76, 90) + note_on(96, 0, 76, 0) + end_of_track(),
        meta_text(0, 3, "Bass") + program_change(1, 33) + note_on(0, 1, 40, 90) + note_on(192, 1, 40, 0) + end_of_track(),
    });
}

bytes song_with_drums()
{
    return midi_file_of(0, 96, {note_on(0, 0, 52, 90) + note_on(0, 9, 35, 100) + note_on(96, 0, 52, 0) +
                                note_on(0, 9, 35, 0) + note_on(0, 0, 57, 90) + note_on(96, 0, 57, 0) + end_of_track()});
}

bytes damaged_song()
{
    // The header announces two tracks and the file holds one.
    return header_chunk(1, 2, 96) + track_chunk(note_on(0, 0, 64, 90) + note_on(96, 0, 64, 0) + end_of_track());
}

std::vector<std::string> folder_names(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. The sort is by byte, so Song.txt comes before a.txt.
    std::sort(names.begin(), names.end());
    return names;
}

std::string without_cr(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // A CR goes only if an LF follows at once: CR CR LF keeps its first CR.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
