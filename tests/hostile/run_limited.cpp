/*
 * Runs the tabcli program in a child process under limits of time, memory and file size, and
 * judges how it ended. check_case drives the whole path: it writes a song into a fresh scratch
 * directory, starts the program there and holds the status, the reported message and parts of the
 * output against the expected ones. The parent first drains the child's output through a pipe and
 * then reaps the child, both under one deadline. Other functions build sample songs and move bytes
 * to and from files.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/hostile/hostile.h"
#include "tests/hostile/hostile_case.h"

namespace {

// Output past 64 MiB is still read and counted in output_size but no longer stored, so an endless
// writer can't fill the test's memory.
constexpr size_t kept_output = 64u << 20;
constexpr rlim_t address_space_limit = rlim_t{2} << 30;
constexpr rlim_t file_size_limit = rlim_t{1} << 30;

// Sets the hard limit along with the soft one, so an unprivileged child can't raise it again.
// Limits survive execv, so run_limited sets them between fork and execv.
void limit(int resource, rlim_t value)
{
    rlimit r{value, value};
    setrlimit(resource, &r);
}

}

limited_run run_limited(const std::string& directory, const std::vector<std::string>& args, int seconds)
{
    const std::string program = std::string(QUINTARO_BINARY_DIR) + "/bin/tabcli";
    int from_child[2];
    if (pipe(from_child) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        dup2(from_child[1], 1);
        close(from_child[0]);
        // A child that can't reach its directory or start the program ends with 127, which
        // expect_sound_end rejects. _exit skips the exit handlers inherited from the test process.
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        // AddressSanitizer reserves terabytes of address space for its shadow memory, so an
        // instrumented program could not start under this limit.
        if (!under_address_sanitizer)
            limit(RLIMIT_AS, address_space_limit);
        limit(RLIMIT_FSIZE, file_size_limit);
        limit(RLIMIT_CORE, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("tabcli"));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // A pipe reports its end only when every write end is closed; with this copy open, the loop
    // below would wait until the deadline.
    close(from_child[1]);

    limited_run run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond rounds down to 0 and counts as timed out, so poll never
        // gets a negative timeout, which would wait without end.
        if (left.count() <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fd{from_child[0], POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        ssize_t n = read(from_child[0], buffer.data(), buffer.size());
        if (n <= 0)
            break;
        run.output_size += static_cast<size_t>(n);
        if (run.output.size() < kept_output)
            run.output.append(buffer.data(), std::min(static_cast<size_t>(n), kept_output - run.output.size()));
    }
    close(from_child[0]);
    // A child that closed its output may still run: it too has its time.
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child. With WNOHANG it returns 0 while the child
    // still runs, and the loop asks again a millisecond later.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        usleep(1000);
    }
    // A signal becomes 128 plus its number: SIGSEGV (11) gives 139, the SIGKILL after a timeout
    // 137. Neither can pass for the 1 or 255 that expect_sound_end accepts.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kilobytes = usage.ru_maxrss;
    return run;
}

scratch_directory::scratch_directory()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quintaro_hostile_XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer that ends in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

scratch_directory::~scratch_directory()
{
    // Permissions are restored first, so that rows that took them away clean up.
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    (void)std::system(command.c_str());
}

void write_bytes(const std::string& path, const bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    return bytes(text.begin(), text.end());
}

// Takes the last error line, without its prefix and a trailing carriage return. The prefix counts
// only after a newline; if none is found the result is empty, which no known message matches.
std::string reported_message(const limited_run& run)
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

// Accepts status 1, or 255 together with a known message. The checks don't stop the test, so the
// caller's own checks still report.
void expect_sound_end(const limited_run& run)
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

// Order matters within a track: "60 43 00" has no status byte and continues the note-on before it.
// It means 0x60 = 96 ticks later, key 0x43 = 67, velocity 0, which in MIDI ends the note.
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
    const limited_run run = run_limited(dir.path(), c.args, c.seconds);
    expect_sound_end(run);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(reported_message(run), c.message);
    for (const std::string& text : c.present)
        EXPECT_NE(run.output.find(text), std::string::npos) << "missing: " << text;
    for (const std::string& text : c.absent)
        EXPECT_EQ(run.output.find(text), std::string::npos) << "unexpected: " << text;
    if (c.same_output_as_reference) {
        // The reference takes the same file name and arguments, so only the song's content can
        // make the two outputs differ.
        write_bytes(dir / "song.mid", c.reference);
        const limited_run reference = run_limited(dir.path(), c.args);
        EXPECT_EQ(run.output, reference.output);
        EXPECT_EQ(run.status, reference.status);
    }
}
