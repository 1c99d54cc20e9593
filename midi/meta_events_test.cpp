/*
 * Runs small one-track files through the whole conversion and checks what their meta events leave
 * behind: the texts, meter and note count of the first record in track_list, the trace output and
 * the reported errors. The cases build a track from event helpers and hand it to read_track.
 * Several put a note after the event under test, because that note is only counted if the event
 * consumed exactly its own bytes.
 */
#include "midi/meta_events.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tablature/note_store.h"
#include "tests/support/conversion_harness.h"

using testing::HasSubstr;

namespace {

conversion_result read_track(const bytes& events, tab_options_record options = {})
{
    // Only print_tab is forced to 0, on a copy of the options; debug and override_errors stay as
    // the test set them.
    options.print_tab = 0;
    return convert_bytes(header_chunk(0, 1, 96) + track_chunk(events), options);
}

TEST(meta_texts, each_type_fills_its_slot_and_the_last_one_wins)
{
    // The two track names check replacement, and type 0x0F checks that a type above 0x07 falls
    // into the misc slot.
    read_track(meta_text(0, 0x01, "text") + meta_text(0, 0x02, "copy") + meta_text(0, 0x03, "Piano") + meta_text(0, 0x03, "Organ") +
               meta_text(0, 0x04, "inst") + meta_text(0, 0x05, "lyric") + meta_text(0, 0x06, "mark") + meta_text(0, 0x07, "cue") +
               meta_text(0, 0x0F, "misc") + end_of_track());
    ASSERT_NE(track_list, nullptr);
    EXPECT_STREQ(track_text(*track_list, text_kind::text), "text");
    EXPECT_STREQ(track_text(*track_list, text_kind::copyright), "copy");
    EXPECT_STREQ(track_text(*track_list, text_kind::track_name), "Organ");
    EXPECT_STREQ(track_text(*track_list, text_kind::instrument), "inst");
    EXPECT_STREQ(track_text(*track_list, text_kind::lyric), "lyric");
    EXPECT_STREQ(track_text(*track_list, text_kind::marker), "mark");
    EXPECT_STREQ(track_text(*track_list, text_kind::cue_point), "cue");
    EXPECT_STREQ(track_text(*track_list, text_kind::misc_text), "misc");

    // An empty text replaces the earlier name too, rather than being ignored.
    read_track(meta_text(0, 0x03, "Piano") + meta_text(0, 0x03, "") + end_of_track());
    EXPECT_STREQ(track_text(*track_list, text_kind::track_name), "");
}

TEST(meta_texts, are_cut_trimmed_and_blanked)
{
    struct {
        int type;
        std::string data;
        // Null means that the first 99 bytes of the data are expected, which covers the texts of
        // 120 and 100 bytes. The NUL and 0x80 rows come in pairs or threes because types 0x01 and
        // 0x02 are blanked while read and 0x03 is not.
        const char* stored;
    } cases[] = {
        {0x03, std::string(120, 'a'), nullptr},
        {0x03, std::string(100, 'b'), nullptr},
        {0x03, "Bass\t\r\n", "Bass"},
        {0x03, "Bass\x01", "Bass "},
        {0x02, "A\tB", "A B"},
        {0x03, std::string("A\0B", 3), "A"},
        {0x01, std::string("A\0B", 3), "A B"},
        {0x03, "caf\xe9", "caf "},
        {0x03, "x\x80y", "x\x80y"},
        {0x01, "x\x80y", "x y"},
        {0x02, "x\x80y", "x y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        read_track(meta_text(0, c.type, c.data) + end_of_track());
        // The table uses only types 0x01, 0x02 and 0x03, so whatever is neither of the first two
        // is a track name.
        const text_kind kind = c.type == 0x01 ? text_kind::text : c.type == 0x02 ? text_kind::copyright : text_kind::track_name;
        const char* slot = track_text(*track_list, kind);
        if (c.stored != nullptr)
            EXPECT_STREQ(slot, c.stored);
        else
            EXPECT_EQ(std::string(slot), c.data.substr(0, 99));
    }
}

TEST(meta_texts, a_long_length_is_read_whole)
{
    // FF 01 81 00 announces 128 bytes; the next event starts right after them.
    read_track(meta_text(0, 0x01, std::string(128, 't')) + note_on(0, 0, 60, 9) + end_of_track());
    ASSERT_NE(track_list, nullptr);
    // Had the length been misread or the reading stopped at the 99 kept bytes, the leftover bytes
    // would have been taken for events and the note lost.
    EXPECT_EQ(track_list->notes.count, 1u);
    EXPECT_EQ(std::strlen(track_text(*track_list, text_kind::text)), 99u);
}

TEST(meta_events, time_signatures_are_powers_of_two)
{
    struct {
        int numerator, power;
        // 2 to the 14 is the last power that fits; 15 gives 0, and so does 255, which is read as a
        // plain byte and not as -1.
        int16_t stored_denominator;
    } cases[] = {{6, 3, 8}, {3, 0, 1}, {4, 2, 4}, {2, 14, 16384}, {4, 15, 0}, {4, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        read_track(time_signature(0, c.numerator, c.power) + end_of_track());
        EXPECT_EQ(track_list->time_sig_numerator, c.numerator);
        EXPECT_EQ(track_list->time_sig_denominator, c.stored_denominator);
    }
    // Negative exponents cannot come from a file byte, so the function is called directly for
    // them.
    EXPECT_EQ(power_of_two(-3), 1);
    EXPECT_EQ(power_of_two(0), 1);
    EXPECT_EQ(power_of_two(1), 2);
}

TEST(meta_events, trace_lines_of_every_type)
{
    // The bytes FF FE must show as -2, being a signed 16-bit number, while the FF of the key
    // signature must show as ff and not sign-extended, because read_byte widens bytes without a
    // sign.
    conversion_result r = read_track(meta(0, 0x00, {0xFF, 0xFE}) + meta(0, 0x20, {0x01}) + meta(0, 0x21, {0x00}) +
                                         meta(0, 0x51, {1, 2, 3}) + meta(0, 0x54, {1, 2, 3, 4, 5}) + time_signature(0, 6, 3) +
                                         meta(0, 0x59, {0xFF, 0x00}) + meta(0, 0x74, {}) + meta(0, 0x7F, {1}) +
                                         meta_text(0, 0x09, "m") + end_of_track(),
                                     {.debug = 1});
    for (const char* line : {"MIDI: Sequence number '-2'.\r\n", "Channel Prefix found=0x20.\r\n", "Unknown 0x21.\r\n", "Tempo change.\r\n",
                             "SMPTE\r\n", "Time Signature\r\n", "LEN=2: SF=ff,MI=0.\r\n", "Sequencer specific.\r\n",
                             "Sequencer=0x7f.\r\n", "MIDI: Misc text 'm'.\r\n", "Track end=0x2f.\r\n"})
        EXPECT_THAT(r.output, HasSubstr(line));
    // A meta event is not a note: no "Done reading note." after it.
    EXPECT_THAT(r.output, testing::Not(HasSubstr("Done reading note.")));
}

TEST(meta_events, end_of_track_goes_on_while_bytes_are_left)
{
    // The first marker has bytes behind it and so does not end the track; the note after it must
    // be counted.
    read_track(end_of_track() + note_on(0, 0, 60, 9) + end_of_track());
    EXPECT_EQ(track_list->notes.count, 1u);
}

TEST(meta_events, an_unknown_type_is_reported_unless_overridden)
{
    // The type is printed in hexadecimal, so 0x60 appears as 60.
    conversion_result r = read_track(meta(0, 0x60, {0x00}) + end_of_track());
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0], "Unknown system command '60'.");

    // With the override no error is recorded, and the note is reached only if the unknown event's
    // one-byte body was skipped.
    r = read_track(meta(0, 0x60, {0x00}) + note_on(0, 0, 60, 9) + end_of_track(), {.override_errors = 1});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(track_list->notes.count, 1u);
}

}
