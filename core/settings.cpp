/*
 * Stores the process-wide settings, derives the run's open strings from the chosen tuning, and
 * formats error messages into one shared text.
 */
#include "core/settings.h"

#include <cstdarg>
#include <vector>

tab_options_record tab_options;
run_selection_record run_selection;

const int16_t standard_tuning[6] = {76, 71, 67, 62, 57, 52};
const int16_t tuning_table[4][6] = {
    {76, 71, 67, 62, 57, 52},
    {76, 71, 67, 62, 57, 50},
    {74, 71, 67, 62, 55, 50},
    {74, 69, 67, 62, 57, 50},
};
int16_t open_strings[6] = {76, 71, 67, 62, 57, 52};

std::string midi_file_name;
std::string error_text;

void build_open_strings()
{
    // Tuning 5 falls back to row 0; tuning 2 with transpose 3 gives string 1 the value 74 - 3 =
    // 71.
    int row = (tab_options.tuning >= 1 && tab_options.tuning <= 3) ? tab_options.tuning : 0;
    for (int s = 0; s < 6; ++s)
        open_strings[s] = static_cast<int16_t>(tuning_table[row][s] - tab_options.transpose);
}

const char* format_error_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so the formatting pass below needs one of its own.
    va_copy(copy, args);
    int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0)
        needed = 0;
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Assigned last, so an argument may point into the old error_text.
    error_text.assign(buffer.data(), static_cast<size_t>(needed));
    return error_text.c_str();
}
