// What quintaro writes for a file through the arranger: the playable text,
// JSON, MusicXML or the ranking of --suggest, from a score already read.
//
// Values in, bytes out through the sink; nothing here touches the classic
// engine, so it runs on several files at once. A file's tracks are
// arranged on the pool (console/work_pool.h) while the sink gets every
// byte from the calling thread, in track order: the bytes are the same
// whatever the pool's size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console_options.h"
#include "console/work_pool.h"
#include "score/score.h"
#include "writer/playable_request.h"

struct arranged_outcome {
    std::string error;          // the file's error (damage, a missing track, an output past its budget,
                                // "the output stopped" when the sink said no); empty when none
    std::string check_failure;  // --check: the first mismatch; empty when none (or not checked)
};

// `reading` graded complete or incomplete (what was read is written and
// the damage is the file's error); `name` as the header shows it. The
// writers stop at the first piece the sink refuses and at the request's
// output budget (playable_request.h).
arranged_outcome write_arranged(const console_options& o, const std::string& name, const score_reading& reading,
                                const text_sink& write, work_pool& pool);

// --crlf for a writer whose XML library ends lines in LF alone: each LF
// that no CR precedes gets one; `last` is the byte before `piece`, '\0'
// at the start.
bool write_crlf(const text_sink& write, std::string_view piece, char& last);

// The request the writers get for a file of `track_count` tracks.
playable_request request_of(const console_options& o, const std::string& name, size_t track_count);

// The table of --suggest: the best three guitars with their figures, each
// line ending in `line_end`.
// With a pool the guitars are fingered side by side on it; the table is the
// same.
std::string suggestion_table(const score& s, const playable_request& request, const std::string& line_end,
                             work_pool* pool = nullptr);
