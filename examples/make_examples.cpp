// Writes the bundled example songs (examples/*.mid). They are committed;
// run this again only to change them: quintaro_make_examples <folder>
#include <cstdio>
#include <string>

#include "tests/support/midi_builder.h"

namespace {

// Only the first note-on carries the delta; the others get 0, so the pitches start together.
// Ending the notes is left to the caller.
bytes chord(uint32_t delta, int channel, std::initializer_list<int> pitches, int velocity = 90)
{
    bytes out;
    for (int p : pitches) {
        out = out + note_on(delta, channel, p, velocity);
        delta = 0;
    }
    return out;
}

// Ends the pitches with note-ons under a single status byte: 96, channel 0 and {52, 59} give 60 90
// 34 00 00 3B 00. The list must not be empty, as the status byte is written before the loop.
bytes release(uint32_t delta, int channel, std::initializer_list<int> pitches)
{
    bytes out = vlq(delta) + bytes{static_cast<uint8_t>(0x90 | channel)};
    bool first = true;
    for (int p : pitches) {
        if (!first)
            out = out + vlq(0);
        out = out + bytes{static_cast<uint8_t>(p), 0};  // running status, velocity 0
        first = false;
    }
    return out;
}

// A twelve-bar blues in E: a shuffle riff on the low strings, a lead line
// with a bend, and a strummed chord track.
bytes blues()
{
    bytes riff = meta_text(0, 0x03, "Rhythm") + meta_text(0, 0x04, "Electric Guitar") + meta_text(0, 0x02, "QUINTARO examples") +
                 time_signature(0, 4, 2) + vlq(0) + bytes{0xC0, 29};
    // One 4/4 bar of four dyads, 96 ticks each. Steps 0 and 7 both give the fifth, so root 52
    // plays 52+59 three times, then 52+61.
    auto bar = [&](int root) {
        bytes b;
        for (int step : {0, 0, 7, 9}) {
            int fifth = step == 0 ? 7 : step;
            b = b + chord(0, 0, {root, root + fifth}) + release(96, 0, {root, root + fifth});
        }
        return b;
    };
    for (int root : {52, 52, 52, 52, 57, 57, 52, 52, 59, 57, 52, 59})
        riff = riff + bar(root);
    riff = riff + end_of_track();

    bytes lead = meta_text(0, 0x03, "Lead") + meta_text(0, 0x04, "Guitar") + meta_text(0, 0x01, "Bends marked W") + vlq(0) + bytes{0xC1, 27};
    const int line[] = {64, 67, 69, 70, 71, 74, 76, 74, 71, 69, 67, 64};
    for (int i = 0; i < 12; ++i) {
        lead = lead + note_on(i == 0 ? 0 : 64, 1, line[i], 100);
        // The fourth note of each group is bent 16 ticks after it starts: data bytes 00 50 make
        // 0x50 * 128 = 10240, above the centre of 8192.
        if (i % 4 == 3)
            lead = lead + vlq(16) + bytes{0xE1, 0x00, 0x50};
        lead = lead + note_off(64, 1, line[i]);
    }
    lead = lead + end_of_track();

    bytes strum = meta_text(0, 0x03, "Chords") + time_signature(0, 4, 2);
    const std::initializer_list<int> e7 = {52, 59, 62, 68, 71, 76};
    const std::initializer_list<int> a7 = {57, 64, 67, 73, 76};
    const std::initializer_list<int> b7 = {59, 63, 69, 71, 78};
    const std::initializer_list<int> e = {52, 59, 64, 68, 71, 76};
    const std::initializer_list<int> am = {57, 64, 69, 72, 76};
    // The controller event carries the 384 ticks to the next strum, so each chord can start at
    // delta 0.
    for (auto c : {e, a7, e, e7, a7, am, e, e, b7, a7, e, b7})
        strum = strum + chord(0, 2, c, 70) + vlq(384) + bytes{0xB2, 64, 0};
    strum = strum + end_of_track();

    return midi_file_of(1, 96, {riff, lead, strum});
}

// Open chords strummed once each, for the chord line and its diagrams.
bytes chords()
{
    bytes t = meta_text(0, 0x03, "Open chords") + time_signature(0, 4, 2);
    const std::initializer_list<int> shapes[] = {
        {60, 64, 67},          // C
        {62, 69, 74, 78},      // D
        {55, 59, 62, 67},      // G
        {52, 59, 64, 67},      // Em
        {57, 64, 69, 72},      // Am
    };
    uint32_t delta = 0;
    for (auto s : shapes) {
        t = t + chord(delta, 0, s);
        delta = 384;
    }
    return midi_file_of(0, 96, {t + end_of_track()});
}

// A C major scale in 3/4 from below the low E, to show the analysis.
bytes scale()
{
    bytes t = meta_text(0, 0x03, "Scale") + time_signature(0, 3, 2);
    uint32_t delta = 0;
    for (int p : {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76}) {
        // Each note ends after 96 ticks and the next starts at once: 17 notes fill five 3/4 bars
        // and two beats.
        t = t + note_on(delta, 0, p, 80) + note_off(96, 0, p);
        delta = 0;
    }
    return midi_file_of(0, 96, {t + end_of_track()});
}

bool write(const std::string& path, const bytes& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only there.
    return fclose(f) == 0 && ok;
}

}

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : "examples";
    // The folder must exist, as fopen makes none. The first failure stops the chain, and files
    // already written stay.
    bool ok = write(folder + "/blues.mid", blues()) && write(folder + "/chords.mid", chords()) && write(folder + "/scale.mid", scale());
    if (!ok) {
        fprintf(stderr, "cannot write the examples into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
