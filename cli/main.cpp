// tabcli: one MIDI file in, its tablature out.
#include <cstdio>

#include "cli/switches.h"
#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "core/standard_descriptors.h"
#include "driver/run.h"

int main(int argc, char** argv)
{
    hold_standard_descriptors();
    give_output_buffer(stdout, output_buffer::standard_output);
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
