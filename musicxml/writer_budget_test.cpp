// Bounded output of the three playable writers (text, JSON, MusicXML): each
// stops at the first piece its sink refuses and within its byte budget, and
// MusicXML refuses more parts x measures than its budget before writing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arranger/arrange.h"
#include "json/playable_json.h"
#include "musicxml/musicxml.h"
#include "tabtext/playable_text.h"
#include "tests/support/midi_builder.h"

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

// The document from the caller's arrangements asks for no track past a
// refusal: a file of thousands of tracks is not arranged for nothing.
TEST(bounded_writers, ask_for_no_arrangement_after_a_refusal)
{
    const score s = read(melody(6000, 3));
    size_t arranged = 0;
    const track_arranger arrange = [&](size_t track) {
        ++arranged;
        return arrange_track(s, track, arrange_settings{});
    };
    refusing_sink sink{0, {}};
    EXPECT_EQ(write_playable_json(s, playable_request{}, arrange, sink.sink()), "the output stopped");
    EXPECT_EQ(arranged, size_t{1});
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

}  // namespace
