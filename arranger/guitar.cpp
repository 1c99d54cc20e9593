#include "arranger/guitar.h"

#include <cstddef>

namespace {

struct named_tuning {
    const char* name;
    std::array<uint8_t, guitar_string_count> open;  // lowest string first
};

// The first four are the classic program's tunings (its numbers 0 to 3),
// at the pitch a real guitar sounds, an octave below that program's
// fretboard.
constexpr named_tuning named_tunings[] = {
    {"standard", {40, 45, 50, 55, 59, 64}},        // E2 A2 D3 G3 B3 E4
    {"drop-d", {38, 45, 50, 55, 59, 64}},          // D2 A2 D3 G3 B3 E4
    {"open-g", {38, 43, 50, 55, 59, 62}},          // D2 G2 D3 G3 B3 D4
    {"d-modal", {38, 45, 50, 55, 57, 62}},         // D2 A2 D3 G3 A3 D4
    {"dadgad", {38, 45, 50, 55, 57, 62}},          // the same notes by their usual name
    {"open-d", {38, 45, 50, 54, 57, 62}},          // D2 A2 D3 F#3 A3 D4
    {"open-e", {40, 47, 52, 56, 59, 64}},          // E2 B2 E3 G#3 B3 E4
    {"open-c", {36, 43, 48, 55, 60, 64}},          // C2 G2 C3 G3 C4 E4
    {"open-a", {40, 45, 52, 57, 61, 64}},          // E2 A2 E3 A3 C#4 E4
    {"half-step-down", {39, 44, 49, 54, 58, 63}},  // Eb2 Ab2 Db3 Gb3 Bb3 Eb4
    {"full-step-down", {38, 43, 48, 53, 57, 62}},  // D2 G2 C3 F3 A3 D4
    {"drop-c", {36, 43, 48, 53, 57, 62}},          // C2 G2 C3 F3 A3 D4
};
constexpr size_t classic_tuning_count = 4;

// Another instrument's tuning: its notes, the last string first, as a
// player of it writes them.
struct other_tuning {
    const char* name;
    const char* notes;
};

// Each instrument's usual tunings, its standard first, and the costs its
// hand works to. A bass's frets are long: four fingers cover four frets
// only by spreading, so a stretch past three is already hard. A ukulele's
// and a mandolin's are short: the hand covers five frets and stretches
// over five as a guitarist's over four. The guitars of seven and eight
// strings keep the six-string's hand on a wider neck.
struct named_instrument {
    const char* name;
    int frets;
    int short_from;
    int stretch;
    int span;
    std::vector<other_tuning> tunings;
};

const std::vector<named_instrument>& named_instruments()
{
    static const std::vector<named_instrument> table = {
        {"guitar", 21, 0, 4, 4, {}},
        {"guitar-7", 24, 0, 4, 4, {{"standard", "B1 E2 A2 D3 G3 B3 E4"}, {"drop-a", "A1 E2 A2 D3 G3 B3 E4"},
                                   {"russian", "D2 G2 B2 D3 G3 B3 D4"}}},
        {"guitar-8", 24, 0, 4, 4, {{"standard", "F#1 B1 E2 A2 D3 G3 B3 E4"}, {"drop-e", "E1 B1 E2 A2 D3 G3 B3 E4"}}},
        {"bass", 20, 0, 3, 4, {{"standard", "E1 A1 D2 G2"}, {"drop-d", "D1 A1 D2 G2"},
                               {"half-step-down", "Eb1 Ab1 Db2 Gb2"}, {"full-step-down", "D1 G1 C2 F2"},
                               {"drop-c", "C1 G1 C2 F2"}, {"tenor", "A1 D2 G2 C3"}}},
        {"bass-5", 24, 0, 3, 4, {{"standard", "B0 E1 A1 D2 G2"}, {"high-c", "E1 A1 D2 G2 C3"},
                                 {"drop-a", "A0 E1 A1 D2 G2"}}},
        {"bass-6", 24, 0, 3, 4, {{"standard", "B0 E1 A1 D2 G2 C3"}}},
        {"ukulele", 15, 0, 5, 5, {{"standard", "G4 C4 E4 A4"}, {"low-g", "G3 C4 E4 A4"}, {"d", "A4 D4 F#4 B4"}}},
        {"baritone-ukulele", 18, 0, 4, 5, {{"standard", "D3 G3 B3 E4"}}},
        {"tenor-guitar", 19, 0, 4, 5, {{"standard", "C3 G3 D4 A4"}, {"chicago", "D3 G3 B3 E4"}}},
        {"mandolin", 20, 0, 5, 5, {{"standard", "G3 D4 A4 E5"}}},
        {"mandola", 20, 0, 4, 5, {{"standard", "C3 G3 D4 A4"}}},
        {"banjo", 22, 5, 4, 4, {{"open-g", "G4 D3 G3 B3 D4"}, {"double-c", "G4 C3 G3 C4 D4"},
                                {"g-modal", "G4 D3 G3 C4 D4"}, {"open-d", "F#4 D3 F#3 A3 D4"}}},
        {"tenor-banjo", 19, 0, 4, 5, {{"standard", "C3 G3 D4 A4"}, {"irish", "G2 D3 A3 E4"}}},
    };
    return table;
}

const named_instrument* find_instrument(std::string_view name)
{
    for (const named_instrument& i : named_instruments())
        if (name == i.name)
            return &i;
    return nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// "Half Step_down" -> "half-step-down": case, and spaces or underscores
// between the words, make no difference.
std::string normalised_name(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const bool joint = c == ' ' || c == '\t' || c == '_' || c == '-';
        if (joint) {
            if (!out.empty() && out.back() != '-')
                out += '-';
        } else {
            out += lower(c);
        }
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

std::vector<std::string_view> split_notes(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !is_separator(text[i]))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A note name ("E2", "f#3", "Bb-1") or a MIDI number ("40"). The spelling
// is kept for the guitar's name, tidied: "f#3" -> "F#3".
bool parse_note(std::string_view token, int& pitch, std::string& spelling, std::string& error)
{
    const std::string quoted = "'" + std::string(token) + "'";
    if (all_digits(token)) {
        if (token.size() > 3 || std::stoi(std::string(token)) > 127) {
            error = quoted + " is outside MIDI notes 0 to 127";
            return false;
        }
        pitch = std::stoi(std::string(token));
        spelling = note_name(pitch);
        return true;
    }
    static constexpr int letter_class[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const char letter = lower(token[0]);
    if (letter < 'a' || letter > 'g') {
        error = quoted + " is not a note name (a letter A to G, then # or b, then an octave number, as in F#2)";
        return false;
    }
    int value = letter_class[letter - 'a'];
    spelling.assign(1, static_cast<char>(letter - 'a' + 'A'));
    size_t i = 1;
    if (i < token.size() && (token[i] == '#' || token[i] == 'b')) {
        value += token[i] == '#' ? 1 : -1;
        spelling += token[i];
        ++i;
    }
    std::string_view octave = token.substr(i);
    const bool negative = !octave.empty() && octave[0] == '-';
    if (negative)
        octave.remove_prefix(1);
    if (octave.empty()) {
        error = quoted + " needs an octave number, as in " + spelling + "2";
        return false;
    }
    if (!all_digits(octave)) {
        error = quoted + " is not a note name (a letter A to G, then # or b, then an octave number, as in F#2)";
        return false;
    }
    const int number = octave.size() > 2 ? 100 : std::stoi(std::string(octave));
    const int midi = (negative ? -number + 1 : number + 1) * 12 + value;
    if (midi < 0 || midi > 127) {
        error = quoted + " is outside MIDI notes 0 to 127 (C-1 to G9)";
        return false;
    }
    pitch = midi;
    spelling += negative ? "-" : "";
    spelling += std::to_string(number);
    return true;
}

std::string known_names(std::string_view instrument)
{
    std::string list;
    for (const std::string& name : tuning_names(instrument))
        list += name + ", ";
    return list;
}

}  // namespace

bool parse_tuning(std::string_view text, guitar& g, std::string& error)
{
    const std::string name = normalised_name(text);
    const named_instrument* other = g.instrument.empty() ? nullptr : find_instrument(g.instrument);
    if (other != nullptr && other->tunings.empty())
        other = nullptr;  // the guitar, by its own table
    if (name.empty()) {
        error = other != nullptr ? "no tuning given (a name such as standard, or notes such as " +
                                       std::string(other->tunings[0].notes) + ")"
                                 : "no tuning given (a name such as standard or drop-d, or six notes such as E2 A2 D3 G3 B3 E4)";
        return false;
    }
    const std::vector<std::string_view> tokens = split_notes(text);
    int pitch = 0;
    std::string spelling, ignored;
    if (other != nullptr) {
        for (const other_tuning& t : other->tunings) {
            if (name != t.name)
                continue;
            guitar tuned = g;
            if (!parse_tuning(t.notes, tuned, error))
                return false;
            g.open = tuned.open;
            g.strings = tuned.strings;
            g.tuning = t.name;
            return true;
        }
        if (tokens.size() == 1 && (all_digits(tokens[0]) || !parse_note(tokens[0], pitch, spelling, ignored))) {
            error = "unknown tuning '" + std::string(text) + "' for the " + g.instrument + " (" + known_names(g.instrument) +
                    "or one to ten notes such as " + other->tunings[0].notes + ")";
            return false;
        }
    } else {
        for (size_t i = 0; i < std::size(named_tunings); ++i) {
            const bool by_number = i < classic_tuning_count && name.size() == 1 && name[0] == static_cast<char>('0' + i);
            if (name == named_tunings[i].name || by_number) {
                g.tuning = named_tunings[i].name;
                g.open = {};
                std::copy(named_tunings[i].open.begin(), named_tunings[i].open.end(), g.open.begin());
                g.strings = guitar_string_count;
                return true;
            }
        }
        if (tokens.size() == 1 && (all_digits(tokens[0]) || !parse_note(tokens[0], pitch, spelling, ignored))) {
            error = "unknown tuning '" + std::string(text) + "' (" + known_names({}) +
                    "0 to 3 for the first four, or six notes from low to high such as E2 A2 D3 G3 B3 E4)";
            return false;
        }
    }
    if (tokens.size() > max_string_count) {
        error = "a tuning takes one to ten notes, the lowest string first, not " + std::to_string(tokens.size()) + " ('" +
                std::string(text) + "')";
        return false;
    }
    std::array<uint8_t, max_string_count> open{};
    std::string spelled;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!parse_note(tokens[i], pitch, spelling, error))
            return false;
        open[i] = static_cast<uint8_t>(pitch);
        spelled += (i ? " " : "") + spelling;
    }
    g.tuning = spelled;
    g.open = open;
    g.strings = static_cast<int>(tokens.size());
    return true;
}

const std::vector<std::string>& tuning_names(std::string_view instrument)
{
    static const std::vector<std::string> guitar_names = [] {
        std::vector<std::string> list;
        for (const named_tuning& t : named_tunings)
            list.emplace_back(t.name);
        return list;
    }();
    static const std::vector<std::vector<std::string>> others = [] {
        std::vector<std::vector<std::string>> lists;
        for (const named_instrument& i : named_instruments()) {
            lists.emplace_back();
            for (const other_tuning& t : i.tunings)
                lists.back().emplace_back(t.name);
        }
        return lists;
    }();
    const std::vector<named_instrument>& table = named_instruments();
    for (size_t i = 0; i < table.size(); ++i)
        if (instrument == table[i].name && !table[i].tunings.empty())
            return others[i];
    return guitar_names;
}

const std::vector<std::string>& instrument_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const named_instrument& i : named_instruments())
            list.emplace_back(i.name);
        return list;
    }();
    return names;
}

bool instrument_of(std::string_view text, guitar& g, std::string& error)
{
    const std::string name = normalised_name(text);
    const named_instrument* found = find_instrument(name);
    if (found == nullptr) {
        std::string list;
        for (const std::string& n : instrument_names())
            list += (list.empty() ? "" : ", ") + n;
        error = "unknown instrument '" + std::string(text) + "' (" + list + " or auto)";
        return false;
    }
    guitar made;
    made.instrument = found->name;
    made.frets = found->frets;
    made.short_from = found->short_from;
    made.stretch = found->stretch;
    made.span = found->span;
    if (!found->tunings.empty() && !parse_tuning(found->tunings[0].name, made, error))
        return false;
    g = made;
    return true;
}

guitar instrument_for_program(int program)
{
    guitar g;
    std::string ignored;
    // Programs 32 to 39 counted from 0: Acoustic Bass to Synth Bass 2.
    if (program >= 32 && program <= 39)
        instrument_of("bass", g, ignored);
    else
        instrument_of("guitar", g, ignored);
    return g;
}
