// What the view must show under the playable fingering, stated apart from
// the model: the request a guitar choice makes and the writer's own text
// of it, without its trailing blanks, for the tests of both layers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "arranger/guitar.h"
#include "score/score.h"
#include "tabtext/playable_text.h"
#include "tests/support/midi_builder.h"

struct guitar_choice {
    std::string tuning = "standard";
    int capo = 0;
    octave_choice octave = octave_choice::automatic;
    fingering_method method = fingering_method::playable;
};

// Width 80, CR LF line ends, one track (0-based) or all (-1).
inline playable_request expected_request(const std::string& file, const guitar_choice& g, int track, size_t tracks)
{
    playable_request request;
    std::string error;
    EXPECT_TRUE(parse_tuning(g.tuning, request.arrange.instrument, error)) << error;
    request.arrange.instrument.capo = g.capo;
    request.arrange.octave = g.octave;
    request.arrange.method = g.method;
    request.text.width = 80;
    request.text.line_end = "\r\n";
    request.file_name = file;
    if (track >= 0) {
        request.tracks.assign(tracks, false);
        request.tracks[static_cast<size_t>(track)] = true;
    }
    return request;
}

inline score_reading score_of(const bytes& midi) { return read_score(midi.data(), midi.size()); }

inline std::string expected_text(const bytes& midi, const std::string& file, const guitar_choice& g, int track = -1)
{
    score_reading reading = score_of(midi);
    std::string text;
    write_playable_text(reading.value, expected_request(file, g, track, reading.value.tracks.size()),
                        [&text](std::string_view piece) { text.append(piece); });
    while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
        text.pop_back();
    return text;
}
