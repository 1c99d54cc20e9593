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
    if (!under_address_sanitizer)
        request.address_space = size_t{2} << 30;
    request.file_size = size_t{1} << 30;
    return run_program(request);
}

std::string reported_message(const program_result& run)
{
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

const std::vector<std::regex>& known_messages()
{
    static const std::vector<std::regex> patterns = [] {
        const char* texts[] = {
            R"(Can't open MIDI file '.*'\.)",
            R"(Can't read MIDI file header from '.*'\.)",
            R"(Unknown header '[0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2}'\.  Not MIDI!)",
            R"(Invalid MIDI type '[0-9]+'\.)",
            R"(Can't read MIDI track header, status=0\.)",
            R"(Unknown track header '[0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2}'\.  Not MIDI!)",
            R"(Premature end of track: -?[0-9]+ bytes to go\.)",
            R"(Unknown note type '[0-9a-f]+'\.)",
            R"(Unknown system command '[0-9a-f]+'\.)",
            R"(Can't find track [0-9]+ !)",
            R"(Unknown MIDI file type '-?[0-9]+'\.)",
            R"(Memory [eE]xhausted!)",
            R"(Can't write output midi file to '.*'\.)",
            R"(Can't write MIDI output\.)",
            R"(Output file '.*' is the MIDI file to convert; it would be overwritten\.)",
            R"(Mininum TAB/line count must be >= 10\.)",
            R"(Transpose value must be between -40 and 40\.)",
            R"(Unknown tuning '-?[0-9]+'\.)",
            R"(Need to provide a source MIDI filename\.)",
        };
        std::vector<std::regex> list;
        for (const char* text : texts)
            list.emplace_back(text);
        return list;
    }();
    return patterns;
}

void expect_sound_end(const program_result& run)
{
    EXPECT_FALSE(run.timed_out) << "the run did not end within its time";
    EXPECT_TRUE(run.status == 1 || run.status == 255) << "status " << run.status;
    EXPECT_LT(run.peak_kilobytes, 1L << 20) << "more than 1 GiB resident";
    if (run.status == 255) {
        const std::string message = reported_message(run);
        bool known = false;
        for (const std::regex& pattern : known_messages())
            known = known || std::regex_match(message, pattern);
        EXPECT_TRUE(known) << "unknown message: " << message;
    }
}

std::vector<std::vector<bytes>> two_track_events()
{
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
    if (c.same_output_as_reference) {
        write_bytes(dir / "song.mid", c.reference);
        const program_result reference = run_limited(dir.path(), c.args);
        EXPECT_EQ(run.output, reference.output);
        EXPECT_EQ(run.status, reference.status);
    }
}
