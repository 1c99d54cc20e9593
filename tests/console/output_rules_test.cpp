// End-to-end tests of what quintaro may write to and what it shows of the
// names it was given: inputs never replaced, empty option values, devices,
// FIFOs, links, long names, control bytes in names and the temporaries a
// killed run leaves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/console/console_fixture.h"

namespace {

const std::string hint = "Try 'quintaro --help' for more information.\n";

// Runs `script` under /bin/sh in `directory`, with $Q the program.
program_result run_script(const std::string& directory, const std::string& script)
{
    program_request request;
    request.program = "/bin/sh";
    request.args = {"-c", "Q='" + std::string(QUINTARO_PROGRAM) + "'\nexport LC_ALL=C\n" + script};
    request.directory = directory;
    request.seconds = 120;
    return run_program(request);
}

// A shell function that waits, for at most 60 seconds, until `ls -a DIR`
// shows a name matching the pattern; the script ends with status 9 if not.
const std::string wait_for_name =
    "wait_for() { i=0; until ls -a \"$1\" | grep -q \"$2\"; do i=$((i + 1)); "
    "if [ $i -gt 6000 ]; then echo \"no $2 in $1\"; exit 9; fi; sleep 0.01; done; }\n";

// Show that no result replaces any input of the run, the one converted or
// another, earlier or later, by whatever name reaches it; the refused
// result is that file's error and the other files are still converted.
TEST(inputs, are_never_replaced_by_any_result)
{
    struct refusal_case {
        const char* shows;
        std::vector<std::string> args;
        std::string errors;
    };
    const std::vector<refusal_case> cases = {
        {"a later input at the first one's result",
         {"-f", "-d", "x", "x/song", "x/song.txt"},
         "quintaro: x/song: x/song.txt is another input file; it would be overwritten\n"},
        {"an earlier input at a later one's result",
         {"-f", "-d", "x", "x/song.txt", "x/song"},
         "quintaro: x/song: x/song.txt is another input file; it would be overwritten\n"},
        {"an input reached through a hard link",
         {"-f", "-d", "x", "x/song", "hard.mid"},
         "quintaro: x/song: x/song.txt is another input file; it would be overwritten\n"},
        {"an input reached through a symbolic link",
         {"-f", "-d", "y", "x/song", "x/song.txt"},
         "quintaro: x/song: y/song.txt is another input file; it would be overwritten\n"},
    };
    for (const refusal_case& c : cases) {
        scratch_directory dir;
        mkdir((dir / "x").c_str(), 0755);
        mkdir((dir / "y").c_str(), 0755);
        write_bytes(dir / "x/song", simple_song());
        write_bytes(dir / "x/song.txt", two_track_song());
        ASSERT_EQ(link((dir / "x/song.txt").c_str(), (dir / "hard.mid").c_str()), 0);
        ASSERT_EQ(symlink("../x/song.txt", (dir / "y/song.txt").c_str()), 0);
        const program_result run = run_quintaro(dir.path(), c.args);
        EXPECT_EQ(run.status, 1) << c.shows;
        EXPECT_EQ(run.errors, c.errors) << c.shows;
        EXPECT_EQ(read_bytes(dir / "x/song.txt"), two_track_song()) << c.shows;
        EXPECT_EQ(read_bytes(dir / "x/song"), simple_song()) << c.shows;
    }
    // The other input is still converted.
    scratch_directory dir;
    mkdir((dir / "x").c_str(), 0755);
    write_bytes(dir / "x/song", simple_song());
    write_bytes(dir / "x/song.txt", two_track_song());
    EXPECT_EQ(run_quintaro(dir.path(), {"-f", "-d", "x", "x/song", "x/song.txt"}).status, 1);
    EXPECT_EQ(folder_names(dir / "x"), (std::vector<std::string>{"song", "song.txt", "song.txt.txt"}));
    EXPECT_EQ(read_text(dir / "x/song.txt.txt"), run_quintaro(dir.path(), {"x/song.txt"}).output);
}

// Show that an input moved to a result's name while that result is being
// made is still refused when the result is put in place.
TEST(inputs, are_checked_again_when_the_result_is_put_in_place)
{
    scratch_directory dir;
    mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "slow").c_str(), 0600), 0);
    write_bytes(dir / "other.mid", two_track_song());
    write_bytes(dir / "song.mid", simple_song());
    const program_result run = run_script(dir.path(), wait_for_name +
        "\"$Q\" -f -d out slow other.mid 2> errors & wait_for out '^[.]slow[.]txt[.]'\n"
        "mv other.mid out/slow.txt; cat song.mid > slow; wait $!; echo $?; cat errors; ls -a out\n");
    EXPECT_EQ(run.output, "1\n"
                          "quintaro: slow: out/slow.txt is another input file; it would be overwritten\n"
                          "quintaro: other.mid: No such file or directory\n"
                          ".\n..\nslow.txt\n") << run.errors;
    EXPECT_EQ(read_bytes(dir / "out/slow.txt"), two_track_song());
}

// Show that "--opt=" is an empty value, refused with the option's name,
// and never takes the next word: neither the input that follows nor a
// second one is written over.
TEST(empty_values, are_refused_for_every_option_that_takes_one)
{
    const char* const options[] = {"--output", "--output-dir", "--format", "--tuning", "--transpose", "--width",
                                   "--fingering", "--tracks", "--channels", "--frets", "--octave", "--capo",
                                   "--strum", "--span"};
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    write_bytes(dir / "other.mid", two_track_song());
    for (const std::string option : options) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"-f", option + "=", "song.mid", "other.mid"},
                                                     {"-f", option + "=", "song.mid"},
                                                     {"-f", option, "", "song.mid"}}) {
            const program_result run = run_quintaro(dir.path(), args);
            EXPECT_EQ(run.status, 2) << option;
            EXPECT_EQ(run.errors, "quintaro: option '" + option + "' has an empty value\n" + hint) << option;
            EXPECT_EQ(run.output, "") << option;
        }
    }
    for (const char* short_option : {"-o", "-d", "-g", "-t", "-w"}) {
        const program_result run = run_quintaro(dir.path(), {short_option, "", "song.mid"});
        EXPECT_EQ(run.status, 2) << short_option;
        EXPECT_NE(run.errors.find("has an empty value"), std::string::npos) << short_option << run.errors;
    }
    EXPECT_EQ(read_bytes(dir / "song.mid"), simple_song());
    EXPECT_EQ(read_bytes(dir / "other.mid"), two_track_song());
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"other.mid", "song.mid"}));

    // A flag takes no value at all, as with getopt.
    const program_result flag = run_quintaro(dir.path(), {"--force=", "song.mid"});
    EXPECT_EQ(flag.status, 2);
    EXPECT_EQ(flag.errors, "quintaro: option '--force' doesn't allow an argument\n" + hint);
    // After "--" such a word is a file name.
    const program_result named = run_quintaro(dir.path(), {"--", "--width="});
    EXPECT_EQ(named.errors, "quintaro: --width=: No such file or directory\n");
}

// Show that a block device is written only with --force, and then as a
// device (not replaced by a file).
TEST(block_device, needs_force)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    // Major 240 is left to local use: no driver stands behind the node.
    if (mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0)
        GTEST_SKIP() << "no block device node can be made here";
    const program_result refused = run_quintaro(dir.path(), {"-o", "disk", "song.mid"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "quintaro: song.mid: disk is a block device; use --force to write to it\n");

    const int probe = open((dir / "disk").c_str(), O_WRONLY);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "a device answers at major 240 here; it is not written to";
    }
    const int open_error = errno;
    const program_result forced = run_quintaro(dir.path(), {"-f", "-o", "disk", "song.mid"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.errors, "quintaro: song.mid: cannot write disk: " + std::string(strerror(open_error)) + "\n");
    struct stat st;
    ASSERT_EQ(lstat((dir / "disk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
}

// Show that under --output-dir a name that is no regular file (a FIFO
// planted there, a device) is refused at once, with or without --force,
// instead of blocking or writing to it; -o still writes to a FIFO it names.
TEST(output_folder, takes_regular_files_only)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    write_bytes(dir / "null.mid", simple_song());
    mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "out/song.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (dir / "out/null.txt").c_str()), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-d", "out", "song.mid", "null.mid"},
                                                 {"-f", "-d", "out", "song.mid", "null.mid"}}) {
        program_request request;
        request.program = QUINTARO_PROGRAM;
        request.args = args;
        request.directory = dir.path();
        request.seconds = 30;
        const program_result run = run_program(request);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "quintaro: song.mid: out/song.txt is not a regular file; an output folder takes regular files only\n"
                              "quintaro: null.mid: out/null.txt is not a regular file; an output folder takes regular files only\n");
    }
    const program_result fifo = run_script(dir.path(), "cat out/song.txt > read.txt & \"$Q\" -o out/song.txt song.mid; "
                                                       "echo $?; wait");
    EXPECT_EQ(fifo.output, "0\n") << fifo.errors;
    EXPECT_EQ(read_text(dir / "read.txt"), run_quintaro(dir.path(), {"song.mid"}).output);
}

// Show that a symbolic link that leads to no file is refused as a target,
// with or without --force, and stays as it was: nothing is made where it
// points and the link is not replaced. A live link is written through.
TEST(symbolic_links, leading_nowhere_are_refused)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    ASSERT_EQ(symlink("missing.txt", (dir / "dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop.txt", (dir / "loop.txt").c_str()), 0);
    for (const char* target : {"dangling.txt", "loop.txt"}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", target, "song.mid"},
                                                     {"-f", "-o", target, "song.mid"}}) {
            const program_result run = run_quintaro(dir.path(), args);
            EXPECT_EQ(run.status, 1) << target;
            EXPECT_EQ(run.errors, "quintaro: song.mid: " + std::string(target) +
                                      " is a symbolic link that leads to no file; nothing is written through it\n");
            struct stat st;
            ASSERT_EQ(lstat((dir / target).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << target;
        }
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"dangling.txt", "loop.txt", "song.mid"}));

    ASSERT_EQ(symlink("real.txt", (dir / "live.txt").c_str()), 0);
    write_text(dir / "real.txt", "old\n");
    EXPECT_EQ(run_quintaro(dir.path(), {"-f", "-o", "live.txt", "song.mid"}).status, 0);
    EXPECT_EQ(read_text(dir / "real.txt"), run_quintaro(dir.path(), {"song.mid"}).output);
}

// Show that every name the folder takes can be a result, up to 255 bytes,
// through -o and -d, and that no temporary is left beside it.
TEST(long_names, up_to_the_folder_limit_are_written)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    const std::string expected = run_quintaro(dir.path(), {"song.mid"}).output;
    mkdir((dir / "out").c_str(), 0755);
    for (size_t length : {size_t{246}, size_t{247}, size_t{248}, size_t{251}, size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".txt";
        const program_result run = run_quintaro(dir.path(), {"-o", "out/" + name, "song.mid"});
        EXPECT_EQ(run.status, 0) << length << run.errors;
        EXPECT_EQ(read_text(dir / ("out/" + name)), expected) << length;
        ASSERT_EQ(unlink((dir / ("out/" + name)).c_str()), 0);

        const std::string input = std::string(length - 4, 'n') + ".mid";
        write_bytes(dir / input, simple_song());
        const program_result into_folder = run_quintaro(dir.path(), {"-d", "out", input});
        EXPECT_EQ(into_folder.status, 0) << length << into_folder.errors;
        EXPECT_EQ(folder_names(dir / "out"), std::vector<std::string>{name}) << length;
        ASSERT_EQ(unlink((dir / ("out/" + name)).c_str()), 0);
        ASSERT_EQ(unlink((dir / input).c_str()), 0);
    }
}

// Show that control bytes of a file name never reach the terminal raw,
// in the headers of several inputs and in the messages, while an ordinary
// name, in any script, is shown as it is.
TEST(names, with_control_bytes_are_escaped)
{
    scratch_directory dir;
    const std::string painted = "\x1b[2J\x1b]0;title\x07.mid";
    const std::string c1 = "a\xc2\x9b" "b\x9b.mid";  // CSI as UTF-8 and as a lone byte
    const std::string ordinary = "\xc3\xbc" "ber \xe6\x9b\xb2 back\\slash.mid";
    write_bytes(dir / painted, simple_song());
    write_bytes(dir / ordinary, simple_song());
    const std::string painted_song = run_quintaro(dir.path(), {painted}).output;
    const std::string song = run_quintaro(dir.path(), {ordinary}).output;
    const program_result run = run_quintaro(dir.path(), {painted, c1, ordinary});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "==> \\033[2J\\033]0;title\\007.mid <==\n" + painted_song + "\n==> " + ordinary + " <==\n" + song);
    EXPECT_EQ(run.errors, "quintaro: a\\302\\233b\\233.mid: No such file or directory\n");

    const program_result option = run_quintaro(dir.path(), {"--\x1b[31m", "x.mid"});
    EXPECT_EQ(option.errors, "quintaro: unrecognized option '--\\033[31m'\n" + hint);
    const program_result folder = run_quintaro(dir.path(), {"-d", "\x1b[K/", painted});
    EXPECT_EQ(folder.status, 0) << folder.errors;
    const program_result refused = run_quintaro(dir.path(), {"-d", "\x1b[K/", painted});
    EXPECT_EQ(refused.errors, "quintaro: \\033[2J\\033]0;title\\007.mid: \\033[K/\\033[2J\\033]0;title\\007.txt exists; "
                              "use --force to replace it\n");
}

// Show that a temporary left by a killed run is removed by the next run
// that writes into its folder, while the temporary of a live run there is
// left alone and that run still completes, and that other dot files stay.
TEST(temporaries, of_killed_runs_are_removed_by_the_next)
{
    scratch_directory dir;
    mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "live.mid").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "killed.mid").c_str(), 0600), 0);
    write_bytes(dir / "song.mid", simple_song());
    write_text(dir / "out/.notes.txt.Ab12Cd", "another program's\n");
    const program_result run = run_script(dir.path(), wait_for_name +
        "\"$Q\" -o out/live.txt live.mid & live=$!\n"
        "\"$Q\" -o out/killed.txt killed.mid & killed=$!\n"
        "wait_for out '^[.]live[.]txt[.]'; wait_for out '^[.]killed[.]txt[.]'\n"
        "kill -KILL $killed; wait $killed\n"
        "\"$Q\" -o out/new.txt song.mid; echo \"new $?\"\n"
        "ls -a out | sed 's/[.]quintaro-....../.quintaro-XXXXXX/'\n"
        "cat song.mid > live.mid; wait $live; echo \"live $?\"; ls -a out\n");
    EXPECT_EQ(run.output, "new 0\n"
                          ".\n..\n.live.txt.quintaro-XXXXXX\n.notes.txt.Ab12Cd\nnew.txt\n"
                          "live 0\n"
                          ".\n..\n.notes.txt.Ab12Cd\nlive.txt\nnew.txt\n") << run.errors;
    std::string expected = read_text(dir / "out/new.txt");
    expected.replace(expected.find("song.mid"), 8, "live.mid");
    EXPECT_EQ(read_text(dir / "out/live.txt"), expected);
}

// Show that runs writing into one folder at once never take each other's
// temporaries: each run's sweep meets the others' live temporaries at
// every stage (just made, being written, being renamed), and every run
// still puts every result in place.
TEST(temporaries, of_live_runs_survive_each_others_sweeps)
{
    scratch_directory dir;
    mkdir((dir / "out").c_str(), 0755);
    write_bytes(dir / "song.mid", simple_song());
    const program_result run = run_script(dir.path(),
        "for p in 1 2 3 4 5 6; do\n"
        "  ( for i in 1 2 3 4 5 6 7 8 9 10; do \"$Q\" -o out/$p-$i.txt song.mid || echo \"failed $p-$i\"; done ) &\n"
        "done\n"
        "wait; ls -a out | grep -c '^[.].*quintaro-' ; ls out | wc -l\n");
    EXPECT_EQ(run.output, "0\n60\n") << run.errors;
    const std::string expected = run_quintaro(dir.path(), {"song.mid"}).output;
    for (int p = 1; p <= 6; ++p)
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(read_text(dir / ("out/" + std::to_string(p) + "-" + std::to_string(i) + ".txt")), expected);
}

}  // namespace
