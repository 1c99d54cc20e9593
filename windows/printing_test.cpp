// Printing on the headless layer: the page arithmetic, the 9-line rule,
// the lines cut out of the text, Print Setup and every message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "windows/application.h"
#include "windows/loading.h"
#include "windows/printing.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

// The headless printer's default page: 3300 units high, lines of 50, so
// 66 lines of which 60 are used.
constexpr int line_height = 50;

// Each test starts from one known default printer with a working driver and zeroed printing
// globals, because print_dlg and print_setup_done outlive a single test. The tests work through
// menu commands and then compare what the headless layer recorded: jobs, message boxes, cursors,
// live contexts and loaded libraries.
class printing_test : public tab_fixture {
protected:
    void SetUp() override
    {
        tab_fixture::SetUp();
        print_dlg = print_dlg_record{};
        print_setup_done = 0;
        set_default_printer("Laser,HPPCL,LPT1:");
        set_printer_driver("HPPCL", headless_printer{});
    }
    void TearDown() override
    {
        // A context that Print Setup made and no job used up still belongs to print_dlg. It has to
        // be deleted before the record is reset, because the reset drops the only handle to it.
        if (print_dlg.dc != dc_handle::none)
            delete_dc(print_dlg.dc);
        print_dlg = print_dlg_record{};
        print_setup_done = 0;
        tab_fixture::TearDown();
    }
    static void load_text(const std::string& text)
    {
        free_tab_buffer();
        // tab_buffer_size is 80 more than the text length, so it does not say where the text ends;
        // the null copied along with the text does. An empty text thus gives an 80-byte buffer
        // with a null in front.
        tab_buffer_size = static_cast<uint32_t>(text.size()) + 80;
        tab_buffer = static_cast<char*>(std::malloc(tab_buffer_size));
        std::memcpy(tab_buffer, text.c_str(), text.size() + 1);
    }
    static void print() { choose_command(main_window, cmd_print_tab); }

    // One printed line by page, counted from 1, and row on that page, counted from 0. The
    // defaulted comparison lets whole vectors be checked in one expectation.
    struct placed {
        int page;
        int line;
        std::string text;
        bool operator==(const placed&) const = default;
    };
    // Converts device units to rows, so y 2950 becomes row 59. The remainder is checked as well,
    // because the division alone would also turn a misplaced y of 2975 into row 59.
    static std::vector<placed> placed_lines(const print_job& job)
    {
        std::vector<placed> lines;
        for (const printed_line& line : job.lines) {
            EXPECT_EQ(line.x, 0);
            EXPECT_EQ(line.y % line_height, 0);
            lines.push_back({line.page, line.y / line_height, line.text});
        }
        return lines;
    }
    // Both ends are included, and a last below first gives an empty text. Each line ends in CR LF,
    // the final one too.
    static std::string numbered_lines(int first, int last)
    {
        std::string text;
        for (int i = first; i <= last; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }
};

// A page has 3300 / 50 = 66 rows, of which rows 0 to 59 take text. The first page starts at row 1
// and so holds 59 lines, later ones start at row 0 and hold 60. The 130 lines therefore split into
// 59 + 60 + 11, which makes three pages.
TEST_F(printing_test, a_page_of_66_lines_takes_59_lines_first_and_60_on_every_later_page)
{
    load_text(numbered_lines(1, 130));
    print();
    EXPECT_TRUE(message_boxes().empty());
    ASSERT_EQ(print_jobs().size(), 1u);
    const print_job& job = print_jobs()[0];
    EXPECT_EQ(job.document, "QUINTARO");
    EXPECT_EQ(job.device, "Laser");
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.pages_finished, 3);
    std::vector<placed> expected;
    for (int i = 1; i <= 59; ++i)
        expected.push_back({1, i, "line " + std::to_string(i)});
    for (int i = 60; i <= 119; ++i)
        expected.push_back({2, i - 60, "line " + std::to_string(i)});
    for (int i = 120; i <= 130; ++i)
        expected.push_back({3, i - 120, "line " + std::to_string(i)});
    EXPECT_EQ(placed_lines(job), expected);

    EXPECT_EQ(device_mode_dialogs(), std::vector<std::string>{"Laser"});
    EXPECT_EQ(live_dc_count(), 0);
    EXPECT_EQ(loaded_library_count(), 0);
    // The history may hold older cursors, so only its last two entries count: the wait cursor for
    // the job, then the arrow put back after it.
    ASSERT_GE(cursor_history().size(), 2u);
    EXPECT_TRUE(is_wait_cursor(cursor_history()[cursor_history().size() - 2]));
    EXPECT_EQ(cursor_history().back(), arrow_cursor);
}

// The count of lines left is 60 minus the row of the empty line: 60 - 51 = 9 keeps the page, 60 -
// 52 = 8 ends it. In the second case the empty line itself is recorded at row 60, one past the
// last row used for text.
TEST_F(printing_test, an_empty_line_with_fewer_than_nine_lines_left_ends_the_page)
{
    struct case_t {
        int empty_at;          // its line on the first page
        placed empty_line;
        placed next_line;
    };
    const case_t cases[] = {
        {51, {1, 51, ""}, {1, 52, "after"}},  // 9 lines left: the block fits
        {52, {1, 60, ""}, {2, 0, "after"}},   // 8 left: the next block starts a page
    };
    for (const case_t& c : cases) {
        // The first page starts at row 1, so line n of the text lands on row n, and empty_at - 1
        // numbered lines put the empty one exactly on row empty_at.
        load_text(numbered_lines(1, c.empty_at - 1) + "\r\nafter\r\n");
        size_t jobs = print_jobs().size();
        print();
        ASSERT_EQ(print_jobs().size(), jobs + 1);
        std::vector<placed> lines = placed_lines(print_jobs().back());
        // That is empty_at - 1 numbered lines, the empty one and "after". Row n of the first page
        // sits at index n - 1, which is why the checks below look at empty_at - 2, empty_at - 1
        // and empty_at.
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.empty_at + 1)) << c.empty_at;
        EXPECT_EQ(lines[static_cast<size_t>(c.empty_at - 2)], (placed{1, c.empty_at - 1, "line " + std::to_string(c.empty_at - 1)}));
        EXPECT_EQ(lines[static_cast<size_t>(c.empty_at - 1)], c.empty_line) << c.empty_at;
        EXPECT_EQ(lines[static_cast<size_t>(c.empty_at)], c.next_line) << c.empty_at;
    }
}

// Only texts and page counts are compared here; positions are left to the tests above. The 600
// characters come out as 255 + 255 + 90, each piece a printed line of its own, and the CR LF after
// the last piece adds no empty line.
TEST_F(printing_test, the_lines_cut_out_of_the_text)
{
    struct case_t {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        int pages;
    };
    const case_t cases[] = {
        {"an empty text prints one empty page", "", {}, 1},
        {"a last line without CR LF", "one\r\ntwo", {"one", "two"}, 1},
        {"CR LF at the very end adds no line", "one\r\ntwo\r\n", {"one", "two"}, 1},
        {"empty lines inside", "one\r\n\r\n\r\ntwo", {"one", "", "", "two"}, 1},
        {"a lone CR and a lone LF are text", "a\rb\nc\r\nd", {"a\rb\nc", "d"}, 1},
        {"a long line comes out in pieces", std::string(600, 'x') + "\r\nend",
         {std::string(255, 'x'), std::string(255, 'x'), std::string(90, 'x'), "end"}, 1},
    };
    for (const case_t& c : cases) {
        load_text(c.text);
        print();
        ASSERT_FALSE(print_jobs().empty());
        const print_job& job = print_jobs().back();
        std::vector<std::string> texts;
        for (const printed_line& line : job.lines)
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.lines) << c.what;
        EXPECT_EQ(job.pages_finished, c.pages) << c.what;
        EXPECT_TRUE(job.ended) << c.what;
    }
    EXPECT_TRUE(message_boxes().empty());
}

// Offset 4 is the terminating null, just past the CR LF. The second call returns 0 and stays
// there, so a caller can loop until 0 without the cursor running out of the text.
TEST_F(printing_test, next_print_line_leaves_the_cursor_at_the_end)
{
    const char* text = "ab\r\n";
    const char* cursor = text;
    char line[print_line_size];
    EXPECT_EQ(next_print_line(cursor, line), 1);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(cursor, text + 4);
    EXPECT_EQ(next_print_line(cursor, line), 0);
    EXPECT_EQ(cursor, text + 4);
}

TEST_F(printing_test, every_failure_has_its_message_and_releases_what_the_job_took)
{
    // One way for a job to fail: arrange breaks something just before printing, and
    // after_the_wait_cursor tells whether the job had already changed the cursor by then.
    struct case_t {
        const char* message;
        std::function<void()> arrange;
        bool after_the_wait_cursor;
    };
    const std::string short_text = "one\r\ntwo\r\n";
    // Seventy lines overflow the 59 of the first page, so NEWFRAME fails with text still to come.
    // With the short text it fails on the only page, after the last line.
    const std::string two_pages = numbered_lines(1, 70);
    const case_t cases[] = {
        {"Unable to start printing.", [] { set_default_printer(""); }, false},
        {"Unable to start printing.", [] { set_default_printer("Laser,,LPT1:"); }, false},
        {"Unable to start printing.", [] { set_default_printer("Laser,HPPCL"); }, false},
        {"Print driver cannot be located.", [] { set_default_printer("Laser,NOSUCH,LPT1:"); }, false},
        {"Unknown Printer.", [] { set_printer_driver("HPPCL", {true, false}); }, false},
        {"Can't start printing.", [] { fail_escape(startdoc); }, false},
        {"Can't start printing.", [] { fail_create_dc(); }, false},
        {"Can't retrieve print PageSize.", [] { fail_escape(getphyspagesize); }, false},
        {"Can't retrieve print PageSize.",
         [] {
             // A font height of zero gives no usable count of lines per page, and the job is
             // expected to report it just like a failed page size query.
             headless_printer no_height;
             no_height.font.height = 0;
             set_printer_driver("HPPCL", no_height);
         },
         false},
        {"Couldn't output NEWFRAME.", [&] { load_text(two_pages); fail_escape(newframe); }, true},
        {"Couldn't output NEWFRAME.", [] { fail_escape(newframe); }, true},
        {"Couldn't output tabulature text.", [] { fail_text_out(2); }, true},
        {"Couldn't Print Document.", [] { fail_escape(enddoc); }, true},
    };
    // Printer, driver and text are restored in each round, and arrange comes after that so its
    // change stands. An injected failure must not outlast its round, since the next row expects
    // its own message.
    for (const case_t& c : cases) {
        set_default_printer("Laser,HPPCL,LPT1:");
        set_printer_driver("HPPCL", headless_printer{});
        load_text(short_text);
        c.arrange();
        clear_message_boxes();
        size_t cursors = cursor_history().size();
        print();
        ASSERT_EQ(message_boxes().size(), 1u) << c.message;
        EXPECT_EQ(message_boxes()[0].text, c.message);
        EXPECT_EQ(message_boxes()[0].owner, edit_window) << c.message;
        EXPECT_EQ(message_boxes()[0].caption, "Error") << c.message;
        EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand) << c.message;
        // Wherever the job stopped, its device context must be deleted and the driver library
        // unloaded.
        EXPECT_EQ(live_dc_count(), 0) << c.message;
        EXPECT_EQ(loaded_library_count(), 0) << c.message;
        // A failure after the wait cursor adds exactly two entries, the wait cursor and the arrow.
        // An earlier one must leave the history untouched.
        if (c.after_the_wait_cursor) {
            ASSERT_EQ(cursor_history().size(), cursors + 2) << c.message;
            EXPECT_EQ(cursor_history().back(), arrow_cursor) << c.message;
        } else {
            EXPECT_EQ(cursor_history().size(), cursors) << c.message;
        }
    }
    // A freed buffer differs from an empty text: the empty text prints one blank page, while
    // having no buffer at all gives a message and no job.
    free_tab_buffer();
    clear_message_boxes();
    print();
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Nothing to Print."});
}

TEST_F(printing_test, print_setup_chooses_the_printer_of_the_next_jobs)
{
    set_printer_driver("PSCRIPT", headless_printer{});
    // The answer names driver, device and port in that order, whereas the default printer string
    // puts the device before the driver.
    answer_print_dialog({"PSCRIPT", "Colour", "LPT2:"});
    choose_command(main_window, cmd_print_setup);
    EXPECT_EQ(print_setup_done, 1);
    EXPECT_EQ(print_dlg.struct_size, 52u);
    EXPECT_EQ(print_dlg.owner, edit_window);
    EXPECT_EQ(print_dlg.flags, 0x014Cu);
    // The context made by the set-up stays alive in print_dlg until a job takes it over.
    EXPECT_EQ(live_dc_count(), 1);

    load_text("tab\r\n");
    print();
    print();  // the set-up's context served the first job; the second gets its own
    ASSERT_EQ(print_jobs().size(), 2u);
    EXPECT_EQ(print_jobs()[0].device, "Colour");
    EXPECT_EQ(print_jobs()[1].device, "Colour");
    EXPECT_EQ(device_mode_dialogs(), (std::vector<std::string>{"Colour", "Colour"}));
    EXPECT_EQ(live_dc_count(), 0);
    EXPECT_EQ(print_dlg.dc, dc_handle::none);
    EXPECT_TRUE(message_boxes().empty());
}

// Without a default printer a job normally stops with "Unable to start printing.", so this one can
// succeed only through what Print Setup left behind.
TEST_F(printing_test, a_printer_chosen_in_print_setup_serves_without_a_default_printer)
{
    set_default_printer("");
    set_printer_driver("PSCRIPT", headless_printer{});
    answer_print_dialog({"PSCRIPT", "Colour", "LPT2:"});
    choose_command(main_window, cmd_print_setup);
    load_text("tab\r\n");
    print();
    ASSERT_EQ(print_jobs().size(), 1u);
    EXPECT_EQ(print_jobs()[0].lines.size(), 1u);
    EXPECT_TRUE(message_boxes().empty());
}

// The two answers are used in order, one per command. A count of one shows that the first context
// was released, and LPT3: shows that the second is the one kept.
TEST_F(printing_test, a_second_set_up_replaces_the_unused_context_of_the_first)
{
    answer_print_dialog({"HPPCL", "Laser", "LPT1:"});
    answer_print_dialog({"HPPCL", "Laser", "LPT3:"});
    choose_command(main_window, cmd_print_setup);
    choose_command(main_window, cmd_print_setup);
    EXPECT_EQ(live_dc_count(), 1);
    EXPECT_EQ(print_dlg.names.port, "LPT3:");
}

TEST_F(printing_test, a_cancelled_set_up_says_nothing_and_a_failed_one_gives_its_code)
{
    cancel_print_dialog();
    choose_command(main_window, cmd_print_setup);
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_EQ(print_setup_done, 0);
    fail_print_dialog(4107);
    choose_command(main_window, cmd_print_setup);
    // 0x10005 is 65541; keeping the low 16 bits leaves 65541 - 65536 = 5, hence "Error 5." below.
    fail_print_dialog(0x10005);  // a 16-bit number
    choose_command(main_window, cmd_print_setup);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[0].text, "Error 4107.");
    EXPECT_EQ(message_boxes()[0].owner, edit_window);
    EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand);
    EXPECT_EQ(message_boxes()[1].text, "Error 5.");
    EXPECT_EQ(print_setup_done, 0);
}

// Printing reads tab_buffer and not the view. Clearing the view therefore changes nothing on
// paper, and typed text reaches the printer only after a save has copied the view into the buffer.
TEST_F(printing_test, print_tab_prints_what_was_last_put_into_the_buffer)
{
    open_midi(write_midi("song.mid", three_track_song()));
    choose_command(main_window, cmd_clear_buffer);
    print();  // the view is empty, the loaded text is not
    ASSERT_EQ(print_jobs().size(), 1u);
    EXPECT_EQ(print_jobs()[0].lines.at(4).text, "Filename:     " + path_of("song.mid"));

    choose_command(main_window, cmd_all_tracks);
    // An empty selection at 0 puts the caret in front of the text, so the typed title becomes the
    // first line.
    send_message(edit_window, em_setsel, 0, 0);
    type_into_view(edit_window, "My song\r\n");
    answer_file_dialog(path_of("song.tab"));
    choose_command(main_window, cmd_save_tabulature);
    print();
    ASSERT_EQ(print_jobs().size(), 2u);
    EXPECT_EQ(print_jobs()[1].lines.at(0).text, "My song");
}

}  // namespace
