/*
 * Runs the converter on damaged MIDI bytes under time and memory limits and judges how it ended. A
 * table row goes through check_case, which writes the file into a scratch folder, calls
 * run_limited, passes the result to expect_sound_end and then compares status, message and output
 * with the row. An error text is cut from the output by reported_message and held against a list
 * of patterns. Two further functions build a small song, event by event and then as one file.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "tests/hostile/hostile.h"
#include "tests/hostile/hostile_case.h"

program_result run_limited(const std::string& directory, const std::vector<std::string>& args, int seconds)
{
    program_request request;
    request.program = TABCLI_PROGRAM;
    request.args = args;
    request.directory = directory;
    request.seconds = seconds;
    // The shift is done in size_t because 2 << 30 is 2^31, one more than a 32-bit int can hold.
    if (!under_address_sanitizer)
        request.address_space = size_t{2} << 30;
    request.file_size = size_t{1} << 30;
    return run_program(request);
}

std::string reported_message(const program_result& run)
{
    // Searches from the back, so the last of several reports counts. The newline belongs to the
    // search text, which keeps an ERROR: inside a line from matching; the 8 added below is the
    // length of that whole text.
    const size_t at = run.output.rfind("\nERROR: ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + 8;
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos)
        end = run.output.size();
    std::string message = run.output.substr(start, end - start);
    if (!message.empty() && message.back() == '\r')
        message.pop_back();
    return message;
}

namespace {

// `pattern` against all of `text`: '*' stands for any text, '#' for a
// decimal number that may be negative, '&' for hex digits. (std::regex
// would do, but GCC 12 warns inside its compiler under AddressSanitizer.)
bool matches(const char* pattern, const char* text)
{
    // The test for the end of the text must come first: strchr also finds the terminating NUL of
    // `digits`, so without it the count would run past the end.
    const auto run_of = [](const char* t, const char* digits) {
        size_t n = 0;
        while (t[n] != '\0' && std::strchr(digits, t[n]) != nullptr)
            ++n;
        return n;
    };
    switch (*pattern) {
    case '\0':
        return *text == '\0';
    case '*':
        for (const char* rest = text;; ++rest) {
            if (matches(pattern + 1, rest))
                return true;
            if (*rest == '\0')
                return false;
        }
    case '#':
    case '&': {
        const size_t skip = *pattern == '#' && *text == '-' ? 1 : 0;
        const size_t digits = run_of(text + skip, *pattern == '#' ? "0123456789" : "0123456789abcdef");
        // Takes the longest run of digits first and gives back one at a time. Stopping before n =
        // 0 demands at least one digit, so '' does not match '&'; in '3G' the run is just 3, and
        // the closing quote then fails against G.
        for (size_t n = digits; n > 0; --n)
            if (matches(pattern + 1, text + skip + n))
                return true;
        return false;
    }
    default:
        return *pattern == *text && matches(pattern + 1, text + 1);
    }
}

const std::vector<const char*>& known_messages()
{
    static const std::vector<const char*> patterns = {
        "Can't open MIDI file '*'.",
        "Can't read MIDI file header from '*'.",
        "Unknown header '& & & &'.  Not MIDI!",
        "Invalid MIDI type '#'.",
        "Can't read MIDI track header, status=0.",
        "Unknown track header '& & & &'.  Not MIDI!",
        "Premature end of track: # bytes to go.",
        "Unknown note type '&'.",
        "Unknown system command '&'.",
        "Can't find track # !",
        "Unknown MIDI file type '#'.",
        "Memory exhausted!",
        "Memory Exhausted!",
        "Can't write output midi file to '*'.",
        "Can't write MIDI output.",
        "Output file '*' is the MIDI file to convert; it would be overwritten.",
        "Mininum TAB/line count must be >= 10.",
        "Transpose value must be between -40 and 40.",
        "Unknown tuning '#'.",
        "Need to provide a source MIDI filename.",
    };
    return patterns;
}

}

bool is_known_message(const std::string& message)
{
    for (const char* pattern : known_messages())
        if (matches(pattern, message.c_str()))
            return true;
    return false;
}

void expect_sound_end(const program_result& run)
{
    EXPECT_FALSE(run.timed_out) << "the run did not end within its time";
    EXPECT_TRUE(run.status == 1 || run.status == 255) << "status " << run.status;
    EXPECT_LT(run.peak_kilobytes, 1L << 20) << "more than 1 GiB resident";
    // A run that ends with 255 but reports nothing fails here too, since the empty message matches
    // none of the patterns.
    if (run.status == 255) {
        const std::string message = reported_message(run);
        EXPECT_TRUE(is_known_message(message)) << "unknown message: " << message;
    }
}

std::vector<std::vector<bytes>> two_track_events()
{
    // Each element is one event with its delta. The events 60 43 00 and 00 45 50 have no status
    // byte and rely on the note_on before them, so that one cannot be removed or moved alone; the
    // velocity 0 in the first ends note 67.
    return {
        {meta_text(0, 0x03, "Lead"), time_signature(0, 3, 2), note_on(0, 0, 64, 90), spell("10 B0 07 64"),
         spell("00 F0 03 7E 7F F7"), note_on(86, 0, 67, 90), spell("60 43 00"), spell("00 45 50"),
         note_off(200, 0, 69), end_of_track()},
        {meta_text(0, 0x04, "Bass"), note_on(0, 1, 40, 90), note_on(0, 1, 47, 90), spell("00 C1 21"),
         note_on(192, 1, 45, 90), end_of_track()},
    };
}

bytes song_of(const std::vector<std::vector<bytes>>& tracks)
{
    bytes file = header_chunk(1, static_cast<int>(tracks.size()), 96);
    for (const std::vector<bytes>& events : tracks) {
        bytes data;
        for (const bytes& event : events)
            data = data + event;
        file = file + track_chunk(data);
    }
    return file;
}

void check_case(const hostile_case& c)
{
    SCOPED_TRACE(c.shows);
    scratch_directory dir;
    write_bytes(dir / "song.mid", c.midi);
    const program_result run = run_limited(dir.path(), c.args, c.seconds);
    expect_sound_end(run);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(reported_message(run), c.message);
    for (const std::string& text : c.present)
        EXPECT_NE(run.output.find(text), std::string::npos) << "missing: " << text;
    for (const std::string& text : c.absent)
        EXPECT_EQ(run.output.find(text), std::string::npos) << "unexpected: " << text;
    // The reference takes the place of the first file under the same name and runs with the same
    // arguments, so a file name printed in the output cannot make the two differ.
    if (c.same_output_as_reference) {
        write_bytes(dir / "song.mid", c.reference);
        const program_result reference = run_limited(dir.path(), c.args);
        EXPECT_EQ(run.output, reference.output);
        EXPECT_EQ(run.status, reference.status);
    }
}
