// MIDI files spelled as readable bytes, for tests.
//
//   spell(R"( "MThd" 00 00 00 06  00 00 00 01 00 60   ; header
//             "MTrk" 00 00 00 04  v0 FF 2F 00          ; end of track )")
//
// Tokens: two hex digits are a byte; "text" is its ASCII bytes; vN is N as a
// variable-length quantity; u16:N and u32:N are big-endian numbers; a ';'
// starts a comment that runs to the end of the line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

bytes spell(const std::string& text);
bytes vlq(uint32_t value);
bytes u16(uint16_t value);
bytes u32(uint32_t value);
bytes operator+(bytes a, const bytes& b);

// "MThd" chunk of length 6.
bytes header_chunk(int format, int tracks, int division);
// "MTrk" chunk holding `events`, with their length.
bytes track_chunk(const bytes& events);
// A whole file; the header announces as many tracks as are given.
bytes midi_file_of(int format, int division, std::initializer_list<bytes> track_events);

// Event helpers: each starts with its delta time.
bytes note_on(uint32_t delta, int channel, int key, int velocity);
bytes note_off(uint32_t delta, int channel, int key, int velocity = 0);
bytes meta(uint32_t delta, int type, const bytes& data);
bytes meta_text(uint32_t delta, int type, const std::string& text);
bytes time_signature(uint32_t delta, int numerator, int power, int clocks = 24, int quarter32 = 8);
bytes end_of_track(uint32_t delta = 0);
bytes controller(uint32_t delta, int channel, int number, int value);
// The pitch wheel at `value`, 0..16383 (8192 the centre).
bytes pitch_wheel(uint32_t delta, int channel, int value);
// Registered parameter 0, the pitch-bend range, set to `semitones` and
// `cents` (controllers 101, 100, 6, 38; all at `delta`, then 0).
bytes bend_range(uint32_t delta, int channel, int semitones, int cents = 0);

// Writes `data` to a fresh temporary file and returns its path.
std::string write_temp_file(const bytes& data, const std::string& suffix = ".mid");
