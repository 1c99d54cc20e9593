// Show that the runner gives a program what the request asks and brings
// back everything the program did, with a small program made for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

// The request comes by value, so the program and arguments set here never reach the caller's copy,
// and a test can change its request and run again. Any program named by the caller is overwritten;
// every other field passes through as given.
program_result run_child(std::vector<std::string> args, program_request request = {})
{
    request.program = RUNNER_CHILD_PROGRAM;
    request.args = std::move(args);
    return run_program(request);
}

// One run and what it must bring back. An environment entry NAME=value sets a variable, while a
// bare NAME takes it away.
struct runner_case {
    const char* shows;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> environment;
    std::string output;
    std::string errors;
    int status;
    int signal;
};

TEST(run_program, gives_the_request_and_brings_back_the_run)
{
    // Both variables must be in the test's own environment before the first run: one row expects
    // this value to be inherited, another to have it replaced.
    setenv("RUNNER_TEST_KEPT", "kept", 1);
    setenv("RUNNER_TEST_REMOVED", "there", 1);
    const std::string big_input(1 << 20, 'i');  // far more than a pipe holds: feeding and draining must interleave
    const runner_case cases[] = {
        {"standard output and standard error are kept apart", {"out:to out", "err:to err"}, "", {}, "to out", "to err", 0, 0},
        {"standard input is given, then end of file", {"echo", "out:|end"}, "abc\n", {}, "abc\n|end", "", 0, 0},
        {"an empty input is at its end at once", {"echo", "out:end"}, "", {}, "end", "", 0, 0},
        {"a large input passes whole while the output flows back", {"echo"}, big_input, {}, big_input, "", 0, 0},
        {"a program may exit before reading its input", {"exit:3"}, big_input, {}, "", "", 3, 0},
        {"the exit status is given as it is", {"out:x", "exit:255"}, "", {}, "x", "", 255, 0},
        {"a signal gives 128 + the signal, and the signal", {"abort"}, "", {}, "", "", 128 + SIGABRT, SIGABRT},
        {"the environment is the test's own, with the request's entries over it",
         {"env:RUNNER_TEST_KEPT", "out:,", "env:RUNNER_TEST_ADDED", "out:,", "env:RUNNER_TEST_REMOVED"}, "",
         {"RUNNER_TEST_ADDED=new", "RUNNER_TEST_REMOVED"}, "kept,new,<unset>", "", 0, 0},
        {"an entry replaces a variable of the same name", {"env:RUNNER_TEST_KEPT"}, "", {"RUNNER_TEST_KEPT=changed"}, "changed", "", 0, 0},
    };
    for (const runner_case& c : cases) {
        SCOPED_TRACE(c.shows);
        program_request request;
        request.input = c.input;
        request.environment = c.environment;
        const program_result run = run_child(c.args, request);
        EXPECT_EQ(run.output, c.output);
        // The size counts what the program wrote, not what was kept. No row expects a cut, so both
        // agree, even for the 1048576 bytes of the large input.
        EXPECT_EQ(run.output_size, c.output.size());
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_FALSE(run.timed_out);
    }
    unsetenv("RUNNER_TEST_KEPT");
    unsetenv("RUNNER_TEST_REMOVED");
}

TEST(run_program, runs_in_the_working_directory_asked_for)
{
    scratch_directory scratch;
    program_request request;
    request.directory = scratch.path();
    // The child prints just the last component of its directory, so the same part is cut from the
    // path here: /tmp/quintaro_test_ab12cd gives quintaro_test_ab12cd. Comparing whole paths could
    // fail where the temporary folder is reached through a symbolic link, which getcwd resolves.
    const std::string name = scratch.path().substr(scratch.path().rfind('/') + 1);
    EXPECT_EQ(run_child({"cwd"}, request).output, name);
}

TEST(run_program, keeps_the_first_bytes_and_counts_them_all)
{
    program_request request;
    request.kept_output = 1000;
    const program_result run = run_child({"flood:300000"}, request);
    EXPECT_EQ(run.output, std::string(1000, 'x'));
    EXPECT_EQ(run.output_size, 300000u);
}

// The time limit holds whether the program is still writing or has closed
// its outputs and only sleeps.
TEST(run_program, kills_a_program_that_outlives_its_time)
{
    // With "out:before" the text is written twice and the outputs stay open during the sleep. With
    // "close" both reach end of file while the program still runs, so end of file alone must not
    // be taken for its exit.
    for (const char* last_step : {"out:before", "close"}) {
        SCOPED_TRACE(last_step);
        program_request request;
        request.seconds = 1;
        const auto start = std::chrono::steady_clock::now();
        const program_result run = run_child({"out:before", last_step, "sleep:30"}, request);
        // Ten seconds leaves a slow machine room beyond the limit of one, yet lies well under the
        // sleep of 30, so passing means the sleep was cut short.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(run.timed_out);
        EXPECT_EQ(run.signal, SIGKILL);
        // The first case may bring back "beforebefore", so the first six characters are compared.
        // The child flushes before closing or sleeping, which is why the text has arrived before
        // the kill.
        EXPECT_EQ(run.output.substr(0, 6), "before");
    }
}

TEST(run_program, starts_the_program_without_the_descriptors_asked_for)
{
    program_request request;
    // The child ignores failed writes, so with descriptor 1 closed its text is lost and it still
    // exits with 0.
    request.closed = {1};
    const program_result run = run_child({"out:lost", "err:kept"}, request);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "kept");
    EXPECT_EQ(run.status, 0);
    // With descriptor 0 closed, echo reads end of file at once and the child goes on to its next
    // step.
    request.closed = {0, 2};
    const program_result second = run_child({"echo", "out:kept", "err:lost"}, request);
    EXPECT_EQ(second.output, "kept");
    EXPECT_EQ(second.errors, "");
}

TEST(run_program, limits_the_address_space)
{
    if (under_address_sanitizer)
        GTEST_SKIP() << "a program built with AddressSanitizer does not start in a small address space";
    program_request request;
    // 256 MiB cannot hold the 512 MiB block the child asks for, whatever else it has mapped.
    request.address_space = size_t{256} << 20;
    const program_result limited = run_child({"allocate:512"}, request);
    EXPECT_EQ(limited.signal, SIGABRT) << "the allocation fails and the uncaught bad_alloc aborts";
    const program_result free_run = run_child({"allocate:512"});
    EXPECT_EQ(free_run.status, 0);
    // The child fills its block with ones, so the pages are really in memory: 512 MiB is 524288
    // KiB, and the program itself comes on top.
    EXPECT_GT(free_run.peak_kilobytes, 512L << 10);
}

TEST(run_program, a_program_that_cannot_start_throws_naming_the_cause)
{
    program_request missing;
    // This request goes straight to run_program, because run_child would put the real program's
    // path back.
    missing.program = RUNNER_CHILD_PROGRAM + std::string(".missing");
    try {
        run_program(missing);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot run"), std::string::npos) << error.what();
    }
    program_request nowhere;
    // The program exists here, so the folder is the one thing that can stop the start.
    nowhere.directory = "does/not/exist";
    EXPECT_THROW(run_child({}, nowhere), std::runtime_error);
}

TEST(scratch_directory, is_removed_with_everything_in_it_even_without_rights)
{
    // Declared outside the block, so the path can still be checked after the destructor has run.
    std::string path;
    {
        scratch_directory scratch;
        path = scratch.path();
        write_text(scratch / "file", "text");
        std::filesystem::create_directories(scratch / "inner/deeper");
        write_bytes(scratch / "inner/deeper/song.mid", {0x4D, 0x54});
        // Without rights on this folder an ordinary user cannot list or empty it, so removal works
        // only if the destructor first gives them back.
        std::filesystem::permissions(scratch / "inner", std::filesystem::perms::none);
        EXPECT_EQ(read_text(scratch / "file"), "text");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}
