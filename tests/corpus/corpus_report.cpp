/*
 * Turns the summed measurements of a corpus into fixed-width tables on standard output and a
 * single pass or fail. print_report drives it: it prints the totals, then rows that set the
 * playable method beside the classic one, then unjudged figures, a table by tuning, one by
 * instrument and, for several sources, one by source. Judged rows reach one report object, either
 * through its line method or, where the row is printed elsewhere, through count. That object is
 * read last, so a row added after the closing verdict would not affect it.
 */
#include "tests/corpus/corpus_report.h"

#include <cstdio>
#include <string>

#include "arranger/guitar.h"

namespace {

// Puts a comma before a digit when the digits still to come, itself included, are a multiple of
// three. 1234567 has seven digits, so commas fall before index 1 (six left) and index 4 (three
// left), giving 1,234,567.
std::string thousands(uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// An empty whole counts as 0 percent, so a row with an upper limit passes when there was nothing
// to measure.
double percent(uint64_t part, uint64_t whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

// The text is rounded but the verdicts compare the unrounded figure: 0.5004 percent prints as
// 0.500% and still fails a limit of 0.5.
std::string percent_text(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", percent(part, whole));
    return text;
}

// `part` per 100 of `whole`, to two places.
std::string hundredths(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", percent(part, whole));
    return text;
}

// Prints the main table and carries the verdict of the whole run, including rows that other
// functions print and pass to count.
class report {
public:
    explicit report(size_t show) : show_(show) {}

    void header()
    {
        // The widths here match those in line, so a column changed in one must change in the
        // other.
        std::printf("%-46s %14s %14s %18s  %s\n", "target", "playable", "classic", "limit", "verdict");
    }

    // A line whose verdict is `pass`; `examples` printed under it when it fails.
    void line(const std::string& what, const std::string& playable, const std::string& classic, const std::string& limit,
              bool pass, const std::vector<std::string>& examples = {})
    {
        std::printf("%-46s %14s %14s %18s  %s\n", what.c_str(), playable.c_str(), classic.c_str(), limit.c_str(),
                    pass ? "PASS" : "FAIL");
        if (!pass) {
            all_pass_ = false;
            for (size_t i = 0; i < examples.size() && i < show_; ++i)
                std::printf("    %s\n", examples[i].c_str());
        }
    }

    // A verdict printed by the caller.
    void count(bool pass) { all_pass_ = all_pass_ && pass; }
    // True before any row is judged, so it means something only once every line and count call has
    // been made.
    bool all_pass() const { return all_pass_; }

private:
    size_t show_;
    bool all_pass_ = true;
};

// Puts a before b, which matters when the caller shows only a few entries: with three shown and
// four in a, none of b is printed.
std::vector<std::string> both(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

}  // namespace

namespace {

// These rows carry no verdict and never reach the report object. The pitched count is taken from
// the playable tally alone, while each percentage is taken over its own method's total.
void print_sources(const std::vector<source_result>& sources)
{
    std::printf("\nBy source (playable / classic):\n");
    std::printf("%-34s %6s %9s %17s %17s %15s\n", "source", "files", "pitched", "dropped %", "wide chords %",
                "long shifts");
    for (const auto& [name, r] : sources) {
        const tally& p = r.playable;
        const tally& c = r.classic;
        std::printf("%-34s %6s %9s %8s/%8s %8s/%8s %7s/%7s\n", name.c_str(), thousands(r.files).c_str(),
                    thousands(p.pitched).c_str(), percent_text(p.dropped, p.pitched).c_str(),
                    percent_text(c.dropped, c.pitched).c_str(), percent_text(p.wide_chords, p.chord_columns).c_str(),
                    percent_text(c.wide_chords, c.chord_columns).c_str(), thousands(p.long_shifts).c_str(),
                    thousands(c.long_shifts).c_str());
    }
}

}  // namespace

namespace {

// Lists the notes of the unfretted strings from the highest-numbered string down to string 1,
// separated by spaces. For a name instrument_of does not accept, the error text is returned
// instead and so appears in the heading.
std::string open_strings(const char* instrument)
{
    guitar g;
    std::string error, notes;
    if (!instrument_of(instrument, g, error))
        return error;
    for (int string = string_count(g); string >= 1; --string)
        notes += (notes.empty() ? "" : " ") + note_name(sounding_pitch(g, string, 0));
    return notes;
}

// Each instrument's tracks, measured as the guitar's are over its own
// strings, with its stretch; a limit of "-" is a figure shown, not judged.
void print_instruments(const file_result& total, report& r, size_t show)
{
    std::printf("\nInstruments (playable, default settings, each on its own strings):\n");
    for (size_t i = 0; i < measured_instruments.size(); ++i) {
        const char* name = measured_instruments[i];
        // The bass is known by its place alone. measure_instruments relies on the same position,
        // so reordering measured_instruments means changing both.
        const bool bass = i == 0;
        const instrument_tally& k = total.instruments[i];
        const tally& t = k.arranged;
        guitar g;
        std::string error;
        instrument_of(name, g, error);
        std::printf("\n%s (%s), %s: %s tracks in %s files, %s notes, %s columns, %s chord columns\n", name,
                    open_strings(name).c_str(),
                    bass ? "the tracks of bass programs (33-40) under --instrument auto" : "every track",
                    thousands(t.tracks).c_str(), thousands(k.files).c_str(), thousands(t.pitched).c_str(),
                    thousands(t.columns).c_str(), thousands(t.chord_columns).c_str());
        // Prints one row with a single value column, unlike report::line with its two, and hands
        // the verdict to r.count so that a failure here fails the whole run.
        const auto line = [&](const std::string& what, const std::string& value, const std::string& limit, bool pass,
                              const std::vector<std::string>& examples = {}) {
            // A limit of "-" leaves the verdict blank and ignores pass, so such a row can neither
            // fail the run nor print examples.
            const bool judged = limit != "-";
            std::printf("  %-52s %14s %18s  %s\n", what.c_str(), value.c_str(), limit.c_str(),
                        !judged ? "" : pass ? "PASS" : "FAIL");
            if (judged) {
                r.count(pass);
                if (!pass)
                    for (size_t e = 0; e < examples.size() && e < show; ++e)
                        std::printf("      %s\n", examples[e].c_str());
            }
        };
        // This row and the four after it share one list of problems, so a failing row may show
        // examples that belong to another of them.
        line("notes unaccounted for", thousands(t.unaccounted), "0", t.unaccounted == 0, t.problems);
        line("same-string collisions (notes)", thousands(t.collisions), "0", t.collisions == 0, t.problems);
        line("frets outside 0.." + std::to_string(top_fret(g)), thousands(t.frets_outside), "0", t.frets_outside == 0,
             t.problems);
        line("frets not sounding their note", thousands(t.wrong_pitch), "0", t.wrong_pitch == 0, t.problems);
        line("columns in the wrong bar", thousands(t.wrong_bar), "0", t.wrong_bar == 0, t.problems);
        // Only the bass is judged here. For the other instruments the limit is "-" and the
        // comparison has no effect.
        line("dropped notes, of pitched notes", percent_text(t.dropped, t.pitched), bass ? "<= 0.5%" : "-",
             percent(t.dropped, t.pitched) <= 0.5);
        line("chord columns spanning more than " + std::to_string(g.stretch) + " frets",
             percent_text(t.wide_chords, t.chord_columns), "-", true);
        line("chord columns over the hand's span of " + std::to_string(g.span) + " frets",
             percent_text(t.over_span, t.chord_columns), "-", true);
        line("hand shifts of more than 5 frets, per 100 columns", hundredths(t.long_shifts, t.columns), "-", true);
        line("hand shifts impossible in time", thousands(t.impossible_shifts), bass ? "0" : "-",
             t.impossible_shifts == 0);
        line("files passing the text check", thousands(k.check.passed) + "/" + thousands(k.check.files), "all",
             k.check.passed == k.check.files, k.check.mismatches);
    }
}

}  // namespace

bool print_report(const file_result& total, const std::vector<source_result>& sources, double seconds, size_t show)
{
    const tally& p = total.playable;
    const tally& c = total.classic;
    std::printf("Corpus: %s files (%s unreadable, %s damaged or cut short), %s tracks (%s with notes to arrange), "
                "%s notes: %s pitched, %s on drum channels left out\n",
                thousands(total.files + total.unreadable).c_str(), thousands(total.unreadable).c_str(),
                thousands(total.incomplete).c_str(), thousands(total.tracks).c_str(), thousands(p.tracks).c_str(),
                thousands(total.notes).c_str(), thousands(p.pitched).c_str(), thousands(p.left_out).c_str());
    for (size_t i = 0; i < total.unread.size() && i < show; ++i)
        std::printf("    %s\n", total.unread[i].c_str());
    std::printf("Standard tuning, default settings; %s columns. Measured in %.1f s.\n\n", thousands(p.columns).c_str(),
                seconds);

    report r(show);
    r.header();
    // This row, the next three and the wrong-bar row need a zero from both methods. The other rows
    // judge the playable method, and the classic figure is there to compare with.
    r.line("notes unaccounted for", thousands(p.unaccounted), thousands(c.unaccounted), "0",
           p.unaccounted == 0 && c.unaccounted == 0, both(p.problems, c.problems));
    r.line("same-string collisions (notes)", thousands(p.collisions), thousands(c.collisions), "0",
           p.collisions == 0 && c.collisions == 0, both(p.problems, c.problems));
    r.line("frets outside 0.." + std::to_string(top_fret(guitar{})), thousands(p.frets_outside),
           thousands(c.frets_outside), "0", p.frets_outside == 0 && c.frets_outside == 0, both(p.problems, c.problems));
    r.line("frets not sounding their note", thousands(p.wrong_pitch), thousands(c.wrong_pitch), "0",
           p.wrong_pitch == 0 && c.wrong_pitch == 0, both(p.problems, c.problems));
    r.line("dropped notes, of pitched notes", percent_text(p.dropped, p.pitched), percent_text(c.dropped, c.pitched),
           "<= 0.5%", percent(p.dropped, p.pitched) <= 0.5);
    r.line("chord columns spanning more than 4 frets", percent_text(p.wide_chords, p.chord_columns),
           percent_text(c.wide_chords, c.chord_columns), "<= 0.5%", percent(p.wide_chords, p.chord_columns) <= 0.5);
    // The limit is relative to the classic count: with 200 classic shifts, 60 playable ones are 30
    // percent and pass, 61 are 30.5 and fail. When classic has none, percent would return 0 for
    // any playable count, so that case needs zero outright.
    const bool shifts_pass = c.long_shifts == 0 ? p.long_shifts == 0 : percent(p.long_shifts, c.long_shifts) <= 30.0;
    r.line("hand shifts of more than 5 frets", thousands(p.long_shifts), thousands(c.long_shifts), "<= 30% of classic",
           shifts_pass);
    std::printf("%-46s %14s %14s %18s  (%s of classic's)\n", "", "", "", "",
                percent_text(p.long_shifts, c.long_shifts).c_str());
    // Relates the shifts to the number of columns rather than to the classic method, so it can
    // fail when the row above passes: 5 shifts in 1,000 columns are 0.50.
    r.line("hand shifts of more than 5 frets, per 100 columns", hundredths(p.long_shifts, p.columns),
           hundredths(c.long_shifts, c.columns), "<= 0.30", percent(p.long_shifts, p.columns) <= 0.3);
    r.line("hand shifts impossible in time", thousands(p.impossible_shifts), thousands(c.impossible_shifts), "0",
           p.impossible_shifts == 0);
    r.line("tracks moved that fit the neck at pitch", thousands(p.fitting_moved) + "/" + thousands(p.fitting_tracks),
           thousands(c.fitting_moved) + "/" + thousands(c.fitting_tracks), "0", p.fitting_moved == 0, p.register_moves);
    r.line("guitar-program tracks moved", thousands(p.guitar_moved) + "/" + thousands(p.guitar_tracks),
           thousands(c.guitar_moved) + "/" + thousands(c.guitar_tracks), "0", p.guitar_moved == 0, p.register_moves);
    r.line("columns in the wrong bar", thousands(p.wrong_bar), thousands(c.wrong_bar), "0",
           p.wrong_bar == 0 && c.wrong_bar == 0, both(p.problems, c.problems));
    r.line("files passing the text check", thousands(total.check.passed) + "/" + thousands(total.check.files), "-", "all",
           total.check.passed == total.check.files, total.check.mismatches);
    r.line(std::string("  the same, ") + other_check_settings,
           thousands(total.check_other.passed) + "/" + thousands(total.check_other.files), "-", "all",
           total.check_other.passed == total.check_other.files, total.check_other.mismatches);

    std::printf("\nThe notes' fates (playable, classic): played %s, %s; folded %s, %s; merged %s, %s; dropped %s, %s\n",
                thousands(p.played).c_str(), thousands(c.played).c_str(), thousands(p.folded).c_str(),
                thousands(c.folded).c_str(), thousands(p.merged).c_str(), thousands(c.merged).c_str(),
                thousands(p.dropped).c_str(), thousands(c.dropped).c_str());
    // Indexed by the same number as dropped_by. Entry 0 is a placeholder, since the loop starts at
    // 1, and a further reason in dropped_by needs its name added here or the loop would read past
    // the end.
    const char* reasons[] = {"none", "out of range", "too many pitches", "outside the span", "collision"};
    std::printf("Dropped, by reason (playable, classic):");
    for (size_t i = 1; i < p.dropped_by.size(); ++i)
        std::printf("%s %s %s, %s", i > 1 ? ";" : "", reasons[i], thousands(p.dropped_by[i]).c_str(),
                    thousands(c.dropped_by[i]).c_str());
    std::printf("\nTracks moved by whole octaves (playable, classic): %s, %s of %s", thousands(p.moved_tracks).c_str(),
                thousands(c.moved_tracks).c_str(), thousands(p.tracks).c_str());
    std::printf("\nChord columns (playable, classic): %s, %s. Hand shifts of more than 5 frets by the arranger's own "
                "count: %s, %s\n",
                thousands(p.chord_columns).c_str(), thousands(c.chord_columns).c_str(),
                thousands(p.arranger_long_shifts).c_str(), thousands(c.arranger_long_shifts).c_str());

    std::printf("\nChord names against the reference namer, playable, in every tuning (limit: every name agrees):\n");
    std::printf("%-16s %12s %12s %10s %12s %12s  %s\n", "tuning", "named", "agree", "agree %", "dropped %",
                "faults", "verdict");
    // Rows pair a tally with a tuning name by index. A total that no file was added to has no
    // tallies, so no row is printed and nothing fails.
    for (size_t i = 0; i < total.tunings.size() && i < tuning_names().size(); ++i) {
        const tally& t = total.tunings[i];
        const uint64_t faults = t.unaccounted + t.collisions + t.frets_outside + t.wrong_pitch + t.wrong_bar;
        // Judged on two grounds: every named chord agrees with the reference, and no fault was
        // counted. Zero names pass, though the printed share is then 0.000%.
        const bool pass = t.names_agree == t.named && faults == 0;
        std::printf("%-16s %12s %12s %10s %12s %12s  %s\n", tuning_names()[i].c_str(), thousands(t.named).c_str(),
                    thousands(t.names_agree).c_str(), percent_text(t.names_agree, t.named).c_str(),
                    percent_text(t.dropped, t.pitched).c_str(), thousands(faults).c_str(), pass ? "PASS" : "FAIL");
        if (!pass) {
            const std::vector<std::string> examples = both(t.problems, t.disagreements);
            for (size_t k = 0; k < examples.size() && k < show; ++k)
                std::printf("    %s\n", examples[k].c_str());
        }
        // This table prints its own rows, so each verdict has to be recorded here.
        r.count(pass);
    }
    print_instruments(total, r, show);
    if (sources.size() > 1)
        print_sources(sources);
    std::printf("\n%s\n", r.all_pass() ? "corpus: every target PASS" : "corpus: FAIL");
    return r.all_pass();
}
