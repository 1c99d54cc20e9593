// Two real tab programs at once, each started as the desktop entry starts
// it for a file (`tab song.mid`) on the offscreen platform: each opens its file as Open Midifile would, into a
// temporary folder of its own, and neither sees the other's text; each
// folder goes with its program.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "tests/support/midi_builder.h"

namespace {

namespace fs = std::filesystem;

// A file that isn't there or can't be opened reads as an empty string, which lets
// converted_folders poll for files the programs have yet to write.
std::string read_path(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The header's track count and the chunks that follow come from the same number, so they agree.
// Track t plays the single note 60 + t: song_of(6) holds notes 60 to 65, one to a track.
bytes song_of(int tracks)
{
    bytes file = header_chunk(1, tracks, 96);
    for (int t = 0; t < tracks; ++t)
        file = file + track_chunk(note_on(0, 0, 60 + t, 90) + note_off(96, 0, 60 + t) + end_of_track());
    return file;
}

// The folders of the programs' files that hold a whole conversion.
std::vector<fs::path> converted_folders(const fs::path& place)
{
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code given, a place that doesn't exist yet yields an end iterator instead of
    // throwing, so polling before the first program has made its folder just finds nothing.
    for (const auto& entry : fs::directory_iterator(place, error)) {
        fs::path file = entry.path() / "zarvoxx.tmp";
        if (read_path(file).find("Empty Tracks:") != std::string::npos)
            found.push_back(entry.path());
    }
    // Directory order is unspecified, so the paths are sorted to make the result repeatable. The
    // order follows the folder names and doesn't tell which program owns which folder.
    std::sort(found.begin(), found.end());
    return found;
}

QString desktop_entry_value(const std::string& key)
{
    std::istringstream entry(read_path(std::string(QUINTARO_SOURCE_DIR) + "/packaging/quintaro-tab.desktop"));
    // The "=" is part of the prefix, so a longer key that merely begins with the same letters
    // doesn't match. The first match wins, and a missing key gives an empty string.
    for (std::string line; std::getline(entry, line);)
        if (line.rfind(key + "=", 0) == 0)
            return QString::fromStdString(line.substr(key.size() + 1));
    return {};
}

unsigned mode_of(const fs::path& path)
{
    // The record starts zeroed, so a path that can't be read gives mode 0 and fails both
    // comparisons. lstat looks at a link itself rather than at its target.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Gives the programs of a test one shared root with the runtime folder, the configuration and the
// songs in it. The programs started are kept in a list, so that TearDown can end them even when an
// assertion left the test early.
class qt_processes_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quintaro-two-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so the pattern holds the
        // real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
    }
    void TearDown() override
    {
        // The programs are ended and waited for before the root is removed, so that none still
        // writes into it.
        for (QProcess* program : programs) {
            program->kill();
            program->waitForFinished(5000);
            delete program;
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The program as the desktop entry starts it for a file a file manager
    // opens with it: its Exec line, %f the file.
    QProcess* start(const std::string& file)
    {
        // Splits the Exec line and puts the file in for %f: "tab %f" with six.mid becomes "tab"
        // and "six.mid". The first word is checked and then dropped, because the program started
        // is the built one.
        QStringList exec;
        for (const QString& word : desktop_entry_value("Exec").split(QLatin1Char(' '), Qt::SkipEmptyParts))
            exec << (word == QStringLiteral("%f") ? QString::fromStdString(file) : word);
        EXPECT_EQ(exec.value(0), QStringLiteral("tab"));
        EXPECT_EQ(exec.size(), 2);
        auto* program = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "runtime").string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((root / "config").string()));
        program->setProcessEnvironment(environment);
        // The songs are passed by bare name, which resolves against this working directory.
        program->setWorkingDirectory(QString::fromStdString(root.string()));
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(QUINTARO_TAB_PROGRAM), exec.mid(1));
        programs.push_back(program);
        return program;
    }
    std::vector<fs::path> wait_for_conversions(size_t count)
    {
        fs::path place = root / "runtime" / "quintaro";
        std::vector<fs::path> found;
        // Polls up to 600 times, 50 ms apart, so for about 30 seconds at least before giving up.
        // The caller must check the size, as a timeout returns whatever was found.
        for (int tries = 0; tries < 600 && found.size() < count; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            found = converted_folders(place);
        }
        return found;
    }

    fs::path root;
    std::vector<QProcess*> programs;
};

TEST_F(qt_processes_test, the_desktop_entry_offers_tab_for_midi_files)
{
    // Skipping empty parts drops the one that a closing semicolon would leave.
    QStringList types = desktop_entry_value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("audio/midi")));
    EXPECT_TRUE(types.contains(QStringLiteral("audio/x-midi")));
    EXPECT_EQ(desktop_entry_value("Exec"), QStringLiteral("tab %f"));
}

TEST_F(qt_processes_test, two_programs_each_open_their_file_into_a_folder_of_their_own_and_take_it_along)
{
    for (int tracks : {6, 1}) {
        bytes song = song_of(tracks);
        // The stream is a temporary, closed at the end of the statement, so the song is complete
        // on disk before a program is started on it.
        std::ofstream(root / (tracks == 6 ? "six.mid" : "one.mid"), std::ios::binary)
            << std::string(song.begin(), song.end());
    }
    QProcess* a = start("six.mid");
    // The second program starts after the first has finished converting and while it still runs,
    // so both folders have to exist side by side.
    ASSERT_EQ(wait_for_conversions(1).size(), 1u);
    QProcess* b = start("one.mid");
    std::vector<fs::path> folders = wait_for_conversions(2);
    ASSERT_EQ(folders.size(), 2u);

    std::string texts[2] = {read_path(folders[0] / "zarvoxx.tmp"), read_path(folders[1] / "zarvoxx.tmp")};
    // The folders come sorted by name, not by program, so the texts are swapped if needed to put
    // the one of six.mid first.
    if (texts[0].find("six.mid") == std::string::npos)
        std::swap(texts[0], texts[1]);
    EXPECT_NE(texts[0].find("Filename:     six.mid\r\n"), std::string::npos);
    EXPECT_NE(texts[0].find("Tracks:       6\r\n"), std::string::npos);
    EXPECT_NE(texts[1].find("Filename:     one.mid\r\n"), std::string::npos);
    EXPECT_NE(texts[1].find("Tracks:       1\r\n"), std::string::npos);
    for (const fs::path& folder : folders) {
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(mode_of(folder / "zarvoxx.tmp"), 0600u);
    }

    // Each program takes its own folder along when it is ended, and only its own.
    b->terminate();
    ASSERT_TRUE(b->waitForFinished(10000));
    EXPECT_EQ(converted_folders(root / "runtime" / "quintaro").size(), 1u);
    a->terminate();
    ASSERT_TRUE(a->waitForFinished(10000));
    // is_empty throws for a path that doesn't exist, so the shared parent folder has to outlast
    // both programs while their own folders go.
    EXPECT_TRUE(fs::is_empty(root / "runtime" / "quintaro"));
}

}  // namespace
