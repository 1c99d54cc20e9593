/*
 * Reads the wheel events of one track as bends and vibrato, then marks slides, hammer-ons and
 * pull-offs between notes that follow on one string. mark_techniques drives it in two passes:
 * shape_of gives each fretted note its own kind, then a walk over the columns joins neighbours.
 * The second pass decides from the kinds the first one wrote, and a slide may take back a bend, so
 * the order cannot be swapped. technique_reader keeps pointers into the score, which must outlive
 * it unchanged.
 */
#include "arranger/technique.h"

#include <algorithm>
#include <array>

#include "arranger/fingering.h"
#include "arranger/technique_marks.h"

const note_bend* find_bend(const std::vector<note_bend>& bends, uint32_t note)
{
    auto at = std::lower_bound(bends.begin(), bends.end(), note,
                               [](const note_bend& b, uint32_t n) { return b.note < n; });
    // lower_bound may stop at a later note's bend, so the index is compared before it counts as
    // found. The pointer lasts until the vector changes.
    return at != bends.end() && at->note == note ? &*at : nullptr;
}

namespace {

constexpr size_t channels = 16;
constexpr int most_semitones = 24;

// Cents to the nearest whole semitone, halves away from the centre.
int semitones(int cents) { return cents >= 0 ? (cents + 50) / 100 : -((-cents + 50) / 100); }

}  // namespace

technique_reader::technique_reader(const score& s, size_t track) : wheel_(channels), modulation_(channels)
{
    // A track past the end leaves track_ null, and shape_of then answers with an empty shape.
    if (track >= s.tracks.size())
        return;
    score_ = &s;
    track_ = &s.tracks[track];
    const std::vector<score_control>& controls = track_->controls;
    // Indices are stored in 4 bytes, hence the bound on i.
    for (size_t i = 0; i < controls.size() && i < UINT32_MAX; ++i) {
        // Any control that is not the pitch wheel is filed as modulation. The channel is the index
        // itself, so it must be below 16.
        const score_control& c = controls[i];
        (c.kind == static_cast<uint64_t>(score_control_kind::pitch_wheel) ? wheel_ : modulation_)[c.channel].push_back(
            static_cast<uint32_t>(i));
    }
    // The reader keeps a track's events in tick order; a score built by
    // hand may not.
    const auto by_tick = [&](uint32_t a, uint32_t b) { return controls[a].tick < controls[b].tick; };
    // A stable sort keeps events of one tick in their given order, so the last of them is still
    // the one in force. The searches in shape_of need ascending ticks.
    for (auto* lists : {&wheel_, &modulation_})
        for (std::vector<uint32_t>& list : *lists)
            if (!std::is_sorted(list.begin(), list.end(), by_tick))
                std::stable_sort(list.begin(), list.end(), by_tick);
}

// The wheel's bend in cents through the channel's range in force at the
// event, whichever track set it (the score keeps them by channel, then
// tick, so a file of many tracks costs each track its own events).
int technique_reader::cents_of(const score_control& c) const
{
    const std::vector<score_bend_range>& ranges = score_->bend_ranges;
    const auto key = [](uint64_t channel, uint64_t tick) { return std::pair<uint64_t, uint64_t>(channel, tick); };
    auto after = std::upper_bound(ranges.begin(), ranges.end(), key(c.channel, c.tick),
                                  [&](const std::pair<uint64_t, uint64_t>& at, const score_bend_range& r) {
                                      return at < key(r.channel, r.tick);
                                  });
    // The entry before `after` is the last one at or before the event, but it may belong to a
    // lower channel, which means this channel has no range yet.
    const bool found = after != ranges.begin() && std::prev(after)->channel == c.channel;
    const int64_t range = found ? std::prev(after)->cents : default_bend_range;
    // 8192 is the wheel's centre. With a range of 200 cents, a value of 12288 gives 4096 * 200 /
    // 8192 = 100 cents.
    return static_cast<int>((static_cast<int64_t>(c.value) - 8192) * range / 8192);
}

note_shape technique_reader::shape_of(const score_note& note, technique_cursor* cursor) const
{
    note_shape shape;
    if (track_ == nullptr || note.channel >= channels)
        return shape;
    const std::vector<score_control>& controls = track_->controls;
    // The end is exclusive: a wheel reset on the tick where the note stops is not taken for a
    // release. A note of no duration gets just the state at its onset.
    const uint64_t onset = note.onset, end = note.onset + note.duration;
    // The first event of `list` after the onset: stepped on from the
    // cursor's place when the onset lies at or past it, else searched.
    auto first_after = [&](const std::vector<uint32_t>& list, size_t* at) {
        auto from = list.begin();
        // The cursor's place is used only if the event before it is not past the onset; otherwise
        // the search starts from the beginning, so notes out of order still come out right.
        if (at != nullptr && *at <= list.size() && (*at == 0 || controls[list[*at - 1]].tick <= onset)) {
            from = list.begin() + static_cast<std::ptrdiff_t>(*at);
            for (int steps = 0; from != list.end() && controls[*from].tick <= onset && steps < 16; ++steps)
                ++from;
        }
        // After 16 steps without passing the onset, a binary search covers the rest, which bounds
        // the cost of a long gap between notes.
        auto found = from != list.end() && controls[*from].tick <= onset
                         ? std::upper_bound(from, list.end(), onset,
                                            [&](uint64_t tick, uint32_t i) { return tick < controls[i].tick; })
                         : from;
        if (at != nullptr)
            *at = static_cast<size_t>(found - list.begin());
        return found;
    };
    const size_t channel = note.channel;

    const std::vector<uint32_t>& m = modulation_[note.channel];
    auto mod = first_after(m, cursor ? &cursor->modulation[channel] : nullptr);
    shape.vibrato = mod != m.begin() && controls[*std::prev(mod)].value > 0;
    for (size_t read = 0; !shape.vibrato && mod != m.end() && controls[*mod].tick < end && read < wheel_events_read;
         ++mod, ++read)
        shape.vibrato = controls[*mod].value > 0;

    const std::vector<uint32_t>& w = wheel_[note.channel];
    auto next = first_after(w, cursor ? &cursor->wheel[channel] : nullptr);
    const int at_onset = next == w.begin() ? 0 : cents_of(controls[*std::prev(next)]);
    // low_after_onset stays at INT32_MAX when no event is read during the note, which later means
    // no release for a pre-bend.
    int peak = at_onset, lowest = at_onset, low_after_peak = at_onset, low_after_onset = INT32_MAX;
    int turns = 0, direction = 0, last = at_onset;
    for (size_t read = 0; next != w.end() && controls[*next].tick < end && read < wheel_events_read; ++next, ++read) {
        const int v = cents_of(controls[*next]);
        // Only a strictly higher value restarts the low. Cents of 200, 100, 200 keep the low of
        // 100, giving a bend of 2 released to 1.
        if (v > peak) {
            peak = v;
            low_after_peak = v;
        }
        low_after_peak = std::min(low_after_peak, v);
        low_after_onset = std::min(low_after_onset, v);
        lowest = std::min(lowest, v);
        const int d = v > last ? 1 : v < last ? -1 : 0;
        // Repeated values leave the direction alone, so a pause in the wheel is no turn. Cents of
        // 30, -30, 30, -30 turn three times.
        if (d != 0 && direction != 0 && d != direction)
            ++turns;
        if (d != 0)
            direction = d;
        last = v;
    }
    shape.highest = semitones(peak);
    shape.lowest = semitones(lowest);
    const int pre = semitones(at_onset);
    if (pre >= 1) {
        shape.kind = technique_kind::pre_bend;
        shape.target = static_cast<uint8_t>(std::min(pre, most_semitones));
        // The low is compared with the capped target, so a release is always below it: a wheel
        // falling from 30 semitones to 26 is a plain pre-bend of 24.
        if (low_after_onset != INT32_MAX && semitones(low_after_onset) < std::min(pre, most_semitones)) {
            shape.kind = technique_kind::pre_bend_release;
            shape.release = static_cast<uint8_t>(std::max(0, semitones(low_after_onset)));
        }
    } else if (semitones(peak) >= 1) {
        const int target = std::min(semitones(peak), most_semitones);
        shape.kind = technique_kind::bend;
        shape.target = static_cast<uint8_t>(target);
        if (semitones(low_after_peak) < target) {
            shape.kind = technique_kind::bend_release;
            // A wheel let down below its centre counts as back at the note's own fret, 0.
            shape.release = static_cast<uint8_t>(std::max(0, semitones(low_after_peak)));
        }
    } else if (turns >= 3 && shape.lowest == 0) {
        // Reached only when neither the onset nor the peak rounds to a semitone, so a wider wobble
        // upwards is written as a bend instead.
        shape.vibrato = true;
    }
    return shape;
}

void mark_techniques(arranged_track& t, const score& s, const arrange_settings& settings)
{
    t.bends.clear();
    if (!settings.techniques || t.index >= s.tracks.size())
        return;
    const score_track& track = s.tracks[t.index];
    const technique_reader reader(s, t.index);
    technique_cursor cursor;
    const int program = arranged_program(track, settings.channels);
    // These are General MIDI's guitar programs, counted from 0. Legato on other instruments makes
    // no hammer-on or pull-off.
    const bool guitar_program = program >= 24 && program <= 31;
    const uint64_t strum = strum_ticks(settings, s.division);
    // The widest fret distance still taken as one hand position: a span of 4 gives 3.
    const int reach = std::max(1, settings.span - 1);

    auto source_of = [&](const arranged_note& n) -> const score_note* {
        return n.source < track.notes.size() ? &track.notes[n.source] : nullptr;
    };
    auto on_string = [](const arranged_note& n) {
        // The string is checked too because it indexes `previous` below.
        return (n.fate == note_fate::played || n.fate == note_fate::folded) && n.string >= 1 &&
               n.string <= max_string_count;
    };

    // The bends first, into a side list by note; a slide may take one back.
    std::vector<note_bend> bends;
    // The notes of a chord share their channel's wheels: one reading each.
    struct last_reading {
        uint64_t onset = UINT64_MAX;
        uint32_t duration = 0;
        note_shape shape;
    };
    std::array<last_reading, 16> last{};
    for (size_t i = 0; i < t.notes.size(); ++i) {
        arranged_note& n = t.notes[i];
        n.technique = 0;
        const score_note* source = source_of(n);
        if (!on_string(n) || source == nullptr)
            continue;
        last_reading& seen = last[source->channel & 15u];
        // Onset and duration fix the shape within a channel, so a match can reuse it.
        if (seen.onset != source->onset || seen.duration != source->duration) {
            seen.onset = source->onset;
            seen.duration = source->duration;
            seen.shape = reader.shape_of(*source, &cursor);
        }
        const note_shape& shape = seen.shape;
        n.technique = make_technique(shape.kind, shape.vibrato);
        if (is_bend(shape.kind))
            bends.push_back({static_cast<uint32_t>(i), shape.target, shape.release});
    }

    // Then what joins notes that follow on one string.
    std::array<uint32_t, max_string_count + 1> previous;
    // UINT32_MAX marks a string with no note yet; strings count from 1, so slot 0 is unused.
    previous.fill(UINT32_MAX);
    std::vector<uint32_t> unbent;  // notes whose bend a slide took
    for (const arranged_column& column : t.columns) {
        const size_t begin = std::min<size_t>(column.first, t.notes.size());
        const size_t end = std::min<size_t>(size_t{column.first} + column.count, t.notes.size());
        size_t strung = 0;
        for (size_t i = begin; i < end; ++i)
            strung += on_string(t.notes[i]);
        for (size_t i = begin; i < end; ++i) {
            arranged_note& b = t.notes[i];
            if (!on_string(b))
                continue;
            const uint32_t before = previous[b.string];
            // Updated before the tests below, so a chord note or a bent note still becomes the
            // predecessor of the next note on its string.
            previous[b.string] = static_cast<uint32_t>(i);
            // Only a note alone in its column is joined, and one with a bend of its own keeps it.
            if (before == UINT32_MAX || strung != 1 || kind_of(b.technique) != technique_kind::none)
                continue;
            const arranged_note& a = t.notes[before];
            const score_note* sa = source_of(a);
            const score_note* sb = source_of(b);
            if (sa == nullptr || sb == nullptr || sa->channel != sb->channel || sb->onset <= sa->onset || a.fret == b.fret)
                continue;
            const int interval = int{b.fret} - int{a.fret};
            const uint64_t a_end = sa->onset + sa->duration;
            const bool up = interval > 0;
            technique_kind joined = technique_kind::none;
            const technique_kind a_kind = kind_of(a.technique);
            if (sb->onset <= a_end + strum && int{b.sounding} - int{a.sounding} == interval) {
                // Read again because the lowest point is not stored on the note. No cursor is
                // passed, as this note lies behind the first pass. Fret 5 bent up 2 semitones and
                // followed by fret 7 is a slide up; fret 7 with the wheel down to -2 and then fret
                // 5 is a slide down.
                const note_shape shape = reader.shape_of(*sa);
                if ((up && a_kind == technique_kind::bend && shape.target == interval) ||
                    (!up && a_kind == technique_kind::none && shape.lowest == interval))
                    joined = up ? technique_kind::slide_up : technique_kind::slide_down;
            }
            if (joined == technique_kind::none && guitar_program && sb->onset < a_end && !is_bend(a_kind)) {
                // With a reach of 3, fret 5 to 7 is a hammer-on and 5 to 10 a slide; an open
                // string at either end counts as near at any distance.
                const bool near = std::abs(interval) <= reach || a.fret == 0 || b.fret == 0;
                joined = near ? (up ? technique_kind::hammer_on : technique_kind::pull_off)
                              : (up ? technique_kind::slide_up : technique_kind::slide_down);
            }
            if (joined == technique_kind::none)
                continue;
            if (is_bend(a_kind)) {
                // The wheel's rise was the slide itself, so the first note loses its bend but
                // keeps its vibrato.
                t.notes[before].technique = make_technique(technique_kind::none, has_vibrato(a.technique));
                unbent.push_back(before);
            }
            b.technique = make_technique(joined, has_vibrato(b.technique));
        }
    }
    if (!unbent.empty()) {
        // Joins on different strings can interleave, so the indices may arrive out of order, and
        // binary_search needs them sorted.
        std::sort(unbent.begin(), unbent.end());
        std::erase_if(bends, [&](const note_bend& bend) { return std::binary_search(unbent.begin(), unbent.end(), bend.note); });
    }
    t.bends = std::move(bends);
}
