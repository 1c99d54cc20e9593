// Options files: the 36-byte image, the round trip of every field, and
// every file that must change nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/settings.h"
#include "windows/application.h"
#include "windows/options_file.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

class options_file_test : public tab_fixture {
protected:
    // The answer is queued before the command, since the command opens the file dialog and needs
    // the path at once.
    void save_to(const std::string& path)
    {
        answer_file_dialog(path);
        choose_command(main_window, cmd_save_options);
    }
    void load_from(const std::string& path)
    {
        answer_file_dialog(path);
        choose_command(main_window, cmd_load_options);
    }
};

std::string start_value_file()
{
    // The explicit length is needed: without it the string would end at the first zero byte, after
    // nine characters. The pieces are the signature (10 bytes), four zero fields (8), print_tab 1,
    // six zero fields (12), tab_line_count 26 and tuning 0, which makes 36.
    return std::string("ZARVOV1.9\0"
                       "\0\0\0\0\0\0\0\0"
                       "\x01\0"
                       "\0\0\0\0\0\0\0\0\0\0\0\0"
                       "\x1A\0"
                       "\0\0",
                       36);
}

TEST_F(options_file_test, the_start_values_are_saved_byte_for_byte)
{
    save_to(path_of("start.cfg"));
    EXPECT_EQ(read_file(path_of("start.cfg")), start_value_file());
    const shown_file_dialog& dialog = file_dialogs().back();
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.owner, main_window);
    EXPECT_EQ(dialog.title, "Save Midifile");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_STREQ(dialog.filters[0].description, "CFG");
    EXPECT_STREQ(dialog.filters[0].pattern, "*.cfg");
    // 0x0802 is ofn_overwriteprompt (0x0002) with ofn_pathmustexist (0x0800).
    EXPECT_EQ(dialog.flags, 0x0802u);
    EXPECT_EQ(dialog.default_extension, "CFG");
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(options_file_test, every_field_sits_at_its_offset_least_significant_byte_first)
{
    // No two of the 26 field bytes are alike, so swapped fields or swapped halves of a field
    // cannot go unnoticed. 0x0102 for debug must appear as 02 01 at offset 10.
    tab_options_record options;
    options.debug = 0x0102;
    options.analyze = 0x0304;
    options.raw_track = 0x0506;
    options.show_version = 0x0708;
    options.print_tab = 0x090A;
    options.force_fit = 0x0B0C;
    options.override_errors = 0x0D0E;
    options.show_channel = 0x0F10;
    options.show_special = 0x1112;
    options.show_chords = 0x1314;
    options.transpose = -2;  // FE FF
    options.tab_line_count = 0x1718;
    options.tuning = 0x191A;
    options.wait_return = 1;  // never saved
    options_record_bytes record = build_options_record(options);
    const uint8_t expected[36] = {'Z', 'A', 'R', 'V', 'O', 'V', '1', '.', '9', 0,    0x02, 0x01,
                                  0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D,
                                  0x10, 0x0F, 0x12, 0x11, 0x14, 0x13, 0xFE, 0xFF, 0x18, 0x17, 0x1A, 0x19};
    EXPECT_EQ(record, std::to_array(expected));
}

TEST_F(options_file_test, saving_and_loading_gives_every_setting_back)
{
    // Each of these differs from its start value, so a field that the file left out would fail the
    // comparison.
    tab_options_record saved;
    saved.debug = 1;
    saved.analyze = 1;
    saved.raw_track = 1;
    saved.show_version = 1;
    saved.print_tab = 0;
    saved.force_fit = 1;
    saved.override_errors = 1;
    saved.show_channel = 1;
    saved.show_special = 1;
    saved.show_chords = 1;
    saved.transpose = -30;
    saved.tab_line_count = 1;
    // No panel button stands for 7, yet it must come back unchanged.
    saved.tuning = 7;
    tab_options = saved;
    save_to(path_of("all.cfg"));
    // Back to the start values, so what is found after loading can only have come from the file.
    tab_options = tab_options_record{};
    tab_options.wait_return = 1;
    load_from(path_of("all.cfg"));
    EXPECT_TRUE(message_boxes().empty());
    const int16_t tab_options_record::*fields[] = {
        &tab_options_record::debug,        &tab_options_record::analyze,         &tab_options_record::raw_track,
        &tab_options_record::show_version, &tab_options_record::print_tab,       &tab_options_record::force_fit,
        &tab_options_record::override_errors, &tab_options_record::show_channel, &tab_options_record::show_special,
        &tab_options_record::show_chords,  &tab_options_record::transpose,       &tab_options_record::tab_line_count,
        &tab_options_record::tuning};
    for (auto field : fields)
        EXPECT_EQ(tab_options.*field, saved.*field);
    EXPECT_EQ(tab_options.wait_return, 1);  // not part of the file
    const shown_file_dialog& dialog = file_dialogs().back();
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.title, "Load Midifile");
    EXPECT_EQ(dialog.default_extension, "CFG");
}

TEST_F(options_file_test, files_that_are_no_options_files_change_nothing)
{
    std::string good = start_value_file();
    std::string wrong_tenth = good;
    // The nine visible characters still match; only the zero that ends the signature is wrong.
    wrong_tenth[9] = '!';
    std::string other_version = good;
    other_version[8] = '8';
    auto with_field = [&](size_t offset, uint8_t low, uint8_t high) {
        std::string file = good;
        file[offset] = static_cast<char>(low);
        file[offset + 1] = static_cast<char>(high);
        return file;
    };
    struct case_t {
        const char* what;
        std::string content;
    };
    // The three counts are 0, -1 and -32768, all under the minimum of 1. The 35-byte file lacks
    // only the high byte of tuning, which is zero anyway, so nothing but the number of bytes read
    // gives it away.
    const case_t cases[] = {
        {"tenth byte not zero", wrong_tenth},
        {"other version", other_version},
        {"empty", ""},
        {"short", good.substr(0, 35)},
        {"signature only", good.substr(0, 10)},
        {"no tab values", with_field(32, 0, 0)},
        {"negative tab values", with_field(32, 0xFF, 0xFF)},
        {"fewest tab values", with_field(32, 0x00, 0x80)},
    };
    for (const case_t& c : cases) {
        tab_options = tab_options_record{};
        // debug 1 and 12 tab values differ from the 0 and 26 that a good file holds here, so a
        // file taken in part would show.
        tab_options.debug = 1;
        tab_options.tab_line_count = 12;
        clear_message_boxes();
        load_from(write_file("bad.cfg", c.content));
        ASSERT_EQ(message_boxes().size(), 1u) << c.what;
        EXPECT_EQ(message_boxes()[0].text, "Not a valid options file.") << c.what;
        EXPECT_EQ(message_boxes()[0].owner, main_window) << c.what;
        EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand) << c.what;
        EXPECT_EQ(tab_options.debug, 1) << c.what;
        EXPECT_EQ(tab_options.tab_line_count, 12) << c.what;
        EXPECT_EQ(tab_options.print_tab, 1) << c.what;
    }
}

TEST_F(options_file_test, the_edges_the_panel_accepts_are_loaded)
{
    std::string file = start_value_file();
    // Only the low byte changes; the high byte is already zero, so 0x1E reads as 30.
    file[30] = '\x1E';  // transpose 30
    file[32] = '\x01';  // tab values 1
    load_from(write_file("edge.cfg", file));
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_EQ(tab_options.transpose, 30);
    EXPECT_EQ(tab_options.tab_line_count, 1);
}

// A file with the right signature is taken as it is, also with values
// the panel would not let through, and a run goes on with them: tabcli's
// -t 35 as well as the farthest 16-bit values.
TEST_F(options_file_test, values_beyond_the_panel_are_loaded_as_they_are_and_convert)
{
    struct case_t {
        int16_t transpose, tab_line_count, tuning;
    };
    // Each row breaks at least one of the panel's limits: -31 and 27 by a single step, others by
    // as much as 16 bits allow. Every line count is at least 1, the one bound that
    // read_options_record keeps.
    const case_t cases[] = {{35, 26, 0},      {-31, 27, 1},     {32767, 32767, 7},
                            {-32768, 1, -1},  {0, 400, 32767},  {-40, 10, -32768}};
    std::string song = write_midi("song.mid", three_track_song());
    for (const case_t& c : cases) {
        tab_options_record wanted{};
        wanted.transpose = c.transpose;
        wanted.tab_line_count = c.tab_line_count;
        wanted.tuning = c.tuning;
        options_record_bytes record = build_options_record(wanted);
        // Built from the range and not from a C string, as the record is full of zero bytes.
        std::string file(record.begin(), record.end());
        tab_options = tab_options_record{};
        load_from(write_file("far.cfg", file));
        EXPECT_TRUE(take_message_texts().empty()) << c.transpose;
        EXPECT_EQ(tab_options.transpose, c.transpose);
        EXPECT_EQ(tab_options.tab_line_count, c.tab_line_count);
        EXPECT_EQ(tab_options.tuning, c.tuning);
        // The conversion has to run through with these settings, not just the load: one message
        // and the track count in the view show that it did.
        open_midi(song);
        EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."}) << c.transpose;
        EXPECT_NE(view_text().find("Tracks:       3"), std::string::npos) << c.transpose;
    }
}

TEST_F(options_file_test, a_fifo_or_a_folder_is_refused_without_waiting_for_a_writer)
{
    std::string fifo = path_of("pipe.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tab_options.debug = 1;
    load_from(fifo);  // would block in open for ever
    // A folder gets the same message and not the one for an invalid file, so it is refused before
    // anything is read.
    load_from(folder);
    EXPECT_EQ(take_message_texts(),
              (std::vector<std::string>{"Can't open option file for read.", "Can't open option file for read."}));
    EXPECT_EQ(tab_options.debug, 1);
}

TEST_F(options_file_test, files_that_cannot_be_opened_and_cancelled_dialogs)
{
    tab_options.debug = 1;
    // fopen makes no folders, so a path through missing ones fails for writing too.
    save_to(path_of("no/such/folder.cfg"));
    load_from(path_of("missing.cfg"));
    cancel_file_dialog();
    choose_command(main_window, cmd_save_options);
    cancel_file_dialog();
    choose_command(main_window, cmd_load_options);
    // Four commands but only two messages: the cancelled dialogs must stay silent.
    std::vector<std::string> texts = take_message_texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Can't open options file for write.", "Can't open option file for read."}));
    EXPECT_EQ(tab_options.debug, 1);
}

TEST_F(options_file_test, a_write_that_fails_is_reported)
{
    // On Linux this device opens normally and fails each write with a full-disk error. The 36
    // bytes fit in the stream's buffer, so the failure normally comes out at fclose, and only its
    // result tells save_options of it.
    save_to("/dev/full");
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Can't write options file."});
}

}  // namespace
