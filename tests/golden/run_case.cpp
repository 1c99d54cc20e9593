/*
 * Looks up a case by name and runs it in a fresh scratch directory, where song.mid is written
 * first unless the case wants it absent.
 */
#include <algorithm>
#include <stdexcept>

#include "tests/golden/golden.h"
#include "tests/support/scratch_directory.h"

const golden_case& golden_case_named(const std::string& name)
{
    // Static because the function returns a reference into this list, which must outlive the call.
    static const std::vector<golden_case> cases = golden_cases();
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const golden_case& c) { return c.name == name; });
    if (found == cases.end())
        throw std::out_of_range("no golden case " + name);
    return *found;
}

golden_run run_case(const golden_case& c)
{
    scratch_directory scratch;
    if (!c.no_midi_file)
        write_bytes(scratch / "song.mid", c.midi);
    program_request request;
    request.program = TABCLI_PROGRAM;
    request.args = c.args;
    request.input = c.input;
    request.directory = scratch.path();
    request.seconds = 60;
    golden_run result{run_program(request), ""};
    if (!c.output_file.empty())
        result.written = read_text(scratch / c.output_file);
    return result;
}
