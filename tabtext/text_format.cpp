/*
 * Writes the header, report, marks and technique text of a tablature, and reads the octave,
 * report, marks and technique parts back. The writers define the format: the report and marks
 * readers parse loosely, print the result again with the writer and compare, so wording or order
 * the writer would not produce is refused. The octave reader likewise matches against the writer's
 * own words. Parsing works by taking pieces off the front of a string_view, and no state is kept
 * between calls. A change to a printed word must therefore be carried into its parser.
 */
#include "tabtext/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Folds of this many octaves or more share one slot, so folded_by needs at least max_octaves + 1
// entries. It also bounds the shifts parse_octave_line recognises.
constexpr int max_octaves = 10;

std::string number_text(uint64_t value) { return std::to_string(value); }

// Reads a decimal number at the front of `text` (at most 19 digits, so it
// never overflows) and drops it from `text`.
bool take_number(std::string_view& text, uint64_t& value)
{
    size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 19 && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
        ++digits;
    }
    // A 20th digit refuses the number instead of splitting it in two. On failure the text is left
    // as it was, but value has already been overwritten.
    if (digits == 0 || (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))))
        return false;
    text.remove_prefix(digits);
    return true;
}

// Leaves the text untouched on a mismatch, so a caller can try one prefix after another.
bool take(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::string octaves_text(int shift)
{
    if (shift == 0)
        return "sounding";
    int size = shift < 0 ? -shift : shift;
    std::string text = size == 1 ? "an octave" : std::to_string(size) + " octaves";
    return text + (shift < 0 ? " down" : " up");
}

// "120", "92.31": beats a minute to the hundredth, no trailing zeros.
std::string bpm_text(uint32_t microseconds_per_quarter)
{
    // A tempo of zero would divide by zero below.
    uint64_t us = std::max<uint32_t>(microseconds_per_quarter, 1);
    // 6000000000 is the microseconds in a minute times 100, and us / 2 rounds to the nearest. For
    // 650000 this gives 9231, printed as 92.31.
    uint64_t hundredths = (6000000000ull + us / 2) / us;
    std::string text = std::to_string(hundredths / 100);
    uint64_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        // The tens digit is written even when it is 0: 9205 becomes 92.05, while 9250 becomes
        // 92.5.
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::string meter_text(uint8_t numerator, uint8_t power)
{
    // Large powers are written as an exponent, since shifting a 64-bit value by 64 or more is
    // undefined. A power of 3 takes the other path and gives /8.
    if (power > 30)
        return std::to_string(numerator) + "/2^" + std::to_string(power);
    return std::to_string(numerator) + "/" + std::to_string(1ull << power);
}

// An index beyond the named reasons also reads "unexplained". parse_drop_details searches upward
// from index 0 with these same words, so a text shared by several indexes is credited to the
// lowest.
const char* drop_reason_text(size_t reason)
{
    switch (static_cast<drop_reason>(reason)) {
    case drop_reason::none: return "unexplained";
    case drop_reason::out_of_range: return "out of range";
    case drop_reason::too_many_pitches: return "too many pitches";
    case drop_reason::outside_span: return "outside the span";
    case drop_reason::collision: return "string taken";
    }
    return "unexplained";
}

std::string fold_detail_text(size_t octaves)
{
    if (octaves >= static_cast<size_t>(max_octaves))
        return "by 10 or more octaves";
    return "by " + std::to_string(octaves) + (octaves == 1 ? " octave" : " octaves");
}

std::string left_out_text(uint64_t count, uint16_t channels)
{
    const char* notes = count == 1 ? " note" : " notes";
    // Every channel bit is set except bit 9, counting from 0, which is the General MIDI drum
    // channel. What was left out can then be called drums.
    if (channels == 0xFDFF)
        return number_text(count) + " drum" + notes + " left out";
    return number_text(count) + notes + " on channels not arranged left out";
}

// The total is passed in rather than summed here because parse_report_line must reprint the total
// the text states, even where it differs from the counts. A full line reads "Notes: 10 - 7 played,
// 2 folded (2 by 1 octave), 1 dropped (1 out of range); 3 drum notes left out".
std::string report_with_total(const fate_counts& c, uint16_t channels, uint64_t total)
{
    std::string line;
    if (total == 0 && arranged_total(c) == 0) {
        line = c.left_out ? "No notes on the arranged channels" : "No notes";
    } else {
        line = "Notes: " + number_text(total) + " -";
        const char* separator = " ";
        auto part = [&](std::string text) {
            line += separator;
            line += text;
            separator = ", ";
        };
        if (c.played)
            part(number_text(c.played) + " played");
        if (c.folded) {
            std::string text = number_text(c.folded) + " folded";
            std::string details;
            for (size_t k = 0; k < c.folded_by.size(); ++k)
                if (c.folded_by[k])
                    details += (details.empty() ? "" : ", ") + number_text(c.folded_by[k]) + " " + fold_detail_text(k);
            part(details.empty() ? text : text + " (" + details + ")");
        }
        // merged includes merged_octaves, so 5 merged with 2 into octaves prints 3 unisons and 2
        // octaves. The min keeps the subtraction from wrapping below zero.
        const uint64_t octaves = std::min(c.merged_octaves, c.merged);
        if (c.merged > octaves)
            part(number_text(c.merged - octaves) + " merged into unisons");
        if (octaves)
            part(number_text(octaves) + " merged into octaves");
        if (c.dropped) {
            std::string text = number_text(c.dropped) + " dropped";
            std::string details;
            for (size_t r = 0; r < c.dropped_by.size(); ++r)
                if (c.dropped_by[r])
                    details += (details.empty() ? "" : ", ") + number_text(c.dropped_by[r]) + " " + drop_reason_text(r);
            part(details.empty() ? text : text + " (" + details + ")");
        }
    }
    if (c.left_out)
        line += "; " + left_out_text(c.left_out, channels);
    return line;
}

// The parts inside "( ... )" or of the list after "Notes: N - ",
// split at ", " outside parentheses.
bool split_parts(std::string_view text, std::vector<std::string_view>& parts)
{
    // "7 played, 3 folded (2 by 1 octave, 1 by 2 octaves)" gives two parts, because the second
    // comma stands at depth 1. An empty text gives one empty part, which the callers then refuse
    // for want of a number.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth < 0)
            return false;
        else if (depth == 0 && text[i] == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            parts.push_back(text.substr(start, i - start));
            start = i + 2;
        }
    }
    parts.push_back(text.substr(start));
    return depth == 0;
}

// "(3 by 1 octave, 1 by 2 octaves)" after a count of folded notes.
bool parse_fold_details(std::string_view details, fate_counts& c)
{
    std::vector<std::string_view> parts;
    if (!split_parts(details, parts))
        return false;
    for (std::string_view part : parts) {
        uint64_t count = 0, octaves = 0;
        if (!take_number(part, count) || !take(part, " by "))
            return false;
        // Tested before the plain number, because take_number would accept the 10 and the range
        // check would then refuse it. Singular and plural are both let through here; the reprint
        // in parse_report_line settles which is right.
        if (part == "10 or more octaves")
            octaves = max_octaves;
        else if (!take_number(part, octaves) || octaves >= static_cast<uint64_t>(max_octaves) ||
                 (part != " octave" && part != " octaves"))
            return false;
        // A kind listed twice is summed, so the reprinted line has one entry where the text had
        // two and the comparison fails.
        c.folded_by[octaves] += count;
    }
    return true;
}

bool parse_drop_details(std::string_view details, fate_counts& c)
{
    std::vector<std::string_view> parts;
    if (!split_parts(details, parts))
        return false;
    for (std::string_view part : parts) {
        uint64_t count = 0;
        if (!take_number(part, count) || !take(part, " "))
            return false;
        size_t reason = 0;
        while (reason < c.dropped_by.size() && part != drop_reason_text(reason))
            ++reason;
        if (reason == c.dropped_by.size())
            return false;
        c.dropped_by[reason] += count;
    }
    return true;
}

// "N word (details)": the details without their parentheses.
bool take_details(std::string_view& part, std::string_view& details)
{
    // Missing details are valid and come back empty. Empty parentheses also pass here, but the
    // writer does not print them, so the final comparison refuses the line.
    details = {};
    if (part.empty())
        return true;
    if (!take(part, " (") || part.empty() || part.back() != ')')
        return false;
    details = part.substr(0, part.size() - 1);
    part = {};
    return true;
}

bool parse_report_parts(std::string_view list, fate_counts& c)
{
    std::vector<std::string_view> parts;
    if (!split_parts(list, parts))
        return false;
    for (std::string_view part : parts) {
        uint64_t count = 0;
        std::string_view details;
        if (!take_number(part, count))
            return false;
        if (take(part, " played") && part.empty()) {
            c.played += count;
        } else if (take(part, " folded")) {
            c.folded += count;
            if (!take_details(part, details) || (!details.empty() && !parse_fold_details(details, c)))
                return false;
        } else if (take(part, " merged into unisons") && part.empty()) {
            c.merged += count;
        } else if (take(part, " merged into octaves") && part.empty()) {
            // Counted in both fields, since report_with_total takes merged_octaves to be a part of
            // merged.
            c.merged += count;
            c.merged_octaves += count;
        } else if (take(part, " dropped")) {
            c.dropped += count;
            if (!take_details(part, details) || (!details.empty() && !parse_drop_details(details, c)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Labels run from string 1 upward, while g.open holds string 1 last: with six strings, string 1
// reads open[5]. Callers get one label per string, at least one.
std::vector<std::string> string_labels(const guitar& g)
{
    // The clamp keeps the indexes into g.open within its bounds and leaves labels[highest] valid
    // even for a guitar without strings.
    const int count = std::clamp(string_count(g), 1, max_string_count);
    std::vector<std::string> labels(static_cast<size_t>(count));
    size_t width = 0;
    size_t highest = 0;  // of equal pitches, the string of the lower number
    for (int string = 1; string <= count; ++string) {
        const uint8_t open = g.open[static_cast<size_t>(count - string)];
        labels[static_cast<size_t>(string - 1)] = pitch_class_name(open);
        width = std::max(width, labels[static_cast<size_t>(string - 1)].size());
        // The guitar of old keeps string 1 for it, whatever its tuning.
        if (!g.instrument.empty() && open > g.open[static_cast<size_t>(count - 1 - highest)])
            highest = static_cast<size_t>(string - 1);
    }
    // The tuning's names, as players call the strings with a capo on too.
    bool shared = false;
    // Only first letters are compared, so names that differ further on count as shared too. With E
    // B G D A E from string 1, the top string becomes "e" and can be told from the low E.
    for (size_t i = 0; i < labels.size(); ++i)
        shared = shared || (i != highest && labels[i][0] == labels[highest][0]);
    if (shared)
        labels[highest][0] = static_cast<char>(std::tolower(static_cast<unsigned char>(labels[highest][0])));
    // Padding to a common width makes the staff start at the same position on each line.
    for (std::string& label : labels)
        label.resize(width, ' ');
    return labels;
}

std::string ascii_text(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return out;
}

std::string file_line(const playable_request& request)
{
    return "File: " + (request.file_name.empty() ? std::string("-") : ascii_text(request.file_name));
}

std::string track_line(const score& s, size_t track, uint16_t channels)
{
    std::string line = "Track " + std::to_string(track + 1);
    // A track index past the end still gets a line, with its number alone.
    if (track >= s.tracks.size())
        return line;
    const score_track& t = s.tracks[track];
    if (!t.name.empty())
        line += ": " + ascii_text(t.name);
    for (const score_program_change& p : t.programs) {
        // The first program change on an arranged channel decides, even when its name is empty,
        // and later ones are not looked at. The check against 16 keeps the shift within the
        // channel mask.
        if (p.channel < 16 && (channels >> p.channel & 1u)) {
            std::string instrument = general_midi_name(p.program);
            if (!instrument.empty())
                line += " (" + instrument + ")";
            break;
        }
    }
    return line;
}

std::string instrument_line(const guitar& g)
{
    const int strings = std::clamp(string_count(g), 1, max_string_count);
    return "Instrument: " + ascii_text(g.instrument) + " (" + std::to_string(strings) +
           (strings == 1 ? " string)" : " strings)");
}

std::string tuning_line(const guitar& g)
{
    std::string notes;
    for (size_t i = 0; i < static_cast<size_t>(std::clamp(string_count(g), 1, max_string_count)); ++i)
        notes += (i ? " " : "") + note_name(g.open[i]);
    std::string name = ascii_text(g.tuning);
    // A tuning whose name is just the list of its notes would otherwise print that list twice.
    if (name.empty() || name == notes)
        return "Tuning: " + notes;
    return "Tuning: " + name + " (" + notes + ")";
}

std::string diagrams_head(const guitar& g)
{
    return "Chords (strings " + std::to_string(std::clamp(string_count(g), 1, max_string_count)) + " to 1):";
}

std::string capo_line(const guitar& g)
{
    return g.capo == 0 ? std::string("Capo: none") : "Capo: " + std::to_string(g.capo);
}

std::string transpose_line(int transpose)
{
    // An empty string means there is no line to print. Otherwise a plus is added by hand, as
    // to_string writes only the minus: "+2 semitones", "-1 semitone".
    if (transpose == 0)
        return "";
    return "Transpose: " + std::string(transpose > 0 ? "+" : "") + std::to_string(transpose) +
           (transpose == 1 || transpose == -1 ? " semitone" : " semitones");
}

std::string tempo_line(const score& s)
{
    // 500000 microseconds a quarter is 120 bpm, the MIDI default, kept when no tempo stands at
    // tick 0.
    uint32_t start = 500000;
    size_t i = 0;
    // Of several tempos at tick 0 the last one counts. The loop stops at the first later tick, so
    // it relies on the tempos being sorted.
    for (; i < s.tempos.size() && s.tempos[i].tick == 0; ++i)
        start = s.tempos[i].microseconds_per_quarter;
    bool changes = false;
    for (; i < s.tempos.size(); ++i)
        changes = changes || s.tempos[i].microseconds_per_quarter != start;
    return "Tempo: " + bpm_text(start) + " bpm" + (changes ? ", changes" : "");
}

std::string meter_line(const score& s)
{
    // 4/4, the MIDI default, stands when no meter is given at tick 0; the power is the exponent of
    // two. The scan then follows the same rules as in tempo_line.
    uint8_t numerator = 4, power = 2;
    size_t i = 0;
    for (; i < s.meters.size() && s.meters[i].tick == 0; ++i) {
        numerator = s.meters[i].numerator;
        power = s.meters[i].denominator_power;
    }
    bool changes = false;
    for (; i < s.meters.size(); ++i)
        changes = changes || s.meters[i].numerator != numerator || s.meters[i].denominator_power != power;
    return "Meter: " + meter_text(numerator, power) + (changes ? ", changes" : "");
}

std::string octave_line(octave_choice choice, int shift)
{
    if (choice == octave_choice::automatic)
        return "Octave: auto: " + octaves_text(shift);
    // The written-pitch wording is kept for a shift of exactly -1. Any other shift under that
    // choice prints as a plain shift, so the choice cannot be read back from the line.
    if (choice == octave_choice::written && shift == -1)
        return "Octave: an octave down (written pitch)";
    return "Octave: " + octaves_text(shift);
}

bool parse_octave_line(std::string_view line, octave_reading& reading)
{
    reading = {};
    if (!take(line, "Octave: "))
        return false;
    reading.automatic = take(line, "auto: ");
    std::string_view suffix = " (written pitch)";
    if (line.size() > suffix.size() && line.substr(line.size() - suffix.size()) == suffix) {
        reading.written = true;
        line.remove_suffix(suffix.size());
    }
    // Tries each shift through octaves_text, so reader and writer cannot disagree about the words.
    for (int shift = -max_octaves; shift <= max_octaves; ++shift) {
        if (line == octaves_text(shift)) {
            reading.shift = shift;
            // The writer puts "(written pitch)" only on a non-automatic octave down, so other
            // combinations are refused. The reading stays filled in even then.
            return !(reading.written && (reading.automatic || shift != -1));
        }
    }
    return false;
}

bool column_marks::empty() const
{
    if (dropped || out_of_range)
        return false;
    return std::all_of(folds.begin(), folds.end(), [](uint32_t n) { return n == 0; });
}

// Folds up come first, then folds down, then x, then ?, with smaller moves before larger. One fold
// up an octave, three down two octaves and two dropped notes give "^1v2*3x*2".
void append_marks(std::string& text, const column_marks& marks)
{
    auto item = [&](char symbol, int octaves, uint32_t count) {
        if (count == 0)
            return;
        text += symbol;
        if (octaves)
            text += std::to_string(octaves);
        if (count > 1) {
            text += '*';
            text += std::to_string(count);
        }
    };
    // The slots are centred on marks_max_octaves: a move up by k lies k above the centre and a
    // move down k below it.
    for (int k = 1; k <= marks_max_octaves; ++k)
        item('^', k, marks.folds[static_cast<size_t>(marks_max_octaves + k)]);
    for (int k = 1; k <= marks_max_octaves; ++k)
        item('v', k, marks.folds[static_cast<size_t>(marks_max_octaves - k)]);
    item('x', 0, marks.dropped);
    item('?', 0, marks.out_of_range);
}

bool parse_marks(std::string_view token, column_marks& marks)
{
    marks = {};
    std::string_view rest = token;
    while (!rest.empty()) {
        char symbol = rest[0];
        rest.remove_prefix(1);
        uint64_t octaves = 0, count = 1;
        if (symbol == '^' || symbol == 'v') {
            // A fold symbol needs its octave count even when it is 1, and that count must fit the
            // folds array.
            if (!take_number(rest, octaves) || octaves < 1 || octaves > static_cast<uint64_t>(marks_max_octaves))
                return false;
        } else if (symbol != 'x' && symbol != '?') {
            return false;
        }
        // A count of 1 is written without a star, so "*1" is refused. The upper limit keeps the
        // cast to 32 bits below from losing digits.
        if (take(rest, "*") && (!take_number(rest, count) || count < 2 || count > 0xFFFFFFFFu))
            return false;
        uint32_t n = static_cast<uint32_t>(count);
        int k = static_cast<int>(octaves);
        uint32_t* slot = symbol == '^'   ? &marks.folds[static_cast<size_t>(marks_max_octaves + k)]
                         : symbol == 'v' ? &marks.folds[static_cast<size_t>(marks_max_octaves - k)]
                         : symbol == 'x' ? &marks.dropped
                                         : &marks.out_of_range;
        if (*slot != 0)
            return false;  // each kind once, in the order append_marks writes
        *slot = n;
    }
    // Printing again enforces the order and the number style: "x^1" parses, but prints as "^1x"
    // and is refused. An empty token passes with no marks.
    std::string again;
    append_marks(again, marks);
    return again == token;
}

std::string report_line(const fate_counts& counts, uint16_t channels)
{
    return report_with_total(counts, channels, arranged_total(counts));
}

std::string moved_line(const fate_counts& counts, int shift)
{
    const uint64_t notes = arranged_total(counts);
    // Empty when nothing moved or there are no notes, which callers can take as no line to print.
    if (shift == 0 || notes == 0)
        return {};
    return "Moved: the whole track, " + number_text(notes) + (notes == 1 ? " note, " : " notes, ") + octaves_text(shift);
}

// True means the line is worded as the writer would word it, not that its sums agree. The caller
// must still compare stated_total with the counts.
bool parse_report_line(std::string_view line, uint16_t channels, fate_counts& counts, uint64_t& stated_total)
{
    counts = {};
    stated_total = 0;
    std::string_view rest = line;
    size_t semicolon = rest.find("; ");
    std::string_view tail;
    if (semicolon != std::string_view::npos) {
        tail = rest.substr(semicolon + 2);
        rest = rest.substr(0, semicolon);
        // Only the number is read here. The words after it depend on the channels and are checked
        // by the reprint at the end.
        if (!take_number(tail, counts.left_out))
            return false;
    }
    if (rest == "No notes" || rest == "No notes on the arranged channels") {
        // nothing arranged
    } else if (!take(rest, "Notes: ") || !take_number(rest, stated_total) || !take(rest, " - ") ||
               !parse_report_parts(rest, counts)) {
        return false;
    }
    return report_with_total(counts, channels, stated_total) == line;
}

// Zero means nothing is written before the fret; bends and vibrato go after it, through
// append_technique_suffix. is_technique_prefix must list the same characters.
char technique_prefix(uint8_t technique)
{
    switch (kind_of(technique)) {
    case technique_kind::hammer_on:
        return 'h';
    case technique_kind::pull_off:
        return 'p';
    case technique_kind::slide_up:
        return '/';
    case technique_kind::slide_down:
        return '\\';
    default:
        return 0;
    }
}

bool is_technique_prefix(char c) { return c == 'h' || c == 'p' || c == '/' || c == '\\'; }

void append_technique_suffix(std::string& text, unsigned fret, uint8_t technique, const note_bend* bend)
{
    const technique_kind kind = kind_of(technique);
    // A bend without its data is left out, though vibrato is still written.
    if (is_bend(kind) && bend != nullptr) {
        text += kind == technique_kind::pre_bend || kind == technique_kind::pre_bend_release ? "pb" : "b";
        // The text names the fret that sounds, not the distance: fret 7 bent by 2 is "b9", and
        // released to 0 above the fret it is "b9r7".
        text += std::to_string(fret + bend->target);
        if (has_release(kind)) {
            text += 'r';
            text += std::to_string(fret + bend->release);
        }
    }
    if (has_vibrato(technique))
        text += '~';
}

// Measures the text by writing it, so the width cannot drift from what append_technique_suffix
// prints. A technique of 0 skips that work.
size_t technique_suffix_size(unsigned fret, uint8_t technique, const note_bend* bend)
{
    if (technique == 0)
        return 0;
    std::string text;
    append_technique_suffix(text, fret, technique, bend);
    return text.size();
}

// Takes the text after a fret number and returns how many characters belong to the suffix, 0 when
// there are none. Target and release come back as the printed frets, so the caller must subtract
// the fret to get distances.
size_t parse_technique_suffix(std::string_view text, technique_suffix& suffix)
{
    suffix = technique_suffix{};
    size_t i = 0;
    auto number = [&](unsigned& value) {
        const size_t from = i;
        value = 0;
        // Stops after three digits, which keeps the value small; a fourth digit is left unread for
        // the caller.
        while (i < text.size() && i - from < 3 && text[i] >= '0' && text[i] <= '9')
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        return i > from;
    };
    // A "p" without a "b" after it is a pull-off prefix for a following fret, so it is not taken
    // here.
    const bool pre = text.substr(0, 2) == "pb";
    if (pre || text.substr(0, 1) == "b") {
        const size_t at = i;
        i += pre ? 2 : 1;
        if (!number(suffix.target)) {
            // Without a target fret the letters are not a bend, so they are given back and the
            // result is 0.
            i = at;
        } else {
            suffix.kind = pre ? technique_kind::pre_bend : technique_kind::bend;
            const size_t before_release = i;
            if (i < text.size() && text[i] == 'r') {
                ++i;
                if (number(suffix.release))
                    suffix.kind = pre ? technique_kind::pre_bend_release : technique_kind::bend_release;
                else
                    i = before_release;
            }
        }
    }
    // Vibrato may stand alone or follow a bend, in the order append_technique_suffix writes them.
    if (i < text.size() && text[i] == '~') {
        suffix.vibrato = true;
        ++i;
    }
    return i;
}
