// The rhythm line of --rhythm: each column's value as notation gives it,
// over its column, and the check reads a tab that has one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "tabtext/playable_text.h"
#include "tabtext/rhythm_line.h"
#include "tabtext/text_check.h"
#include "tests/support/midi_builder.h"

namespace {

struct played_note {
    uint32_t onset;
    uint32_t length;
    int key;
};

// One track of single notes at 96 a quarter, in 4/4.
score score_of(const std::vector<played_note>& notes)
{
    bytes events = time_signature(0, 4, 2);
    uint32_t at = 0;
    for (const played_note& n : notes) {
        events = events + note_on(n.onset - at, 0, n.key, 90) + note_off(n.length, 0, n.key);
        at = n.onset + n.length;
    }
    const bytes file = midi_file_of(0, 96, {events + end_of_track()});
    const score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return r.value;
}

std::string text_of(const score& s, const playable_request& request)
{
    std::string text;
    const std::string error = write_playable_text(s, request, [&](std::string_view t) {
        text.append(t);
        return true;
    });
    EXPECT_EQ(error, "");
    return text;
}

}  // namespace

TEST(rhythm_line, each_column_gets_the_value_notation_gives_it)
{
    struct case_ {
        const char* name;
        std::vector<played_note> played;
        std::vector<std::string> tokens;
    };
    const std::vector<case_> cases = {
        // eighths a few ticks off, then a dotted quarter and an eighth
        {"eighths", {{2, 44, 64}, {50, 40, 65}, {95, 45, 67}, {146, 40, 69}, {190, 140, 71}, {338, 40, 72}},
         {"e", "e", "e", "e", "q.", "e"}},
        // a triplet of eighths, a quarter, a half held over the bar line
        {"triplets and a tie", {{0, 30, 64}, {33, 30, 65}, {64, 30, 67}, {96, 96, 69}, {192, 384, 71}},
         {"e3", "e3", "e3", "q", "h~"}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const score s = score_of(c.played);
        const arranged_track t = arrange_track(s, 0, arrange_settings{});
        const std::vector<std::string> tokens = rhythm_tokens(s, t, make_bar_grid(s));
        EXPECT_EQ(tokens, c.tokens);
        for (const std::string& token : tokens)
            EXPECT_TRUE(is_rhythm_token(token)) << token;
    }
    for (const char* bad : {"", "E", "q..3~x", "3", "qq", "N.C."})
        EXPECT_FALSE(is_rhythm_token(bad)) << bad;
}

TEST(rhythm_line, stands_over_the_staff_and_the_check_reads_past_it)
{
    // Show that --rhythm writes a line of values over the chord line and
    // the staff, each over its column, and that --check still proves the
    // tab, and refuses a rhythm line that holds something else.
    const score s = score_of({{0, 96, 64}, {96, 48, 65}, {144, 48, 67}, {192, 192, 69}});
    playable_request request;
    request.text.rhythm = true;
    const std::string text = text_of(s, request);
    const size_t staff = text.find("\ne|");
    ASSERT_NE(staff, std::string::npos) << text;
    const size_t rhythm = text.rfind("\n  ", staff);
    ASSERT_NE(rhythm, std::string::npos);
    const std::string rhythm_line = text.substr(rhythm + 1, text.find('\n', rhythm + 1) - rhythm - 1);
    EXPECT_EQ(rhythm_line, "   q e e h") << text;
    // Each value starts over its column's fret.
    const std::string high_e = text.substr(staff + 1, text.find('\n', staff + 1) - staff - 1);
    for (size_t at = 0; at < rhythm_line.size(); ++at) {
        if (rhythm_line[at] != ' ' && (at == 0 || rhythm_line[at - 1] == ' ')) {
            EXPECT_NE(high_e[at], '-') << "a value at " << at << " over no fret:\n" << rhythm_line << "\n" << high_e;
        }
    }

    const text_check_result proved = check_playable_text(text, s, request);
    EXPECT_TRUE(proved.ok) << proved.mismatch;

    std::string broken = text;
    broken.replace(rhythm + 1 + 5, 1, "z");  // the second value
    const text_check_result refused = check_playable_text(broken, s, request);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.mismatch.find("rhythm line"), std::string::npos) << refused.mismatch;

    request.text.rhythm = false;
    EXPECT_EQ(text_of(s, request).find("   q e e h"), std::string::npos) << "no line without --rhythm";
}
