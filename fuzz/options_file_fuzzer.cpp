// tab's reader of an options file on any 36 bytes, and a run with whatever
// settings it lets through.
//
// A record that is refused leaves the settings as they were, and only a
// tab line of no columns is refused; one that is taken writes back as the
// same 36 bytes. The settings it brings, as they are (flags, transposes,
// line lengths and tunings of any 16-bit value), then convert a song of
// every event kind: no value may overrun or crash the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/midi_builder.h"
#include "windows/options_file.h"

const bool desktop_build = true;

void report_error(const char*) {}

namespace {

bool same(const tab_options_record& a, const tab_options_record& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bytes song()
{
    return midi_file_of(1, 96, {
        meta_text(0, 0x03, "Lead") + time_signature(0, 3, 2) + note_on(0, 0, 64, 90) + note_on(0, 0, 67, 90) +
        spell("10 B0 07 64  00 F0 02 7E 7F  10 E0 00 40") + note_on(86, 0, 40, 90) + note_on(96, 0, 98, 90) +
        note_on(288, 0, 20, 90) + end_of_track(),
        note_on(0, 9, 36, 90) + note_on(576, 9, 38, 90) + end_of_track()});
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (freopen("/dev/null", "r", stdin) == nullptr)
        abort();
    midi_file_name = private_directory() + "/song.mid";
    temp_tab_file = private_directory() + "/zarvoxx.tmp";
    const bytes midi = song();
    write_whole_file(midi_file_name, midi.data(), midi.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    options_record_bytes record{};
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());

    // Settings no panel shows, so that a refusal that changed them would show.
    tab_options_record before{};
    before.tab_line_count = 13;
    before.transpose = -3;
    before.tuning = 2;
    tab_options_record options = before;
    const bool signed_record = std::memcmp(record.data(), options_signature, sizeof options_signature) == 0;
    const int16_t line_count = static_cast<int16_t>(record[32] | record[33] << 8);
    if (!read_options_record(record, options)) {
        if (!same(options, before) || (signed_record && line_count >= 1))
            abort();
        return 0;
    }
    if (build_options_record(options) != record || !signed_record || options.tab_line_count < 1)
        abort();

    tab_options = options;
    tab_options.wait_return = 0;
    convert_file();
    if (out_stream != nullptr)
        abort();
    return 0;
}
