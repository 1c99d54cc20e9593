// Bounded output of the three playable writers (text, JSON, MusicXML): each
// stops at the first piece its sink refuses and at its budget, and the real
// quintaro turns both into a message and status 1 at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "musicxml/musicxml.h"
#include "musicxml/musicxml_parts.h"
#include "tabtext/playable_json.h"
#include "tabtext/playable_text.h"
#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

score read(const bytes& file)
{
    const score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return r.value;
}

// `count` quarter notes in each of `tracks` tracks, a scale going round:
// text and JSON of some hundred KiB, MusicXML of hundreds of measures.
bytes melody(int count, int tracks = 1)
{
    bytes events;
    for (int i = 0; i < count; ++i)
        events = events + note_on(0, 0, 52 + i % 24, 90) + note_off(96, 0, 52 + i % 24);
    events = events + end_of_track();
    bytes file = header_chunk(1, tracks, 96);
    for (int t = 0; t < tracks; ++t)
        file = file + track_chunk(events);
    return file;
}

// A chord of `size` notes struck at once and held `ticks` (at most 2^28 - 1,
// the longest delta), in running status: under 70 bytes for hundreds of
// thousands of bars.
bytes held_chord(int size, uint32_t ticks)
{
    bytes events = note_on(0, 0, 40, 90);
    for (int k = 1; k < size; ++k)
        events = events + vlq(0) + bytes{static_cast<uint8_t>(40 + 5 * k), 90};
    for (int k = 0; k < size; ++k)  // note-ons of velocity 0 end them
        events = events + vlq(k == 0 ? ticks : 0) + bytes{static_cast<uint8_t>(40 + 5 * k), 0};
    return midi_file_of(0, 96, {events + end_of_track()});
}

using writer = std::function<std::string(const score&, const playable_request&, const text_sink&)>;

struct writer_case {
    const char* name;
    writer write;
    const char* what;  // as the budget's message names the document
};

const writer_case writers[] = {
    {"text", [](const score& s, const playable_request& r, const text_sink& w) { return write_playable_text(s, r, w); },
     "text"},
    {"json", [](const score& s, const playable_request& r, const text_sink& w) { return write_playable_json(s, r, w); },
     "JSON"},
    {"musicxml", [](const score& s, const playable_request& r, const text_sink& w) { return write_musicxml(s, r, w); },
     "MusicXML"},
};

// Whatever was accepted, and how often the writer called after a refusal.
struct refusing_sink {
    size_t accept;  // pieces taken before the first refusal
    std::string taken;
    size_t calls = 0;

    text_sink sink()
    {
        return [this](std::string_view piece) {
            if (++calls > accept)
                return false;
            taken.append(piece);
            return true;
        };
    }
};

std::string whole(const writer_case& w, const score& s, const playable_request& r)
{
    std::string text;
    EXPECT_EQ(w.write(s, r, [&text](std::string_view piece) { text.append(piece); }), "") << w.name;
    return text;
}

TEST(bounded_writers, stop_at_the_first_piece_the_sink_refuses)
{
    // Three tracks, so that the text writer has the next track arranging
    // on its second thread when the refusal comes.
    const score s = read(melody(6000, 3));
    for (const writer_case& w : writers) {
        const std::string full = whole(w, s, playable_request{});
        for (size_t accept : {size_t{0}, size_t{2}}) {
            refusing_sink sink{accept, {}};
            EXPECT_EQ(w.write(s, playable_request{}, sink.sink()), "the output stopped") << w.name << " " << accept;
            EXPECT_EQ(sink.calls, accept + 1) << w.name << ": wrote on after a refusal";
            EXPECT_EQ(full.compare(0, sink.taken.size(), sink.taken), 0) << w.name;
        }
    }
}

// Both sides of each byte budget: the document of exactly the budget's size
// is whole; one byte less and it stops on a piece boundary within it.
TEST(bounded_writers, stop_within_their_byte_budget_and_say_so)
{
    const score s = read(melody(16000));
    for (const writer_case& w : writers) {
        const std::string full = whole(w, s, playable_request{});
        ASSERT_GT(full.size(), size_t{200000}) << w.name;  // pieces of 64 KiB in text and JSON
        for (uint64_t budget : {uint64_t{full.size()}, uint64_t{full.size() - 1}, uint64_t{100000}}) {
            playable_request r;
            r.budget.text_bytes = budget;
            r.budget.musicxml_bytes = budget;
            std::string taken;
            const std::string error = w.write(s, r, [&taken](std::string_view piece) { taken.append(piece); });
            if (budget == full.size()) {
                EXPECT_EQ(error, "") << w.name;
                EXPECT_EQ(taken, full) << w.name;
                continue;
            }
            EXPECT_EQ(error, std::string(w.what) + " larger than " + std::to_string(budget) + " bytes; too large to write")
                << w.name;
            EXPECT_LE(taken.size(), budget) << w.name;
            EXPECT_GT(taken.size(), budget / 2) << w.name << ": stopped far short of the budget";
            EXPECT_EQ(full.compare(0, taken.size(), taken), 0) << w.name;
        }
    }
    EXPECT_EQ(bounded_sink::size_text(uint64_t{1} << 30), "1 GiB");
    EXPECT_EQ(bounded_sink::size_text(uint64_t{256} << 20), "256 MiB");
}

// Parts x measures is known before a byte is written: a score one measure
// past the budget is refused whole, and the budget itself is written.
TEST(bounded_writers, musicxml_counts_measures_of_every_part)
{
    // Three parts of 100 bars (of 4/4 at 96 a quarter) each.
    const score s = read(melody(400, 3));
    struct row {
        uint64_t measures;
        std::string error;
    };
    const row rows[] = {
        {300, ""},
        {299, "MusicXML of 3 parts x more than 99 measures; too large to write (at most 299 measures in all parts)"},
        {2, "MusicXML of 3 parts x more than 1 measure; too large to write (at most 2 measures in all parts)"},
    };
    for (const row& r : rows) {
        playable_request request;
        request.budget.musicxml_measures = r.measures;
        std::string text;
        EXPECT_EQ(write_musicxml(s, request, [&text](std::string_view piece) { text.append(piece); }), r.error)
            << r.measures;
        if (!r.error.empty()) {
            EXPECT_EQ(text, "") << r.measures;
        }
    }
}

// ---- the real program ---------------------------------------------------

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct timed_run {
    program_result run;
    double seconds;
};

timed_run quintaro(const scratch_directory& dir, std::vector<std::string> args)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = std::move(args);
    request.directory = dir.path();
    request.seconds = 60;  // a deadline for a program that runs on; the checks below ask far less
    const auto start = std::chrono::steady_clock::now();
    timed_run out{run_program(request), 0};
    out.seconds = seconds_since(start);
    return out;
}

// A refusal or a failed write costs little work, whatever the sanitizers
// add; a run that writes on for hundreds of MB takes seconds.
constexpr double at_once = 1.0;

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Show that a file of a few bytes holding notes for 2^28 ticks (700,000
// bars; its MusicXML was 355 MB and 2 GB) gets no MusicXML at all: a
// message naming the budget, status 1, at once and in little memory, and no
// output file left behind.
TEST(bounded_quintaro, refuses_musicxml_of_notes_held_for_days)
{
    const std::string message = "MusicXML of 1 part x more than 262144 measures; too large to write (at most 262144 "
                                "measures in all parts)";
    struct row {
        const char* name;
        bytes file;
    };
    const row rows[] = {{"one note", held_chord(1, (1u << 28) - 1)}, {"six notes", held_chord(6, (1u << 28) - 1)}};
    for (const row& r : rows) {
        ASSERT_LT(r.file.size(), size_t{70}) << r.name;
        for (bool to_file : {false, true}) {
            scratch_directory dir;
            write_bytes(dir / "song.mid", r.file);
            std::vector<std::string> args = {"--format", "musicxml", "song.mid"};
            if (to_file)
                args.insert(args.begin(), {"-o", "song.musicxml"});
            const timed_run t = quintaro(dir, args);
            EXPECT_EQ(t.run.status, 1) << r.name;
            EXPECT_EQ(t.run.errors, "quintaro: song.mid: " + message + "\n") << r.name;
            EXPECT_EQ(t.run.output_size, size_t{0}) << r.name;
            EXPECT_FALSE(exists(dir / "song.musicxml")) << r.name;
            EXPECT_LT(t.seconds, at_once) << r.name;
            if (!under_address_sanitizer) {
                EXPECT_LT(t.run.peak_kilobytes, 100 * 1024) << r.name;
            }
        }
    }
}

// A chord of six held 2^26 ticks: 174,763 bars, within the measure budget,
// whose MusicXML (about 500 MB) passes the byte budget.
bytes chord_of_many_bars() { return held_chord(6, 1u << 26); }

// Show that every format stops at the first write a full device refuses
// and names the cause, where the MusicXML writer used to write on for
// seconds into nothing.
TEST(bounded_quintaro, stops_at_once_on_a_full_device)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::vector<std::vector<std::string>> formats = {
        {"--format", "text"}, {"--format", "json"}, {"--format", "musicxml"}, {"--format", "musicxml", "--crlf"}};
    for (const auto& format : formats) {
        scratch_directory dir;
        write_bytes(dir / "song.mid", chord_of_many_bars());
        std::vector<std::string> args = format;
        args.insert(args.end(), {"-o", "/dev/full", "song.mid"});
        const timed_run t = quintaro(dir, args);
        const std::string shown = format[1] + (format.size() > 2 ? " " + format[2] : "");
        EXPECT_EQ(t.run.status, 1) << shown;
        EXPECT_EQ(t.run.errors, "quintaro: song.mid: cannot write /dev/full: No space left on device\n") << shown;
        EXPECT_LT(t.seconds, at_once) << shown;
    }
}

// Show that MusicXML past 256 MiB stops within it with a message and status
// 1, where it used to write all of its 500 MB.
TEST(bounded_quintaro, stops_musicxml_at_its_byte_budget)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", chord_of_many_bars());
    const timed_run t = quintaro(dir, {"--format", "musicxml", "song.mid"});
    EXPECT_EQ(t.run.status, 1);
    EXPECT_EQ(t.run.errors, "quintaro: song.mid: MusicXML larger than 256 MiB; too large to write\n");
    EXPECT_LE(t.run.output_size, size_t{256} << 20);
    EXPECT_GT(t.run.output_size, size_t{255} << 20);
    EXPECT_FALSE(t.run.timed_out);
}

}  // namespace
