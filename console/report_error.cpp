// quintaro's end of the engine's errors: the message is kept for the
// diagnostic of the file being converted and the engine returns, so the
// other files still convert.
#include "console/console_run.h"
#include "core/front_end.h"

const bool desktop_build = false;

void report_error(const char* message)
{
    record_engine_error(message);
}
