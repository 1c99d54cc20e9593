// tabcli: one MIDI file in, its tablature out.
#include <cstdio>

#include "cli/switches.h"
#include "core/front_end.h"
#include "core/run.h"
#include "core/settings.h"

int main(int argc, char** argv)
{
    // Without a buffer of its own, setvbuf keeps the library's buffer of a
    // few kilobytes, whatever size it is given.
    static char stdout_buffer[output_buffer_size];
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    out_stream = stdout;
    midi_file_name.clear();
    parse_switches(argc, argv);
    if (tab_options.show_version) {
        out_printf("\nThis is version %s of QUINTARO, completed %s.\n", quintaro_version, quintaro_completed);
        // A version line lost to a full disk is no success either.
        bool written = fflush(out_stream) == 0 && ferror(out_stream) == 0;
        close_output();
        if (!written)
            report_error("Can't write MIDI output.");
        return 0;
    }
    return convert_file();
}
