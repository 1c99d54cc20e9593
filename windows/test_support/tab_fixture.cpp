/*
 * Starts and ends the application model around each test and plays the user through the headless
 * window system. SetUp points the environment at a new folder, makes it the current directory and
 * only then starts the application; TearDown undoes this and clears the records that live outside
 * the fixture. The helpers write input files, answer a dialog before choosing its command, and
 * read back the window text, the menu and the message boxes.
 */
#include "windows/test_support/tab_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "driver/run.h"
#include "core/settings.h"
#include "windows/application.h"
#include "windows/fingering_menu.h"
#include "windows/loading.h"
#include "windows/options_file.h"
#include "windows/tab.h"
#include "windows/temp_file.h"

namespace {

// The window system and the dialog records the model keeps between uses:
// a test must not start with the file an earlier test chose.
void reset_world()
{
    headless_reset();
    reset_loading_dialogs();
    reset_options_dialogs();
    reset_export_dialog();
}

}  // namespace

void tab_fixture::SetUp()
{
    reset_world();
    std::string pattern = (std::filesystem::temp_directory_path() / "quintaro-tab-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::create_directory(folder + "/runtime");
    // Sets 0700 whatever the umask was when the folder was made; the temporary file's private
    // place is to go in here.
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    // The Arrange choices of a test stay in its folder (made when first written).
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    old_directory = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
    tab_options = tab_options_record{};
    // Comes after the variables and the settings record, so that start-up finds this test's
    // folders and the start values.
    ASSERT_EQ(init_application(instance_handle{1}, sw_shownormal), 1);
    drain_messages();
}

// Can be followed by another SetUp in the same test. The temporary folder ends while its parent
// still exists, and the current directory is left before the folder that holds it is removed.
void tab_fixture::TearDown()
{
    end_temp_folder();
    free_tab_buffer();
    tab_buffer_size = 0;
    std::filesystem::current_path(old_directory);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    reset_world();
}

std::string tab_fixture::path_of(const std::string& name) const { return folder + "/" + name; }

std::string tab_fixture::write_file(const std::string& name, const std::string& content) const
{
    std::string path = path_of(name);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string tab_fixture::write_midi(const std::string& name, const bytes& content) const
{
    return write_file(name, std::string(content.begin(), content.end()));
}

std::string tab_fixture::read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void tab_fixture::open_midi(const std::string& path)
{
    // The answer has to be waiting before the command runs, because the command is what asks for
    // the file.
    answer_file_dialog(path);
    choose_command(main_window, cmd_open_midifile);
}

std::string tab_fixture::view_text() const
{
    int length = get_window_text_length(edit_window);
    // The length leaves out the closing null, so the buffer gets one character more and is cut
    // back after the call.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    get_window_text(edit_window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<std::pair<std::string, uint32_t>> tab_fixture::tracks_menu() const
{
    // Found by position, since a popup has no command of its own to look it up by.
    menu_handle popup = get_sub_menu(get_menu(main_window), tracks_popup_position);
    std::vector<std::pair<std::string, uint32_t>> items;
    for (int i = 0; i < get_menu_item_count(popup); ++i)
        items.emplace_back(get_menu_string(popup, static_cast<uint32_t>(i), mf_byposition), get_menu_item_id(popup, i));
    return items;
}

std::vector<std::string> tab_fixture::take_message_texts()
{
    std::vector<std::string> texts;
    for (const auto& box : message_boxes())
        texts.push_back(box.text);
    // Cleared after the copy, so that the next call returns only newer boxes.
    clear_message_boxes();
    return texts;
}

// Lead's two notes last 96 ticks each and so end together with Bass's single note of 192.
bytes three_track_song()
{
    return midi_file_of(1, 96,
                        {meta_text(0, 3, "Lead") + time_signature(0, 4, 2) + note_on(0, 0, 64, 90) +
                             note_off(96, 0, 64) + note_on(0, 0, 67, 90) + note_off(96, 0, 67) + end_of_track(),
                         meta_text(0, 3, "Silence") + end_of_track(),
                         meta_text(0, 3, "Bass") + note_on(0, 1, 40, 80) + note_off(192, 1, 40) + end_of_track()});
}
