#include "tests/corpus/corpus_run.h"

#include <fstream>
#include <iterator>

#include "arranger/arrange.h"
#include "arranger/guitar.h"
#include "score/score.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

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
    ++into.files;
    into.notes_checked += result.notes_checked;
    if (result.ok)
        ++into.passed;
    else if (into.mismatches.size() < kept_problems)
        into.mismatches.push_back(name + ": " + result.mismatch);
}

}  // namespace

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
    keep_first(unread, o.unread);
}

file_result measure_file(const std::string& path, const std::string& name)
{
    file_result r;
    r.tunings.resize(tuning_names().size());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.unreadable = 1;
        r.unread.push_back(name + ": cannot be opened");
        return r;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const score_reading reading = read_score(data.data(), data.size());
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
        if (tuned.instrument == settings.instrument)
            r.tunings[i] = r.playable;
        else
            arrange_all(s, tuned, name + " (" + tuning_names()[i] + ")", r.tunings[i]);
    }

    playable_request request;
    request.file_name = name;
    check_text(s, request, name, r.check);
    playable_request other = request;
    other.text.marks = true;
    std::string error;
    parse_tuning("drop-d", other.arrange.instrument, error);
    other.arrange.instrument.capo = 2;
    check_text(s, other, name, r.check_other);
    return r;
}
