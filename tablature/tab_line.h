// The tab line being built and its rendering to `out_stream`.
//
// `reset_line` sizes the line to `tab_line_count` columns (at least one);
// `render_tab_line` prints the columns before `current_column` as six string
// lines and the channel, special and chord lines the settings ask for.
#pragma once

#include <cstdint>
#include <vector>

#include "core/out_stream.h"
#include "core/settings.h"
#include "tablature/fretboard.h"

struct tab_line_record {
    std::vector<tab_column> columns;  // sized to `tab_line_count` by `reset_line`
    int16_t current_column = 0;
};

extern tab_line_record tab_line;
extern int16_t bar_continued;

// The columns of a full line: `tab_line_count`, or 1 when the setting is below
// 1 (only a damaged options file of tab can give that).
inline int16_t line_column_count()
{
    return tab_options.tab_line_count < 1 ? 1 : tab_options.tab_line_count;
}

void reset_line();
void render_tab_line();
