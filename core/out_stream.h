// The sink of every text the classic engine writes.
//
// `out_stream` is the one stream the conversion writes to; it is opened by
// the front end (tabcli, quintaro) or by the run itself (tab) and closed by
// the run through `close_output`. Streams that carry a whole conversion get
// a large buffer from `give_output_buffer`, so that the tab lines go out in
// a few big writes.
#pragma once

#include <cstddef>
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

// Without a buffer of its own, setvbuf keeps the C library's few kilobytes.
// The engine keeps one buffer of `output_buffer_size` bytes per role, so
// that two streams open at once never share one; a stream given a role's
// buffer must be closed before the next stream is given the same role.
constexpr size_t output_buffer_size = size_t{1} << 20;
enum class output_buffer { standard_output, output_file, temp_file };
// Makes `stream` fully buffered in the role's buffer; call before any
// input or output on the stream. Returns false when setvbuf refuses.
bool give_output_buffer(FILE* stream, output_buffer role);
