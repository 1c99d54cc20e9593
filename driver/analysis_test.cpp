/*
 * Checks note names across and past the MIDI range: 255 is 21 * 12 + 3, hence "D#21".
 */
#include "driver/analysis.h"

#include <gtest/gtest.h>

namespace {

TEST(classic_note_name, pitch_class_then_octave_number)
{
    struct {
        int note;
        const char* name;
    } cases[] = {{0, "C0"}, {40, "E3"}, {52, "E4"}, {60, "C5"}, {61, "C#5"}, {76, "E6"}, {127, "G10"}, {128, "G#10"}, {255, "D#21"}};
    for (const auto& c : cases)
        EXPECT_EQ(classic_note_name(c.note), c.name) << c.note;
}

}
