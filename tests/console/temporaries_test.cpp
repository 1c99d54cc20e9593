// Show which files a sweep for stale temporaries takes: only the program's
// own names, only regular files, only those no open descriptor holds, and
// never one that is taken between its making and its lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console_platform.h"
#include "console/output_file.h"
#include "tests/support/scratch_directory.h"

namespace {

TEST(temporary_names, are_the_programs_own)
{
    for (const char* name : {".song.txt.quintaro-Ab12Cd", ".quintaro-Ab12Cd", ".x.quintaro-000000"})
        EXPECT_TRUE(is_temporary_name(name)) << name;
    for (const char* name : {".song.txt.Ab12Cd", "song.txt.quintaro-Ab12Cd", "..quintaro-Ab12Cd", ".song.quintaro-Ab12C",
                             ".song.quintaro-Ab12C!", ".song.quintaro-Ab12Cd~", ".songquintaro-Ab12Cd"})
        EXPECT_FALSE(is_temporary_name(name)) << name;
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(stale_temporaries, are_removed_unless_held)
{
    scratch_directory dir;
    const std::string stale = dir / ".a.txt.quintaro-AAAAAA";
    const std::string held = dir / ".b.txt.quintaro-BBBBBB";
    const std::string unreadable = dir / ".c.txt.quintaro-CCCCCC";
    const std::string fifo = dir / ".d.txt.quintaro-DDDDDD";
    const std::string other = dir / ".e.txt.EEEEEE";
    write_text(stale, "left by a killed run\n");
    write_text(unreadable, "left by a killed run, the mode of a write-only file\n");
    chmod(unreadable.c_str(), 0200);
    write_text(other, "another program's\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A live owner: a descriptor of this process holds the lock, as the
    // program holds its own.
    std::string made = dir / ".b.txt.quintaro-XXXXXX";
    const int fd = make_temporary_file(made);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rename(made.c_str(), held.c_str()), 0);
    ASSERT_TRUE(hold_temporary(fd, held));

    EXPECT_EQ(remove_stale_temporaries(dir.path()), 2);
    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(unreadable));
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(fifo));
    EXPECT_TRUE(exists(other));
    close(fd);
    EXPECT_EQ(remove_stale_temporaries(dir.path()), 1);
    EXPECT_FALSE(exists(held));
}

// The moment between making a temporary and locking it: a sweep that
// takes it there leaves its maker to make another, never to write into a
// file that is gone or that another run made under the same name since.
TEST(stale_temporaries, taken_before_the_lock_are_noticed)
{
    scratch_directory dir;
    std::string name = dir / ".a.txt.quintaro-XXXXXX";
    const int fd = make_temporary_file(name);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(remove_unheld_temporary(name));
    EXPECT_FALSE(hold_temporary(fd, name));
    write_text(name, "another run's, made since under the same name\n");
    EXPECT_FALSE(hold_temporary(fd, name));
    close(fd);
}

}  // namespace
