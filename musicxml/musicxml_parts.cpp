#include "musicxml/musicxml_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include <pugixml.hpp>

#include "harmony/chord_line.h"
#include "musicxml/measures.h"
#include "musicxml/notation.h"
#include "musicxml/note_values.h"
#include "rhythm/column_rhythm.h"

namespace {

bool written(const arranged_note& n) { return written_note(n); }

struct tempo_mark {
    uint64_t tick;
    double per_minute;
    bool printed = false;  // a metronome mark; else only the playback tempo
    double shown = 0;      // the mark's value: the phrase's tempo, rounded
};

// A tempo is printed where it changes by more than this and stays changed
// over the phrase that follows; what a player bends within a phrase is
// playback only.
constexpr double printed_change = 0.05;

// The tempo of the phrase from `from`: the mean over the next 16 quarters
// (four bars of 4/4), weighted by how long each tempo holds.
double phrase_tempo(const std::vector<tempo_mark>& marks, size_t from, uint64_t quarter)
{
    const uint64_t end = marks[from].tick + 16 * quarter;
    double weighted = 0;
    double ticks = 0;
    for (size_t k = from; k < marks.size() && marks[k].tick < end; ++k) {
        const uint64_t next = k + 1 < marks.size() ? std::min(end, marks[k + 1].tick) : end;
        weighted += marks[k].per_minute * static_cast<double>(next - marks[k].tick);
        ticks += static_cast<double>(next - marks[k].tick);
    }
    return ticks > 0 ? weighted / ticks : marks[from].per_minute;
}

// The first mark and each change of phrase (a new tempo by more than
// printed_change both where it starts and over its phrase, at least four
// bars after the last printed mark) are printed.
void choose_printed(std::vector<tempo_mark>& marks, uint64_t quarter)
{
    if (marks.empty())
        return;
    const auto rounded = [](double bpm) { return bpm >= 1 ? static_cast<double>(static_cast<long long>(bpm + 0.5)) : bpm; };
    const double exact_first = marks[0].per_minute;
    marks[0].printed = true;
    marks[0].shown = rounded(phrase_tempo(marks, 0, quarter));
    // A steady file shows its own tempo, not a rounding of it.
    if (marks.size() == 1 || std::abs(marks[0].shown - exact_first) < 0.5)
        marks[0].shown = exact_first;
    double last = marks[0].shown;
    uint64_t last_tick = marks[0].tick;
    for (size_t k = 1; k < marks.size(); ++k) {
        const double phrase = phrase_tempo(marks, k, quarter);
        const auto changed = [&](double bpm) { return std::abs(bpm / last - 1) > printed_change; };
        if (marks[k].tick - last_tick >= 16 * quarter && changed(marks[k].per_minute) && changed(phrase)) {
            marks[k].printed = true;
            marks[k].shown = std::abs(rounded(phrase) - marks[k].per_minute) < 0.5 ? marks[k].per_minute : rounded(phrase);
            last = marks[k].shown;
            last_tick = marks[k].tick;
        }
    }
}

std::vector<tempo_mark> tempo_marks(const score& s, uint64_t end)
{
    std::vector<tempo_mark> out;
    if (s.division <= 0) {  // ticks count time, not beats: a quarter note a second
        out.push_back({0, 60});
        return out;
    }
    for (const score_tempo& t : s.tempos) {
        // A tempo of zero has no beats a minute and would divide by zero. Marks from `end` on are
        // dropped, except at tick 0, so that even a score whose end is 0 keeps its opening tempo.
        if (t.microseconds_per_quarter == 0 || (t.tick >= end && t.tick > 0))
            continue;
        // 500000 microseconds a quarter give 120.
        const double bpm = 60e6 / t.microseconds_per_quarter;
        // Of several tempos at one tick the last one wins.
        if (!out.empty() && out.back().tick == t.tick)
            out.back().per_minute = bpm;
        else
            out.push_back({t.tick, bpm});
        // A mark that repeats the tempo before it is dropped, since it would split notes for
        // nothing. The check also runs after a replacement, which may have made the last two
        // equal.
        if (out.size() >= 2 && out[out.size() - 2].per_minute == out.back().per_minute)
            out.pop_back();
    }
    return out;
}

// At most two decimals, without trailing zeros: 120.00 becomes "120" and 92.50 becomes "92.5".
std::string number_text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

struct key_mark {
    uint64_t tick;
    int fifths;
    bool minor;
};

std::vector<key_mark> key_marks(const score& s)
{
    std::vector<key_mark> out;
    // Key signatures run from seven flats (-7) to seven sharps (7); values outside that are left
    // out, and the key before them stays in force.
    for (const score_key& k : s.keys)
        if (k.fifths >= -7 && k.fifths <= 7)
            out.push_back({k.tick, k.fifths, k.minor});
    return out;
}

// The instrument of a part: its track's first program change on an
// arranged channel, and the channel of its first note.
struct part_sound {
    int program = 24;  // 0-based; Acoustic Guitar (nylon) when the track sets none
    int channel = 0;
};

part_sound sound_of(const score& s, const arranged_track& t, uint16_t channels)
{
    part_sound out;
    const score_track& track = s.tracks[t.index];
    for (const score_program_change& p : track.programs) {
        // `channels` holds one bit a channel, channel 0 lowest: 0x0201 selects channels 0 and 9.
        // Masking with 15 keeps the shift within the 16 bits.
        if ((channels >> (p.channel & 15)) & 1) {
            out.program = p.program & 127;
            break;
        }
    }
    for (const arranged_note& n : t.notes) {
        // This search is independent of the one above, so the channel may differ from that of the
        // program change. Without a drawn note it stays 0.
        if (written(n) && n.source < track.notes.size()) {
            out.channel = track.notes[n.source].channel & 15;
            break;
        }
    }
    return out;
}

// The XML declaration is suppressed because write_head writes it once as text; `depth` indents the
// fragment to its place under elements that are also written as text.
std::string print(const pugi::xml_node& node, unsigned depth)
{
    std::ostringstream out;
    node.print(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8, depth);
    return out.str();
}

void add_text(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

void add_number(pugi::xml_node parent, const char* name, long long value)
{
    parent.append_child(name).text().set(value);
}

// The element names are parameters because pitches, tunings, roots and basses each name theirs
// differently. An alteration of 0 leaves its element out.
void add_step(pugi::xml_node parent, const char* step_name, const char* alter_name, char step, int alter)
{
    const char text[2] = {step, '\0'};
    parent.append_child(step_name).text().set(text);
    if (alter != 0)
        add_number(parent, alter_name, alter);
}

// Writes one part, measure after measure, each measure through the sink as
// soon as it is whole.
class part_writer {
public:
    part_writer(const score& s, const musicxml_input& input, const arranged_track& t, const std::vector<measure>& measures,
                const std::vector<tempo_mark>* tempos, const std::vector<key_mark>& keys,
                const track_rhythm& rhythm, const text_sink& write)
        : s_(s), input_(input), t_(t), measures_(measures), tempos_(tempos), keys_(keys), rhythm_(rhythm),
          write_(write), values_(drawable_values(musicxml_divisions(s))),
          tuplet_values_(drawable_values(2 * musicxml_divisions(s))), starts_(connection_starts(t))
    {
    }

    // False when the sink said no, and the part stops there.
    bool run(const std::vector<chord_span>& chords)
    {
        open_measure();
        uint64_t cursor = measures_.front().start;
        for (const chord_span& c : chords) {
            if (stopped_)
                return false;
            if (c.start > cursor)
                emit(nullptr, cursor, c.start);
            emit(&c, c.start, c.end);
            cursor = c.end;
        }
        const measure& last = measures_.back();
        emit(nullptr, cursor, last.start + last.length);
        flush_measure();
        return !stopped_;
    }

private:
    uint64_t measure_end() const { return measures_[m_].start + measures_[m_].length; }

    void open_measure()
    {
        const measure& me = measures_[m_];
        node_ = doc_.append_child("measure");
        // A pickup is measure 0, as printed music numbers it: the first full
        // bar is measure 1 there (bar 2 of the text tab and the JSON).
        const bool pickup = measures_.front().pickup;
        if (me.pickup)
            node_.append_attribute("implicit").set_value("yes");
        node_.append_attribute("number").set_value(static_cast<unsigned long long>(pickup ? m_ : m_ + 1));

        bool key_changed = false;
        while (next_key_ < keys_.size() && keys_[next_key_].tick < me.start + me.length) {
            key_ = &keys_[next_key_++];
            key_changed = true;
        }
        if (key_changed && shown_key_ != nullptr && shown_key_->fifths == key_->fifths && shown_key_->minor == key_->minor)
            key_changed = false;
        const bool meter_changed =
            m_ == 0 || me.numerator != measures_[m_ - 1].numerator || me.denominator != measures_[m_ - 1].denominator;
        if (m_ > 0 && !key_changed && !meter_changed)
            return;

        pugi::xml_node attributes = node_.append_child("attributes");
        if (m_ == 0)
            add_number(attributes, "divisions", static_cast<long long>(musicxml_divisions(s_)));
        if (key_changed) {
            pugi::xml_node key = attributes.append_child("key");
            add_number(key, "fifths", key_->fifths);
            add_text(key, "mode", key_->minor ? "minor" : "major");
            shown_key_ = key_;
        }
        if (meter_changed) {
            pugi::xml_node time = attributes.append_child("time");
            add_number(time, "beats", me.numerator);
            add_number(time, "beat-type", me.denominator);
        }
        if (m_ == 0)
            add_staff(attributes);
    }

    void add_staff(pugi::xml_node attributes)
    {
        pugi::xml_node clef = attributes.append_child("clef");
        add_text(clef, "sign", "TAB");
        add_number(clef, "line", 5);
        pugi::xml_node details = attributes.append_child("staff-details");
        const guitar& g = instrument();
        const int strings = std::clamp(string_count(g), 1, max_string_count);
        add_number(details, "staff-lines", strings);
        for (int line = 1; line <= strings; ++line) {
            // Line 1 is the bottom line: the last string.
            const spelled_pitch p = spell_pitch(g.open[static_cast<size_t>(line - 1)], 0);
            pugi::xml_node tuning = details.append_child("staff-tuning");
            tuning.append_attribute("line").set_value(line);
            add_step(tuning, "tuning-step", "tuning-alter", p.step, p.alter);
            add_number(tuning, "tuning-octave", p.octave);
        }
        if (g.capo > 0)
            add_number(details, "capo", g.capo);
    }

    const guitar& instrument() const
    {
        const size_t k = static_cast<size_t>(&t_ - input_.tracks.data());
        return k < input_.instruments.size() ? input_.instruments[k] : input_.instrument;
    }

    void flush_measure()
    {
        if (!stopped_ && !rhythm_.second.chords.empty())
            write_second_voice();
        if (!stopped_)
            stopped_ = !write_(print(node_, 2));
        doc_.reset();
    }

    // The tuplet beat holding `tick`, or null; `next` is set to where the
    // next one starts (never when none follows). Ticks never go back.
    const rhythm_tuplet* tuplet_at(uint64_t tick, uint64_t& next)
    {
        const std::vector<rhythm_tuplet>& tuplets = voice_->tuplets;
        size_t& index = voice_number_ == 1 ? next_tuplet_ : second_tuplet_;
        while (index < tuplets.size() && tuplets[index].start + tuplets[index].length <= tick)
            ++index;
        next = std::numeric_limits<uint64_t>::max();
        if (index >= tuplets.size())
            return nullptr;
        const rhythm_tuplet& u = tuplets[index];
        if (u.start <= tick)
            return &u;
        next = u.start;
        return nullptr;
    }

    // `length` ticks from `from` as drawn values: inside a tuplet beat as
    // triplet values (three in the time of two: a value drawn as v lasts
    // 2/3 v), unless the piece fills the beat, which a plain value draws.
    struct drawn {
        exact_cut cut;
        bool tuplet = false;
    };
    drawn values_for(uint64_t from, uint64_t length, const rhythm_tuplet* u) const
    {
        drawn out;
        if (u != nullptr && !(from == u->start && length == u->length)) {
            exact_cut scaled = cut_exactly(3 * length, tuplet_values_);
            bool whole = scaled.leftover == 0 && !scaled.pieces.empty();
            for (const note_value& v : scaled.pieces)
                whole = whole && v.ticks % 3 == 0;
            if (whole) {
                for (note_value& v : scaled.pieces)
                    v.ticks /= 3;
                out.cut = std::move(scaled);
                out.tuplet = true;
                return out;
            }
        }
        out.cut = cut_exactly(length, values_);
        return out;
    }

    // The rest (`chord` null) or the chord from `from` to `to`, cut at bar
    // lines and at the edges of tuplet beats, each piece in drawable values
    // tied together. A tempo change inside a piece waits for the next one.
    void emit(const chord_span* chord, uint64_t from, uint64_t to)
    {
        bool first_piece = true;
        for (uint64_t t = from; t < to && !stopped_;) {
            if (t >= measure_end() && m_ + 1 < measures_.size()) {
                flush_measure();
                ++m_;
                open_measure();
            }
            if (tempos_ != nullptr)
                while (next_tempo_ < tempos_->size() && (*tempos_)[next_tempo_].tick <= t)
                    add_tempo((*tempos_)[next_tempo_++]);
            t = emit_piece(chord, t, std::min(to, measure_end()), to, first_piece);
        }
    }

    // One piece of the rest or chord from `t`, up to `limit` (the measure's
    // end or the chord's) and the next edge of a tuplet beat; `to` is where
    // the chord ends. Returns where the piece ends.
    uint64_t emit_piece(const chord_span* chord, uint64_t t, uint64_t limit, uint64_t to, bool& first_piece)
    {
        {
            uint64_t piece_end = limit;
            uint64_t next_tuplet = 0;
            const rhythm_tuplet* u = tuplet_at(t, next_tuplet);
            piece_end = std::min(piece_end, u != nullptr ? u->start + u->length : next_tuplet);
            if (piece_end <= t)  // past the last measure: never happens, the measures cover every chord
                piece_end = to;
            const drawn d = values_for(t, piece_end - t, u);
            tuplet_mark mark;
            mark.in = d.tuplet;
            if (chord == nullptr) {
                add_rest(t, piece_end, d, u);
            } else {
                if (first_piece && voice_number_ == 1)
                    add_harmony(*chord);
                const exact_cut& cut = d.cut;
                if (cut.pieces.empty()) {
                    // Shorter than any drawable value: drawn as one that
                    // readers do not take for a rounding of the duration.
                    add_chord(*chord, short_value(piece_end - t), !first_piece, piece_end != to, mark);
                    first_piece = false;
                }
                uint64_t at = t;
                for (size_t i = 0; i < cut.pieces.size(); ++i) {
                    const bool last_piece = piece_end == to && i + 1 == cut.pieces.size();
                    mark.start = d.tuplet && at == u->start;
                    mark.stop = d.tuplet && at + cut.pieces[i].ticks == u->start + u->length;
                    add_chord(*chord, cut.pieces[i], !first_piece, !last_piece, mark);
                    at += cut.pieces[i].ticks;
                    first_piece = false;
                }
                if (!cut.pieces.empty() && cut.leftover > 0)
                    add_forward(cut.leftover);
            }
            return piece_end;
        }
    }

    // The second voice's chords and rests in the measure being written,
    // after a backup to its start; nothing in a measure where it has no
    // note. A chord over the bar line goes on in the next measure, tied.
    void write_second_voice()
    {
        const std::vector<chord_span>& chords = rhythm_.second.chords;
        const uint64_t start = measures_[m_].start;
        const uint64_t end = measure_end();
        while (second_next_ < chords.size() && chords[second_next_].end <= start)
            ++second_next_;
        if (second_next_ >= chords.size() || chords[second_next_].start >= end)
            return;
        pugi::xml_node backup = node_.append_child("backup");
        add_number(backup, "duration", static_cast<long long>(end - start));
        voice_ = &rhythm_.second;
        voice_number_ = 2;
        uint64_t cursor = start;
        for (size_t k = second_next_; k < chords.size() && chords[k].start < end; ++k) {
            const chord_span& c = chords[k];
            bool first_piece = c.start >= start;
            for (uint64_t t = std::max(c.start, start); t < c.end && t < end;) {
                if (t > cursor) {
                    bool unused = true;
                    for (uint64_t r = cursor; r < t;)
                        r = emit_piece(nullptr, r, t, t, unused);
                }
                t = emit_piece(&c, t, std::min(c.end, end), c.end, first_piece);
                cursor = t;
            }
        }
        for (uint64_t r = cursor; r < end;) {
            bool unused = true;
            r = emit_piece(nullptr, r, end, end, unused);
        }
        voice_ = &rhythm_.first;
        voice_number_ = 1;
    }

    // Every change sets the playback tempo; only a printed one shows a
    // metronome mark.
    void add_tempo(const tempo_mark& mark)
    {
        const std::string bpm = number_text(mark.per_minute);
        pugi::xml_node direction = node_.append_child("direction");
        if (mark.printed) {
            direction.append_attribute("placement").set_value("above");
            pugi::xml_node metronome = direction.append_child("direction-type").append_child("metronome");
            add_text(metronome, "beat-unit", "quarter");
            add_text(metronome, "per-minute", number_text(mark.shown));
        }
        direction.append_child("sound").append_attribute("tempo").set_value(bpm.c_str());
    }

    void add_rest(uint64_t from, uint64_t to, const drawn& d, const rhythm_tuplet* u)
    {
        const measure& me = measures_[m_];
        // A pickup's silence is drawn as its values: a whole-bar rest
        // would read as a full bar.
        if (from == me.start && to == me.start + me.length && !me.pickup) {
            pugi::xml_node note = node_.append_child("note");
            note.append_child("rest").append_attribute("measure").set_value("yes");
            add_number(note, "duration", static_cast<long long>(to - from));
            add_number(note, "voice", voice_number_);
            return;
        }
        uint64_t at = from;
        for (const note_value& v : d.cut.pieces) {
            pugi::xml_node note = node_.append_child("note");
            note.append_child("rest");
            add_number(note, "duration", static_cast<long long>(v.ticks));
            add_number(note, "voice", voice_number_);
            add_type(note, v);
            if (d.tuplet)
                add_tuplet(note, {true, at == u->start, at + v.ticks == u->start + u->length});
            at += v.ticks;
        }
        if (d.cut.leftover > 0)
            add_forward(d.cut.leftover);
    }

    struct tuplet_mark {
        bool in = false;
        bool start = false;  // the bracket opens here
        bool stop = false;   // and closes here
    };

    // Three in the time of two, after the note's type and dots; the
    // bracket's ends go in its notations, which come next.
    static void add_time_modification(pugi::xml_node note)
    {
        pugi::xml_node modification = note.append_child("time-modification");
        add_number(modification, "actual-notes", 3);
        add_number(modification, "normal-notes", 2);
    }

    static void add_bracket(pugi::xml_node notations, const tuplet_mark& mark)
    {
        if (mark.start)
            notations.append_child("tuplet").append_attribute("type").set_value("start");
        if (mark.stop)
            notations.append_child("tuplet").append_attribute("type").set_value("stop");
    }

    static void add_tuplet(pugi::xml_node note, const tuplet_mark& mark)
    {
        add_time_modification(note);
        if (mark.start || mark.stop)
            add_bracket(note.append_child("notations"), mark);
    }

    // Less than the shortest drawable value: a silent step forward.
    void add_forward(uint64_t ticks)
    {
        pugi::xml_node forward = node_.append_child("forward");
        add_number(forward, "duration", static_cast<long long>(ticks));
        add_number(forward, "voice", voice_number_);
    }

    // The drawn value of a chord shorter than every exact one: the shortest
    // value at least 1/160 of a quarter longer than it, since a reader
    // (MuseScore) takes a smaller difference for rounding and keeps the
    // drawn value's length, moving every later note.
    note_value short_value(uint64_t ticks) const
    {
        // With 480 ticks a quarter the difference must exceed 3 ticks: for a chord of 10 ticks, a
        // value of 15 passes because 5 * 160 = 800 is more than 480. The duration returned stays
        // 10; only the drawn type changes.
        const uint64_t quarter = musicxml_divisions(s_);
        for (auto v = values_.rbegin(); v != values_.rend(); ++v)
            if (v->dots == 0 && (v->ticks - ticks) * 160 > quarter)
                return {ticks, v->type, 0};
        // No value is far enough away, so the last of the list is drawn.
        return {ticks, values_.back().type, values_.back().dots};
    }

    static void add_type(pugi::xml_node note, const note_value& v)
    {
        add_text(note, "type", v.type);
        for (int d = 0; d < v.dots; ++d)
            note.append_child("dot");
    }

    // A harmony where the tab's chord line writes a name
    // (harmony/chord_line.h); where it writes the no-chord mark, the kind
    // "none", whose root means nothing and is written as C.
    void add_harmony(const chord_span& chord)
    {
        const arranged_column& col = t_.columns[chord.column];
        int32_t index = col.chord;
        if (index >= 0 && static_cast<size_t>(index) >= t_.chord_names.size())
            index = -1;
        uint16_t classes = 0;
        const size_t last = std::min<size_t>(t_.notes.size(), size_t{col.first} + col.count);
        for (size_t k = col.first; k < last; ++k)
            if (written(t_.notes[k]))
                classes = static_cast<uint16_t>(classes | (1u << (t_.notes[k].sounding % 12)));
        const chord_line::mark m = chord_line_.next(index, classes, col.bar);
        if (m == chord_line::mark::no_chord) {
            pugi::xml_node harmony = node_.append_child("harmony");
            add_step(harmony.append_child("root"), "root-step", "root-alter", 'C', 0);
            pugi::xml_node kind = harmony.append_child("kind");
            kind.append_attribute("text").set_value(no_chord_mark);
            kind.text().set("none");
            return;
        }
        harmony_parts parts;
        if (m != chord_line::mark::name || !parse_chord_name(t_.chord_names[static_cast<size_t>(index)], parts))
            return;
        pugi::xml_node harmony = node_.append_child("harmony");
        add_step(harmony.append_child("root"), "root-step", "root-alter", parts.root_step, parts.root_alter);
        pugi::xml_node kind = harmony.append_child("kind");
        kind.append_attribute("text").set_value(xml_text(parts.kind_text).c_str());
        kind.text().set(parts.kind.c_str());
        if (parts.has_bass)
            add_step(harmony.append_child("bass"), "bass-step", "bass-alter", parts.bass_step, parts.bass_alter);
        for (const harmony_degree& d : parts.degrees) {
            pugi::xml_node degree = harmony.append_child("degree");
            add_number(degree, "degree-value", d.value);
            add_number(degree, "degree-alter", d.alter);
            add_text(degree, "degree-type", d.type);
        }
    }

    // The connections that start on each note: a hammer-on, pull-off or
    // slide sits on the note it reaches (arranger/technique.h), and starts
    // on the note before it on the same string.
    enum : uint8_t { starts_slur = 1, starts_slide = 2, starts_hammer = 4, starts_pull = 8 };
    static std::vector<uint8_t> connection_starts(const arranged_track& t)
    {
        std::vector<uint8_t> out(t.notes.size(), 0);
        std::array<size_t, max_string_count + 1> last;
        last.fill(std::numeric_limits<size_t>::max());
        for (const arranged_column& col : t.columns) {
            const size_t end = std::min<size_t>(t.notes.size(), size_t{col.first} + col.count);
            for (size_t k = col.first; k < end; ++k) {
                const arranged_note& n = t.notes[k];
                if (!written(n))
                    continue;
                const size_t before = last[n.string];
                if (before < out.size()) {
                    switch (kind_of(n.technique)) {
                    case technique_kind::hammer_on: out[before] |= starts_hammer; break;
                    case technique_kind::pull_off: out[before] |= starts_pull; break;
                    case technique_kind::slide_up:
                    case technique_kind::slide_down: out[before] |= starts_slide; break;
                    default: break;
                    }
                }
                last[n.string] = k;
            }
        }
        return out;
    }

    // A note's techniques as notations: on its first piece what it is
    // played with (a bend, vibrato, the end of a hammer-on, pull-off or
    // slide), on its last piece the start of a connection to the next.
    void add_techniques(pugi::xml_node notations, pugi::xml_node technical, const arranged_note& n, bool first_piece,
                        bool last_piece)
    {
        const size_t index = static_cast<size_t>(&n - t_.notes.data());
        const technique_kind kind = kind_of(n.technique);
        if (first_piece)
            add_own_techniques(notations, technical, n, index, kind);
        if (last_piece && index < starts_.size()) {
            const uint8_t st = starts_[index];
            if (st & starts_slide) {
                pugi::xml_node slide = notations.insert_child_before("slide", technical);
                slide.append_attribute("type").set_value("start");
                slide.append_attribute("line-type").set_value("solid");
            }
            if (st & starts_hammer)
                add_connection(technical, "hammer-on", "start", "H");
            if (st & starts_pull)
                add_connection(technical, "pull-off", "start", "P");
        }
    }

    void add_own_techniques(pugi::xml_node notations, pugi::xml_node technical, const arranged_note& n, size_t index,
                            technique_kind kind)
    {
        if (kind == technique_kind::slide_up || kind == technique_kind::slide_down) {
            pugi::xml_node slide = notations.insert_child_before("slide", technical);
            slide.append_attribute("type").set_value("stop");
            slide.append_attribute("line-type").set_value("solid");
        }
        if (kind == technique_kind::hammer_on)
            add_connection(technical, "hammer-on", "stop", nullptr);
        if (kind == technique_kind::pull_off)
            add_connection(technical, "pull-off", "stop", nullptr);
        if (is_bend(kind)) {
            const note_bend* b = find_bend(t_.bends, static_cast<uint32_t>(index));
            if (b != nullptr && b->target > 0) {
                const bool pre = kind == technique_kind::pre_bend || kind == technique_kind::pre_bend_release;
                pugi::xml_node bend = technical.append_child("bend");
                add_number(bend, "bend-alter", b->target);
                if (pre)
                    bend.append_child("pre-bend");
                if (has_release(kind) && b->release < b->target) {
                    pugi::xml_node release = technical.append_child("bend");
                    add_number(release, "bend-alter", -static_cast<int>(b->target - b->release));
                    release.append_child("release");
                }
            }
        }
        if (has_vibrato(n.technique)) {
            pugi::xml_node ornaments = notations.insert_child_before("ornaments", technical);
            ornaments.append_child("wavy-line").append_attribute("type").set_value("start");
            ornaments.append_child("wavy-line").append_attribute("type").set_value("stop");
        }
    }

    static void add_connection(pugi::xml_node technical, const char* name, const char* type, const char* text)
    {
        pugi::xml_node c = technical.append_child(name);
        c.append_attribute("type").set_value(type);
        if (text != nullptr)
            c.text().set(text);
    }

    void add_chord(const chord_span& chord, const note_value& v, bool tie_stop, bool tie_start, const tuplet_mark& mark)
    {
        const arranged_column& col = t_.columns[chord.column];
        const size_t last = std::min<size_t>(t_.notes.size(), size_t{col.first} + col.count);
        // Lowest string first, as notation programs list a chord.
        chord_notes_.clear();
        for (size_t k = col.first; k < last; ++k)
            if (written(t_.notes[k]) && (k < rhythm_.held.size() && rhythm_.held[k]) == (voice_number_ == 2))
                chord_notes_.push_back(&t_.notes[k]);
        std::stable_sort(chord_notes_.begin(), chord_notes_.end(),
                         [](const arranged_note* a, const arranged_note* b) { return a->string > b->string; });
        const int fifths = key_ != nullptr ? key_->fifths : 0;
        bool first = true;
        for (const arranged_note* n : chord_notes_) {
            pugi::xml_node note = node_.append_child("note");
            if (!first)
                note.append_child("chord");
            first = false;
            const spelled_pitch p = spell_pitch(n->sounding, fifths);
            pugi::xml_node pitch = note.append_child("pitch");
            add_step(pitch, "step", "alter", p.step, p.alter);
            add_number(pitch, "octave", p.octave);
            add_number(note, "duration", static_cast<long long>(v.ticks));
            if (tie_stop)
                note.append_child("tie").append_attribute("type").set_value("stop");
            if (tie_start)
                note.append_child("tie").append_attribute("type").set_value("start");
            add_number(note, "voice", voice_number_);
            add_type(note, v);
            if (mark.in)
                add_time_modification(note);
            // Two voices on a staff: the first stems up, the second down,
            // so that neither's stems cross the other's notes.
            if (!rhythm_.second.chords.empty())
                add_text(note, "stem", voice_number_ == 1 ? "up" : "down");
            pugi::xml_node notations = note.append_child("notations");
            if (tie_stop)
                notations.append_child("tied").append_attribute("type").set_value("stop");
            if (tie_start)
                notations.append_child("tied").append_attribute("type").set_value("start");
            if (mark.in && n == chord_notes_.front())
                add_bracket(notations, mark);
            pugi::xml_node technical = notations.append_child("technical");
            add_number(technical, "string", n->string);
            add_number(technical, "fret", n->fret);
            add_techniques(notations, technical, *n, !tie_stop, !tie_start);
        }
    }

    const score& s_;
    const musicxml_input& input_;
    const arranged_track& t_;
    const std::vector<measure>& measures_;
    const std::vector<tempo_mark>* tempos_;  // null: the marks are the first part's
    const std::vector<key_mark>& keys_;
    const track_rhythm& rhythm_;
    const voice_rhythm* voice_ = &rhythm_.first;  // the voice being written
    int voice_number_ = 1;
    size_t second_next_ = 0;     // the second voice's first chord not yet written whole
    size_t second_tuplet_ = 0;
    const text_sink& write_;
    const std::vector<note_value> values_;
    const std::vector<note_value> tuplet_values_;  // a quarter of twice the ticks: three of them in two
    const std::vector<uint8_t> starts_;            // per note, the connections that start on it

    pugi::xml_document doc_;
    pugi::xml_node node_;
    size_t m_ = 0;
    size_t next_tempo_ = 0;
    size_t next_key_ = 0;
    size_t next_tuplet_ = 0;
    const key_mark* key_ = nullptr;
    const key_mark* shown_key_ = nullptr;
    chord_line chord_line_;
    std::vector<const arranged_note*> chord_notes_;
    bool stopped_ = false;
};

std::string counted(uint64_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Numbers from 1: part 0 is "P1". The part list and the parts themselves must use the same ids.
std::string part_id(size_t part) { return "P" + std::to_string(part + 1); }

std::string title_of(const score& s, const musicxml_input& input)
{
    // The first track's name serves as the title, else the file name without its directories:
    // "songs/a.mid" gives "a.mid".
    if (!s.tracks.empty() && !s.tracks[0].name.empty())
        return xml_text(s.tracks[0].name);
    std::string name = input.file_name;
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    return xml_text(name);
}

void write_head(const score& s, const musicxml_input& input, const std::vector<const arranged_track*>& parts,
                const text_sink& write)
{
    write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
          "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
          "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
          "<score-partwise version=\"3.1\">\n");
    pugi::xml_document doc;
    const std::string title = title_of(s, input);
    // With no title the whole work element is left out.
    if (!title.empty())
        add_text(doc.append_child("work"), "work-title", title);
    pugi::xml_node encoding = doc.append_child("identification").append_child("encoding");
    add_text(encoding, "software", "QUINTARO");
    pugi::xml_node list = doc.append_child("part-list");
    for (size_t p = 0; p < parts.size(); ++p) {
        const arranged_track& t = *parts[p];
        const std::string id = part_id(p);
        const part_sound sound = sound_of(s, t, input.channels);
        pugi::xml_node part = list.append_child("score-part");
        part.append_attribute("id").set_value(id.c_str());
        const std::string& name = s.tracks[t.index].name;
        add_text(part, "part-name", name.empty() ? "Track " + std::to_string(t.index + 1) : xml_text(name));
        pugi::xml_node instrument = part.append_child("score-instrument");
        instrument.append_attribute("id").set_value((id + "-I1").c_str());
        add_text(instrument, "instrument-name", general_midi_name(sound.program));
        pugi::xml_node midi = part.append_child("midi-instrument");
        // Must equal the id of the score-instrument above, which is how MusicXML links the sound
        // to it.
        midi.append_attribute("id").set_value((id + "-I1").c_str());
        // MusicXML counts channels and programs from 1, so the default program 24 is written as
        // 25.
        add_number(midi, "midi-channel", sound.channel + 1);
        add_number(midi, "midi-program", sound.program + 1);
    }
    // The root element was written as text, so the document's children are printed one by one, a
    // level in.
    for (pugi::xml_node child : doc.children())
        write(print(child, 1));
}

}  // namespace

std::string write_musicxml_parts(const score& s, const musicxml_input& input, const text_sink& write)
{
    const uint64_t quarter = musicxml_divisions(s);
    const bar_grid grid = notation_grid(input.grid, quarter);
    std::vector<const arranged_track*> parts;
    std::vector<track_rhythm> rhythms;
    uint64_t end = 0;
    for (size_t k = 0; k < input.tracks.size(); ++k) {
        const arranged_track& t = input.tracks[k];
        if (t.columns.empty() || t.index >= s.tracks.size())
            continue;
        parts.push_back(&t);
        rhythms.push_back(notated_rhythm(s, t, grid, k < input.voices.size() ? &input.voices[k] : nullptr));
        if (!rhythms.back().first.chords.empty())
            end = std::max(end, rhythms.back().first.chords.back().end);
        // A solo part's second voice is its bass: it may go on after the
        // melody's last note.
        if (k < input.voices.size() && !rhythms.back().second.chords.empty())
            end = std::max(end, rhythms.back().second.chords.back().end);
    }
    // A held note rings no further than the last chord of the first
    // voices: the measures are those the chords cover.
    for (track_rhythm& r : rhythms)
        for (chord_span& c : r.second.chords)
            c.end = std::max(std::min(c.end, end), c.start + 1);
    if (parts.empty())
        return "no track has notes to write";

    // Every part has every measure; the layout stops one past what the
    // budget allows, so a note held for days costs no more than that.
    const uint64_t most_measures = std::max<uint64_t>(input.budget.musicxml_measures / parts.size(), 1);
    std::vector<measure> measures = lay_out_measures(grid, quarter, end, most_measures);
    if (measures.size() > most_measures)
        return "MusicXML of " + counted(parts.size(), "part") + " x more than " + counted(most_measures, "measure") +
               "; too large to write (at most " + counted(input.budget.musicxml_measures, "measure") + " in all parts)";

    uint64_t first_onset = std::numeric_limits<uint64_t>::max();
    for (const track_rhythm& r : rhythms)
        for (const voice_rhythm* v : {&r.first, &r.second})
            if (!v->chords.empty())
                first_onset = std::min(first_onset, v->chords.front().start);
    // The tracks not written (drums, a track of another instrument) count
    // as played: a drum on the downbeat makes the first bar a full one.
    std::vector<bool> written_track(s.tracks.size(), false);
    for (const arranged_track* t : parts)
        written_track[t->index] = true;
    for (size_t k = 0; k < s.tracks.size(); ++k)
        if (!written_track[k] && !s.tracks[k].notes.empty())
            first_onset = std::min(first_onset, s.tracks[k].notes.front().onset);
    if (const uint64_t pickup = pickup_start(measures, grid, quarter, first_onset); pickup > 0) {
        measures[0].length -= pickup - measures[0].start;
        measures[0].start = pickup;
        measures[0].pickup = true;
    }

    bounded_sink bounded(write, input.budget.musicxml_bytes);
    const text_sink sink = [&bounded](std::string_view piece) { return bounded(piece); };
    std::vector<tempo_mark> tempos = tempo_marks(s, end);
    choose_printed(tempos, quarter);
    const std::vector<key_mark> keys = key_marks(s);
    write_head(s, input, parts, sink);
    for (size_t p = 0; p < parts.size(); ++p) {
        if (!sink("  <part id=\"" + part_id(p) + "\">\n"))
            break;
        part_writer writer(s, input, *parts[p], measures, p == 0 ? &tempos : nullptr, keys, rhythms[p], sink);
        if (!writer.run(rhythms[p].first.chords) || !sink("  </part>\n"))
            break;
    }
    sink("</score-partwise>\n");
    return bounded.outcome("MusicXML");
}
