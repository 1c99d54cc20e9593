// tabcli: one MIDI file in, its tablature out.
#include <cstdio>

#include "cli/switches.h"
#include "core/run.h"
#include "core/settings.h"

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
    out_stream = stdout;
    midi_file_name.clear();
    parse_switches(argc, argv);
    if (tab_options.show_version) {
        out_printf("\nThis is version %s of QUINTARO, completed %s.\n", quintaro_version, quintaro_completed);
        close_output();
        return 0;
    }
    return convert_file();
}
