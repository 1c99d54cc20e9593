/*
 * Takes one MIDI file to finished text in two phases: every track is decoded into the note store,
 * then the banner, tablature, chord block and analysis are written from memory. convert_file
 * drives both, after reset_engine_state has cleared the globals that the phases share. read_tracks
 * and write_tablature report their own errors, so on false the caller just returns 0. The desktop
 * build opens its output here; otherwise out_stream has to be set before the call.
 */
#include "driver/run.h"

#include <cstring>
#include <memory>

#include "chords/chords.h"
#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "driver/analysis.h"
#include "midi/chunk_reader.h"
#include "midi/event_decoder.h"
#include "tablature/note_store.h"
#include "tablature/track_output.h"

std::string temp_tab_file = "zarvoxx.tmp";
FILE* (*open_temp_tab_output)() = nullptr;

const char* const quintaro_version = "1.9";
const char* const quintaro_completed = "05/18/95";

namespace {

// The desktop program closes what it opened before it stops at an error;
// tabcli ends inside report_error and leaves its output as it stands.
void close_for_error()
{
    if (desktop_build)
        close_output();
}

bool read_tracks(midi_file& file)
{
    uint8_t track_header[8];
    const bool debug = tab_options.debug != 0;
    // track_count is sign-extended from 16 bits, so a header value of 0xFFFF is -1 and becomes
    // 4294967295 here. The end_of_input test is what ends such a loop early.
    for (uint32_t t = 0; t < static_cast<uint32_t>(track_count) && !end_of_input; ++t) {
        if (debug)
            out_printf("MIDI: track %d.%s", static_cast<int>(t + 1), line_end);
        if (!read_track_header(file, track_header)) {
            close_for_error();
            report_error("Can't read MIDI track.");
            return false;
        }
        if (debug)
            out_printf("MIDI: Track len %ld.%s", static_cast<long>(track_bytes_left), line_end);
        start_track();
        total_track_time = 0;
        // Running status belongs to one track; a status kept from the previous track would give
        // meaning to a stray data byte at the start of this one.
        running_status = 0;
        // A track left out is still decoded byte by byte, because that is how the reader gets to
        // the next chunk; a mask of 0 just keeps its notes and markers from being stored.
        channels_read = track_selected(t) ? run_selection.channel_mask : uint16_t{0};
        while (track_bytes_left > 0 && !end_of_input) {
            read_channel_events(file);
            // A 0 from read_event with no bytes left is the normal end of a track; with bytes left
            // it means the events stopped short of the length the chunk announced.
            if (read_event(file) == 0 && track_bytes_left != 0) {
                close_for_error();
                report_error(format_error_text("Premature end of track: %ld bytes to go.",
                                               static_cast<long>(track_bytes_left)));
                return false;
            }
            if (debug && !desktop_build)
                out_printf("In loop with %ld bytes to read.\n", static_cast<long>(track_bytes_left));
            // The trace grows with the file: it stops at a failed write.
            if (debug && output_stopped()) {
                close_for_error();
                report_error("Can't write MIDI output.");
                return false;
            }
        }
        if (debug)
            out_printf("Total track time: %ld.%s", static_cast<long>(total_track_time), line_end);
    }
    return true;
}

// Each text is a printf format with a single %s, which the caller fills with line_end; a new type
// line must keep that form. Null marks an unknown format.
const char* type_line(int32_t format)
{
    switch (format) {
    case 0: return "Type:         Single Multi-Channel Track%s";
    case 1: return "Type:         Multiple Simultaneous Tracks%s";
    case 2: return "Type:         Multiple Independent Tracks%s";
    default: return nullptr;
    }
}

bool write_tablature()
{
    // The raw setting drops the summary and with it the format check, so an unknown format is
    // refused here just when the summary is wanted.
    if (!tab_options.raw_track) {
        out_printf("Filename:     %s%s", midi_file_name.c_str(), line_end);
        const char* type = type_line(midi_format);
        if (type == nullptr) {
            close_for_error();
            report_error(format_error_text("Unknown MIDI file type '%d'.", static_cast<int>(midi_format)));
            return false;
        }
        out_printf(type, line_end);
        // Narrowed back to 16 bits, so the count prints as the header's signed value: 0xFFFF shows
        // as -1.
        out_printf("Tracks:       %d%s", static_cast<int16_t>(track_count), line_end);
        out_printf("Empty Tracks: %d%s%s", count_empty_tracks(), line_end, line_end);
    }
    for (uint32_t t = 0; t < static_cast<uint32_t>(track_count); ++t) {
        if (desktop_build)
            out_printf("%c", track_separator);
        // The track is looked up before output_track runs, so the first missing one still gets its
        // message before the loop ends.
        bool missing = find_track(t) == nullptr;
        output_track(t);
        // Every later track is missing too; a header that announces billions
        // of tracks must not give billions of messages in tab.
        if (missing || output_stopped())
            break;
    }
    out_printf("%s", line_end);
    return true;
}

// Closes the output; false when some of it could not be written (a full
// disk, the output's limit), which must not pass for a completed conversion.
bool close_written_output()
{
    // The flush comes before the ferror test because a full disk may show up just when buffered
    // bytes are written out. The result has to be taken before close_output, which leaves
    // out_stream null. No stream at all counts as written.
    const bool written =
        out_stream == nullptr || (!output_stopped() && fflush(out_stream) == 0 && ferror(out_stream) == 0);
    close_output();
    return written;
}

}

void center_line(const char* text)
{
    // The 20-character title gets (80 - 20) / 2 = 30 blanks and an empty text gets 40. A text of
    // 90 characters gives -5, so the loop adds none and the text is written whole.
    int blanks = (80 - static_cast<int>(std::strlen(text))) / 2;
    for (int i = 0; i < blanks; ++i)
        out_printf(" ");
    out_printf("%s%s", text, line_end);
}

void print_banner()
{
    char title[200];
    snprintf(title, sizeof title, "QUINTARO Version %s", quintaro_version);
    center_line(title);
    center_line("");
    out_printf("%s", line_end);
    out_printf("%s", line_end);
}

// The open strings are computed from tab_options, so a caller must fill in the settings before
// this runs.
void reset_engine_state()
{
    reset_run_state();
    reset_note_store();
    reset_layout();
    build_open_strings();
    clear_chords_used();
}

int16_t convert_file()
{
    // The desktop build reuses one temporary file, so the previous run's stream is closed before
    // that file is opened again.
    if (desktop_build)
        close_output();
    reset_engine_state();

    if (desktop_build) {
        out_stream = open_temp_tab_output != nullptr ? open_temp_tab_output() : fopen(temp_tab_file.c_str(), "wb");
        if (out_stream == nullptr) {
            report_error("Can't open temporary MIDI output file.");
            return 0;
        }
        // The previous run's file is closed by now.
        give_output_buffer(out_stream, output_buffer::temp_file);
    }

    // The version line needs no input, so this branch returns before the MIDI file is opened.
    if (tab_options.show_version) {
        out_printf("%sThis is version %s of QUINTARO, completed %s.%s", line_end, quintaro_version, quintaro_completed, line_end);
        if (!close_written_output()) {
            report_error("Can't write MIDI output.");
            return 0;
        }
        return 1;
    }

    std::unique_ptr<midi_file> file;
    uint8_t header[14];
    // open_path replaces the name for opening alone; the summary still prints midi_file_name.
    const std::string& open_name = run_selection.open_path.empty() ? midi_file_name : run_selection.open_path;
    if (!read_header(file, open_name, header)) {
        if (desktop_build)
            close_output();
        report_error("Can't read MIDI header.");
        // Stopping at the header returns 1 although an error was reported, so a caller can't take
        // 1 alone as proof that a tablature was written.
        return 1;
    }
    if (tab_options.debug) {
        out_printf("MIDI: type %ld.%s", static_cast<long>(midi_format), line_end);
        out_printf("MIDI: tracks %ld.%s", static_cast<long>(track_count), line_end);
        out_printf("MIDI: division %ld.%s", static_cast<long>(division), line_end);
    }
    if (!read_tracks(*file))
        return 0;
    // Everything is in memory now; the file's bytes are no longer needed.
    file.reset();
    if (tab_options.debug)
        out_printf("Division = %ld.%s", static_cast<long>(division), line_end);

    // Printed after all tracks are read, so a file that fails while being read leaves no banner
    // behind, at most the debug trace.
    print_banner();
    if (tab_options.print_tab && !write_tablature())
        return 0;
    // Once a write has failed, the remaining blocks are skipped and close_written_output below
    // turns the failure into a single error.
    if (tab_options.show_chords && run_selection.chord_diagrams && !output_stopped())
        print_chords_used();
    if (tab_options.analyze && !output_stopped())
        print_analysis();
    if (!close_written_output()) {
        report_error("Can't write MIDI output.");
        return 0;
    }
    return 1;
}
