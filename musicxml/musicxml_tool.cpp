// quintaro_musicxml_tool: writes a MIDI file's arrangement as MusicXML (or
// as the playable JSON) on standard output, for trying the writer by hand
// before a front end offers it. Not installed.
//   quintaro_musicxml_tool [--classic] [--json] [--capo N] [--tuning T] FILE.mid
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "musicxml/musicxml.h"
#include "tabtext/playable_json.h"

// Exit status 2 means the arguments were wrong, and 1 means the file could not be opened, read as
// MIDI or written as MusicXML. Messages go to standard error so that standard output carries just
// the score.
int main(int argc, char** argv)
{
    playable_request request;
    bool json = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--classic") {
            request.arrange.method = fingering_method::classic;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--capo" && i + 1 < argc) {
            // The pre-increment takes the value along with its option, so the loop does not see
            // the number as a file name.
            request.arrange.instrument.capo = std::atoi(argv[++i]);
        } else if (a == "--tuning" && i + 1 < argc) {
            std::string error;
            if (!parse_tuning(argv[++i], request.arrange.instrument, error)) {
                std::fprintf(stderr, "quintaro_musicxml_tool: %s\n", error.c_str());
                return 2;
            }
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "usage: quintaro_musicxml_tool [--classic] [--json] [--capo N] [--tuning T] FILE.mid\n");
            return 2;
        }
    }
    // Binary mode keeps the platform from translating line ends, which would shift the chunk
    // lengths inside the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quintaro_musicxml_tool: cannot open %s\n", path.c_str());
        return 1;
    }
    // Stream buffer iterators take the bytes raw; formatted input would skip those that look like
    // white space.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const score_reading reading = read_score(bytes.data(), bytes.size());
    // Only an invalid reading stops here. An incomplete one still holds the tracks read before the
    // damage and goes on to the writer.
    if (reading.grade == score_grade::invalid) {
        std::fprintf(stderr, "quintaro_musicxml_tool: %s\n", reading.message.c_str());
        return 1;
    }
    request.file_name = path;
    // The length is passed along because a string_view need not end in a zero byte.
    const text_sink out = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
    if (json) {
        write_playable_json(reading.value, request, out);
        return 0;
    }
    const std::string error = write_musicxml(reading.value, request, out);
    if (!error.empty()) {
        std::fprintf(stderr, "quintaro_musicxml_tool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
