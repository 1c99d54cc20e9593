// Where the temporary file goes: a private folder of ours, never a place
// someone else controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "windows/temp_file.h"

namespace {

namespace fs = std::filesystem;

class temp_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quintaro-temp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string make(const std::string& name)
    {
        fs::create_directories(root + "/" + name);
        return root + "/" + name;
    }
    static unsigned mode_of(const std::string& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(temp_file_test, the_runtime_folder_comes_first_and_gets_a_private_folder_of_ours)
{
    ::setenv("XDG_RUNTIME_DIR", make("run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", make("cache").c_str(), 1);
    EXPECT_EQ(choose_temp_tab_file(), root + "/run/quintaro/zarvoxx.tmp");
    EXPECT_EQ(mode_of(root + "/run/quintaro"), 0700u);
}

TEST_F(temp_file_test, without_a_runtime_folder_the_cache_folders_serve)
{
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);  // not absolute: ignored
    ::setenv("XDG_CACHE_HOME", make("cache").c_str(), 1);
    EXPECT_EQ(choose_temp_tab_file(), root + "/cache/quintaro/zarvoxx.tmp");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", make("home").c_str(), 1);
    EXPECT_EQ(choose_temp_tab_file(), root + "/home/.cache/quintaro/zarvoxx.tmp");
    EXPECT_EQ(mode_of(root + "/home/.cache/quintaro"), 0700u);
}

TEST_F(temp_file_test, an_open_folder_of_ours_is_closed_to_others)
{
    std::string folder = make("run/quintaro");
    fs::permissions(folder, fs::perms::all);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    EXPECT_EQ(choose_temp_tab_file(), folder + "/zarvoxx.tmp");
    EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(temp_file_test, a_planted_link_or_a_stranger_folder_is_passed_over)
{
    std::string elsewhere = make("elsewhere");
    make("run");
    fs::create_directory_symlink(elsewhere, root + "/run/quintaro");
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    std::string stranger = make("cache/quintaro");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(stranger.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("HOME", make("home").c_str(), 1);
    std::string chosen = choose_temp_tab_file();
    if (::geteuid() == 0)
        EXPECT_EQ(chosen, root + "/home/.cache/quintaro/zarvoxx.tmp");
    else
        EXPECT_EQ(chosen, root + "/cache/quintaro/zarvoxx.tmp");
}

TEST_F(temp_file_test, with_no_place_of_ours_the_current_directory_serves)
{
    EXPECT_EQ(choose_temp_tab_file(), "zarvoxx.tmp");
}

}  // namespace
