#include "harmony/note_names.h"

namespace {

// Rounds towards minus infinity, so that pitch -1 is B in octave -2.
int octave_of(int pitch) { return (pitch >= 0 ? pitch / 12 : (pitch - 11) / 12) - 1; }

}  // namespace

std::string note_name(int pitch)
{
    const int octave = octave_of(pitch);
    return std::string(pitch_class_names[static_cast<size_t>(pitch - (octave + 1) * 12)]) + std::to_string(octave);
}

int pitch_of_note_name(std::string_view name)
{
    for (int pitch = 0; pitch < 128; ++pitch)
        if (name == note_name(pitch))
            return pitch;
    return -1;
}
