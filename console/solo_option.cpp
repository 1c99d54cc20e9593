/*
 * Parses a --solo value in two stages and writes the solo in the format asked for. The words are
 * first checked alone, with no score at hand; later the same parser runs again and its numbers are
 * held against the score's tracks. Writing works with two matched pairs: the full score with a
 * request that names the solo tracks, and the kept notes as a score of their own with a request
 * that names none.
 */
#include "console/solo_option.h"

#include <algorithm>
#include <charconv>

#include "arranger/guitar_choice.h"
#include "console/arranged_output.h"
#include "arranger/solo.h"
#include "json/playable_json.h"
#include "musicxml/musicxml.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

// Track numbers in the order named; ranges run upwards (2-4 is 2, 3, 4).
std::optional<std::string> read_list(const std::string& text, std::vector<int>& numbers)
{
    numbers.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The search starts at the second character, so a leading minus is no range dash: "-3"
        // reaches the number test whole and is refused there.
        const size_t dash = item.find('-', 1);
        int low = 0, high = 0;
        const auto whole = [](const std::string& word, int& n) {
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
            // from_chars must use up the whole word, so "2x", the "3-4" left of "2-3-4" and the
            // empty item in "2,,3" are refused, as is a number too large for an int.
            return !word.empty() && word[0] != '-' && error == std::errc() && end == word.data() + word.size();
        };
        // Without a dash both ends read the same word, so "3" is the range 3 to 3; "2-" fails on
        // its empty second half.
        if (!whole(item.substr(0, dash), low) || !whole(dash == std::string::npos ? item : item.substr(dash + 1), high))
            return "--solo takes all or track numbers such as 2,3, not '" + text + "'";
        if (low < 1 || high < 1 || low > 65535 || high > 65535)
            return "--solo: '" + item + "' is outside 1-65535";
        if (low > high)
            return "--solo: range '" + item + "' runs backwards";
        for (int n = low; n <= high; ++n) {
            // Catches overlaps as well as repeats: "2-4,3" is refused at the second 3. After a
            // refusal `numbers` still holds what was read before it.
            if (std::find(numbers.begin(), numbers.end(), n) != numbers.end())
                return "--solo names track " + std::to_string(n) + " twice";
            numbers.push_back(n);
        }
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::string> solo_option_refusal(const std::string& text)
{
    if (text == "all")
        return {};
    std::vector<int> numbers;
    return read_list(text, numbers);
}

std::optional<std::string> solo_tracks_of(const std::string& text, const score& s, const arrange_settings& settings,
                                          std::vector<size_t>& tracks)
{
    tracks.clear();
    if (text == "all") {
        tracks = solo_tracks_all(s, settings);
        if (tracks.empty())
            return std::string("--solo all: no track holds notes to arrange");
        return {};
    }
    std::vector<int> numbers;
    if (std::optional<std::string> refused = read_list(text, numbers))
        return refused;
    // The order of the words is kept, so "3,1" gives the indices 2 and 0. read_list lets nothing
    // below 1 through, so n - 1 cannot wrap.
    for (int n : numbers) {
        if (static_cast<size_t>(n) > s.tracks.size())
            return "no track " + std::to_string(n) + " (the file has " + std::to_string(s.tracks.size()) + ")";
        tracks.push_back(static_cast<size_t>(n - 1));
    }
    return {};
}

arranged_outcome write_solo_arranged(const console_options& o, const std::string& name, const score_reading& reading,
                                     const text_sink& write)
{
    arranged_outcome outcome;
    const score& s = reading.value;
    playable_request request = request_of(o, name, s.tracks.size());
    if (const auto refused = solo_tracks_of(o.solo, s, request.arrange, request.solo)) {
        outcome.error = *refused;
        return outcome;
    }
    // The guitar is chosen for, and MusicXML (which reports no fates)
    // written from, the one track of the notes the solo keeps.
    const solo_part part = make_solo(s, request.solo, request.arrange);
    const score kept = solo_kept_score(part);
    playable_request kept_request = request;
    // The solo's indices count the tracks of `s` and would point at the wrong ones, or past the
    // end, in `kept`.
    kept_request.solo.clear();
    if (o.suggest) {
        if (!write(suggestion_table(kept, kept_request, request.text.line_end)))
            outcome.error = "the output stopped";
    } else {
        const guitar_choice chosen = choose_guitar(kept, {0}, {request.arrange, o.tuning_auto, o.capo_auto});
        // Both requests take the choice: text and JSON are written from `request`, MusicXML from
        // `kept_request`.
        request.arrange.instrument = kept_request.arrange.instrument = chosen.instrument;
        request.arrange.octave = kept_request.arrange.octave = chosen.octave;
        switch (o.format) {
        case console_format::text: {
            std::string text;
            outcome.error = write_playable_text(s, request, [&](std::string_view piece) {
                // With --check the pieces are gathered and written in one go afterwards, because
                // the checker takes the entire text; otherwise they go straight to `write`, whose
                // refusal is passed back.
                if (o.check)
                    text.append(piece);
                return o.check || write(piece);
            });
            if (o.check && outcome.error.empty() && !write(text))
                outcome.error = "the output stopped";
            if (o.check && outcome.error.empty()) {
                const text_check_result check = check_playable_text(text, s, request);
                if (!check.ok)
                    outcome.check_failure = check.mismatch.empty() ? "a mismatch" : check.mismatch;
            }
            break;
        }
        case console_format::musicxml: {
            // LF alone from the XML library: CR LF put in as it goes.
            char last = '\0';
            // The melody in voice 1, the bass and inner notes in voice 2.
            std::vector<uint8_t> voices;
            for (const solo_voice v : solo_kept_voices(part))
                voices.push_back(v == solo_voice::melody ? 1 : 2);
            outcome.error = write_musicxml(kept, kept_request, voices, [&](std::string_view piece) {
                return o.crlf ? write_crlf(write, piece, last) : write(piece);
            });
            break;
        }
        default:
            outcome.error = write_playable_json(s, request, write);
            break;
        }
    }
    // An incomplete reading still gets its output written; its message is reported only when no
    // earlier error stands.
    if (reading.grade != score_grade::complete && outcome.error.empty())
        outcome.error = reading.message.empty() ? "not a MIDI file" : reading.message;
    return outcome;
}
