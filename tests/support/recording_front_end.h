// The front end the core's own tests link: `report_error` records each
// message and returns (as tab's does), `desktop_build` is false.
#pragma once

#include <string>
#include <vector>

// Every message given to `report_error` since the last clear; a null
// message is recorded as "<null>".
extern std::vector<std::string> reported_errors;
