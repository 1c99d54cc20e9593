// Inputs that are no ordinary file, names no ordinary user types, line
// lengths at the edges of the layout, output that would destroy the input,
// and a long rest written in bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/hostile/hostile.h"

namespace {

bytes small_song() { return midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_on(96, 0, 67, 90) + end_of_track()}); }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void expect_failure(const program_result& run, const std::string& message)
{
    expect_sound_end(run);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(reported_message(run), message);
}

// Show that inputs that are not regular files end in the reader's messages.
TEST(special_input, a_directory_reads_as_a_file_without_a_header)
{
    scratch_directory dir;
    mkdir((dir / "song.mid").c_str(), 0755);
    expect_failure(run_limited(dir.path(), {"song.mid"}), "Can't read MIDI file header from 'song.mid'.");
}

TEST(special_input, an_empty_file_has_no_header)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", {});
    expect_failure(run_limited(dir.path(), {"song.mid"}), "Can't read MIDI file header from 'song.mid'.");
}

TEST(special_input, a_name_through_a_regular_file_cannot_be_opened)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    expect_failure(run_limited(dir.path(), {"song.mid/inner.mid"}), "Can't open MIDI file 'song.mid/inner.mid'.");
    expect_failure(run_limited(dir.path(), {"missing.mid"}), "Can't open MIDI file 'missing.mid'.");
}

TEST(special_input, an_unreadable_file_cannot_be_opened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their permissions";
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    chmod((dir / "song.mid").c_str(), 0);
    expect_failure(run_limited(dir.path(), {"song.mid"}), "Can't open MIDI file 'song.mid'.");
}

TEST(special_input, a_fifo_is_read_to_its_end_like_a_file)
{
    scratch_directory fifo_dir, file_dir;
    const bytes song = small_song();
    write_bytes(file_dir / "song.mid", song);
    const program_result from_file = run_limited(file_dir.path(), {"song.mid"});

    ASSERT_EQ(mkfifo((fifo_dir / "song.mid").c_str(), 0644), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Two writes with a pause between: the reader must wait for the rest.
        int fd = open((fifo_dir / "song.mid").c_str(), O_WRONLY);
        const size_t half = song.size() / 2;
        bool ok = write(fd, song.data(), half) == static_cast<ssize_t>(half);
        usleep(50000);
        ok = ok && write(fd, song.data() + half, song.size() - half) == static_cast<ssize_t>(song.size() - half);
        close(fd);
        _exit(ok ? 0 : 1);
    }
    const program_result from_fifo = run_limited(fifo_dir.path(), {"song.mid"}, 10);
    kill(writer, SIGKILL);  // in case the program never opened the FIFO
    int status = 0;
    waitpid(writer, &status, 0);
    expect_sound_end(from_fifo);
    EXPECT_EQ(from_fifo.status, 1);
    EXPECT_EQ(from_fifo.output, from_file.output);
}

// Show that what cannot be read whole is read only as far as the reader goes,
// in memory that does not grow with the input: an endless device ends at
// its header, and a long stream through a FIFO is decoded block by block.
TEST(special_input, an_endless_device_ends_at_its_header)
{
    scratch_directory dir;
    expect_failure(run_limited(dir.path(), {"/dev/zero"}, 10), "Unknown header '00 00 00 00'.  Not MIDI!");
    const program_result overridden = run_limited(dir.path(), {"-o", "/dev/zero"}, 10);
    expect_sound_end(overridden);
    EXPECT_EQ(overridden.status, 1);
    EXPECT_NE(overridden.output.find("Tracks:       0\r\n"), std::string::npos);
}

// A track that says it has 2^31 - 1 bytes, of events 00 F7 that carry
// nothing, sent through a FIFO and ending after `stream_bytes`; the run's
// peak resident size.
long peak_of_stream(size_t stream_bytes)
{
    scratch_directory dir;
    EXPECT_EQ(mkfifo((dir / "song.mid").c_str(), 0644), 0);
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open((dir / "song.mid").c_str(), O_WRONLY);
        const bytes head = header_chunk(0, 1, 96) + spell("\"MTrk\" u32:0x7FFFFFFF");
        bool ok = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
        std::vector<uint8_t> block(1 << 16);
        for (size_t i = 0; i < block.size(); i += 2) {
            block[i] = 0x00;
            block[i + 1] = 0xF7;
        }
        for (size_t sent = 0; ok && sent < stream_bytes; sent += block.size())
            ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
        close(fd);
        _exit(ok ? 0 : 1);
    }
    const program_result run = run_limited(dir.path(), {"song.mid"});
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    expect_failure(run, "Premature end of track: " + std::to_string(0x7FFFFFFFu - stream_bytes) + " bytes to go.");
    return run.peak_kilobytes;
}

TEST(special_input, a_long_stream_is_read_in_bounded_memory)
{
    const long short_stream = peak_of_stream(size_t{8} << 20);
    const long long_stream = peak_of_stream(size_t{40} << 20);
    EXPECT_LT(long_stream - short_stream, 8L * 1024) << "32 MiB more of the stream cost memory: it was kept";
}

TEST(special_input, a_file_larger_than_the_address_space_is_read_as_far_as_needed)
{
    if (under_address_sanitizer)
        GTEST_SKIP() << "the address space is not limited under AddressSanitizer";
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    const program_result small = run_limited(dir.path(), {"song.mid"});
    // The same song at the start of a sparse file of 3 GiB, more than the
    // 2 GiB of address space the program is given.
    ASSERT_EQ(truncate((dir / "song.mid").c_str(), off_t{3} << 30), 0);
    const program_result large = run_limited(dir.path(), {"song.mid"});
    expect_sound_end(large);
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.output, small.output);
}

// Show that names of 1,000 characters are kept and printed whole, whether the
// system can open them or not.
TEST(long_names, a_name_of_1000_characters)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    const std::string single(1000, 'n');  // one name longer than any directory entry
    const program_result missing = run_limited(dir.path(), {single});
    expect_failure(missing, "Can't open MIDI file '" + single + "'.");
    EXPECT_NE(missing.output.find("Requesting MIDI file '" + single + "':\n"), std::string::npos);

    // Four folders of 199 characters and a file of 200: a path of 1,000.
    std::string path;
    for (char c : {'a', 'b', 'c', 'd'}) {
        path += std::string(199, c);
        ASSERT_EQ(mkdir((dir / path).c_str(), 0755), 0);
        path += "/";
    }
    path += std::string(196, 'e') + ".mid";
    ASSERT_EQ(path.size(), 1000u);
    write_bytes(dir / path, small_song());
    const program_result converted = run_limited(dir.path(), {path});
    expect_sound_end(converted);
    EXPECT_EQ(converted.status, 1);
    EXPECT_NE(converted.output.find("Filename:     " + path + "\r\n"), std::string::npos);

    expect_failure(run_limited(dir.path(), {"-n", single, "song.mid"}), "Can't write output midi file to '" + single + "'.");
    const std::string out_path = path.substr(0, 800) + std::string(196, 'o') + ".txt";
    const program_result into_long_path = run_limited(dir.path(), {"-n", out_path, "song.mid"});
    expect_sound_end(into_long_path);
    EXPECT_EQ(into_long_path.status, 1);
    EXPECT_EQ(into_long_path.output, "");
    const bytes written = read_bytes(dir / out_path);
    EXPECT_NE(std::string(written.begin(), written.end()).find("Filename:     song.mid"), std::string::npos);
}

TEST(output_file, into_a_missing_directory_is_refused_and_nothing_is_made)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    expect_failure(run_limited(dir.path(), {"-n", "missing/out.txt", "song.mid"}),
                   "Can't write output midi file to 'missing/out.txt'.");
    struct stat info;
    EXPECT_NE(stat((dir / "missing").c_str(), &info), 0);
}

TEST(output_file, that_cannot_take_the_text_is_an_error_and_not_a_completed_conversion)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    expect_failure(run_limited(dir.path(), {"-n", "/dev/full", "song.mid"}), "Can't write MIDI output.");
    expect_failure(run_limited(dir.path(), {"-p", "-a", "-n", "/dev/full", "song.mid"}), "Can't write MIDI output.");
}

// Show that a line holds exactly the columns -c asks for, from the smallest
// count to the largest a 16-bit setting holds: c - 1 notes fill the first
// line after the start marker; the last note and the end marker make the second.
class columns_per_line : public testing::TestWithParam<int> {};

TEST_P(columns_per_line, fill_the_line_exactly)
{
    const int count = GetParam();
    bytes events;
    for (int i = 0; i < count; ++i) {
        const bytes note = note_on(i == 0 ? 0 : 1, 0, 64, 90);
        events.insert(events.end(), note.begin(), note.end());
    }
    scratch_directory dir;
    write_bytes(dir / "song.mid", midi_file_of(0, 0, {events + end_of_track()}));  // division 0: no bars
    const program_result run = run_limited(dir.path(), {"-c", std::to_string(count), "song.mid"});
    expect_sound_end(run);
    ASSERT_EQ(run.status, 1);
    const std::vector<std::string> lines = lines_of(run.output);
    size_t first = 0;
    while (first < lines.size() && lines[first].rfind("|--", 0) != 0)
        ++first;
    ASSERT_LE(first + 14, lines.size());
    for (size_t s = 0; s < 6; ++s) {
        EXPECT_EQ(lines[first + s].size(), 3u * static_cast<size_t>(count)) << "string " << s + 1 << " of the full line";
        EXPECT_EQ(lines[first + 7 + s].size(), 6u) << "string " << s + 1 << " of the last line";
    }
    EXPECT_EQ(lines[first + 6], "");
    EXPECT_EQ(lines[first + 13], "");
    EXPECT_EQ(lines.size(), first + 15) << "two tab lines and the closing empty line";
}

INSTANTIATE_TEST_SUITE_P(hostile, columns_per_line, testing::Values(10, 50, 51, 32767));

TEST(columns_per_line_refused, counts_that_wrap_below_10)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    for (const char* count : {"9", "32768", "65535", "-10"})
        expect_failure(run_limited(dir.path(), {"-c", count, "song.mid"}), "Mininum TAB/line count must be >= 10.");
}

// Show that -n never empties the MIDI file, whatever name leads to it, while a
// copy with the same bytes is an ordinary output file.
struct same_file_case {
    const char* name;
    std::vector<std::string> args;
    std::string refused;  // the output name that is refused
};

class output_over_input : public testing::TestWithParam<same_file_case> {};

TEST_P(output_over_input, is_refused_and_the_midi_bytes_survive)
{
    const same_file_case& c = GetParam();
    scratch_directory dir;
    const bytes song = small_song();
    write_bytes(dir / "song.mid", song);
    ASSERT_EQ(symlink("song.mid", (dir / "link.mid").c_str()), 0);
    ASSERT_EQ(link((dir / "song.mid").c_str(), (dir / "hard.mid").c_str()), 0);
    ASSERT_EQ(symlink(".", (dir / "here").c_str()), 0);
    expect_failure(run_limited(dir.path(), c.args),
                   "Output file '" + c.refused + "' is the MIDI file to convert; it would be overwritten.");
    EXPECT_EQ(read_bytes(dir / "song.mid"), song);
}

INSTANTIATE_TEST_SUITE_P(hostile, output_over_input, testing::Values(
    same_file_case{"same_name", {"-n", "song.mid", "song.mid"}, "song.mid"},
    same_file_case{"output_through_a_symbolic_link", {"-n", "link.mid", "song.mid"}, "link.mid"},
    same_file_case{"output_through_a_hard_link", {"-n", "hard.mid", "song.mid"}, "hard.mid"},
    same_file_case{"input_through_a_symbolic_link", {"-n", "song.mid", "link.mid"}, "song.mid"},
    same_file_case{"input_through_a_hard_link", {"hard.mid", "-N", "song.mid"}, "song.mid"},
    same_file_case{"through_a_linked_folder", {"-n", "here/song.mid", "song.mid"}, "here/song.mid"},
    same_file_case{"after_another_output", {"-n", "out.txt", "-n", "song.mid", "song.mid"}, "song.mid"}),
    [](const testing::TestParamInfo<same_file_case>& info) { return info.param.name; });

TEST(output_over_input, a_copy_of_the_same_bytes_is_written)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    write_bytes(dir / "copy.mid", small_song());
    const program_result run = run_limited(dir.path(), {"-n", "copy.mid", "song.mid"});
    expect_sound_end(run);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_bytes(dir / "song.mid"), small_song());
    EXPECT_NE(read_bytes(dir / "copy.mid"), small_song());
}

// Show that a rest of 100,000 bars (of four ticks each, at division 1)
// is written bar by bar as the layout says, line by line, in memory that does
// not grow with it.
TEST(long_rest, every_bar_is_written_in_bounded_memory)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", midi_file_of(0, 1, {note_on(0, 0, 64, 90) + note_on(400000, 0, 67, 90) + end_of_track()}));
    const program_result run = run_limited(dir.path(), {"song.mid"});
    expect_sound_end(run);
    ASSERT_EQ(run.status, 1);
    size_t bar_cells = 0;
    for (const std::string& line : lines_of(run.output)) {
        if (line.empty() || line.size() % 3 != 0)
            continue;
        for (size_t i = 0; i < line.size(); i += 3) {
            const std::string cell = line.substr(i, 3);
            if (cell == "| |" || cell == "|  ")
                ++bar_cells;
        }
    }
    EXPECT_EQ(bar_cells, 6u * 100000u);
    EXPECT_GT(run.output_size, 1000000u);
    if (!under_address_sanitizer) {
        EXPECT_LT(run.peak_kilobytes, 64L * 1024);
    }
}

// Show that the check of every run's message tells the system's messages,
// filled in, from texts that only look like them.
TEST(known_messages, are_told_from_near_misses)
{
    const struct {
        const char* message;
        bool known;
    } cases[] = {
        {"Can't open MIDI file 'a b/song.mid'.", true},
        {"Unknown header '52 49 46 46'.  Not MIDI!", true},
        {"Premature end of track: -12 bytes to go.", true},
        {"Unknown note type '3c'.", true},
        {"Memory Exhausted!", true},
        {"Can't open MIDI file 'song.mid'", false},           // the full stop is part of it
        {"Unknown header '52 49 46'.  Not MIDI!", false},     // three bytes, not four
        {"Premature end of track: many bytes to go.", false},
        {"Unknown note type ''.", false},
        {"Unknown note type '3G'.", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_known_message(c.message), c.known) << c.message;
}

}
