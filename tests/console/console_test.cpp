// End-to-end tests of quintaro: the real program in a scratch folder, its
// exit status, standard output, standard error and the files it leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arranger/guitar.h"
#include "score/score.h"
#include "tests/console/console_fixture.h"

namespace {

// Closes the message of each case with status 2, where the command line itself is refused.
// Failures with status 1 concern an input or an output and come without it.
const std::string hint = "Try 'quintaro --help' for more information.\n";

// What the score reader says of a file, as the arranger's run reports it.
std::string reading_message(const bytes& file)
{
    // The expected text comes from the reader itself, run in the test's own process. The tests
    // thus check how the program passes the message on, with its name and the file's in front, and
    // need no change when the reader's wording does.
    return read_score(file.data(), file.size()).message;
}

// What the tuning parser says of a tuning it does not know.
std::string tuning_error(const std::string& text)
{
    // Only the error text is wanted. The guitar is a place for the parser to write to and is
    // dropped, and so is the parser's result, so this is of use only for a text that the parser
    // refuses.
    guitar g;
    std::string error;
    parse_tuning(text, g, error);
    return error;
}

std::string text_of(const bytes& data)
{
    // Built from a range and not from a pointer, because MIDI data holds zero bytes: a C string
    // would end at the first of them, inside the header chunk.
    return std::string(data.begin(), data.end());
}

// One run and its expected outcome. The arguments go to the program as separate words, with no
// shell between, so a tuning such as "E2 A2 D3" stays one argument in spite of its spaces.
struct status_case {
    const char* shows;
    std::vector<std::string> args;
    int status;
    std::string errors;  // the whole of standard error
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of status_case. It makes the listing show the short label and not a dump of the
// struct's bytes.
void PrintTo(const status_case& c, std::ostream* out) { *out << c.shows; }

// Carries no state of its own: the folder is made in the test body, so no case sees files that
// another one left.
class exit_status : public testing::TestWithParam<status_case> {};

// Show that every outcome has its status and its exact diagnostic, and that
// nothing but diagnostics goes to standard error.
TEST_P(exit_status, and_standard_error)
{
    const status_case& c = GetParam();
    scratch_directory dir;
    // The same four inputs are written for each case, whether it names them or not, so a row of
    // the table can use any of them without a setup of its own. missing.mid must not be among
    // them, as rows rely on its absence.
    write_bytes(dir / "song.mid", simple_song());
    write_bytes(dir / "bad.mid", damaged_song());
    write_text(dir / "text.mid", "not a MIDI file at all\n");
    // The leading dash makes this name look like a bundle of short options, so it can be given
    // only after "--".
    write_bytes(dir / "-dash.mid", simple_song());
    // The scratch folder is the program's working directory. The rows can therefore use bare
    // names, and the expected messages repeat those names and hold no path that changes from run
    // to run.
    const program_result run = run_quintaro(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    // Compares the whole of standard error, so a stray warning fails a case too, also one that
    // converts and expects nothing here.
    EXPECT_EQ(run.errors, c.errors);
}

// Status 0 means converted, 1 that a file failed, 2 that the command line was refused. Good files
// around a damaged one do not bring the status back to 0. Rows about a limit stand one step
// outside it: width 19 where 20 is the least, frets 11 and 31 for 12 to 30, span 1 and 9 for 2 to
// 8, eleven notes where ten are allowed. Capo 9 on 20 frets leaves 20 - 9 = 11, one short of 12.
// Rows without --fingering expect the playable limits: width 10 is refused there, though it is the
// least that classic takes.
INSTANTIATE_TEST_SUITE_P(cases, exit_status, testing::Values(
    status_case{"a converted file", {"song.mid"}, 0, ""},
    status_case{"options after the file", {"song.mid", "--raw", "-a", "--fingering", "classic"}, 0, ""},
    status_case{"a missing file", {"missing.mid"}, 1, "quintaro: missing.mid: No such file or directory\n"},
    status_case{"a folder", {"."}, 1, "quintaro: .: Is a directory\n"},
    status_case{"not MIDI", {"text.mid"}, 1,
                "quintaro: text.mid: not a MIDI file: it does not begin with a header chunk (MThd)\n"},
    status_case{"not MIDI, classic", {"--fingering=classic", "text.mid"}, 1,
                "quintaro: text.mid: Unknown header '6e 6f 74 20'.  Not MIDI!\n"},
    status_case{"a damaged file among good ones", {"song.mid", "bad.mid", "song.mid"}, 1,
                "quintaro: bad.mid: " + reading_message(damaged_song()) + "\n"},
    status_case{"a damaged file among good ones, classic", {"--fingering", "classic", "song.mid", "bad.mid", "song.mid"}, 1,
                "quintaro: bad.mid: Can't read MIDI track header, status=0\n"},
    status_case{"a damaged file as JSON", {"--format", "json", "bad.mid"}, 1,
                "quintaro: bad.mid: " + reading_message(damaged_song()) + "\n"},
    status_case{"no file", {}, 2, "quintaro: no input file (use - for standard input)\n" + hint},
    status_case{"an unknown option", {"--bogus", "song.mid"}, 2,
                "quintaro: unrecognized option '--bogus'\n" + hint},
    status_case{"an unknown short option in a bundle", {"-ax", "song.mid"}, 2, "quintaro: unrecognized option '-x'\n" + hint},
    status_case{"a value missing", {"song.mid", "--width"}, 2, "quintaro: option '--width' needs a value\n" + hint},
    status_case{"-- before a name like an option", {"--", "-dash.mid"}, 0, ""},
    status_case{"-- before an option's name", {"song.mid", "--", "--raw"}, 1, "quintaro: --raw: No such file or directory\n"},
    status_case{"a narrow width", {"-w", "19", "song.mid"}, 2,
                "quintaro: --width takes a whole number from 20 to 32767, not '19'\n" + hint},
    status_case{"a narrow width, classic", {"-w", "9", "--fingering", "classic", "song.mid"}, 2,
                "quintaro: --width takes a whole number from 10 to 32767, not '9'\n" + hint},
    status_case{"the classic width, playable", {"-w", "10", "song.mid"}, 2,
                "quintaro: --width takes a whole number from 20 to 32767, not '10'\n" + hint},
    status_case{"a width that is no number", {"--width=2x", "song.mid"}, 2,
                "quintaro: --width takes a whole number from 20 to 32767, not '2x'\n" + hint},
    status_case{"a transposition too far", {"--transpose", "-41", "song.mid"}, 2,
                "quintaro: --transpose takes a whole number from -40 to 40, not '-41'\n" + hint},
    status_case{"an unknown tuning", {"--tuning", "lydian", "song.mid"}, 2,
                "quintaro: --tuning: " + tuning_error("lydian") + "\n" + hint},
    status_case{"eleven notes for a tuning", {"-g", "E2 A2 D3 G3 B3 E4 A4 D5 G5 C6 F6", "song.mid"}, 2,
                "quintaro: --tuning: " + tuning_error("E2 A2 D3 G3 B3 E4 A4 D5 G5 C6 F6") + "\n" + hint},
    status_case{"an unknown instrument", {"--instrument", "lute", "song.mid"}, 2,
                "quintaro: --instrument: unknown instrument 'lute' (guitar, guitar-7, guitar-8, bass, bass-5, bass-6, "
                "ukulele, baritone-ukulele, tenor-guitar, mandolin, mandola, banjo, tenor-banjo or auto)\n" + hint},
    status_case{"a guitar tuning on a bass", {"--instrument", "bass", "-g", "open-g", "song.mid"}, 2,
                "quintaro: --tuning: unknown tuning 'open-g' for the bass (standard, drop-d, half-step-down, "
                "full-step-down, drop-c, tenor, or one to ten notes such as E1 A1 D2 G2)\n" + hint},
    status_case{"an instrument, classic", {"--fingering", "classic", "--instrument", "bass", "song.mid"}, 2,
                "quintaro: --instrument needs --fingering playable\n" + hint},
    status_case{"suggest under instrument auto", {"--instrument", "auto", "--suggest", "song.mid"}, 2,
                "quintaro: --suggest ranks one instrument's tunings: give --instrument a name, not auto\n" + hint},
    status_case{"a tuning under instrument auto", {"--instrument", "auto", "-g", "drop-d", "song.mid"}, 2,
                "quintaro: --instrument auto gives each track its instrument's standard tuning: give --tuning with a "
                "named instrument instead\n" + hint},
    status_case{"an unknown tuning, classic", {"--fingering", "classic", "--tuning", "lydian", "song.mid"}, 2,
                "quintaro: unknown tuning 'lydian' (standard, drop-d, open-g, d-modal or 0-3)\n" + hint},
    status_case{"a tuning classic does not know", {"--fingering", "classic", "-g", "dadgad", "song.mid"}, 2,
                "quintaro: tuning 'dadgad' needs --fingering playable (classic knows standard, drop-d, open-g, "
                "d-modal or 0-3)\n" + hint},
    status_case{"auto tuning, classic", {"--fingering", "classic", "-g", "auto", "song.mid"}, 2,
                "quintaro: tuning 'auto' needs --fingering playable (classic knows standard, drop-d, open-g, "
                "d-modal or 0-3)\n" + hint},
    status_case{"an unknown format", {"--format", "pdf", "song.mid"}, 2,
                "quintaro: unknown format 'pdf' (text, json, musicxml or jsonl)\n" + hint},
    status_case{"an unknown fingering", {"--fingering", "easy", "song.mid"}, 2,
                "quintaro: unknown fingering 'easy' (playable or classic)\n" + hint},
    status_case{"frets too few", {"--frets", "11", "song.mid"}, 2,
                "quintaro: --frets takes a whole number from 12 to 30, not '11'\n" + hint},
    status_case{"frets too many", {"--frets=31", "song.mid"}, 2,
                "quintaro: --frets takes a whole number from 12 to 30, not '31'\n" + hint},
    status_case{"a capo too high", {"--capo", "13", "song.mid"}, 2,
                "quintaro: --capo takes a fret from 0 to 12 or auto, not '13'\n" + hint},
    status_case{"a capo that leaves too few frets", {"--frets", "20", "--capo", "9", "song.mid"}, 2,
                "quintaro: --capo 9 leaves 11 of 20 frets; at least 12 must stay above the capo\n" + hint},
    status_case{"a capo that is no number", {"--capo", "two", "song.mid"}, 2,
                "quintaro: --capo takes a fret from 0 to 12 or auto, not 'two'\n" + hint},
    status_case{"an unknown octave", {"--octave", "low", "song.mid"}, 2,
                "quintaro: unknown octave 'low' (auto, sounding or written)\n" + hint},
    status_case{"a negative strum", {"--strum", "-1", "song.mid"}, 2,
                "quintaro: --strum takes a number of ticks from 0 to 1000000, not '-1'\n" + hint},
    status_case{"a span too narrow", {"--span", "1", "song.mid"}, 2,
                "quintaro: --span takes a number of frets from 2 to 8, not '1'\n" + hint},
    status_case{"a span too wide", {"--span", "9", "song.mid"}, 2,
                "quintaro: --span takes a number of frets from 2 to 8, not '9'\n" + hint},
    status_case{"--check with JSON", {"--check", "--format", "json", "song.mid"}, 2,
                "quintaro: --check reads back text; it cannot be used with --format json\n" + hint},
    status_case{"--suggest with MusicXML", {"--suggest", "--format=musicxml", "song.mid"}, 2,
                "quintaro: --suggest writes a table; it cannot be used with --format musicxml\n" + hint},
    status_case{"--check with --suggest", {"--check", "--suggest", "song.mid"}, 2,
                "quintaro: --check and --suggest cannot be used together\n" + hint},
    status_case{"-a without classic", {"-a", "song.mid"}, 2, "quintaro: --analysis needs --fingering classic\n" + hint},
    status_case{"--fit without classic", {"--fit", "song.mid"}, 2, "quintaro: --fit needs --fingering classic\n" + hint},
    status_case{"--raw without classic", {"song.mid", "--raw"}, 2, "quintaro: --raw needs --fingering classic\n" + hint},
    status_case{"--channel-line without classic", {"--channel-line", "song.mid"}, 2,
                "quintaro: --channel-line needs --fingering classic\n" + hint},
    status_case{"--event-line without classic", {"--event-line", "song.mid"}, 2,
                "quintaro: --event-line needs --fingering classic\n" + hint},
    status_case{"--override-errors without classic", {"--override-errors", "song.mid"}, 2,
                "quintaro: --override-errors needs --fingering classic\n" + hint},
    status_case{"--debug without classic", {"--debug", "song.mid"}, 2, "quintaro: --debug needs --fingering classic\n" + hint},
    status_case{"classic text flags with JSON", {"--fingering", "classic", "--format", "json", "-a", "song.mid"}, 2,
                "quintaro: --analysis works with --format text only\n" + hint},
    status_case{"--capo with classic", {"--fingering", "classic", "--capo", "2", "song.mid"}, 2,
                "quintaro: --capo needs --fingering playable\n" + hint},
    status_case{"--check with classic", {"--check", "--fingering", "classic", "song.mid"}, 2,
                "quintaro: --check needs --fingering playable\n" + hint},
    status_case{"--no-fold with classic", {"--no-fold", "--fingering", "classic", "song.mid"}, 2,
                "quintaro: --no-fold needs --fingering playable\n" + hint},
    status_case{"--chord-line with playable", {"--chord-line", "song.mid"}, 0, ""},
    status_case{"every playable option", {"--frets=24", "--capo=2", "--octave=written", "--strum=0", "--span=5", "--no-fold",
                                          "--marks", "--chord-diagrams", "-g", "D2 A2 D3 G3 B3 E4", "-t", "-2", "-w", "40",
                                          "song.mid"}, 0, ""},
    status_case{"channel 17", {"--channels", "1,17", "song.mid"}, 2, "quintaro: --channels: '17' is outside 1-16\n" + hint},
    status_case{"track 0", {"--tracks", "0", "song.mid"}, 2, "quintaro: --tracks: '0' is outside 1-65535\n" + hint},
    status_case{"an empty item", {"--tracks", "2,,3", "song.mid"}, 2, "quintaro: --tracks: empty item in '2,,3'\n" + hint},
    status_case{"a backward range", {"--tracks", "5-3", "song.mid"}, 2, "quintaro: --tracks: range '5-3' runs backwards\n" + hint},
    status_case{"a word in a list", {"--channels", "1-x", "song.mid"}, 2,
                "quintaro: --channels: '1-x' is not a number or a range such as 2-5\n" + hint},
    status_case{"-o with two inputs", {"-o", "out.txt", "song.mid", "song.mid"}, 2,
                "quintaro: --output takes one input file; use --output-dir for several\n" + hint},
    status_case{"-o with -d", {"-o", "out.txt", "-d", "out", "song.mid"}, 2,
                "quintaro: --output and --output-dir cannot be used together\n" + hint},
    status_case{"standard input into a folder", {"-d", "out", "-"}, 2,
                "quintaro: standard input has no name to write under --output-dir; use --output\n" + hint},
    status_case{"a track the file lacks", {"--tracks", "1,3", "song.mid"}, 1, "quintaro: song.mid: no track 3 (the file has 1)\n"},
    status_case{"a track the file lacks, classic", {"--fingering", "classic", "--tracks", "1,3", "song.mid"}, 1,
                "quintaro: song.mid: no track 3 (the file has 1)\n"}));

// Show that --help and --version answer on standard output with status 0
// and never wait for anything, wherever they stand.
TEST(help_and_version, go_to_standard_output)
{
    scratch_directory dir;
    // The first list spells out its type so that the bare braces after it are taken as vectors
    // too. The last one puts a missing file before --help: status 0 and an empty standard error
    // show that the file is not even reported.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"missing.mid", "--help"}}) {
        const program_result run = run_quintaro(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The other tests use the same idiom where the rest of a text is left open.
        EXPECT_EQ(run.output.rfind("Usage: quintaro [OPTION]... FILE...\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("  -w, --width=N"), std::string::npos);
        EXPECT_EQ(run.errors, "");
    }
    for (const char* word : {"--version", "-V"}) {
        const program_result run = run_quintaro(dir.path(), {word});
        EXPECT_EQ(run.status, 0);
        // The exact text is expected, so a change of the version number has to be made here as
        // well.
        EXPECT_EQ(run.output, "quintaro 1.9\n");
    }
}

// Show that the text ends its lines in LF unless --crlf, and that the two
// differ by nothing else, in every format.
TEST(line_ends, lf_by_default_and_crlf_on_request)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", two_track_song());
    // Classic fingering is chosen because -a is refused without it. The two command lines differ
    // by --crlf alone, so any other difference between the outputs is an error.
    const program_result lf = run_quintaro(dir.path(), {"--fingering", "classic", "--chord-line", "-a", "song.mid"});
    const program_result crlf = run_quintaro(dir.path(), {"--crlf", "--fingering", "classic", "--chord-line", "-a", "song.mid"});
    ASSERT_EQ(lf.status, 0);
    ASSERT_EQ(crlf.status, 0);
    EXPECT_EQ(lf.output.find('\r'), std::string::npos);
    EXPECT_NE(lf.output.find("Track 2:\n"), std::string::npos);
    EXPECT_NE(crlf.output.find("Track 2:\r\n"), std::string::npos);
    // without_cr takes one CR from before each LF. A line ended by CR CR LF would keep a CR and
    // fail here, so this also catches ends that were converted twice.
    EXPECT_EQ(without_cr(crlf.output), lf.output);

    // No --fingering here, so these runs go through the default arranger, which the classic runs
    // above do not touch. jsonl, the fourth format, is not tried.
    for (const char* format : {"text", "json", "musicxml"}) {
        const program_result modern_lf = run_quintaro(dir.path(), {"--format", format, "song.mid"});
        const program_result modern_crlf = run_quintaro(dir.path(), {"--format", format, "--crlf", "song.mid"});
        ASSERT_EQ(modern_lf.status, 0) << format << ": " << modern_lf.errors;
        ASSERT_EQ(modern_crlf.status, 0) << format << ": " << modern_crlf.errors;
        EXPECT_EQ(modern_lf.output.find('\r'), std::string::npos) << format;
        // Without at least one LF in the output the comparisons below would hold for a text that
        // has no line ends to convert.
        ASSERT_NE(modern_lf.output.find('\n'), std::string::npos) << format;
        EXPECT_EQ(without_cr(modern_crlf.output), modern_lf.output) << format;
        // Counts the LFs with no CR before them, which without_cr cannot reveal because it passes
        // them through unchanged. For example, "a", CR LF, "b", LF counts 1. An LF as the very
        // first character counts too, and the test on i keeps the index from going below 0.
        size_t lone = 0;
        for (size_t i = 0; i < modern_crlf.output.size(); ++i)
            lone += modern_crlf.output[i] == '\n' && (i == 0 || modern_crlf.output[i - 1] != '\r');
        EXPECT_EQ(lone, 0u) << format;
    }
}

// Show that - reads standard input (a pipe), printed under its name as given.
TEST(standard_input, is_read_from_a_pipe)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    // The run on the named file is the model for the piped one. It uses classic fingering, whose
    // text has the "Filename:" line checked below.
    const program_result from_file = run_quintaro(dir.path(), {"--fingering", "classic", "song.mid"});
    const program_result piped = run_quintaro(dir.path(), {"--fingering", "classic", "-"}, text_of(simple_song()));
    ASSERT_EQ(piped.status, 0) << piped.errors;
    EXPECT_NE(piped.output.find("Filename:     -\n"), std::string::npos);
    std::string expected = from_file.output;
    // The name is the one difference allowed: the 8 characters of song.mid become "-". Only the
    // first place is replaced, so a second mention of the name would fail the comparison. If the
    // name were not there at all, replace would throw, as find would give npos.
    expected.replace(expected.find("song.mid"), 8, "-");
    EXPECT_EQ(piped.output, expected);

    // Standard input may go to a file when -o names it. The table above has the opposite case, -d
    // with "-", which is refused because there is no name to build the result's name from.
    const program_result into_file = run_quintaro(dir.path(), {"--fingering", "classic", "-o", "out.txt", "-"},
                                                  text_of(simple_song()));
    EXPECT_EQ(into_file.status, 0);
    EXPECT_EQ(read_text(dir / "out.txt"), expected);

    // run_quintaro sends empty input by default, so this is a pipe that ends at once. It has to
    // fail like an unreadable file, under the name "-". Only the beginning of the message is fixed
    // here.
    const program_result empty = run_quintaro(dir.path(), {"-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.errors.rfind("quintaro: -: ", 0), 0u) << empty.errors;

    // The arranger reads a pipe as it reads a file.
    const program_result json_file = run_quintaro(dir.path(), {"--format", "json", "song.mid"});
    const program_result json_piped = run_quintaro(dir.path(), {"--format", "json", "-"}, text_of(simple_song()));
    ASSERT_EQ(json_piped.status, 0) << json_piped.errors;
    std::string json_expected = json_file.output;
    // The quotes are part of the search, hence 10 characters and not 8. They make sure that a
    // whole JSON string equal to the name is replaced, and not a piece of a longer one.
    json_expected.replace(json_expected.find("\"song.mid\""), 10, "\"-\"");
    EXPECT_EQ(json_piped.output, json_expected);
}

// Show that several inputs without a folder follow one another on standard
// output, each under its name as head(1) writes it, the broken one skipped.
TEST(several_inputs, go_to_standard_output_under_their_names)
{
    scratch_directory dir;
    write_bytes(dir / "a.mid", simple_song());
    write_bytes(dir / "b.mid", two_track_song());
    // A single input is printed without a heading, so these two outputs are the bare bodies from
    // which the expected text is put together.
    const std::string a = run_quintaro(dir.path(), {"a.mid"}).output;
    const std::string b = run_quintaro(dir.path(), {"b.mid"}).output;
    const program_result run = run_quintaro(dir.path(), {"a.mid", "missing.mid", "b.mid"});
    EXPECT_EQ(run.status, 1);
    // The blank line stands between results and not before the first. The missing file leaves
    // neither a heading nor a blank line, though it stands between the two good ones; it shows
    // only in the status and on standard error.
    EXPECT_EQ(run.output, "==> a.mid <==\n" + a + "\n==> b.mid <==\n" + b);
    EXPECT_EQ(run.errors, "quintaro: missing.mid: No such file or directory\n");
}

// Show that --output-dir writes NAME.txt for each input that converts,
// nothing for the broken one, and leaves no temporary file behind.
TEST(output_dir, three_files_one_broken)
{
    scratch_directory dir;
    write_bytes(dir / "a.mid", simple_song());
    write_bytes(dir / "Song.MIDI", two_track_song());
    write_bytes(dir / "broken.mid", damaged_song());
    // The folder "out" does not exist yet, so the program has to make it. The option stands among
    // the inputs on purpose: Song.MIDI after it must still count as an input, and the damaged file
    // before it must not stop the run.
    const program_result run = run_quintaro(dir.path(), {"a.mid", "broken.mid", "--output-dir", "out", "Song.MIDI"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "quintaro: broken.mid: " + reading_message(damaged_song()) + "\n");
    // The extension is replaced whatever its case or length, so Song.MIDI gives Song.txt. The list
    // is complete, hidden names included, so a leftover temporary file would show here, as would a
    // result for broken.mid.
    EXPECT_EQ(folder_names(dir / "out"), (std::vector<std::string>{"Song.txt", "a.txt"}));
    // Writing to a folder must give the same bytes as printing. These runs have one input each and
    // therefore no heading, which the files must not have either.
    EXPECT_EQ(read_text(dir / "out/a.txt"), run_quintaro(dir.path(), {"a.mid"}).output);
    EXPECT_EQ(read_text(dir / "out/Song.txt"), run_quintaro(dir.path(), {"Song.MIDI"}).output);

    // Two inputs with one base name must not overwrite each other's result.
    mkdir((dir / "sub").c_str(), 0755);
    write_bytes(dir / "sub/a.mid", two_track_song());
    // out/a.txt is still there from the run above, so without -f the first input would already be
    // refused. With -f it is replaced, and the clash is then between two results of one run, which
    // --force does not excuse.
    const program_result clash = run_quintaro(dir.path(), {"-f", "-d", "out", "a.mid", "sub/a.mid"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.errors, "quintaro: sub/a.mid: out/a.txt is already the result of a.mid\n");
    // The two inputs hold different songs, so this tells whose result was kept: that of a.mid, the
    // first one given.
    EXPECT_EQ(read_text(dir / "out/a.txt"), run_quintaro(dir.path(), {"a.mid"}).output);
}

// Show that an existing file is replaced only with --force, that a new one
// gets the mode the umask gives, and a replaced one keeps its own.
TEST(existing_output, is_refused_without_force)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    write_text(dir / "out.txt", "keep me\n");
    // The refusal comes with status 1 and without the hint, since the command line is valid and
    // only the state of the folder stands in the way.
    const program_result refused = run_quintaro(dir.path(), {"song.mid", "-o", "out.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "quintaro: song.mid: out.txt exists; use --force to replace it\n");
    EXPECT_EQ(read_text(dir / "out.txt"), "keep me\n");

    // An unusual mode is set first, so that a replacement made with the common 0644, or with the
    // 0600 of a private temporary file, would be noticed.
    chmod((dir / "out.txt").c_str(), 0640);
    const program_result forced = run_quintaro(dir.path(), {"song.mid", "-o", "out.txt", "--force"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(read_text(dir / "out.txt"), run_quintaro(dir.path(), {"song.mid"}).output);
    struct stat st;
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    // The mask takes away the bits for the file type and leaves permissions, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask belongs to the process and is inherited by the program it starts. A file asked for
    // with 0666 under 027 gets 0666 & ~027 = 0640. The old mask is put back right after the run,
    // before the assertion that can leave the test, so the tests that follow keep theirs.
    const mode_t old_mask = umask(027);
    const program_result fresh = run_quintaro(dir.path(), {"song.mid", "-o", "new.txt"});
    umask(old_mask);
    EXPECT_EQ(fresh.status, 0);
    ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"new.txt", "out.txt", "song.mid"}));

    // Through a link, the file it names is replaced and the link stays.
    ASSERT_EQ(symlink("new.txt", (dir / "link.txt").c_str()), 0);
    // Gives the target a content that the run must replace. If the link itself were replaced by a
    // plain file, new.txt would still read "old" and the comparison below would fail.
    write_text(dir / "new.txt", "old\n");
    EXPECT_EQ(run_quintaro(dir.path(), {"-f", "-o", "link.txt", "song.mid"}).status, 0);
    struct stat link_st;
    // lstat looks at the link itself, where stat would follow it and report the file behind it.
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &link_st), 0);
    EXPECT_TRUE(S_ISLNK(link_st.st_mode));
    // out.txt serves as the model: the forced run above filled it from the same song.
    EXPECT_EQ(read_text(dir / "new.txt"), read_text(dir / "out.txt"));

    // --force covers files only. A folder under the output's name is still an error, reported as a
    // failed write and not as an existing file.
    mkdir((dir / "folder").c_str(), 0755);
    const program_result onto_folder = run_quintaro(dir.path(), {"song.mid", "-f", "-o", "folder"});
    EXPECT_EQ(onto_folder.status, 1);
    EXPECT_EQ(onto_folder.errors, "quintaro: song.mid: cannot write folder: Is a directory\n");
}

// Show that the input is never the output, by any name that reaches it.
TEST(input_file, is_never_overwritten)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    // A hard link shares the inode and has no mark of being a second name, so comparing or
    // resolving paths cannot find it out; the identity of the file has to be compared. The
    // symbolic link covers the other way to reach the same file.
    ASSERT_EQ(link((dir / "song.mid").c_str(), (dir / "hard.mid").c_str()), 0);
    ASSERT_EQ(symlink("song.mid", (dir / "soft.txt").c_str()), 0);
    // --force is given each time, so the protection of the input has to hold against it. The
    // message repeats the target as it was typed, not the name it resolves to.
    for (const char* target : {"song.mid", "./song.mid", "hard.mid", "soft.txt"}) {
        const program_result run = run_quintaro(dir.path(), {"--force", "-o", target, "song.mid"});
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_EQ(run.errors, "quintaro: song.mid: " + std::string(target) + " is the input file; it would be overwritten\n");
        // The bytes are read back after each target, since a refusal that comes after the file was
        // opened for writing would already have emptied it.
        EXPECT_EQ(read_bytes(dir / "song.mid"), simple_song()) << target;
    }
    // Standard input redirected from the file is the same file.
    program_request request;
    // A shell is needed because run_quintaro supplies standard input itself, while here descriptor
    // 0 has to be the file song.mid. exec lets the program take the shell's place, so the status
    // is its own. The quotes keep a program path with spaces in one piece.
    request.program = "/bin/sh";
    request.args = {"-c", std::string("exec '") + QUINTARO_PROGRAM + "' -f -o song.mid - < song.mid"};
    request.directory = dir.path();
    const program_result redirected = run_program(request);
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.errors, "quintaro: -: song.mid is the input file; it would be overwritten\n");
    EXPECT_EQ(read_bytes(dir / "song.mid"), simple_song());
    // The only names left are the input and its two links, so none of the refused runs left a
    // temporary file.
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"hard.mid", "soft.txt", "song.mid"}));
}

// Show that a run that fails part way leaves the old file as it was and no
// temporary file: an error of the engine, and a disk that fills up.
TEST(failed_output, leaves_no_partial_file)
{
    scratch_directory dir;
    write_bytes(dir / "bad.mid", damaged_song());
    write_text(dir / "out.txt", "old\n");
    // -f is needed here: without it the existing out.txt would be refused, and the test would not
    // reach the engine's error at all.
    const program_result engine = run_quintaro(dir.path(), {"-f", "-o", "out.txt", "bad.mid"});
    EXPECT_EQ(engine.status, 1);
    EXPECT_EQ(read_text(dir / "out.txt"), "old\n");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"bad.mid", "out.txt"}));

    // A limit on the size of written files stands for a full disk.
    write_bytes(dir / "song.mid", two_track_song());
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = {"-f", "-o", "out.txt", "song.mid"};
    request.directory = dir.path();
    // The result has to be longer than 100 bytes for the limit to matter. "File too large" is the
    // system's text for a write beyond such a limit. By default that write also raises SIGXFSZ,
    // which ends a process, so the test depends on the signal being ignored or handled.
    request.file_size = 100;
    const program_result limited = run_program(request);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.errors, "quintaro: song.mid: cannot write out.txt: File too large\n");
    // The old text is intact although -f allowed its replacement: permission to replace counts
    // only once the new result is complete.
    EXPECT_EQ(read_text(dir / "out.txt"), "old\n");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"bad.mid", "out.txt", "song.mid"}));

    // On Linux, writes to /dev/full fail with "No space left on device". The device exists and -f
    // is not given, so the expected message also shows that a device is not refused as an existing
    // file is.
    const program_result device = run_quintaro(dir.path(), {"-o", "/dev/full", "song.mid"});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.errors, "quintaro: song.mid: cannot write /dev/full: No space left on device\n");
}

// Show that a run ended by SIGTERM while it waits for its input removes the
// temporary file it had made and ends by the signal.
TEST(failed_output, interrupted_leaves_nothing)
{
    scratch_directory dir;
    // Opening a FIFO to read blocks until somebody opens it to write. Nobody does, so the program
    // stays at its input for as long as the test needs.
    ASSERT_EQ(mkfifo((dir / "slow.mid").c_str(), 0600), 0);
    program_request request;
    request.program = "/bin/sh";
    // The program runs in the background while the loop waits for a hidden name that begins with
    // .out.txt. and so shows that the temporary file exists. Only then is SIGTERM sent; sooner,
    // there might be nothing to remove. The loop sets no limit of its own. A new naming scheme for
    // temporary files has to be followed in the grep pattern.
    request.args = {"-c", std::string("'") + QUINTARO_PROGRAM + "' -o out.txt slow.mid & "
                    "while ! ls -a | grep -q '^[.]out[.]txt[.]'; do sleep 0.02; done; "
                    "kill -TERM $!; wait $!; echo $?; ls -a"};
    request.directory = dir.path();
    request.seconds = 60;
    const program_result run = run_program(request);
    // The shell reports a death by signal as 128 plus its number: 128 + 15 = 143 for SIGTERM. An
    // ordinary exit after the cleanup would print another status. The listing that follows has
    // neither out.txt nor a temporary file.
    EXPECT_EQ(run.output, "143\n.\n..\nslow.mid\n") << run.errors;
}

// Show that a truly full file system (a small tmpfs) ends the same way.
TEST(failed_output, on_a_full_file_system)
{
    scratch_directory dir;
    const std::string small = dir / "small";
    mkdir(small.c_str(), 0755);
    // Mounting needs privileges that a common user or a container often lacks, so a failure skips
    // the test and does not count against the program.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Fill it: the one page it has is taken by a file of its own.
    write_text(small + "/filler", std::string(4096, 'x'));
    // The input lies outside the small file system, so only the output meets the lack of space.
    write_bytes(dir / "song.mid", two_track_song());
    const program_result run = run_quintaro(dir.path(), {"-o", "small/out.txt", "song.mid"});
    // The names have to be taken before the unmount: afterwards the path shows the empty folder
    // underneath, and a leftover file would go unseen.
    const std::vector<std::string> left = folder_names(small);
    umount(small.c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "quintaro: song.mid: cannot write small/out.txt: No space left on device\n");
    EXPECT_EQ(left, (std::vector<std::string>{"filler"}));
}

// Show the listing: one line per track, aligned, with "-" where a track
// has nothing, the drums by name, notes named as the arranged text names
// them (MIDI 36 is C2, 64 is E4), and --tracks choosing lines.
TEST(list, one_line_per_track)
{
    scratch_directory dir;
    // A track with a tempo and nothing else: 07 A1 20 is 500000 microseconds per quarter note. It
    // has no name, channel or notes, so its line shows a dash in those columns and a count of 0.
    bytes tempo_track = meta(0, 0x51, {0x07, 0xA1, 0x20}) + end_of_track();
    // Channel 9 in the data is listed as ch 10, and the name "Drums" comes from that channel, as
    // the track has no program change. The octave is key / 12 - 1: 36 gives C2, and 42 gives F#2.
    bytes drums = meta_text(0, 3, "Kit") + note_on(0, 9, 36, 100) + note_on(48, 9, 36, 0) + note_on(0, 9, 42, 80) +
                  note_on(48, 9, 42, 0) + end_of_track();
    // Three channels in one track: 2 and 3 are set to program 27, and 4 has a note but no program.
    // The line still names one instrument and joins the channels as 3-5. The keys 64, 88 and 52
    // are out of order, so the range E3-E6 has to come from the lowest and the highest, not from
    // the first and the last.
    bytes guitar = meta_text(0, 3, "Lead guitar") + vlq(0) + bytes{0xC2, 27} + note_on(0, 2, 64, 90) +
                   note_on(96, 2, 64, 0) + vlq(0) + bytes{0xC3, 27} + note_on(0, 3, 88, 90) + note_on(96, 3, 88, 0) +
                   note_on(0, 4, 52, 90) + note_on(96, 4, 52, 0) + end_of_track();
    write_bytes(dir / "song.mid", midi_file_of(1, 96, {tempo_track, drums, guitar}));
    const program_result run = run_quintaro(dir.path(), {"--list", "song.mid"});
    EXPECT_EQ(run.status, 0);
    // Cells are padded to the widest one of their column, here "Lead guitar" and "Electric Guitar
    // (clean)". A longer name in the song above would move the columns of all three lines.
    EXPECT_EQ(run.output,
              "  1  -            -                        -       0 notes  -\n"
              "  2  Kit          Drums                    ch 10   2 notes  C2-F#2\n"
              "  3  Lead guitar  Electric Guitar (clean)  ch 3-5  3 notes  E3-E6\n");
    EXPECT_EQ(run.errors, "");

    // The chosen track keeps its number 3 from the file and is not counted anew. --crlf stands
    // after the input and applies to the listing too.
    const program_result chosen = run_quintaro(dir.path(), {"-l", "--tracks", "3", "song.mid", "--crlf"});
    EXPECT_EQ(chosen.output, "  3  Lead guitar  Electric Guitar (clean)  ch 3-5  3 notes  E3-E6\r\n");
    // With a single line the columns shrink to its own cells, so each dash takes one character.
    const program_result piped = run_quintaro(dir.path(), {"-l", "-"}, text_of(simple_song()));
    EXPECT_EQ(piped.output, "  1  -  -  ch 1  3 notes  E4-B4\n");
}

// Show that a damaged file lists what could be read and fails, and that a
// file that is no MIDI at all lists nothing.
TEST(list, of_damaged_files)
{
    scratch_directory dir;
    write_bytes(dir / "bad.mid", damaged_song());
    write_text(dir / "text.mid", "hello");
    // The one track that the file holds is complete, so it is listed before the run fails for the
    // second, which was announced and is not there. The output is compared by its beginning only.
    const program_result cut = run_quintaro(dir.path(), {"-l", "bad.mid"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.output.rfind("  1  -  -  ch 1  1 note   E4-E4\n", 0), 0u) << cut.output;
    EXPECT_EQ(cut.errors.rfind("quintaro: bad.mid: ", 0), 0u) << cut.errors;
    const program_result text = run_quintaro(dir.path(), {"-l", "text.mid"});
    EXPECT_EQ(text.status, 1);
    // Here no track was read at all, so standard output stays empty and the failure shows only on
    // standard error.
    EXPECT_EQ(text.output, "");
    EXPECT_EQ(text.errors.rfind("quintaro: text.mid: ", 0), 0u) << text.errors;
}

// Show that --tracks prints only the tracks chosen and --channels only the
// notes of the channels chosen.
TEST(selection, of_tracks_and_channels)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", two_track_song());
    const program_result both = run_quintaro(dir.path(), {"--fingering", "classic", "song.mid"});
    // Track 2 keeps its number though it is now the first one printed; a search for "Track 1:"
    // must therefore find nothing.
    const program_result second = run_quintaro(dir.path(), {"--fingering", "classic", "--tracks", "2", "song.mid"});
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(both.output.find("Track 1:"), std::string::npos);
    EXPECT_EQ(second.output.find("Track 1:"), std::string::npos);
    EXPECT_NE(second.output.find("Track 2:"), std::string::npos);

    // The bass has a single note, key 40, so lowest and highest agree; the guitar's 64 or 76 would
    // show if its channel got through. The classic analysis names octaves one higher than --list
    // does: 40 is E3 here and would be E2 there.
    const program_result channel_2 = run_quintaro(dir.path(), {"--fingering", "classic", "--channels=2", "-a", "song.mid"});
    EXPECT_NE(channel_2.output.find("Lowest note:  E3.\nHighest note: E3.\n"), std::string::npos) << channel_2.output;
}

// Show that channel 10 is left out unless --drums (or named in --channels),
// in the tablature and in the analysis.
TEST(selection, drums_left_out_and_kept)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", song_with_drums());
    // The guitar plays keys 52 and 57 and the drum key 35. Without the drum the lowest note is 52,
    // E4 in the classic naming; with it, 35, B2. The lowest note alone thus tells whether channel
    // 10 was counted.
    const program_result plain = run_quintaro(dir.path(), {"--fingering", "classic", "-a", "song.mid"});
    const program_result drums = run_quintaro(dir.path(), {"--fingering", "classic", "-a", "--drums", "song.mid"});
    const program_result named = run_quintaro(dir.path(), {"--fingering", "classic", "-a", "--channels", "1,10", "song.mid"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_NE(plain.output.find("Lowest note:  E4.\n"), std::string::npos) << plain.output;
    EXPECT_NE(drums.output.find("Lowest note:  B2.\n"), std::string::npos) << drums.output;
    // The song uses channels 1 and 10 and no others, so naming both selects the same notes as
    // --drums. The whole outputs are compared, which covers the tablature as well as the analysis.
    EXPECT_EQ(named.output, drums.output);
}

}
