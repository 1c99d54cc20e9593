// Header chunk and track chunk headers of a Standard MIDI File.
//
// `read_header` opens `name` and hands the file to the caller, who owns it
// from then on. Both readers report failures through `report_error` and
// return 0; on success they return 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/midi_input.h"

int16_t read_header(std::unique_ptr<midi_file>& file, const std::string& name, uint8_t header[14]);
int16_t read_track_header(midi_file& file, uint8_t header[8]);
