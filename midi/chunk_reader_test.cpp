/*
 * Checks how the header chunk and the track chunk headers are read, mostly through whole
 * conversions: a case spells out a file's bytes, runs them, then looks at the returned errors,
 * output and result or at the globals the readers filled. Where a test needs a path of its own, it
 * sets `tab_options` and `midi_file_name` and clears `reported_errors` before the run, because
 * these are shared by all the tests here. The last test calls `read_header` directly, so that it
 * holds the opened file and can alter it on disk.
 */
#include "midi/chunk_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "driver/run.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"

using testing::HasSubstr;

namespace {

TEST(read_header, sign_extends_the_header_fields)
{
    // The division bytes E7 28 are 0xE728 = 59176, which as a signed 16-bit value is 59176 - 65536
    // = -6360. A track count of zero lets the file end right after its 14 header bytes.
    convert_bytes(spell("\"MThd\" 00 00 00 06 00 01 00 00 E7 28"), {.print_tab = 0});
    EXPECT_EQ(midi_format, 1);
    EXPECT_EQ(track_count, 0);
    EXPECT_EQ(division, -6360);

    convert_bytes(spell("\"MThd\" 00 00 00 06 00 02 80 00 00 60"), {.print_tab = 0});
    EXPECT_EQ(track_count, -32768);
}

TEST(read_header, refuses_what_is_not_midi)
{
    // In the third case both type bytes count: 01 00 gives 1 * 256 + 0 = 256. The fourth stops
    // after 9 of the 14 bytes; its message holds the path of the file, so a null here means that
    // just its start is compared.
    struct {
        const char* spelled;
        const char* message;
        tab_options_record options;
    } cases[] = {
        {"\"RIFF\" 00 00 00 06 00 00 00 01 00 60", "Unknown header '52 49 46 46'.  Not MIDI!", {}},
        {"\"MThd\" 00 00 00 06 00 03 00 01 00 60", "Invalid MIDI type '3'.\r\n", {}},
        {"\"MThd\" 00 00 00 06 01 00 00 01 00 60", "Invalid MIDI type '256'.\r\n", {}},
        {"\"MThd\" 00 00 00 06 00", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelled);
        conversion_result r = convert_bytes(spell(c.spelled), c.options);
        // One error comes from `read_header` and one from its caller. The assertion stops the test
        // before the indexing below could run past a shorter list.
        ASSERT_EQ(r.errors.size(), 2u);
        if (c.message != nullptr)
            EXPECT_EQ(r.errors[0], c.message);
        else
            EXPECT_THAT(r.errors[0], testing::StartsWith("Can't read MIDI file header from '"));
        EXPECT_EQ(r.errors[1], "Can't read MIDI header.");
        EXPECT_EQ(r.result, 1);
    }
}

TEST(read_header, override_accepts_any_name_and_format)
{
    conversion_result r = convert_bytes(spell("\"RIFF\" 00 00 00 06 00 03 00 00 00 60"), {.print_tab = 0, .override_errors = 1});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(midi_format, 3);
}

TEST(read_header, a_missing_file_is_named_with_its_line_end)
{
    tab_options = {};
    midi_file_name = "/nonexistent/song.mid";
    reported_errors.clear();
    begin_capture();
    convert_file();
    finish_capture();
    ASSERT_FALSE(reported_errors.empty());
    EXPECT_EQ(reported_errors[0], "Can't open MIDI file '/nonexistent/song.mid'.\r\n");
}

TEST(read_track_header, checks_the_name_and_traces_the_size)
{
    // The size 00 00 01 2C is 1 * 256 + 44 = 300, the number of zero bytes that follow. The hex
    // trace shows the bytes as stored, the next line the number made from them.
    conversion_result r = convert_bytes(header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 01 2C") + bytes(300, 0), {.debug = 1, .print_tab = 0});
    EXPECT_THAT(r.output, HasSubstr("Track size '00 00 01 2c'.\r\nMIDI: Track len 300.\r\n"));

    r = convert_bytes(header_chunk(0, 1, 96) + spell("\"MTrx\" 00 00 00 00"));
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "Unknown track header '4d 54 72 78'.  Not MIDI!");
    EXPECT_EQ(r.errors[1], "Can't read MIDI track.");
    EXPECT_EQ(r.result, 0);

    // The header promises two tracks but one chunk follows, so the second track header meets the
    // end of the file and gets fewer than 8 bytes.
    r = convert_bytes(header_chunk(0, 2, 96) + track_chunk(end_of_track()));
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "Can't read MIDI track header, status=0.");
}

TEST(read_track_header, a_length_of_2_to_the_31_is_negative_and_reads_nothing)
{
    // 80 00 00 00 sets the sign bit of the 32-bit length, giving -2147483648. The note-on behind
    // it must stay unread, without an error.
    conversion_result r = convert_bytes(header_chunk(0, 1, 96) + spell("\"MTrk\" 80 00 00 00 00 90 3C 40"), {.debug = 1, .print_tab = 0});
    EXPECT_THAT(r.output, HasSubstr("MIDI: Track len -2147483648.\r\nTotal track time: 0.\r\n"));
    EXPECT_TRUE(r.errors.empty());
}

TEST(read_track_header, extra_chunks_are_never_read)
{
    // The header counts one track. The 6 bytes after it are too short for a track header, so an
    // attempt to read them would report an error.
    conversion_result r = convert_bytes(header_chunk(0, 1, 96) + track_chunk(end_of_track()) + spell("\"JUNK\" 00 00"));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.result, 1);
}

TEST(read_header, a_file_that_cannot_be_read_whole_is_read_all_the_same)
{
    // A pipe has no size to read whole: the run reads it as it comes, and converts
    // it as it converts the same bytes in a file.
    const bytes song = midi_file_of(1, 96, {meta_text(0, 0x03, "Lead") + note_on(0, 0, 60, 9) + note_on(96, 0, 64, 9) +
                                                note_on(384, 1, 67, 9) + end_of_track()});
    const conversion_result from_file = convert_bytes(song, {.show_channel = 1});

    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/quintaro-pipe-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe_name = std::string(folder) + "/song.mid";
    ASSERT_EQ(mkfifo(pipe_name.c_str(), 0600), 0);
    // Opening a pipe blocks until its other end is opened too, so writing needs a thread of its
    // own while `convert_file` reads here. Closing the pipe gives the reader its end of file.
    std::thread writer([&] {
        FILE* pipe = fopen(pipe_name.c_str(), "wb");
        if (pipe != nullptr) {
            fwrite(song.data(), 1, song.size(), pipe);
            fclose(pipe);
        }
    });
    tab_options = {.show_channel = 1};
    midi_file_name = pipe_name;
    reported_errors.clear();
    begin_capture();
    const int16_t result = convert_file();
    std::string from_pipe = finish_capture();
    writer.join();
    unlink(pipe_name.c_str());
    rmdir(folder);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(reported_errors.empty());
    // The summary names the file; the rest is the same.
    const size_t after_name = from_file.output.find("Type:");
    ASSERT_NE(after_name, std::string::npos);
    EXPECT_EQ(from_pipe.substr(from_pipe.find("Type:")), from_file.output.substr(after_name));
    EXPECT_THAT(from_pipe, HasSubstr("Name: Lead."));
}

}

namespace {

TEST(read_header, a_file_cut_short_by_another_program_after_opening_stays_readable)
{
    // The long text makes the file far larger than the 14 bytes `read_header` asks for, so the
    // last byte is there after the cut only if the whole file was loaded on opening.
    bytes song = midi_file_of(0, 96, {note_on(0, 0, 60, 9) + meta_text(0, 0x01, std::string(20000, 't')) + end_of_track()});
    std::string path = write_temp_file(song);
    tab_options = {};
    reported_errors.clear();
    std::unique_ptr<midi_file> file;
    uint8_t header[14];
    ASSERT_EQ(read_header(file, path, header), 1);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    // Every byte the file had when it was opened is still there to read.
    ASSERT_EQ(file->size(), song.size());
    EXPECT_EQ(file->data()[file->size() - 1], song.back());
    unlink(path.c_str());
}

}
