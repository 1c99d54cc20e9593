// The request is read alike by everything that takes it: the strum the
// arranger groups columns by is the one the text's check recomputes them by
// and the one JSON reports, at the boundaries of the rule (a division that
// is no multiple of 16, one below 16, SMPTE time, a strum given).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/arrange.h"
#include "json/playable_json.h"
#include "score/score.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"
#include "tests/support/json_reader.h"
#include "tests/support/midi_builder.h"

namespace {

// Three notes at ticks 0, `at` and `at` + 1: with a strum of `at` the first
// two share a column and the third starts the next.
score three_onsets(int division, uint32_t at)
{
    const bytes file = midi_file_of(0, division, {
        note_on(0, 0, 60, 100) + note_on(at, 0, 64, 100) + note_on(1, 0, 67, 100) +
        note_off(48, 0, 60) + note_off(0, 0, 64) + note_off(0, 0, 67) + end_of_track(),
    });
    score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return r.value;
}

std::string text_of(const score& s, const playable_request& r)
{
    std::string out;
    EXPECT_EQ(write_playable_text(s, r, [&](std::string_view piece) { out.append(piece); }), "");
    return out;
}

TEST(request, strum_is_one_rule_for_the_columns_the_check_and_json)
{
    struct strum_case {
        const char* name;
        int division;     // as the header's two bytes: 0xE728 is 25 frames of 40 ticks
        int64_t strum;    // the setting
        uint64_t ticks;   // what it comes to
    };
    const std::vector<strum_case> cases = {
        {"a 64th note of 96", 96, -1, 6},
        {"a 64th note of 100, rounded down", 100, -1, 6},
        {"below 16 ticks a quarter, no strum", 15, -1, 0},
        {"SMPTE time, no strum by default", 0xE728, -1, 0},
        {"a strum given under SMPTE time", 0xE728, 40, 40},
        {"a strum of 0 given", 96, 0, 0},
        {"a strum wider than the default", 96, 30, 30},
    };
    for (const strum_case& c : cases) {
        SCOPED_TRACE(c.name);
        const score s = three_onsets(c.division, static_cast<uint32_t>(c.ticks));
        playable_request r;
        r.arrange.strum = c.strum;
        EXPECT_EQ(strum_ticks(r.arrange, s.division), c.ticks);

        const arranged_track t = arrange_track(s, 0, r.arrange);
        ASSERT_EQ(t.columns.size(), 2u);
        EXPECT_EQ(t.columns[0].tick, 0u);
        EXPECT_EQ(t.columns[0].count, 2u);
        EXPECT_EQ(t.columns[1].tick, c.ticks + 1);

        const text_check_result check = check_playable_text(text_of(s, r), s, r);
        EXPECT_TRUE(check.ok) << check.mismatch;

        std::string json;
        ASSERT_EQ(write_playable_json(s, r, [&](std::string_view piece) { json.append(piece); }), "");
        EXPECT_EQ(json_reader::read(json)["settings"]["strum"].integer(), static_cast<int64_t>(c.ticks));
    }
}

}  // namespace
