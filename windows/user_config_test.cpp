// The Arrange choices' file: where it lives, what it reads from good,
// damaged and foreign text, and how it is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "windows/user_config.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and an environment without XDG_CONFIG_HOME and HOME,
// so that neither the user's real configuration nor an earlier test has a say. Tests set the
// variables freely; TearDown puts back what SetUp recorded.
class user_config_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern must be a string that can be
        // changed, and `root` is taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "quintaro-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was not set, which differs from one set to "":
            // TearDown removes the first and restores the second.
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        // The overloads with an error code do not throw for a file system error, so a failed
        // clean-up does not fail the test.
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    // Binary, so that the comparison sees the bytes as written. A file that cannot be opened reads
    // as "".
    static std::string read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Leaves instrument and one_guitar at their defaults, so the expected choices built here are all
// for a guitar.
arranger_choice choice_of(fingering_method fingering, const char* tuning, int capo, octave_choice octave)
{
    arranger_choice choice;
    choice.fingering = fingering;
    choice.tuning = tuning;
    choice.capo = capo;
    choice.octave = octave;
    return choice;
}

TEST_F(user_config_test, the_file_is_in_the_xdg_folder_else_under_home_and_only_for_absolute_paths)
{
    // SetUp has removed both variables, so there is no folder to name.
    EXPECT_EQ(user_config_path(), "");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(user_config_path(), "/home/someone/.config/quintaro/tab.conf");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(user_config_path(), "/home/someone/.config/quintaro/tab.conf");
    ::setenv("XDG_CONFIG_HOME", "/etc/xdg-of-someone", 1);
    EXPECT_EQ(user_config_path(), "/etc/xdg-of-someone/quintaro/tab.conf");
    ::setenv("HOME", "home", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // "home" lacks the leading slash and the other variable is gone again, so nothing usable
    // remains.
    EXPECT_EQ(user_config_path(), "");
}

arranger_choice on_instrument(const char* instrument, const char* tuning)
{
    arranger_choice choice;
    choice.instrument = instrument;
    choice.tuning = tuning;
    return choice;
}

TEST_F(user_config_test, every_value_is_read_and_anything_unusable_leaves_its_default)
{
    // The defaults are checked by value first, because many cases below expect `defaults` and
    // would otherwise only compare the code with itself.
    const arranger_choice defaults;
    EXPECT_EQ(defaults.fingering, fingering_method::classic);
    EXPECT_EQ(defaults.tuning, "standard");
    EXPECT_EQ(defaults.capo, 0);
    EXPECT_EQ(defaults.octave, octave_choice::automatic);
    struct case_t {
        // Becomes a string_view up to its first zero byte, so the PNG case is parsed only as far
        // as its first "\0".
        const char* text;
        arranger_choice expected;
    };
    const case_t cases[] = {
        {"fingering=playable\ntuning=drop-d\ncapo=3\noctave=written\n",
         choice_of(fingering_method::playable, "drop-d", 3, octave_choice::written)},
        {"# kept by tab\r\n\r\n  fingering = playable \r\ncapo=12\r\noctave=sounding\r\nsize=large\r\n",
         choice_of(fingering_method::playable, "standard", 12, octave_choice::sounding)},
        {"tuning=D2 A2 D3 G3 B3 E4", choice_of(fingering_method::classic, "D2 A2 D3 G3 B3 E4", 0, octave_choice::automatic)},
        {"fingering=classic\nfingering=playable\n", choice_of(fingering_method::playable, "standard", 0, octave_choice::automatic)},
        // An instrument's own tuning, before or after the instrument; held against it at the end.
        {"tuning=tenor\ninstrument=bass\n", on_instrument("bass", "tenor")},
        {"instrument=Banjo\n", on_instrument("banjo", "open-g")},
        {"instrument=ukulele\ntuning=drop-d\n", on_instrument("ukulele", "standard")},
        {"tuning=tenor\n", defaults},
        {"instrument=lute\n", defaults},
        // Damage of every kind: the defaults.
        {"fingering=sideways\ntuning=banjo\ncapo=13\noctave=high\n", defaults},
        {"capo=-1\ncapo=+2\ncapo=2x\ncapo=\ncapo=007\n", defaults},
        {"fingering playable\n=playable\ntuning=\n", defaults},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", defaults},
        {"", defaults},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(parse_arranger_choice(c.text), c.expected) << c.text;
    // The explicit length carries the zero byte into the parser: 6 characters, the zero, '\n' and
    // 6 more make 14. The first value is then "5\0", refused for its second character, and the
    // next line sets 6.
    EXPECT_EQ(parse_arranger_choice(std::string_view("capo=5\0\ncapo=6", 14)).capo, 6);
}

TEST_F(user_config_test, a_written_choice_reads_back_and_the_missing_folders_are_made_private)
{
    // Neither "config" nor "quintaro" exists yet, so the write has two folders to make.
    std::string path = root + "/config/quintaro/tab.conf";
    arranger_choice choice = choice_of(fingering_method::playable, "open-g", 5, octave_choice::written);
    std::string error;
    ASSERT_TRUE(write_arranger_choice(path, choice, error)) << error;
    // The exact text also shows that the instrument and parts lines are left out at their
    // defaults.
    EXPECT_EQ(read(path), "# tab: the arranger's choices, kept from one start to the next\n"
                          "fingering=playable\ntuning=open-g\ncapo=5\noctave=written\n");
    EXPECT_EQ(read_arranger_choice(path), choice);
    for (const std::string& folder : {root + "/config", root + "/config/quintaro"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask drops the file type bits, leaving the permissions alone to compare.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Replaced whole, and no temporary file is left beside it.
    choice.capo = 0;
    ASSERT_TRUE(write_arranger_choice(path, choice, error)) << error;
    EXPECT_EQ(read_arranger_choice(path), choice);
    // One entry in the folder means that only tab.conf is there after two writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/config/quintaro"), fs::directory_iterator{}), 1);
}

TEST_F(user_config_test, missing_unreadable_and_oversized_files_read_as_the_defaults)
{
    EXPECT_EQ(read_arranger_choice(""), arranger_choice{});
    EXPECT_EQ(read_arranger_choice(root + "/none/tab.conf"), arranger_choice{});
    // A folder under the file's name stands for something that exists but cannot be read as a
    // file.
    fs::create_directories(root + "/folder.conf");
    EXPECT_EQ(read_arranger_choice(root + "/folder.conf"), arranger_choice{});
    // 19 characters of setting and 65536 of '#' make 65555, which is over the limit. The setting
    // at the front is valid, so getting the defaults shows that the file is refused whole and not
    // cut.
    std::string big = "fingering=playable\n" + std::string(max_config_size, '#');
    std::ofstream(root + "/big.conf", std::ios::binary) << big;
    EXPECT_EQ(read_arranger_choice(root + "/big.conf"), arranger_choice{});
    // Cut to exactly 65536 bytes, the largest size accepted; the '#' line is skipped as a comment.
    // The unnamed stream is closed at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(root + "/fits.conf", std::ios::binary) << big.substr(0, max_config_size);
    EXPECT_EQ(read_arranger_choice(root + "/fits.conf").fingering, fingering_method::playable);
}

TEST_F(user_config_test, a_choice_that_cannot_be_written_says_why)
{
    std::string error;
    EXPECT_FALSE(write_arranger_choice("", arranger_choice{}, error));
    EXPECT_EQ(error, "neither XDG_CONFIG_HOME nor HOME names a folder");
    // A plain file stands where a folder is needed, so the failure comes from making the folders
    // and the message names a path below it.
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(write_arranger_choice(root + "/file/quintaro/tab.conf", arranger_choice{}, error));
    EXPECT_NE(error.find(root + "/file"), std::string::npos) << error;
    // The superuser may write regardless of permission bits, so the locked folder would prove
    // nothing there.
    if (::geteuid() != 0) {
        fs::create_directories(root + "/locked");
        // Without write permission the folder still counts as existing, so make_folders succeeds
        // and it is the temporary file that cannot be created. That is why the message here begins
        // with "cannot write".
        fs::permissions(root + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write_arranger_choice(root + "/locked/tab.conf", arranger_choice{}, error));
        EXPECT_NE(error.find("cannot write " + root + "/locked/tab.conf"), std::string::npos) << error;
    }
}

}  // namespace
