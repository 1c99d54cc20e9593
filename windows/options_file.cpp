/*
 * Saves `tab_options` to a file and loads them back, each after asking for the name in a file
 * dialog. The table `fields` ties each setting to its byte offset and drives both
 * build_options_record and read_options_record, so the two directions cannot disagree. Loading
 * works on copies until the record has passed its checks, so a refused file leaves the settings
 * alone. Failures are told in a message box; a cancelled dialog ends the call quietly.
 */
#include "windows/options_file.h"

#include <cstdio>
#include <cstring>

#include "windows/application.h"
#include "windows/platform/platform.h"
#include "windows/regular_file.h"

const char options_signature[10] = {'Z', 'A', 'R', 'V', 'O', 'V', '1', '.', '9', '\0'};
options_record_bytes options_record{};

namespace {

struct field {
    size_t offset;
    int16_t tab_options_record::*setting;
};

// Offsets start right after the ten signature bytes and step by two: 10 + 13 * 2 = 36, the record
// size. wait_return has no entry, so a load keeps its current value.
constexpr field fields[13] = {
    {10, &tab_options_record::debug},         {12, &tab_options_record::analyze},
    {14, &tab_options_record::raw_track},     {16, &tab_options_record::show_version},
    {18, &tab_options_record::print_tab},     {20, &tab_options_record::force_fit},
    {22, &tab_options_record::override_errors}, {24, &tab_options_record::show_channel},
    {26, &tab_options_record::show_special},  {28, &tab_options_record::show_chords},
    {30, &tab_options_record::transpose},     {32, &tab_options_record::tab_line_count},
    {34, &tab_options_record::tuning},
};

constexpr file_filter options_filter[] = {{"CFG", "*.cfg"}};

open_file_name options_dialog(const char* title)
{
    open_file_name dialog;
    dialog.filters = options_filter;
    dialog.filter_index = 1;
    dialog.title = title;
    dialog.flags = ofn_overwriteprompt | ofn_pathmustexist;
    dialog.default_extension = "CFG";
    return dialog;
}

void tell(const char* message) { message_box(main_window, message, nullptr, mb_ok | mb_iconhand); }

// Must stand above the two dialogs below: objects in one source file are initialized from top to
// bottom, and those copy these.
const open_file_name save_options_start = options_dialog("Save Midifile");
const open_file_name load_options_start = options_dialog("Load Midifile");

}  // namespace

open_file_name save_options_dialog = save_options_start;
open_file_name load_options_dialog = load_options_start;

void reset_options_dialogs()
{
    save_options_dialog = save_options_start;
    load_options_dialog = load_options_start;
}

options_record_bytes build_options_record(const tab_options_record& options)
{
    options_record_bytes record{};
    std::memcpy(record.data(), options_signature, sizeof options_signature);
    for (const field& f : fields) {
        // Going through an unsigned value keeps the bits of negative settings: -2 becomes 0xFFFE,
        // stored as FE FF.
        uint16_t value = static_cast<uint16_t>(options.*f.setting);
        record[f.offset] = static_cast<uint8_t>(value & 0xFF);
        record[f.offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    return record;
}

bool read_options_record(const options_record_bytes& record, tab_options_record& options)
{
    // The length of ten includes the closing zero byte, so a tenth byte that is not zero is
    // refused as well.
    if (std::strncmp(reinterpret_cast<const char*>(record.data()), options_signature, sizeof options_signature) != 0)
        return false;
    tab_options_record read = options;
    for (const field& f : fields)
        read.*f.setting = static_cast<int16_t>(record[f.offset] | (record[f.offset + 1] << 8));
    // Values are taken as they are (a transpose of 35 is as good as
    // tabcli's -t 35; the fretboard takes any 16-bit one, a tuning outside
    // 0 to 3 is the standard tuning): only a line of no columns is none.
    if (read.tab_line_count < 1)
        return false;
    options = read;
    return true;
}

void save_options()
{
    save_options_dialog.owner = main_window;
    save_options_dialog.file.clear();
    options_record = build_options_record(tab_options);
    if (!get_save_file_name(save_options_dialog))
        return;
    FILE* file = std::fopen(save_options_dialog.file.c_str(), "wb");
    if (file == nullptr) {
        tell("Can't open options file for write.");
        return;
    }
    bool written = std::fwrite(options_record.data(), options_record.size(), 1, file) == 1;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // It also flushes the buffer, so a full disk may show only here.
    written = std::fclose(file) == 0 && written;
    if (!written)
        tell("Can't write options file.");
}

void load_options()
{
    load_options_dialog.owner = main_window;
    load_options_dialog.file.clear();
    if (!get_open_file_name(load_options_dialog))
        return;
    // Never a FIFO, which would hold the program in `open`.
    chosen_file_state state = chosen_file_state::cannot_open;
    FILE* file = open_regular_stream(load_options_dialog.file, state);
    if (file == nullptr) {
        tell("Can't open option file for read.");
        return;
    }
    options_record_bytes record{};
    // Counted in bytes, so a short read can be told from a whole record; the unread rest of
    // `record` stays zero.
    size_t count = std::fread(record.data(), 1, record.size(), file);
    std::fclose(file);
    options_record = record;
    // A short file is no options file: nothing of it is taken.
    if (count != record.size() || !read_options_record(record, tab_options))
        tell("Not a valid options file.");
}
