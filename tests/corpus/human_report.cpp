/*
 * Compares the arranger's fingering with tablature written by people and prints the agreement
 * against targets. measure_human_song reads a tab, turns it into MIDI in memory, reads that back
 * as a score, arranges each part and compares it with the tabber's; the first failure ends it with
 * an error and no tracks. print_human_report then sums the parts into a total and into sets,
 * judges those and each lead part, and lists all parts from the least agreeing up. One unreadable
 * song fails the whole report.
 */
#include "tests/corpus/human_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "arranger/arrange.h"
#include "score/score.h"

namespace {

// A set of fewer tabbed notes than this is held to the small set's target.
constexpr uint64_t larger_set_notes = 10000;
constexpr double small_set_target = 90.0, larger_set_target = 85.0, lead_target = 60.0;

double percent(uint64_t part, uint64_t whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

// Shown to one place but judged unrounded, so 89.96 percent prints as 90.0% and misses a target of
// 90.
std::string percent_text(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", percent(part, whole));
    return text;
}

// The boundary belongs to the larger set: 9,999 notes need 90 percent, 10,000 need 85.
double target_for(uint64_t notes) { return notes < larger_set_notes ? small_set_target : larger_set_target; }

}  // namespace

// Compares backwards from the end of the name, lowering only the name's letters as the suffix is
// already lower case, so Song.SW.XML matches. The size test must come first to keep the comparison
// inside the name, and it rejects a name that is nothing but the suffix.
bool is_human_tab_name(const std::string& file_name)
{
    const std::string suffix = ".sw.xml";
    return file_name.size() > suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), file_name.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

human_song_result measure_human_song(const std::string& path, const std::string& name)
{
    human_song_result r;
    r.song = name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = "cannot be opened";
        return r;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const human_reading reading = read_songwrite(xml);
    if (!reading.ok) {
        r.error = reading.error;
        return r;
    }
    r.parts_left_out = reading.tab.parts_left_out;
    const std::vector<uint8_t> midi = human_tab_midi(reading.tab);
    const score_reading s = read_score(midi.data(), midi.size());
    // The MIDI file has one track ahead of the parts, so part p is track p + 1. A file that reads
    // back incomplete is refused, because lost notes would distort the comparison.
    if (s.grade != score_grade::complete || s.value.tracks.size() != reading.tab.parts.size() + 1) {
        r.error = "its MIDI file does not read back whole: " + s.message;
        return r;
    }
    // folk/song.sw.xml belongs to the set folk; a name without a slash is a set of its own.
    const std::string set = name.find('/') == std::string::npos ? name : name.substr(0, name.find('/'));
    for (size_t p = 0; p < reading.tab.parts.size(); ++p) {
        const human_part& part = reading.tab.parts[p];
        arrange_settings settings;
        settings.instrument = part.instrument;
        const arranged_track arranged = arrange_track(s.value, p + 1, settings);
        human_track_result t;
        t.set = set;
        t.song = name;
        t.part = "part " + std::to_string(p + 1) + (part.name.empty() ? "" : " (" + part.name + ")");
        t.a = compare_with_tabber(part, s.value.tracks[p + 1], arranged, reading.tab.division);
        r.tracks.push_back(std::move(t));
    }
    return r;
}

bool print_human_report(const std::vector<human_song_result>& songs, size_t show)
{
    bool pass = true;
    agreement total;
    std::vector<std::pair<std::string, agreement>> sets;
    std::vector<const human_track_result*> tracks;
    size_t unreadable = 0, left_out = 0;
    for (const human_song_result& song : songs) {
        if (!song.error.empty()) {
            ++unreadable;
            std::printf("    %s: %s\n", song.song.c_str(), song.error.c_str());
        }
        left_out += song.parts_left_out;
        for (const human_track_result& t : song.tracks) {
            total.add(t.a);
            // Only the last set is compared, so the songs of a set must come one after another:
            // sets in the order a, b, a give three rows.
            if (sets.empty() || sets.back().first != t.set)
                sets.emplace_back(t.set, agreement{});
            sets.back().second.add(t.a);
            tracks.push_back(&t);
        }
    }
    std::printf("\nAgainst tablature written by people: %zu songs (%zu unreadable), %zu six-string parts (%zu other "
                "parts left out), %llu tabbed notes. Playable method, each part in its own tuning and capo.\n",
                songs.size(), unreadable, tracks.size(), left_out, static_cast<unsigned long long>(total.notes));
    pass = pass && unreadable == 0;

    std::printf("%-46s %14s %14s %18s  %s\n", "agreement with the tabber", "exact", "same position", "limit (exact)",
                "verdict");
    auto verdict_line = [&](const std::string& what, const agreement& a, double target) {
        // Without notes there is no agreement to show, so an empty total fails.
        const bool ok = a.notes > 0 && percent(a.exact, a.notes) >= target;
        char limit[32];
        std::snprintf(limit, sizeof limit, ">= %.0f%%", target);
        std::printf("%-46s %14s %14s %18s  %s\n", what.c_str(), percent_text(a.exact, a.notes).c_str(),
                    percent_text(a.same_position, a.notes).c_str(), limit, ok ? "PASS" : "FAIL");
        pass = pass && ok;
        return ok;
    };
    verdict_line(std::string(total.notes < larger_set_notes ? "all sets (a small set)" : "all sets (a larger set)"),
                 total, target_for(total.notes));
    // Each set is judged by its own size: one of 4,000 notes needs 90 percent even where a total
    // of 12,000 needs only 85.
    for (const auto& [name, a] : sets)
        verdict_line("  " + name + " (" + std::to_string(a.notes) + " notes)", a, target_for(a.notes));

    size_t leads = 0;
    for (const human_track_result* t : tracks) {
        if (!is_lead_part(t->a))
            continue;
        ++leads;
        if (!verdict_line("  lead part: " + t->song + " " + t->part, t->a, lead_target))
            for (size_t i = 0; i < t->a.differences.size() && i < show; ++i)
                std::printf("    %s\n", t->a.differences[i].c_str());
    }
    // This PASS is only text: with no lead part, pass is left as it was.
    if (leads == 0)
        std::printf("%-46s %14s %14s %18s  %s\n", "  lead parts (90% of onsets single notes)", "none", "-", ">= 60%",
                    "PASS");

    // Every part, the worst first, each with where it differs.
    std::vector<const human_track_result*> worst = tracks;
    // Parts of equal agreement keep the order of the songs. A part without notes counts as 0
    // percent and so comes among the first.
    std::stable_sort(worst.begin(), worst.end(), [](const human_track_result* a, const human_track_result* b) {
        return percent(a->a.exact, a->a.notes) < percent(b->a.exact, b->a.notes);
    });
    std::printf("\nBy part, the least agreeing first (string/fret, string 1 the highest):\n");
    for (const human_track_result* t : worst) {
        std::printf("  %-60s %6llu notes %7s exact %7s same position%s\n", (t->song + " " + t->part).c_str(),
                    static_cast<unsigned long long>(t->a.notes), percent_text(t->a.exact, t->a.notes).c_str(),
                    percent_text(t->a.same_position, t->a.notes).c_str(), is_lead_part(t->a) ? ", lead" : "");
        for (size_t i = 0; i < t->a.differences.size() && i < show; ++i)
            std::printf("      %s\n", t->a.differences[i].c_str());
    }
    std::printf("\n%s\n", pass ? "human tabs: every target PASS" : "human tabs: FAIL");
    return pass;
}
