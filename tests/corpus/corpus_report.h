// The corpus report: the corpus's size, then each measured figure for the
// playable method (the classic one beside it) against its target.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/corpus/corpus_run.h"

// The sums of the files under one folder of the corpus (one source).
using source_result = std::pair<std::string, file_result>;

// Prints to standard output; `show`: examples printed under a failing
// line. True when every target passes.
bool print_report(const file_result& total, const std::vector<source_result>& sources, double seconds, size_t show);
