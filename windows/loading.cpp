#include "windows/loading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/platform_file.h"
#include "driver/run.h"
#include "core/settings.h"
#include "core/text.h"
#include "midi/meta_events.h"
#include "midi/midi_input.h"
#include "tablature/note_store.h"
#include "windows/application.h"
#include "windows/fingering_menu.h"
#include "windows/regular_file.h"
#include "windows/tab.h"
#include "windows/temp_file.h"

char* tab_buffer = nullptr;
uint32_t tab_buffer_size = 0;

namespace {

constexpr file_filter midi_filter[] = {{"MID", "*.mid"}};
constexpr file_filter tab_filter[] = {{"TAB", "*.tab"}};

open_file_name file_dialog(const char* title, const file_filter (&filter)[1], const char* extension)
{
    open_file_name dialog;
    dialog.filters = filter;
    dialog.filter_index = 1;
    dialog.title = title;
    dialog.flags = ofn_overwriteprompt | ofn_pathmustexist;
    dialog.default_extension = extension;
    return dialog;
}

void note_box(const char* text) { message_box(main_window, text, nullptr, mb_ok | mb_iconhand); }

// After a failed run the views show what it left: nothing (All Tracks an
// empty view, each track item "Empty Track.").
bool run_left_no_output = false;

FILE* open_last_output()
{
    if (run_left_no_output)
        return std::fopen(null_device_name, "rb");
    return open_temp_tab_for_reading();
}

const open_file_name open_midi_start = file_dialog("Load Midifile", midi_filter, "MID");
const open_file_name save_tab_start = file_dialog("Save Tabulature", tab_filter, "TAB");

}  // namespace

open_file_name open_midi_dialog = open_midi_start;
open_file_name save_tab_dialog = save_tab_start;

void reset_loading_dialogs()
{
    open_midi_dialog = open_midi_start;
    save_tab_dialog = save_tab_start;
}

bool truncation_told = false;
bool text_was_truncated = false;

void free_tab_buffer()
{
    std::free(tab_buffer);
    tab_buffer = nullptr;
}

// The run writes the temporary file with "wb", so it holds the CR LF line
// ends as the core wrote them; it is read back in binary mode for the
// same bytes (and a byte 0x1A is text like any other).
int16_t load_tab_file(window_handle owner, window_handle view, const char* file_name, int16_t allocate)
{
    if (file_name == nullptr || file_name[0] == 0)
        return 0;
    return load_tab_text(owner, view, std::fopen(file_name, "rb"), allocate);
}

int16_t load_tab_text(window_handle owner, window_handle view, FILE* file, int16_t allocate)
{
    if (file == nullptr)
        return 0;
    struct stat info {};
    if (::fstat(fileno(file), &info) != 0) {
        std::fclose(file);
        return 0;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    uint32_t limit = size > tab_view_limit ? tab_view_limit : static_cast<uint32_t>(size);
    text_was_truncated = size > tab_view_limit;
    if (text_was_truncated && !truncation_told)
        message_box(owner, "Tabulature truncated.  View tracks individually.\n", "Edit Buffer", mb_ok);
    if (allocate == 1) {
        free_tab_buffer();
        tab_buffer_size = limit + 80;
        tab_buffer = static_cast<char*>(std::malloc(tab_buffer_size));
        if (tab_buffer == nullptr) {
            std::fclose(file);
            message_box(owner, "Output tab buffer malloc failed!.\n", "Edit Buffer", mb_ok);
            return 0;
        }
    } else if (tab_buffer == nullptr) {
        std::fclose(file);
        return 0;
    }
    // A buffer kept from an earlier file may be smaller than this one.
    if (limit > tab_buffer_size - 1)
        limit = tab_buffer_size - 1;
    uint32_t count = 0;
    int c = 0;
    while (count < limit && (c = std::getc(file)) != EOF) {
        tab_buffer[count] = static_cast<char>(c);
        // A CR on the last place brings its LF along.
        if (c == '\r' && count == limit - 1 && limit < tab_buffer_size - 1)
            ++limit;
        if (c == track_separator)
            continue;
        ++count;
    }
    tab_buffer[count] = 0;
    std::fclose(file);
    trim_trailing_space(tab_buffer);
    set_window_text(view, tab_buffer);
    return 1;
}

int16_t show_track(window_handle view, const char* file_name, int16_t track)
{
    if (file_name == nullptr || file_name[0] == 0)
        return 0;
    return show_track_text(view, std::fopen(file_name, "rb"), track);
}

int16_t show_track_text(window_handle view, FILE* file, int16_t track)
{
    if (file == nullptr)
        return 0;
    if (tab_buffer == nullptr) {
        std::fclose(file);
        return 0;
    }
    int c = 0;
    for (int16_t seen = 0; seen < track && (c = std::getc(file)) != EOF;)
        if (c == track_separator)
            ++seen;
    uint32_t room = tab_buffer_size - 1 < tab_view_limit ? tab_buffer_size - 1 : tab_view_limit;
    uint32_t count = 0;
    while (c != EOF && (c = std::getc(file)) != EOF && c != track_separator)
        if (count < room)
            tab_buffer[count++] = static_cast<char>(c);
    tab_buffer[count] = 0;
    trim_trailing_space(tab_buffer);
    if (tab_buffer[0] == 0)
        std::strcpy(tab_buffer, "Empty Track.");  // the buffer always has room for 80
    set_window_text(view, tab_buffer);
    std::fclose(file);
    return 1;
}

void build_tracks_menu(window_handle window, int32_t count)
{
    fill_tracks_menu(window, count, [](int32_t track) { return track_is_empty(static_cast<int16_t>(track)); });
}

void fill_tracks_menu(window_handle window, int32_t count, const std::function<bool(int32_t)>& is_empty)
{
    menu_handle popup = get_sub_menu(get_menu(window), tracks_popup_position);
    int items = get_menu_item_count(popup);
    if (items > 1)
        for (int i = 0; i <= items - 2; ++i)
            delete_menu(popup, cmd_first_track + static_cast<uint32_t>(i), mf_bycommand);
    for (int32_t i = 0; i < count; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, is_empty(i) ? "Track %d (e)" : "Track %d", static_cast<int>(i + 1));
        append_menu(popup, mf_string, cmd_first_track + static_cast<uint32_t>(i), label);
    }
}

void open_midi_file()
{
    open_midi_dialog.owner = main_window;
    open_midi_dialog.file.clear();
    if (!get_open_file_name(open_midi_dialog))
        return;
    open_named_midi_file(open_midi_dialog.file);
}

void open_named_midi_file(const std::string& path)
{
    // A FIFO would hold the program in `open` for ever: refused unopened,
    // the view and the Tracks menu as they were.
    if (!may_be_read(path)) {
        report_error(format_error_text("Can't open MIDI file '%s'.%s", path.c_str(), line_end));
        return;
    }
    midi_file_name = path;  // kept whole, whatever its length
    open_chosen_file();
}

bool show_classic_conversion(bool announce)
{
    if (!may_be_read(midi_file_name)) {
        report_error(format_error_text("Can't open MIDI file '%s'.%s", midi_file_name.c_str(), line_end));
        return false;
    }
    set_cursor(wait_cursor);
    int16_t result = convert_file();
    set_cursor(arrow_cursor);
    if (result == 0) {
        // What a failed run wrote is no use to anyone: it goes at once
        // (after a runaway run, a gigabyte of the runtime folder).
        remove_temp_tab_file();
        run_left_no_output = true;
        return false;
    }
    run_left_no_output = false;
    if (load_tab_text(main_window, edit_window, open_temp_tab_for_reading(), 1) < 1) {
        report_error("Can't read temporary TAB file.");
        return false;
    }
    if (announce) {
        char note[40];
        std::snprintf(note, sizeof note, "%d tracks read in.", static_cast<int>(static_cast<int16_t>(track_count)));
        message_box(main_window, note, "Note:", mb_ok | mb_iconhand);
    }
    build_tracks_menu(main_window, track_count);
    return true;
}

void show_all_tracks()
{
    if (tab_buffer == nullptr) {
        note_box("Open a MIDI file first.");
        return;
    }
    if (load_tab_text(main_window, edit_window, open_last_output(), 0) < 1)
        report_error("Can't read temporary tab file.");
}

void show_track_item(uint32_t command)
{
    if (show_track_text(edit_window, open_last_output(), static_cast<int16_t>(command - 999)) == 0)
        note_box("Can't read single track.");
}

void save_tabulature()
{
    if (tab_buffer == nullptr) {
        note_box("No tabulature to write out.");
        return;
    }
    // Characters typed that no byte stands for would come out as '?'
    // without a word: the user is told first, and may keep the file as it was.
    if (int unheld = count_unheld_characters(edit_window); unheld > 0) {
        char warning[300];
        std::snprintf(warning, sizeof warning,
                      "%d typed character%s cannot be kept in a tab file, which holds only Latin-1 characters; "
                      "%s written as '?'.  Save anyway?",
                      unheld, unheld == 1 ? "" : "s", unheld == 1 ? "it is" : "they are");
        if (message_box(main_window, warning, "Save Tabulature", mb_okcancel | mb_iconexclamation) != idok)
            return;
    }
    save_tab_dialog.owner = main_window;
    save_tab_dialog.file.clear();
    if (!get_save_file_name(save_tab_dialog))
        return;
    FILE* file = std::fopen(save_tab_dialog.file.c_str(), "wb");
    if (file == nullptr) {
        note_box("Can't open tabulature file for write.");
        return;
    }
    // The view may hold more than the buffer it was loaded from (the user
    // types on); the buffer grows so that the whole text is written.
    uint32_t needed = static_cast<uint32_t>(get_window_text_length(edit_window)) + 1;
    if (needed > tab_buffer_size) {
        if (char* bigger = static_cast<char*>(std::realloc(tab_buffer, needed)); bigger != nullptr) {
            tab_buffer = bigger;
            tab_buffer_size = needed;
        }
    }
    get_window_text(edit_window, tab_buffer, static_cast<int>(tab_buffer_size));
    tab_buffer[tab_buffer_size - 1] = 0;
    bool written = std::fputs(tab_buffer, file) >= 0;
    written = std::fclose(file) == 0 && written;
    if (!written)
        note_box("Can't write tabulature file.");
}
