/*
 * Turns program numbers into General MIDI names and picks one name to stand for a whole track. The
 * table is indexed directly by program, so the order of its entries is the mapping.
 * track_instrument first settles tracks that use the drum channel alone, then walks the program
 * changes and looks them up through general_midi_name. The names returned are string literals, so
 * callers have nothing to free.
 */
#include "score/score.h"

namespace {

// In program order, eight to a family as General MIDI level 1 groups them.
const char* const instrument_names[128] = {
    // piano
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavi",
    // chromatic percussion
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    // organ
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica",
    "Tango Accordion",
    // guitar
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar harmonics",
    // bass
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    // strings
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    // ensemble
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs", "Voice Oohs",
    "Synth Voice", "Orchestra Hit",
    // brass
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1", "SynthBrass 2",
    // reed
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    // pipe
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    // synth lead
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    // synth pad
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)",
    "Pad 7 (halo)", "Pad 8 (sweep)",
    // synth effects
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    // ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    // percussive
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    // sound effects
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter", "Applause",
    "Gunshot",
};

}

// Programs count from 0, as in the MIDI bytes: 0 is the first piano and 40 is Violin. Manuals
// often number them from 1.
const char* general_midi_name(int program)
{
    // Keeps the index inside the 128 entries; a number outside gives an empty string, not null.
    if (program < 0 || program > 127)
        return "";
    return instrument_names[program];
}

// Null means that no name was found, so a caller must check before using the result as text.
const char* track_instrument(const score_track& track)
{
    constexpr int drum_channel = 9;  // 0-based
    // The mask has one bit for each channel used, so equality with 0x200 means channel 9 and no
    // other. A track that mixes drums with other channels goes on to the loop.
    if (track.channels == (1u << drum_channel))
        return "Drums";
    for (const score_program_change& change : track.programs) {
        // On the drum channel a program selects a drum kit, so looking it up here would give a
        // wrong instrument name.
        if (change.channel == drum_channel)
            continue;
        const char* name = general_midi_name(change.program);
        // The first usable change in list order wins; later changes of instrument do not alter the
        // name.
        if (name != nullptr && name[0] != '\0')
            return name;
    }
    return nullptr;
}
