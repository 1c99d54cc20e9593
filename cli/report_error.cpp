// tabcli's end of every error: the message on standard output, status 255.
#include <cstdio>
#include <cstdlib>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"

const bool desktop_build = false;

void report_error(const char* message)
{
    if (message != nullptr && message[0] != '\0') {
        fputs("\n", stdout);
        if (!midi_file_name.empty())
            printf("Requesting MIDI file '%s':\n", midi_file_name.c_str());
        printf("ERROR: %s\n", message);
    }
    // exit() flushes out_stream too, so what was written before stays.
    exit(255);
}
