/*
 * Writes a pseudo-random Standard MIDI File that depends only on the options, and counts the
 * events of a given file by parsing it. generate_midi writes the header and has a track_generator
 * fill a buffer for each track. That class draws the music from its own splitmix64 and passes
 * absolute times to its track_writer, which makes deltas and running status of them. Adding,
 * removing or reordering a draw changes what follows in the track for the same seed. take_census
 * parses with a bounds-checked reader and shares no code with the writing side.
 */
#include "bench/midi_generator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// Splits the value into 7-bit groups, lowest first, and writes them from the top with 0x80 on all
// but the last. 200 is 1 * 128 + 72 and gives 0x81 0x48. A value of 0 still gives one byte, since
// the loop body runs before the test.
void put_vlq(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void put_tag(std::vector<uint8_t>& out, const char tag[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

// High byte first, as in all numbers of the chunk headers; bits above the low 16 are dropped.
void put_u16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    put_u16(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}

// Events of one track chunk, in time order, with running status.
class track_writer {
public:
    // The writer appends to the caller's vector through a reference, so that vector has to outlive
    // it.
    track_writer(std::vector<uint8_t>& out, bool running_status) : out_(out), running_(running_status) {}

    uint32_t now() const { return now_; }

    // For the messages with a single data byte, program change and channel pressure. The mask
    // keeps bit 7 clear, because a set bit would be read as a new status byte.
    void channel_event(uint32_t time, uint8_t status, uint8_t first)
    {
        status_and_delta(time, status);
        out_.push_back(first & 0x7F);
    }
    void channel_event(uint32_t time, uint8_t status, uint8_t first, uint8_t second)
    {
        status_and_delta(time, status);
        out_.push_back(first & 0x7F);
        out_.push_back(second & 0x7F);
    }

    void meta(uint32_t time, uint8_t type, const uint8_t* data, size_t size)
    {
        delta(time);
        out_.push_back(0xFF);
        out_.push_back(type);
        put_vlq(out_, static_cast<uint32_t>(size));
        out_.insert(out_.end(), data, data + size);
        // Meta and system events cancel running status in a Standard MIDI File.
        last_status_ = 0;
    }
    void meta(uint32_t time, uint8_t type, std::initializer_list<uint8_t> data)
    {
        meta(time, type, data.begin(), data.size());
    }
    void meta_text(uint32_t time, uint8_t type, const std::string& text)
    {
        meta(time, type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // `data` holds what follows the length, closing 0xF7 included.
    void system_exclusive(uint32_t time, const std::vector<uint8_t>& data)
    {
        delta(time);
        out_.push_back(0xF0);
        put_vlq(out_, static_cast<uint32_t>(data.size()));
        out_.insert(out_.end(), data.begin(), data.end());
        last_status_ = 0;
    }

private:
    // Turns an absolute tick into the distance from the previous event: 480 after 384 writes 96.
    // Each event must pass through here once, before its other bytes, or the times of all later
    // events shift.
    void delta(uint32_t time)
    {
        // Callers never go back in time; clamp rather than wrap if one did.
        uint32_t at = std::max(time, now_);
        put_vlq(out_, at - now_);
        now_ = at;
    }
    void status_and_delta(uint32_t time, uint8_t status)
    {
        delta(time);
        // With running status a series of 0x90 events, those with velocity 0 included, carries its
        // status byte once. A change to another message or channel writes a new one.
        if (!running_ || status != last_status_)
            out_.push_back(status);
        last_status_ = status;
    }

    std::vector<uint8_t>& out_;
    bool running_;
    uint32_t now_ = 0;
    // No status byte is 0, so the first channel event, and the first after a meta or system event,
    // writes its status in full.
    uint8_t last_status_ = 0;
};

// The values are used as indexes into role_names and the table of ranges in track_generator, so
// the three must keep the same order.
enum class role { lead, rhythm, mixed, bass, drums };

constexpr int major_steps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int minor_steps[7] = {0, 2, 3, 5, 7, 8, 10};

const char* const lyric_words[] = {
    "la ", "love", "night ", "down\r", "the", "road", "and ", "I", "will ", "go", "shine\n", "on ",
    "rain", "a-", "gain", "home  ", "oh", "yeah ", "fire", "sky",
};
const char* const instrument_names[] = {
    "Electric Guitar (clean)", "Acoustic Guitar (steel)", "Overdriven Guitar", "Nylon Guitar",
    "Fretless Bass", "Drum Kit", "Distortion Guitar", "Electric Piano",
};
const char* const role_names[] = {"Lead", "Rhythm", "Fills", "Bass", "Drums"};

struct time_signature {
    uint8_t numerator;
    uint8_t power;  // denominator as a power of two
    uint8_t clocks;
};
// 4/4 is listed twice and so comes up in two of six draws.
constexpr time_signature signatures[] = {
    {2, 2, 24}, {3, 2, 24}, {4, 2, 24}, {4, 2, 24}, {6, 3, 36}, {12, 3, 36},
};

// Per-mille rates of the occasional events; small files raise them so that
// a few dozen notes still meet every kind of event.
struct rates {
    uint32_t controller;
    uint32_t pitch_bend;
    uint32_t pressure;
    uint32_t aftertouch;
    uint32_t program;
    uint32_t other_channel;
    uint32_t sysex;
    uint32_t lyric;
    uint32_t text;
    uint32_t tempo;
    uint32_t rest;
    uint32_t note_off;
};

// Starts from zeros, so the events of an option that is off keep a rate of 0.
rates rates_for(const generator_options& o, role r)
{
    rates x{};
    if (o.controllers) {
        x.controller = 45;
        x.pitch_bend = r == role::lead ? 12 : 3;
        x.pressure = 6;
        x.aftertouch = 4;
        x.program = 1;
        x.other_channel = 3;
    }
    if (o.system_exclusive)
        x.sysex = 1;
    if (o.texts) {
        x.lyric = r == role::lead ? 40 : 4;
        x.text = 2;
    }
    if (o.tempo)
        x.tempo = 1;
    x.rest = 30;
    if (o.note_off_events)
        x.note_off = 50;
    if (o.small) {
        // A rate of 0 stays 0, which keeps switched-off features off. The tempo rate of 1 becomes
        // 1 * 12 + 40 = 52, while the controller rate of 45 would be 580 and is held at 400. The
        // rest rate is left out and stays at 30.
        for (uint32_t* rate : {&x.controller, &x.pitch_bend, &x.pressure, &x.aftertouch, &x.program,
                               &x.other_channel, &x.sysex, &x.lyric, &x.text, &x.tempo, &x.note_off})
            *rate = std::min<uint32_t>(*rate * 12 + (*rate ? 40 : 0), 400);
    }
    return x;
}

class track_generator {
public:
    // Settles what stays fixed for the whole track: channel, role, pitch range, key and rates. The
    // seed mixes in the index but not the number of tracks, so a track comes out the same however
    // many others the file has. The options are kept by reference and must outlive the object.
    track_generator(const generator_options& options, uint32_t index, std::vector<uint8_t>& out)
        : o_(options),
          index_(index),
          rng_(options.seed * 0x100000001B3ull + index * 0x9E3779B97F4A7C15ull + 17),
          w_(out, options.running_status)
    {
        static constexpr role plan[8] = {role::lead, role::rhythm, role::mixed, role::bass,
                                         role::lead, role::rhythm, role::mixed, role::lead};
        channel_ = static_cast<uint8_t>(index % 16);
        role_ = plan[index % 8];
        // Channel 9, counted from 0, is percussion in General MIDI. The drum part uses pitches
        // from 35 up, below the guitar's 40, so with outside_range off the track becomes a rhythm
        // part instead.
        if (channel_ == 9)
            role_ = o_.outside_range ? role::drums : role::rhythm;
        // Here the bass goes down to 33; with outside_range off it takes 40 to 64 from the table
        // and stays on the guitar.
        if (role_ == role::bass && o_.outside_range) {
            low_ = 33;
            high_ = 57;
        } else {
            static constexpr int ranges[5][2] = {{55, 88}, {50, 84}, {45, 84}, {40, 64}, {35, 59}};
            low_ = ranges[static_cast<int>(role_)][0];
            high_ = ranges[static_cast<int>(role_)][1];
        }
        key_ = rng_.between(0, 11);
        minor_ = rng_.chance(400);
        // Only a starting point: the first melody_pitch lifts it by octaves into the range. In key
        // 0 degree 14 is pitch 24, which a lead with a low end of 55 raises to 60 if the first
        // move is 0.
        degree_ = 14;
        rate_ = rates_for(o_, role_);
        // At least one tick, because a division below 4 would give 0 and all groups would fall on
        // the same time.
        sixteenth_ = std::max(1, o_.division / 4);
    }

    // Writes groups until exactly notes_per_track notes are out; the last group is cut to what is
    // left. A group's note-offs come at t + gap at the latest, so it has ended when the next
    // begins, and the end-of-track event at the final t follows them all. Both counters are added
    // to, not set, so they can run over several tracks.
    void run(uint64_t& sounding, uint64_t& in_range)
    {
        opening();
        uint32_t left = o_.notes_per_track;
        uint32_t t = 0;
        while (left > 0) {
            uint32_t gap = pick_gap();
            uint32_t count = std::min(left, group_size());
            conductor(t);
            group(t, gap, count, sounding, in_range);
            left -= count;
            t += gap;
        }
        w_.meta(t, 0x2F, {});
    }

private:
    // Names, texts and set-up at the start of the track.
    void opening()
    {
        if (o_.texts) {
            std::string name = std::string(role_names[static_cast<int>(role_)]) + " " + std::to_string(index_ + 1);
            // The name event of a file's first track is taken as the title of the whole sequence,
            // so track 0 gets a song title instead of a part name.
            if (index_ == 0)
                w_.meta_text(0, 0x03, "Generated Song " + std::to_string(o_.seed));
            else
                w_.meta_text(0, 0x03, name + (rng_.chance(300) ? "  \t" : ""));
            w_.meta_text(0, 0x02, "(c) The Quintaro Players\tall rights reserved");
            w_.meta_text(0, 0x04, instrument_names[rng_.below(8)]);
            // A text longer than a track record keeps, with a two-byte length.
            std::string text = "Part " + std::to_string(index_ + 1) + ": ";
            while (text.size() < 140)
                text += "verse chorus bridge ";
            w_.meta_text(0, 0x01, text);
        }
        if (index_ == 0) {
            // Sequence number, SMPTE offset and sequencer-specific data. The first two are only
            // valid at the start of a track, before any event that is sent to an instrument.
            w_.meta(0, 0x00, {0x00, 0x01});
            w_.meta(0, 0x54, {0x60, 0x00, 0x03, 0x00, 0x00});
            w_.meta(0, 0x7F, {0x00, 0x00, 0x41, 0x01});
        }
        // The universal message that switches General MIDI on. Once per file is enough, but small
        // files repeat it in each track.
        if (o_.system_exclusive && (index_ == 0 || o_.small))
            w_.system_exclusive(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
        // Channels repeat after 16 tracks, so the port number tells them apart: track index 17
        // shares channel 1 with index 1 but gets port 1 instead of 0.
        if (o_.texts && index_ % 4 == 1)
            w_.meta(0, 0x21, {static_cast<uint8_t>(index_ / 16)});
        if (o_.tempo)
            tempo(0);
        if (o_.time_signatures)
            signature(0);
        w_.meta(0, 0x59, {static_cast<uint8_t>(rng_.between(0, 4)), static_cast<uint8_t>(minor_ ? 1 : 0)});
        if (o_.controllers) {
            // Programs 24 to 31 are the guitars of General MIDI; controllers 7, 10 and 91 are
            // volume, pan and reverb depth.
            w_.channel_event(0, 0xC0 | channel_, static_cast<uint8_t>(rng_.between(24, 31)));
            w_.channel_event(0, 0xB0 | channel_, 7, static_cast<uint8_t>(rng_.between(80, 120)));
            w_.channel_event(0, 0xB0 | channel_, 10, static_cast<uint8_t>(rng_.below(128)));
            w_.channel_event(0, 0xB0 | channel_, 91, 40);
        }
    }

    void tempo(uint32_t t)
    {
        // Microseconds per quarter note, from 200 down to 60 beats a minute. The largest value
        // fits in the three bytes the event has: 500000 is written as 07 A1 20.
        uint32_t micros = static_cast<uint32_t>(rng_.between(300000, 1000000));
        w_.meta(t, 0x51, {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                          static_cast<uint8_t>(micros)});
    }

    void signature(uint32_t t)
    {
        sig_ = signatures[rng_.below(std::size(signatures))];
        w_.meta(t, 0x58, {sig_.numerator, sig_.power, sig_.clocks, 8});
        // The shift divides the finished product by the denominator. 6/8 at a division of 96 gives
        // 6 * 4 * 96 >> 3 = 288 ticks.
        uint32_t bar = static_cast<uint32_t>(sig_.numerator) * 4u * static_cast<uint32_t>(o_.division) >> sig_.power;
        uint32_t bars = o_.small ? static_cast<uint32_t>(rng_.between(1, 2)) : static_cast<uint32_t>(rng_.between(2, 8));
        // The next change is due a whole number of bars after this one, counted from where this
        // one is written.
        next_signature_ = t + bars * std::max(bar, 1u);
        bar_ = std::max(bar, 1u);
    }

    // Events of the song's form, due at or before the group at `t`.
    void conductor(uint32_t t)
    {
        // The change is written at its own due time rather than at t, unless later events are
        // already out. At most one is made per group; if another is due by then, the next group
        // makes it.
        if (o_.time_signatures && t >= next_signature_) {
            signature(std::max(w_.now(), next_signature_));
            ++sections_;
            if (o_.texts && sections_ % 4 == 0)
                w_.meta_text(w_.now(), 0x06, "Section " + std::to_string(sections_ / 4));
            if (o_.texts && sections_ % 16 == 0)
                w_.meta_text(w_.now(), 0x07, "cue");
            if (o_.tempo && index_ == 0)
                tempo(w_.now());
        }
        if (rng_.chance(rate_.tempo))
            tempo(std::max(w_.now(), t));
        if (rng_.chance(rate_.text))
            w_.meta_text(std::max(w_.now(), t), 0x01, rng_.chance(500) ? "fill\x01" : "solo ");
        if (rng_.chance(rate_.sysex)) {
            // A Roland-style parameter set: address, value, checksum.
            std::vector<uint8_t> data = {0x41, 0x10, 0x42, 0x12, 0x40, static_cast<uint8_t>(0x10 | channel_), 0x15,
                                         static_cast<uint8_t>(rng_.below(3)), 0x00, 0xF7};
            // Makes address, value and checksum add up to a multiple of 128. On channel 0 with
            // value 1 the sum is 64 + 16 + 21 + 1 = 102, so the checksum is 26. The outer modulo
            // turns 128 into 0, because a data byte has to stay below 128.
            data[8] = static_cast<uint8_t>((128 - (data[4] + data[5] + data[6] + data[7]) % 128) % 128);
            w_.system_exclusive(std::max(w_.now(), t), data);
        }
    }

    // Gaps are counted in sixteenths, and an entry repeated in a table is drawn more often: a lead
    // takes 2 in four of eleven draws, 48 ticks at a division of 96. No table holds 0, so time
    // moves on after each group.
    uint32_t pick_gap()
    {
        static constexpr uint8_t lead[] = {1, 2, 2, 2, 2, 3, 4, 4, 4, 6, 8};
        static constexpr uint8_t rhythm[] = {2, 4, 4, 4, 4, 6, 8};
        static constexpr uint8_t bass[] = {2, 2, 4, 4, 8};
        static constexpr uint8_t drums[] = {1, 2, 2, 2, 2, 4};
        uint32_t units = 0;
        switch (role_) {
        case role::lead: units = lead[rng_.below(std::size(lead))]; break;
        case role::rhythm: units = rhythm[rng_.below(std::size(rhythm))]; break;
        case role::mixed: units = rng_.chance(500) ? lead[rng_.below(std::size(lead))] : rhythm[rng_.below(std::size(rhythm))]; break;
        case role::bass: units = bass[rng_.below(std::size(bass))]; break;
        case role::drums: units = drums[rng_.below(std::size(drums))]; break;
        }
        uint32_t gap = units * static_cast<uint32_t>(sixteenth_);
        if (rng_.chance(rate_.rest))
            gap += static_cast<uint32_t>(rng_.between(1, 8) * sixteenth_);
        return gap;
    }

    // The role sets how often a group has more than one note. The upper limit of 4 is also the
    // size of the pitches array in group and of a row of shapes in chord_pitches, so raising it
    // means enlarging both.
    uint32_t group_size()
    {
        if (!o_.chords)
            return 1;
        uint32_t per_mille = 0;
        switch (role_) {
        case role::lead: per_mille = 120; break;
        case role::rhythm: per_mille = 850; break;
        case role::mixed: per_mille = 450; break;
        case role::bass: per_mille = 40; break;
        case role::drums: per_mille = 600; break;
        }
        if (!rng_.chance(per_mille))
            return 1;
        return static_cast<uint32_t>(rng_.between(2, 4));
    }

    // Seven degrees make an octave: in a major key of 0, degree 9 is 12 + major_steps[2] = 16. The
    // degree must not be negative, or the index would fall before the table; melody_pitch tests
    // for that before calling.
    int scale_pitch(int degree) const
    {
        const int* steps = minor_ ? minor_steps : major_steps;
        return key_ + 12 * (degree / 7) + steps[degree % 7];
    }

    // Walks up and down the scale from the degree of the previous call. A move that leaves the
    // range is turned round: from 30 a move of 2 gives 32, and taking off twice the move gives 28.
    int melody_pitch()
    {
        static constexpr int moves[] = {-3, -2, -1, -1, -1, 0, 1, 1, 1, 2, 2, 3, 4, -4};
        int move = moves[rng_.below(std::size(moves))];
        degree_ += move;
        // Turn back at the edges of the range, as a line of music does.
        if (degree_ < 0 || scale_pitch(degree_) < low_ || scale_pitch(degree_) > high_)
            degree_ -= 2 * move;
        // Octave steps bring in a line that is still outside, as at the start of a track. The
        // ranges span at least 24 semitones, so the second loop cannot push a pitch back below
        // low_.
        while (degree_ < 0 || scale_pitch(degree_) < low_)
            degree_ += 7;
        while (degree_ >= 7 && scale_pitch(degree_) > high_)
            degree_ -= 7;
        return scale_pitch(degree_);
    }

    // Drums take any count from 1 to 4, each hit drawn by itself, so one pitch may come twice.
    // Other roles need at least 2, since the row of shapes is count - 2; group sends them single
    // notes through melody_pitch instead.
    void chord_pitches(uint32_t count, int* out)
    {
        if (role_ == role::drums) {
            static constexpr int kit[] = {35, 36, 38, 40, 42, 42, 42, 44, 46, 49, 51, 57};
            for (uint32_t i = 0; i < count; ++i)
                out[i] = kit[rng_.below(std::size(kit))];
            return;
        }
        // A diatonic chord on a degree of the key: I IV V vi ii iii.
        static constexpr int degrees[] = {0, 0, 3, 4, 4, 5, 1, 2};
        int degree = degrees[rng_.below(std::size(degrees))];
        int root = scale_pitch(degree);
        int third = scale_pitch(degree + 2) - root;
        int fifth = scale_pitch(degree + 4) - root;
        // Used by the four-note shape only. Usually 12, which doubles the root an octave up; 10 or
        // 11 makes it a seventh chord.
        int seventh = rng_.chance(150) ? 10 : (rng_.chance(60) ? 11 : 12);
        // The lowest note from low_ upwards with the root's pitch class. The remainder is negative
        // when the root lies below low_, hence the added 12: root 7 with a low end of 50 gives -7,
        // then 5, and a base of 55.
        int base = low_ + ((root - low_) % 12 + 12) % 12;
        // May put the base below the range, and the second loop further down lifts such notes
        // again. For a bass from 33 to 57, a base of 40 becomes 28, and its root ends up at 40.
        if (base + 19 > high_)
            base -= 12;
        base = std::max(base, 0);
        // One row each for two, three and four notes: root and fifth, the triad, and a wide
        // voicing with the third an octave up. The zeros that fill the shorter rows are not read.
        const int shapes[3][4] = {
            {0, fifth, 0, 0},
            {0, third, fifth, 0},
            {0, fifth, seventh, third + 12},
        };
        for (uint32_t i = 0; i < count; ++i) {
            int pitch = base + shapes[count - 2][i];
            // Voicings stay within the part's range, as a player folds them.
            while (pitch > high_ && pitch - 12 >= low_)
                pitch -= 12;
            while (pitch < low_)
                pitch += 12;
            out[i] = pitch;
        }
    }

    // Moves about 20 in 1000 single notes two octaves away, held within 0 to 127. A 60 moved down
    // becomes 36, under the guitar's range. degree_ is not changed, so the melody goes on from
    // where it was.
    int outlier(int pitch)
    {
        if (!o_.outside_range || role_ == role::drums || role_ == role::bass || !rng_.chance(20))
            return pitch;
        return rng_.chance(500) ? std::max(pitch - 24, 0) : std::min(pitch + 24, 127);
    }

    // The program, controller and lyric events go out at t ahead of the note-ons, so they already
    // apply when the notes sound; the note-offs close the group.
    void group(uint32_t t, uint32_t gap, uint32_t count, uint64_t& sounding, uint64_t& in_range)
    {
        uint8_t channel = channel_;
        // The other channel lasts for this group only, as channel is a local copy.
        if (count == 1 && rng_.chance(rate_.other_channel))
            channel = static_cast<uint8_t>((channel_ + 1) % 16);

        int pitches[4];
        if (count == 1 && role_ != role::drums)
            pitches[0] = outlier(melody_pitch());
        else if (count == 1)
            chord_pitches(1, pitches);
        else
            chord_pitches(count, pitches);

        if (rng_.chance(rate_.program))
            w_.channel_event(t, 0xC0 | channel, static_cast<uint8_t>(rng_.between(24, 31)));
        if (rng_.chance(rate_.controller)) {
            static constexpr uint8_t controllers[] = {1, 7, 10, 11, 11, 64, 91, 93};
            uint8_t controller = controllers[rng_.below(std::size(controllers))];
            // Controller 64 is the sustain pedal, which is pressed and released in turn; sustain_
            // remembers the state between groups.
            uint8_t value = controller == 64 ? (sustain_ ? 0 : 127) : static_cast<uint8_t>(rng_.below(128));
            if (controller == 64)
                sustain_ = !sustain_;
            w_.channel_event(t, 0xB0 | channel, controller, value);
        }
        if (o_.texts && rng_.chance(rate_.lyric))
            w_.meta_text(t, 0x05, lyric_words[rng_.below(std::size(lyric_words))]);

        uint8_t velocity = static_cast<uint8_t>(rng_.between(40, 127));
        for (uint32_t i = 0; i < count; ++i) {
            // The group's velocity can be 127, so the spread of 6 has to be cut at the top. It
            // must not reach 0 either: such a note-on means note-off, and the note counted below
            // would not sound.
            int v = std::clamp(velocity + rng_.between(-6, 6), 1, 127);
            w_.channel_event(t, 0x90 | channel, static_cast<uint8_t>(pitches[i]), static_cast<uint8_t>(v));
            ++sounding;
            // The same limits as in take_census, so that the figures of both can be compared.
            if (pitches[i] >= 40 && pitches[i] <= 88)
                ++in_range;
        }

        // The notes last from half of the gap to all of it: a gap of 96 with a draw of 7 gives 67
        // ticks. They last at least one tick.
        uint32_t length = std::max<uint32_t>(1, gap * static_cast<uint32_t>(rng_.between(5, 10)) / 10);
        if (length > 4 && rng_.chance(rate_.pitch_bend)) {
            int steps = rng_.between(3, 7);
            for (int k = 1; k <= steps; ++k) {
                // 8192 is the wheel at rest. Seven steps reach 12392, within the 14 bits of the
                // message, whose low 7 bits go first: 8792 is sent as 88 and 68.
                uint32_t value = 8192 + static_cast<uint32_t>(k * 600);
                w_.channel_event(t + length * static_cast<uint32_t>(k) / static_cast<uint32_t>(steps + 2),
                                 0xE0 | channel, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7));
            }
            // Back to 8192 (64 * 128) before the note ends, or the following notes on this channel
            // would sound bent.
            w_.channel_event(t + length * static_cast<uint32_t>(steps + 1) / static_cast<uint32_t>(steps + 2),
                             0xE0 | channel, 0x00, 0x40);
        }
        if (length > 2 && rng_.chance(rate_.pressure)) {
            w_.channel_event(t + length / 3, 0xD0 | channel, static_cast<uint8_t>(rng_.below(128)));
            w_.channel_event(t + 2 * length / 3, 0xD0 | channel, 0);
        }
        if (length > 2 && rng_.chance(rate_.aftertouch))
            w_.channel_event(t + length / 2, 0xA0 | channel, static_cast<uint8_t>(pitches[0]),
                             static_cast<uint8_t>(rng_.below(128)));

        // Drawn once, so the notes of a group all end the same way. Notes ended by velocity 0 keep
        // the 0x90 status, which lets running status leave it out.
        bool real_off = rng_.chance(rate_.note_off);
        for (uint32_t i = 0; i < count; ++i) {
            if (real_off)
                w_.channel_event(t + length, 0x80 | channel, static_cast<uint8_t>(pitches[i]), 64);
            else
                w_.channel_event(t + length, 0x90 | channel, static_cast<uint8_t>(pitches[i]), 0);
        }
    }

    const generator_options& o_;
    uint32_t index_;
    splitmix64 rng_;
    track_writer w_;
    uint8_t channel_ = 0;
    role role_ = role::lead;
    int low_ = 40;
    int high_ = 88;
    int key_ = 0;
    bool minor_ = false;
    int degree_ = 0;
    rates rate_{};
    int sixteenth_ = 120;
    time_signature sig_{4, 2, 24};
    uint32_t bar_ = 1;
    // Out of reach until signature sets a real time.
    uint32_t next_signature_ = 0xFFFFFFFFu;
    uint32_t sections_ = 0;
    bool sustain_ = false;
};

// Small files draw their shape and features from the seed, within what the
// options leave switched on.
generator_options small_options(const generator_options& given)
{
    generator_options o = given;
    // A separate generator, so the choices made here use up no draws of the tracks.
    splitmix64 rng(given.seed ^ 0x5EEDC0DEull);
    o.division = rng.chance(500) ? 96 : 480;
    bool* features[] = {&o.chords, &o.running_status, &o.controllers, &o.system_exclusive, &o.texts,
                        &o.time_signatures, &o.tempo, &o.outside_range, &o.note_off_events};
    // A feature that is on stays on in about three of four cases, and one given as off is never
    // switched on. The && skips the draw for a feature that is off, so turning one off also
    // changes the draws of those after it.
    for (bool* feature : features)
        *feature = *feature && rng.chance(750);
    return o;
}

}

generated_midi generate_midi(const generator_options& given)
{
    generator_options options = given.small ? small_options(given) : given;
    // A division that was given wins over the one drawn by small_options. With 0 a small file
    // keeps its draw of 96 or 480 and any other file gets 96.
    if (given.division != 0)
        options.division = given.division;
    else if (!given.small)
        options.division = 96;
    options.division = std::clamp(options.division, 1, 0x7FFF);

    generated_midi result;
    std::vector<uint8_t>& out = result.bytes;
    // About 7 bytes per note; reserving avoids copying a large file around.
    out.reserve(64 + static_cast<size_t>(options.tracks) * (static_cast<size_t>(options.notes_per_track) * 15 / 2 + 512));
    put_tag(out, "MThd");
    put_u32(out, 6);
    // Format 0 is for files with a single track and is used for small ones only; a large file with
    // one track is still format 1.
    put_u16(out, options.tracks == 1 && given.small ? 0 : 1);
    // The same cap as in the loop below, so the header agrees with the number of chunks.
    put_u16(out, std::min<uint32_t>(options.tracks, 0xFFFF));
    put_u16(out, static_cast<uint32_t>(options.division));

    std::vector<uint8_t> track;
    for (uint32_t t = 0; t < std::min<uint32_t>(options.tracks, 0xFFFF); ++t) {
        // The events go into a buffer of their own because the chunk's length stands before them.
        // Clearing it keeps its memory for the next track.
        track.clear();
        track_generator generator(options, t, track);
        generator.run(result.sounding_notes, result.pitches_in_guitar_range);
        put_tag(out, "MTrk");
        put_u32(out, static_cast<uint32_t>(track.size()));
        out.insert(out.end(), track.begin(), track.end());
    }
    return result;
}

namespace {

// A cursor over one chunk. Reading past the end returns 0 and clears ok instead of failing at
// once, so the parser can finish an event and test ok afterwards.
struct reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint8_t byte()
    {
        if (p == end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    // The format allows four bytes at most, so a fourth with its top bit still set is an error.
    // 0x81 0x48 gives 1 * 128 + 72 = 200.
    uint32_t vlq()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        ok = false;
        return value;
    }
    void skip(uint32_t n)
    {
        // Compares with the bytes that are left, as adding n to p first could point outside the
        // buffer. Moving p to the end stops the event loop.
        if (static_cast<size_t>(end - p) < n) {
            ok = false;
            p = end;
        } else {
            p += n;
        }
    }
};

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}

// Returns false at the first thing that breaks the format; census then holds what was counted up
// to there, so callers should not use it.
bool take_census(const uint8_t* data, size_t size, midi_census& census)
{
    census = midi_census{};
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return false;
    uint32_t header_length = be32(data + 4);
    // The subtraction cannot wrap, since the size is at least 14 here. A header longer than 6
    // bytes is accepted and its extra bytes are skipped.
    if (header_length < 6 || header_length > size - 8)
        return false;
    size_t position = 8 + header_length;
    while (position < size) {
        if (size - position < 8)
            return false;
        uint32_t length = be32(data + position + 4);
        // Other kinds of chunk are passed over by their length, as the format asks of readers.
        bool is_track = std::memcmp(data + position, "MTrk", 4) == 0;
        position += 8;
        if (length > size - position)
            return false;
        if (is_track) {
            ++census.tracks;
            reader r{data + position, data + position + length};
            uint8_t status = 0;
            while (r.ok && r.p < r.end) {
                r.vlq();
                uint8_t b = r.byte();
                if (b & 0x80) {
                    status = b;
                    // Reads ahead so that b is the first data byte whether or not a status byte
                    // was there. System and meta events have no such byte and are read in the
                    // default case.
                    b = (status < 0xF0) ? r.byte() : 0;
                } else if (status == 0 || status >= 0xF0) {
                    return false;
                } else {
                    ++census.running_status_events;
                }
                const uint8_t key = b;
                switch (status & 0xF0) {
                case 0x90:
                    // A note-on with velocity 0 is a note-off by another name, so it is counted
                    // apart from the sounding notes.
                    if (r.byte() > 0) {
                        ++census.sounding_notes;
                        if (key >= 40 && key <= 88)
                            ++census.pitches_in_guitar_range;
                    } else {
                        ++census.silent_note_ons;
                    }
                    break;
                case 0x80: r.byte(); ++census.note_offs; break;
                case 0xA0: r.byte(); ++census.aftertouch; break;
                case 0xB0: r.byte(); ++census.controllers; break;
                case 0xE0: r.byte(); ++census.pitch_wheel; break;
                case 0xC0: ++census.programs; break;
                case 0xD0: ++census.pressure; break;
                default:
                    if (status == 0xFF) {
                        ++census.meta[r.byte() & 0x7F];
                        r.skip(r.vlq());
                    } else if (status == 0xF0 || status == 0xF7) {
                        ++census.system_exclusive;
                        r.skip(r.vlq());
                    } else {
                        return false;
                    }
                    // Meta and system events end running status, so a data byte right after one is
                    // refused above.
                    status = 0;
                    break;
                }
            }
            // An event cut off by the end of its chunk makes the whole file count as malformed.
            if (!r.ok)
                return false;
        }
        position += length;
    }
    return true;
}

// Returns -1 for a malformed file, which keeps it apart from a well-formed file without notes,
// whose count is 0.
int64_t count_sounding_notes(const uint8_t* data, size_t size)
{
    midi_census census;
    if (!take_census(data, size, census))
        return -1;
    return static_cast<int64_t>(census.sounding_notes);
}
