// quintaro_solo_corpus [--jobs N] FOLDER-OR-FILE...: the solo arrangement
// (`--solo all`, standard tuning, the default settings) measured on every
// MIDI file under the folders that has two pitched tracks or more. Prints
// the figures the solo is held to: melody notes kept at pitch or by an
// octave, bass notes on the beat kept, inner notes kept, drops by reason,
// chords over four fretted notes, hard stretches, hand shifts impossible in
// time, the thumb's bass on strings 4-6, notes unaccounted for, and the
// files whose text --check does not prove, each with a target against PASS
// or FAIL. A file's problems are listed under the figures. Exit status 1
// when a target fails, 2 on a bad command line.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arranger/fingering.h"
#include "arranger/solo.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

// Main gathers file paths and sorts them, and a pool of threads hands each path to measure, which
// arranges the file as a solo and counts what became of its notes. Each file has a record of its
// own, so the threads share only the counter that gives out the next index. When the threads have
// joined, the records are summed and the totals printed against their targets. The counts
// themselves decide PASS or FAIL and the exit status, not the rounded percentages.
struct figures {
    uint64_t files = 0, solo_files = 0, notes = 0;
    uint64_t melody = 0, melody_at_pitch = 0, melody_by_octave = 0;
    uint64_t beat_bass = 0, beat_bass_kept = 0;
    uint64_t bass = 0, bass_kept = 0, bass_played = 0, bass_low_strings = 0;
    uint64_t inner = 0, inner_kept = 0, thinned = 0;
    uint64_t dropped = 0;
    uint64_t dropped_by[5] = {};
    uint64_t columns = 0, over_four_fretted = 0, hard_stretches = 0, impossible_shifts = 0;
    uint64_t unaccounted = 0, check_failures = 0;
    std::vector<std::string> problems;

    // Sums field by field, so a new counter needs a line here too. Without one its total stays 0,
    // which a target of 0 would take for a pass.
    void add(const figures& o)
    {
        files += o.files;
        solo_files += o.solo_files;
        notes += o.notes;
        melody += o.melody;
        melody_at_pitch += o.melody_at_pitch;
        melody_by_octave += o.melody_by_octave;
        beat_bass += o.beat_bass;
        beat_bass_kept += o.beat_bass_kept;
        bass += o.bass;
        bass_kept += o.bass_kept;
        bass_played += o.bass_played;
        bass_low_strings += o.bass_low_strings;
        inner += o.inner;
        inner_kept += o.inner_kept;
        thinned += o.thinned;
        dropped += o.dropped;
        for (size_t k = 0; k < 5; ++k)
            dropped_by[k] += o.dropped_by[k];
        columns += o.columns;
        over_four_fretted += o.over_four_fretted;
        hard_stretches += o.hard_stretches;
        impossible_shifts += o.impossible_shifts;
        unaccounted += o.unaccounted;
        check_failures += o.check_failures;
        problems.insert(problems.end(), o.problems.begin(), o.problems.end());
    }
};

// The beat in ticks of the meter in force at `tick` (a quarter before the
// first meter); 0 without ticks a quarter.
uint64_t beat_at(const score& s, uint64_t tick)
{
    // The caller takes 0 as no beat at all and skips its modulo, which would otherwise divide by
    // zero.
    if (s.division <= 0)
        return 0;
    // The power is the exponent of the meter's denominator: 2 is a quarter, 3 an eighth. With 480
    // ticks a quarter, 6/8 gives 480 * 4 >> 3 = 240 ticks.
    int power = 2;
    for (const score_meter& m : s.meters) {
        // Stopping at the first later meter relies on the meters being in tick order.
        if (m.tick > tick)
            break;
        power = std::min<int>(m.denominator_power, 6);
    }
    // Small divisions can shift down to nothing: 1 * 4 >> 6 is 0, which is raised to 1 so that it
    // isn't mistaken for the case without ticks.
    return std::max<uint64_t>(1, uint64_t(s.division) * 4 >> power);
}

// Adds one file's figures to f. A file with fewer than two usable tracks counts as read and
// nothing more. The others are arranged once for the note and hand counts, then written as text
// and checked with the same settings and tracks.
void measure(const std::string& path, const score& s, figures& f)
{
    ++f.files;
    arrange_settings settings;
    std::string error;
    parse_tuning("standard", settings.instrument, error);
    const std::vector<size_t> tracks = solo_tracks_all(s, settings);
    if (tracks.size() < 2)
        return;
    ++f.solo_files;
    const solo_part part = make_solo(s, tracks, settings);
    const arranged_track t = arrange_solo(part, settings);
    // The sources of arranged notes index this list, and part.origin is looked up with the same
    // index, so both must keep the same order.
    const std::vector<score_note>& merged = part.merged.tracks[0].notes;
    const auto problem = [&](const std::string& what) {
        // Only the messages are capped, for each file; the counters go on, so the totals and the
        // verdict don't depend on the cap.
        if (f.problems.size() < 2000)
            f.problems.push_back(path + ": " + what);
    };

    // Accounting: every arranged note of the tracks once.
    std::vector<uint8_t> seen(merged.size(), 0);
    // Notes marked left_out don't belong to the solo, so they are neither expected below nor part
    // of the total that the drops are a percentage of.
    uint64_t expected = 0;
    for (const note_origin& o : part.origin)
        expected += o.voice != solo_voice::left_out;
    f.notes += expected;
    uint64_t faults = 0;
    for (const arranged_note& n : t.notes) {
        // The range test must come first, as it guards both lookups after it. A source seen twice
        // or one whose pitch differs is a fault, and isn't marked as seen.
        if (n.source >= merged.size() || seen[n.source] || merged[n.source].pitch != n.pitch) {
            ++faults;
            continue;
        }
        seen[n.source] = 1;
    }
    // Adds the notes that never turned up. With 10 expected and 9 arranged, one of them a
    // duplicate, 8 are good, so 2 are missing and the faults come to 1 + 2 = 3.
    if (t.notes.size() - faults != expected)
        faults += expected > t.notes.size() - faults ? expected - (t.notes.size() - faults) : 0;
    if (faults)
        problem(std::to_string(faults) + " notes unaccounted for");
    f.unaccounted += faults;

    const guitar& g = settings.instrument;
    const std::vector<double> onsets = column_onsets(part.merged, t.columns);
    // The hand's place is the lowest fret of the last column that had a fretted note; -1 means
    // there was none yet.
    int hand = -1;
    double hand_seconds = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const arranged_column& column = t.columns[c];
        ++f.columns;
        // Values no real fret reaches: high stays -1 when the column has only open strings or
        // nothing on a string, and the tests below rely on that.
        int low = 1000, high = -1, fretted = 0;
        for (uint32_t k = 0; k < column.count && column.first + k < t.notes.size(); ++k) {
            const arranged_note& n = t.notes[column.first + k];
            if (n.source >= part.origin.size())
                continue;
            const note_origin& o = part.origin[n.source];
            // A merged note counts as kept although it has no string of its own, so the string and
            // fret tests below use on_string instead.
            const bool kept = n.fate != note_fate::dropped;
            const bool on_string = n.fate == note_fate::played || n.fate == note_fate::folded;
            // A folded note, or a merged one with a fold other than 0, is kept but not at pitch.
            // For the melody, at pitch, by octave and dropped therefore add up to every note
            // counted.
            const bool at_pitch = n.fate == note_fate::played || (n.fate == note_fate::merged && n.fold == 0);
            if (n.fate == note_fate::dropped) {
                ++f.dropped;
                // The reason is the index into the names printed at the end, so the order of both
                // must match. Values above 4 share the last slot.
                ++f.dropped_by[std::min<size_t>(static_cast<size_t>(n.reason), 4)];
            }
            switch (o.voice) {
            case solo_voice::melody:
                ++f.melody;
                f.melody_at_pitch += at_pitch;
                f.melody_by_octave += kept && !at_pitch;
                if (!kept)
                    problem("a melody note dropped at tick " + std::to_string(merged[n.source].onset));
                break;
            case solo_voice::bass: {
                ++f.bass;
                f.bass_kept += kept;
                f.bass_played += on_string;
                // Only bass notes on a string are counted here, and the percentage is taken of
                // bass_played, so merged and dropped notes don't lower it.
                f.bass_low_strings += on_string && n.string >= 4;
                const uint64_t beat = beat_at(part.merged, merged[n.source].onset);
                // On the beat means a whole number of beats from tick 0. At 240 ticks a beat, an
                // onset at 720 counts and one at 600 doesn't.
                if (beat && merged[n.source].onset % beat == 0) {
                    ++f.beat_bass;
                    f.beat_bass_kept += kept;
                }
                break;
            }
            case solo_voice::inner:
                ++f.inner;
                f.inner_kept += kept;
                f.thinned += o.thinned;
                break;
            case solo_voice::left_out: break;
            }
            // Recomputes the pitch from string and fret. A mismatch goes into the same counter as
            // the missing notes, so either kind fails that target.
            if (on_string && sounding_pitch(g, n.string, n.fret) != n.sounding) {
                ++f.unaccounted;
                problem("a fret that does not sound its note at tick " + std::to_string(column.tick));
            }
            // Open strings need no finger, so they affect neither the span nor the hand's place.
            if (on_string && n.fret > 0) {
                ++fretted;
                low = std::min<int>(low, n.fret);
                high = std::max<int>(high, n.fret);
            }
        }
        // Counts notes, not fingers: five notes at one fret count as five.
        if (fretted > 4)
            ++f.over_four_fretted;
        // The span includes both end frets: 5 to 8 is four and passes, 3 to 7 is five and counts.
        if (high >= 0 && high - low + 1 > 4)
            ++f.hard_stretches;
        // A column without fretted notes leaves the hand and its time alone, so the next shift is
        // timed from the last fretted column.
        if (high >= 0) {
            const int moved = std::abs(low - hand);
            if (hand >= 0 && onsets.size() == t.columns.size()) {
                const double seconds = onsets[c] - hand_seconds;
                // Moving from fret 2 to 9 is 7 frets, impossible in 0.10 s but allowed in 0.15 s.
                // From 2 to 7 is 5 frets, which counts only under 0.06 s.
                if ((moved >= 7 && seconds < 0.12) || (moved >= 5 && seconds < 0.06)) {
                    ++f.impossible_shifts;
                    problem("a shift of " + std::to_string(moved) + " frets impossible in time at tick " +
                            std::to_string(column.tick));
                }
            }
            hand = low;
            hand_seconds = onsets.size() == t.columns.size() ? onsets[c] : 0;
        }
    }

    // The text, proved by --check's own reading.
    playable_request request;
    request.arrange = settings;
    request.solo = tracks;
    request.file_name = path;
    std::string text;
    write_playable_text(s, request, [&](std::string_view piece) { text.append(piece); return true; });
    const text_check_result check = check_playable_text(text, s, request);
    if (!check.ok) {
        ++f.check_failures;
        problem("--check: " + check.mismatch);
    }
}

// An empty whole gives 100 %, in line with the targets, which also hold when there is nothing to
// count.
std::string percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", whole ? 100.0 * double(part) / double(whole) : 100.0);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned jobs = 1;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value that is no number or is below 1 becomes one job. A last --jobs without a value
        // is taken as a path.
        if (arg == "--jobs" && i + 1 < argc)
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else
            folders.push_back(arg);
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: quintaro_solo_corpus [--jobs N] FOLDER-OR-FILE...\n");
        return 2;
    }
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder, ec)) {
            files.push_back(folder);
            continue;
        }
        if (!std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "quintaro_solo_corpus: %s: no such file or folder\n", folder.c_str());
            return 2;
        }
        // The error code overloads report a folder that can't be opened or advanced through ec,
        // which ends the walk instead of throwing.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            std::string ext = it->path().extension().string();
            // Lower case lets SONG.MID match. The unsigned char matters, because tolower is
            // undefined for negative values other than EOF.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".rmi")
                files.push_back(it->path().string());
        }
    }
    // Directory order is unspecified; sorting fixes the order of the problem list, whatever the
    // number of jobs.
    std::sort(files.begin(), files.end());

    // Sized before the threads start and never resized, so each thread can write to its file's
    // slot without a lock.
    std::vector<figures> each(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j)
        pool.emplace_back([&] {
            // The atomic increment gives each index to one thread. Every thread takes one index
            // past the end before it stops, so 3 files and 2 jobs leave next at 5.
            for (size_t i; (i = next++) < files.size();) {
                std::ifstream in(files[i], std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const score_reading reading = read_score(bytes.data(), bytes.size());
                // An invalid file leaves its record at zero, so it is missing even from the number
                // of files read.
                if (reading.grade != score_grade::invalid)
                    measure(files[i], reading.value, each[i]);
            }
        });
    // The records may be read only after every thread has joined.
    for (std::thread& t : pool)
        t.join();
    figures all;
    for (const figures& f : each)
        all.add(f);

    const char* reasons[5] = {"none", "out of range", "too many pitches", "outside the span", "collision"};
    std::printf("Solo (--solo all) over %llu files with two pitched tracks or more (of %llu read), %llu notes\n",
                (unsigned long long)all.solo_files, (unsigned long long)all.files, (unsigned long long)all.notes);
    const auto line = [](const char* what, const std::string& value, const char* target, bool ok) {
        std::printf("  %-44s %16s   %-8s %s\n", what, value.c_str(), target, ok ? "PASS" : "FAIL");
    };
    const uint64_t melody_kept = all.melody_at_pitch + all.melody_by_octave;
    // Compares the counts because the text rounds: 99999 of 100000 prints as 100.00 % and still
    // fails.
    line("melody notes kept (at pitch or by octave)", percent(melody_kept, all.melody), "100 %", melody_kept == all.melody);
    std::printf("    at pitch %s, by an octave %s, of %llu\n", percent(all.melody_at_pitch, all.melody).c_str(),
                percent(all.melody_by_octave, all.melody).c_str(), (unsigned long long)all.melody);
    // Whole numbers keep the limit exact: 19 of 20 gives 1900 >= 1900 and passes, 18 of 20 gives
    // 1800 and fails.
    const bool bass_ok = all.beat_bass_kept * 100 >= all.beat_bass * 95;
    line("bass notes on the beat kept", percent(all.beat_bass_kept, all.beat_bass), ">= 95 %", bass_ok);
    std::printf("    every bass note kept %s of %llu; played on strings 4-6 %s\n",
                percent(all.bass_kept, all.bass).c_str(), (unsigned long long)all.bass,
                percent(all.bass_low_strings, all.bass_played).c_str());
    std::printf("  %-44s %16s\n", "inner notes kept", percent(all.inner_kept, all.inner).c_str());
    std::printf("    of %llu, %llu thinned from the fingering\n", (unsigned long long)all.inner,
                (unsigned long long)all.thinned);
    std::printf("  dropped %llu (%s):", (unsigned long long)all.dropped, percent(all.dropped, all.notes).c_str());
    // Starts at 1, so a drop without a reason shows in the total but not in this list.
    for (size_t k = 1; k < 5; ++k)
        std::printf("%s %s %llu", k > 1 ? ";" : "", reasons[k], (unsigned long long)all.dropped_by[k]);
    std::printf("\n");
    line("columns over four fretted notes", std::to_string(all.over_four_fretted), "0", all.over_four_fretted == 0);
    std::printf("  %-44s %16llu   (of %llu columns)\n", "hard stretches (fretted span over 4)",
                (unsigned long long)all.hard_stretches, (unsigned long long)all.columns);
    line("hand shifts impossible in time", std::to_string(all.impossible_shifts), "0", all.impossible_shifts == 0);
    line("notes unaccounted for", std::to_string(all.unaccounted), "0", all.unaccounted == 0);
    line("files whose --check fails", std::to_string(all.check_failures), "0", all.check_failures == 0);
    if (!all.problems.empty()) {
        std::printf("\nProblems (first %zu):\n", std::min<size_t>(all.problems.size(), 50));
        for (size_t i = 0; i < all.problems.size() && i < 50; ++i)
            std::printf("  %s\n", all.problems[i].c_str());
    }
    // Repeats the conditions of the lines above, so a new target must be added here as well or it
    // won't affect the exit status. Inner notes and hard stretches are printed for information
    // only.
    const bool hard_ok = melody_kept == all.melody && all.over_four_fretted == 0 && all.impossible_shifts == 0 &&
                         all.unaccounted == 0 && all.check_failures == 0 && bass_ok;
    std::printf("\n%s\n", hard_ok ? "solo: every target PASS" : "solo: FAIL");
    return hard_ok ? 0 : 1;
}
