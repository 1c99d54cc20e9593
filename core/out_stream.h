// The sink of every text the classic engine writes.
//
// `out_stream` is the one stream the conversion writes to; it is opened by
// the front end (tabcli, quintaro) or by the run itself (tab) and closed by
// the run through `close_output`. Streams that carry a whole conversion get
// a large buffer from `give_output_buffer`, so that the tab lines go out in
// a few big writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The line end every line of the converted text carries.
extern const char line_end[];

// The stream that receives all text of the engine; null between runs of tab.
extern FILE* out_stream;
// Closes `out_stream` (standard output is only flushed) and sets it to null.
void close_output();

// Formatted write to `out_stream`; nothing happens while it is null.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raw bytes to `out_stream` (the hot path of the tab lines).
void out_write(const char* data, size_t size);

// The output of a run stops at the first write that fails (a full disk, a
// standard output that was closed) and before the first write that would
// take it past `output_limit`: from then on nothing more is written, and
// the run, which asks `output_stopped` wherever its output can grow without
// bound (between tab lines, tracks and the trace's events), ends with
// "Can't write MIDI output." instead of formatting on for nothing. Each run
// starts anew (`reset_output_progress`, part of `reset_run_state`).
//
// A small file can ask for a great deal of text (a bar of one tick and a
// delta of 2^28 ticks are some 5 GB of bar columns): tabcli and quintaro
// write whatever is asked and leave the limit at 0, none; tab sets one.
extern uint64_t output_limit;
bool output_stopped();
// Bytes handed to `out_stream` since the run began.
uint64_t output_written();
void reset_output_progress();

// Without a buffer of its own, setvbuf keeps the C library's few kilobytes.
// The engine keeps one buffer of `output_buffer_size` bytes per role, so
// that two streams open at once never share one; a stream given a role's
// buffer must be closed before the next stream is given the same role.
constexpr size_t output_buffer_size = size_t{1} << 20;
enum class output_buffer { standard_output, output_file, temp_file };
// Makes `stream` fully buffered in the role's buffer; call before any
// input or output on the stream. Returns false when setvbuf refuses.
bool give_output_buffer(FILE* stream, output_buffer role);
