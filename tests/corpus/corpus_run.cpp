/*
 * Measures one score file in every way the report needs and sums such results over a corpus.
 * measure_file reads the file, arranges each track that has notes with both methods and in every
 * tuning, writes the tab text and checks it against the score, then hands the score to
 * measure_instruments. An unreadable file returns early, with its message and no measurements. The
 * add methods merge results by summing counts and keeping only the first few example texts.
 */
#include "tests/corpus/corpus_run.h"

#include <fstream>
#include <iterator>

#include "arranger/arrange.h"
#include "arranger/guitar.h"
#include "score/score.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

// Appends in order until into holds most entries, so the examples of the results added first
// survive: with room for one more and three offered, one is taken.
template <class T>
void keep_first(std::vector<T>& into, const std::vector<T>& from, size_t most = kept_problems)
{
    for (const T& x : from)
        if (into.size() < most)
            into.push_back(x);
}

void arrange_all(const score& s, const arrange_settings& settings, const std::string& name, tally& into)
{
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        if (s.tracks[t].notes.empty())
            continue;
        const arranged_track arranged = arrange_track(s, t, settings);
        measure_track(s, arranged, settings, name, into);
    }
}

void check_text(const score& s, const playable_request& request, const std::string& name, check_tally& into)
{
    std::string text;
    write_playable_text(s, request, [&text](std::string_view piece) { text.append(piece); });
    const text_check_result result = check_playable_text(text, s, request);
    // Counted before the verdict is known, so passed equals files only when every text matched,
    // even after the list of mismatches is full.
    ++into.files;
    into.notes_checked += result.notes_checked;
    if (result.ok)
        ++into.passed;
    else if (into.mismatches.size() < kept_problems)
        into.mismatches.push_back(name + ": " + result.mismatch);
}

// The first program of `track` on an arranged channel, 0..127; -1: none.
int first_program(const score_track& track, uint16_t channels)
{
    // Bit n of channels stands for channel n, so a mask of 0x0003 accepts channels 0 and 1. The &
    // 15 keeps the shift within the mask's 16 bits whatever channel is stored.
    for (const score_program_change& p : track.programs)
        if ((channels >> (p.channel & 15u)) & 1u)
            return p.program;
    return -1;
}

// The tracks whose first program is a bass's (General MIDI 33-40), each on
// the instrument --instrument auto gives it, which must be the bass.
void measure_bass(const score& s, const std::string& name, instrument_tally& into)
{
    arrange_settings settings;
    settings.instrument_auto = true;
    playable_request request;
    request.file_name = name;
    request.arrange = settings;
    // No track is chosen at first; only those measured on the bass are switched on below, so the
    // text check covers the same tracks.
    request.tracks.assign(s.tracks.size(), false);
    bool any = false;
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        const int program = first_program(s.tracks[t], settings.channels);
        // Programs are stored from 0, so General MIDI 33-40 is 32 to 39 here. The -1 of a track
        // without a program falls below 32 and is skipped too.
        if (s.tracks[t].notes.empty() || program < 32 || program > 39)
            continue;
        const arrange_settings own = settings_for_track(s, t, settings);
        if (own.instrument.instrument != "bass") {
            if (into.arranged.problems.size() < kept_problems)
                into.arranged.problems.push_back(name + ": track " + std::to_string(t + 1) + " of program " +
                                                 std::to_string(program + 1) + " is not given the bass but \"" +
                                                 own.instrument.instrument + "\"");
            // Counting all the track's notes as unaccounted makes the report's zero limit fail,
            // even when the list of problems is full.
            into.arranged.unaccounted += s.tracks[t].notes.size();
            continue;
        }
        measure_track(s, arrange_track(s, t, settings), own, name, into.arranged);
        request.tracks[t] = true;
        any = true;
    }
    if (!any)
        return;
    ++into.files;
    check_text(s, request, name, into.check);
}

// Every track on the instrument `instrument` in its first tuning, with its
// hand's span, as `quintaro --instrument NAME` arranges it.
void measure_on(const score& s, const std::string& name, const char* instrument, instrument_tally& into)
{
    arrange_settings settings;
    std::string error;
    if (!instrument_of(instrument, settings.instrument, error)) {
        into.arranged.problems.push_back(std::string(instrument) + ": " + error);
        // No note is missing here; the count only makes the report fail for an unknown instrument
        // name.
        ++into.arranged.unaccounted;
        return;
    }
    settings.span = settings.instrument.span;
    // into may already hold other scores, so only growth in tracks shows that this one had
    // something to play.
    const uint64_t before = into.arranged.tracks;
    arrange_all(s, settings, name + " (" + instrument + ")", into.arranged);
    if (into.arranged.tracks == before)
        return;
    ++into.files;
    playable_request request;
    request.file_name = name;
    request.arrange = settings;
    check_text(s, request, name + " (" + instrument + ")", into.check);
}

}  // namespace

void instrument_tally::add(const instrument_tally& o)
{
    files += o.files;
    arranged.add(o.arranged);
    check.add(o.check);
}

void measure_instruments(const score& s, const std::string& name, file_result& into)
{
    for (size_t i = 0; i < measured_instruments.size(); ++i) {
        if (i == 0)
            measure_bass(s, name, into.instruments[i]);
        else
            measure_on(s, name, measured_instruments[i], into.instruments[i]);
    }
}

void check_tally::add(const check_tally& o)
{
    files += o.files;
    passed += o.passed;
    notes_checked += o.notes_checked;
    keep_first(mismatches, o.mismatches);
}

void file_result::add(const file_result& o)
{
    files += o.files;
    unreadable += o.unreadable;
    incomplete += o.incomplete;
    tracks += o.tracks;
    notes += o.notes;
    playable.add(o.playable);
    classic.add(o.classic);
    if (tunings.size() < o.tunings.size())
        tunings.resize(o.tunings.size());
    for (size_t i = 0; i < o.tunings.size(); ++i)
        tunings[i].add(o.tunings[i]);
    check.add(o.check);
    check_other.add(o.check_other);
    for (size_t i = 0; i < instruments.size(); ++i)
        instruments[i].add(o.instruments[i]);
    keep_first(unread, o.unread);
}

file_result measure_file(const std::string& path, const std::string& name)
{
    file_result r;
    // Sized before the file is opened, so even an unreadable file brings one empty tally per
    // tuning to the total.
    r.tunings.resize(tuning_names().size());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.unreadable = 1;
        r.unread.push_back(name + ": cannot be opened");
        return r;
    }
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const score_reading reading = read_score(data.data(), data.size());
    // Only an invalid score stops here. An incomplete one is measured as far as it was read and is
    // counted in both files and incomplete.
    if (reading.grade == score_grade::invalid) {
        r.unreadable = 1;
        r.unread.push_back(name + ": " + reading.message);
        return r;
    }
    const score& s = reading.value;
    r.files = 1;
    r.incomplete = reading.grade == score_grade::incomplete;
    r.tracks = s.tracks.size();
    for (const score_track& t : s.tracks)
        r.notes += t.notes.size();

    arrange_settings settings;
    arrange_all(s, settings, name, r.playable);
    arrange_settings classic = settings;
    classic.method = fingering_method::classic;
    arrange_all(s, classic, name, r.classic);

    for (size_t i = 0; i < tuning_names().size(); ++i) {
        arrange_settings tuned = settings;
        std::string error;
        if (!parse_tuning(tuning_names()[i], tuned.instrument, error)) {
            r.tunings[i].problems.push_back("tuning " + tuning_names()[i] + ": " + error);
            ++r.tunings[i].unaccounted;
            continue;
        }
        // The default tuning was already arranged above, so its tally is copied instead of being
        // computed again.
        if (tuned.instrument == settings.instrument)
            r.tunings[i] = r.playable;
        else
            arrange_all(s, tuned, name + " (" + tuning_names()[i] + ")", r.tunings[i]);
    }

    playable_request request;
    request.file_name = name;
    check_text(s, request, name, r.check);
    playable_request other = request;
    // The marks, tuning and capo set here must match the text of other_check_settings, which the
    // report prints as the row's label.
    other.text.marks = true;
    std::string error;
    parse_tuning("drop-d", other.arrange.instrument, error);
    other.arrange.instrument.capo = 2;
    check_text(s, other, name, r.check_other);
    measure_instruments(s, name, r);
    return r;
}
