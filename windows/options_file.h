// Options files: the settings as 36 bytes, the signature "ZARVOV1.9" with
// its zero byte and then thirteen 16-bit fields, least significant byte
// first. Save Options writes `tab_options` into one; Load Options takes
// them back as they are, also values the panel would not let through, and
// changes nothing when the file is not a whole options file of this
// version or asks for a tab line of no columns.
#pragma once

#include <array>
#include <cstdint>

#include "core/settings.h"
#include "windows/platform/platform.h"

constexpr size_t options_record_size = 36;
using options_record_bytes = std::array<uint8_t, options_record_size>;

extern const char options_signature[10];
extern options_record_bytes options_record;  // the last record built or read

options_record_bytes build_options_record(const tab_options_record& options);
// False, and `options` untouched, for a record that is not a valid one.
bool read_options_record(const options_record_bytes& record, tab_options_record& options);

// The records of the Save Options and Load Options dialogs. Each is
// filled once and reused from one use to the next, so it still holds the
// file chosen last; the reset makes both as they were at the start.
extern open_file_name save_options_dialog;
extern open_file_name load_options_dialog;
void reset_options_dialogs();

void save_options();
void load_options();
