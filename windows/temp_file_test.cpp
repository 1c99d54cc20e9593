// Where the temporary file goes: a folder of this process in a private
// place of ours, and a file that nothing planted in its place, or under
// its folder, can turn into another file of the user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "windows/temp_file.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with the four variables that steer the choice of place unset, and sets just the
// ones it needs under a fresh root. Folders got from new_folder are noted in made, so TearDown
// takes them away even when a test stops at a failed ASSERT.
class temp_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before the loop below, since temp_directory_path reads TMPDIR and the loop
        // unsets it. mkdtemp writes the chosen name over the X's, so root is taken from pattern
        // after the call.
        std::string pattern = (fs::temp_directory_path() / "quintaro-temp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // nullopt keeps a variable that was not set apart from one set to "", so that TearDown
            // can unset the first and restore the second.
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        // A test may have removed one of these folders already, so remove_private_folder must bear
        // being called twice for the same folder.
        for (private_folder& folder : made)
            remove_private_folder(folder);
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        // With an error_code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string make(const std::string& name)
    {
        // Makes the parents too, and accepts a folder that exists: make("run/quintaro") gives both
        // run and quintaro.
        fs::create_directories(root + "/" + name);
        return root + "/" + name;
    }
    private_folder& new_folder()
    {
        // Tests hold two of these references at once. In a vector the second push_back could move
        // the first folder and leave its reference dangling.
        made.push_back(make_private_folder());
        return made.back();
    }
    static unsigned mode_of(const std::string& path)
    {
        // Zeroed so that a failed lstat yields mode 0, which matches none of the modes the tests
        // expect. lstat describes a link itself, not what it points to.
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
    static bool write_text(const private_folder& folder, const std::string& text)
    {
        FILE* file = open_folder_file_for_writing(folder);
        if (file == nullptr)
            return false;
        std::fputs(text.c_str(), file);
        return std::fclose(file) == 0;
    }
    // nullopt means that no file could be opened; an empty file gives "" instead.
    static std::optional<std::string> read_text(const private_folder& folder)
    {
        FILE* file = open_folder_file_for_reading(folder);
        if (file == nullptr)
            return std::nullopt;
        std::string text;
        // c is an int so that a byte of 0xFF is not taken for EOF.
        for (int c; (c = std::getc(file)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(file);
        return text;
    }
    // Reads by name, links followed and without the functions under test, to see what really is on
    // the disk. A missing file reads as "".
    static std::string read_path(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::deque<private_folder> made;  // references to it stay good
};

TEST_F(temp_file_test, the_runtime_folder_comes_first_and_gets_a_private_place_of_ours)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", make("cache").c_str(), 1);
    // The test made only run, so the quintaro folder below it comes from this call. Both variables
    // are good here, which makes the result show their order.
    EXPECT_EQ(private_base_folder(), root + "/run/quintaro");
    EXPECT_EQ(mode_of(root + "/run/quintaro"), 0700u);
}

TEST_F(temp_file_test, without_a_runtime_folder_the_cache_folders_serve)
{
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);  // not absolute: ignored
    ::setenv("XDG_CACHE_HOME", make("cache").c_str(), 1);
    EXPECT_EQ(private_base_folder(), root + "/cache/quintaro");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", make("home").c_str(), 1);
    // Neither .cache nor quintaro exists under home yet; both have to be made on the way.
    EXPECT_EQ(private_base_folder(), root + "/home/.cache/quintaro");
    EXPECT_EQ(mode_of(root + "/home/.cache/quintaro"), 0700u);
}

TEST_F(temp_file_test, an_open_place_of_ours_is_closed_to_others)
{
    std::string place = make("run/quintaro");
    // Mode 0777 on a folder of ours: the place is to be kept and narrowed to 0700, not passed over
    // for the next one.
    fs::permissions(place, fs::perms::all);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    EXPECT_EQ(private_base_folder(), place);
    EXPECT_EQ(mode_of(place), 0700u);
}

TEST_F(temp_file_test, a_planted_link_or_a_stranger_place_is_passed_over)
{
    std::string elsewhere = make("elsewhere");
    make("run");
    fs::create_directory_symlink(elsewhere, root + "/run/quintaro");
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    std::string stranger = make("cache/quintaro");
    // Only root can give a folder away. For an ordinary user cache/quintaro stays their own and is
    // a good choice, so the expected answer below depends on who runs the test.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(stranger.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("HOME", make("home").c_str(), 1);
    std::string chosen = private_base_folder();
    if (::geteuid() == 0)
        EXPECT_EQ(chosen, root + "/home/.cache/quintaro");
    else
        EXPECT_EQ(chosen, root + "/cache/quintaro");
    // Had the link been followed, a folder might have been made or used behind it.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Two windows, two folders: each writes and reads its own text, and one
// going takes nothing of the other's.
TEST_F(temp_file_test, each_process_gets_a_folder_of_its_own_closed_to_others)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    private_folder& a = new_folder();
    private_folder& b = new_folder();
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_NE(a.path, b.path);
    for (const private_folder* folder : {&a, &b}) {
        EXPECT_EQ(fs::path(folder->path).parent_path(), fs::path(root + "/run/quintaro"));
        // rfind from position 0 can match only at the start, so 0 means that the name begins with
        // "tab-".
        EXPECT_EQ(fs::path(folder->path).filename().string().rfind("tab-", 0), 0u);
        EXPECT_EQ(mode_of(folder->path), 0700u);
    }
    ASSERT_TRUE(write_text(a, "six tracks of A"));
    ASSERT_TRUE(write_text(b, "one track of B"));
    EXPECT_EQ(read_text(a), "six tracks of A");
    EXPECT_EQ(read_text(b), "one track of B");
    // Copied first, because remove_private_folder takes the folder by reference and may change its
    // path.
    std::string gone = b.path;
    remove_private_folder(b);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(read_text(a), "six tracks of A");
    // The removed folder's record is still there, but it must give no file, neither for reading
    // nor for writing.
    EXPECT_EQ(read_text(b), std::nullopt);
    EXPECT_FALSE(write_text(b, "after"));
}

TEST_F(temp_file_test, the_file_is_made_0600_whatever_the_umask_and_emptied_for_each_run)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    private_folder& folder = new_folder();
    // The mask 0 takes nothing away, while 0277 would turn a plain creation with 0600 into 0400.
    // Getting 0600 under both means the mode cannot be left to creation alone.
    for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
        // The umask matters only when a file is created, so the file of the pass before has to go.
        remove_folder_file(folder);
        // The umask belongs to the whole process; it is put back before an ASSERT can leave the
        // test.
        mode_t before = ::umask(mask);
        bool written = write_text(folder, "a long first run");
        ::umask(before);
        ASSERT_TRUE(written);
        EXPECT_EQ(mode_of(folder.path + "/zarvoxx.tmp"), 0600u) << mask;
    }
    // The file still holds "a long first run". Without emptying it, this write would leave "shortg
    // first run".
    ASSERT_TRUE(write_text(folder, "short"));
    EXPECT_EQ(read_text(folder), "short");
}

// What an attacker could plant in the file's place (had the folder been
// open to others, or an old one been left behind) is never written
// through nor read: a link to a file of the user, a second name of one,
// a FIFO that would hold the program for ever.
TEST_F(temp_file_test, nothing_planted_in_the_files_place_is_followed)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    std::string victim = make("home") + "/thesis.txt";
    std::ofstream(victim) << "precious";
    struct case_t {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing. The file to
        // protect comes first, the name to plant at second.
        void (*plant)(const std::string& target, const std::string& place);
    };
    const case_t cases[] = {
        {"symbolic link", [](const std::string& target, const std::string& place) { fs::create_symlink(target, place); }},
        {"hard link", [](const std::string& target, const std::string& place) { fs::create_hard_link(target, place); }},
        {"fifo", [](const std::string&, const std::string& place) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }},
    };
    for (const case_t& c : cases) {
        // A new folder for each case, so that what one case planted is not in the way of the next.
        private_folder& folder = new_folder();
        c.plant(victim, folder.path + "/zarvoxx.tmp");
        // With the FIFO a blocking open would hang here instead of failing, as nobody has the
        // other end open.
        EXPECT_FALSE(write_text(folder, "tablature")) << c.what;
        EXPECT_EQ(read_text(folder), std::nullopt) << c.what;
        // A null result is not enough: an open that truncates before it checks would already have
        // emptied the file.
        EXPECT_EQ(read_path(victim), "precious") << c.what;
    }
}

// The folder is held open: a folder swapped in under its name (a parent
// that others can write) leads nowhere.
TEST_F(temp_file_test, a_folder_swapped_under_the_name_is_never_written)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    private_folder& folder = new_folder();
    std::string elsewhere = make("elsewhere");
    // The held descriptor stays with the folder through the rename, while folder.path comes to
    // name the link made next. The text must therefore turn up under moved.
    fs::rename(folder.path, root + "/moved");
    fs::create_directory_symlink(elsewhere, folder.path);
    ASSERT_TRUE(write_text(folder, "tablature"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(read_path(root + "/moved/zarvoxx.tmp"), "tablature");
    EXPECT_EQ(read_text(folder), "tablature");
    // Removes the link, not what it points to. The real folder then gets its name back, so that
    // TearDown can find it by its path.
    fs::remove(folder.path);
    fs::rename(root + "/moved", folder.path);
}

TEST_F(temp_file_test, with_no_place_of_ours_tmpdir_or_tmp_serves_never_the_current_directory)
{
    ::setenv("TMPDIR", make("tmp").c_str(), 1);
    // SetUp left neither the XDG variables nor HOME, so there is no private place and TMPDIR is
    // the next choice.
    private_folder& in_tmpdir = new_folder();
    ASSERT_TRUE(in_tmpdir.open());
    EXPECT_EQ(fs::path(in_tmpdir.path).parent_path(), fs::path(root + "/tmp"));
    EXPECT_EQ(mode_of(in_tmpdir.path), 0700u);

    ::setenv("TMPDIR", (root + "/no/such/folder").c_str(), 1);
    private_folder& in_tmp = new_folder();
    ASSERT_TRUE(in_tmp.open());
    // TMPDIR names a folder that does not exist, and /tmp steps in. This folder lies outside root,
    // so only remove_private_folder in TearDown takes it away.
    EXPECT_EQ(fs::path(in_tmp.path).parent_path(), fs::path("/tmp"));
    EXPECT_EQ(mode_of(in_tmp.path), 0700u);
    // In a place shared with other programs the name carries a longer prefix than the "tab-" used
    // in the private place.
    EXPECT_EQ(fs::path(in_tmp.path).filename().string().rfind("quintaro-tab-", 0), 0u);
}

// The line a child wrote into `report` (its read end), which it closes.
std::string child_report(int report)
{
    std::string line;
    char c = 0;
    while (::read(report, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(report);
    return line;
}

// A child process that starts as tab does, says where its folder is, and
// then either dies at once by SIGKILL (no clean-up at all) or lives until
// the write end of `hold` is closed (also when the test ends early).
struct child_tab {
    pid_t pid = -1;
    std::string folder;
};

child_tab start_child_tab(const int* hold)
{
    int report[2];
    if (::pipe(report) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (hold != nullptr)
            ::close(hold[1]);
        if (start_temp_folder()) {
            FILE* file = open_folder_file_for_writing(temp_folder());
            if (file != nullptr) {
                std::fputs("converted text", file);
                std::fclose(file);
            }
            std::string line = temp_folder().path + "\n";
            if (::write(report[1], line.data(), line.size()) < 0)
                ::_exit(2);
        }
        ::close(report[1]);
        char byte = 0;
        if (hold != nullptr)
            while (::read(hold[0], &byte, 1) > 0) {
            }
        else
            ::raise(SIGKILL);
        ::_exit(0);
    }
    ::close(report[1]);
    return {pid, child_report(report[0])};
}

TEST_F(temp_file_test, a_folder_left_by_a_tab_that_died_goes_at_the_next_start_and_a_live_tabs_stays)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    // The live one first: the dead one's own start must not find the
    // other dead already.
    child_tab live = start_child_tab(hold);
    ::close(hold[0]);
    child_tab dead = start_child_tab(nullptr);
    ASSERT_GT(dead.pid, 0);
    ASSERT_GT(live.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(dead.pid, &status, 0), dead.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(dead.folder + "/zarvoxx.tmp")) << dead.folder;
    ASSERT_TRUE(fs::exists(live.folder + "/zarvoxx.tmp")) << live.folder;
    // What only looks like a folder of tab's, or holds more than its file,
    // is not ours to remove.
    std::string base = root + "/run/quintaro";
    fs::create_directories(base + "/tab-other1");
    std::ofstream(base + "/tab-other1/notes.txt") << "the user's";
    std::ofstream(base + "/tab-plain1") << "a file";
    fs::create_directories(base + "/tab-longer-name");

    ASSERT_TRUE(start_temp_folder());
    EXPECT_FALSE(fs::exists(dead.folder));
    EXPECT_TRUE(fs::exists(live.folder + "/zarvoxx.tmp"));
    EXPECT_TRUE(fs::exists(temp_folder().path));
    for (const char* kept : {"tab-other1/notes.txt", "tab-plain1", "tab-longer-name"})
        EXPECT_TRUE(fs::exists(base + "/" + kept)) << kept;

    // Our own folder is held as well: a second start of ours leaves it.
    std::string ours = temp_folder().path;
    remove_stale_folders(base);
    EXPECT_TRUE(fs::exists(ours));

    ::close(hold[1]);  // the live tab ends as a kill would end it: no clean-up
    ::kill(live.pid, SIGKILL);
    ASSERT_EQ(::waitpid(live.pid, &status, 0), live.pid);
    remove_stale_folders(base);
    EXPECT_FALSE(fs::exists(live.folder));
    EXPECT_TRUE(fs::exists(ours));
    end_temp_folder();
}

TEST_F(temp_file_test, an_exports_temporary_goes_with_the_signals_that_end_tab)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            remove_temp_folder_on_signals();
            std::string temporary;
            bool made = start_temp_folder() && make_export_temporary(root + "/song.musicxml", temporary) >= 0;
            std::string line = (made ? temporary + "|" + temp_folder().path : std::string("|")) + "\n";
            if (::write(report[1], line.data(), line.size()) < 0)
                ::_exit(2);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        std::string line = child_report(report[0]);
        std::string temporary = line.substr(0, line.find('|'));
        std::string folder = line.substr(line.find('|') + 1);
        bool there = !temporary.empty() && fs::exists(temporary);
        ::kill(pid, there ? signal_number : SIGKILL);
        ASSERT_TRUE(there) << signal_number << " " << line;
        EXPECT_EQ(temporary.rfind(root + "/song.musicxml.", 0), 0u) << temporary;
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_FALSE(fs::exists(temporary)) << signal_number;
        EXPECT_FALSE(fs::exists(folder)) << signal_number;
    }
    // Once forgotten (renamed into place), the name is left alone.
    std::string temporary;
    int descriptor = make_export_temporary(root + "/kept.musicxml", temporary);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    forget_export_temporary();
    EXPECT_TRUE(fs::exists(temporary));
}

}  // namespace
