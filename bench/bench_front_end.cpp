// The benchmarks' front end: errors are counted and the run goes on, so a
// slow error path would show up in the figures instead of ending them.
#include "bench/bench_support.h"

#include "core/front_end.h"

long bench_errors_reported = 0;

const bool desktop_build = false;

void report_error(const char*)
{
    ++bench_errors_reported;
}
