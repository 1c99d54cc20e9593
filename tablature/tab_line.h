// The tab line being built and its rendering to `out_stream`.
#pragma once

#include <cstdint>
#include <vector>

#include "tablature/fretboard.h"

struct tab_line_record {
    std::vector<tab_column> columns;  // sized to `tab_line_count` by `reset_line`
    int16_t current_column = 0;
};

extern tab_line_record tab_line;
extern int16_t bar_continued;

void reset_line();
void render_tab_line();
