/*
 * Writes the two lines a solo part adds to the text and parses the header one back. The header's
 * writer and parser share the same two constants, so their wording cannot drift apart. Track
 * numbers are 1-based in the text and 0-based in memory, and the melody's track is the first of
 * the list.
 */
#include "tabtext/solo_text.h"

#include <charconv>

namespace {

constexpr std::string_view header_start = "Solo: tracks ";
constexpr std::string_view header_middle = " as one guitar (the melody from track ";

}  // namespace

std::string solo_header_line(const solo_part& part)
{
    std::string line(header_start);
    line += solo_track_list(part.tracks);
    line += header_middle;
    line += part.tracks.empty() ? std::string("-") : std::to_string(part.tracks[0] + 1);
    return line + ")";
}

bool parse_solo_header(std::string_view line, std::vector<size_t>& tracks)
{
    tracks.clear();
    if (line.substr(0, header_start.size()) != header_start)
        return false;
    line.remove_prefix(header_start.size());
    for (;;) {
        size_t number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
        // A leading blank or sign is no number here, and track 0 is refused because 1 is taken off
        // below. Tracks already read stay in the list after a failure.
        if (error != std::errc() || number == 0 || number > 65536)
            return false;
        tracks.push_back(number - 1);
        line.remove_prefix(static_cast<size_t>(end - line.data()));
        if (line.substr(0, 2) != ", ")
            break;
        line.remove_prefix(2);
    }
    // The rest names the melody's track again: the first of the list.
    return line == std::string(header_middle) + std::to_string(tracks[0] + 1) + ")";
}

std::string solo_voices_line(const solo_part& part)
{
    std::string line = "Voices:";
    for (size_t k = 0; k < part.tracks.size(); ++k) {
        // One slot for each voice 0 to 2; a left_out note has none, so it must be skipped before
        // its voice is used as an index.
        uint64_t by_voice[3] = {};
        for (const note_origin& o : part.origin)
            if (o.track == part.tracks[k] && o.voice != solo_voice::left_out)
                ++by_voice[static_cast<size_t>(o.voice)];
        line += k == 0 ? " track " : "; track ";
        line += std::to_string(part.tracks[k] + 1) + ":";
        bool any = false;
        for (size_t v = 0; v < 3; ++v) {
            if (by_voice[v] == 0)
                continue;
            line += any ? ", " : " ";
            line += std::to_string(by_voice[v]) + " " + solo_voice_name(static_cast<solo_voice>(v));
            any = true;
        }
        if (!any)
            line += " no notes";
    }
    const solo_voice_counts c = count_voices(part);
    if (c.thinned != 0)
        line += "; " + std::to_string(c.thinned) + " notes thinned";
    return line;
}
