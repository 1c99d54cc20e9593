/*
 * Keeps reported messages in one global list, which convert_bytes clears before each conversion.
 */
#include "tests/support/recording_front_end.h"

#include "core/front_end.h"

std::vector<std::string> reported_errors;

const bool desktop_build = false;

void report_error(const char* message)
{
    reported_errors.emplace_back(message != nullptr ? message : "<null>");
}
