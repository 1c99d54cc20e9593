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

std::string known_names()
{
    std::string list;
    for (const std::string& name : tuning_names())
        list += name + ", ";
    return list;
}

}  // namespace

bool parse_tuning(std::string_view text, guitar& g, std::string& error)
{
    const std::string name = normalised_name(text);
    if (name.empty()) {
        error = "no tuning given (a name such as standard or drop-d, or six notes such as E2 A2 D3 G3 B3 E4)";
        return false;
    }
    for (size_t i = 0; i < std::size(named_tunings); ++i) {
        const bool by_number = i < classic_tuning_count && name.size() == 1 && name[0] == static_cast<char>('0' + i);
        if (name == named_tunings[i].name || by_number) {
            g.tuning = named_tunings[i].name;
            g.open = named_tunings[i].open;
            return true;
        }
    }
    const std::vector<std::string_view> tokens = split_notes(text);
    int pitch = 0;
    std::string spelling, ignored;
    if (tokens.size() == 1 && (all_digits(tokens[0]) || !parse_note(tokens[0], pitch, spelling, ignored))) {
        error = "unknown tuning '" + std::string(text) + "' (" + known_names() +
                "0 to 3 for the first four, or six notes from low to high such as E2 A2 D3 G3 B3 E4)";
        return false;
    }
    if (tokens.size() != guitar_string_count) {
        error = "a tuning takes six notes from low to high, not " + std::to_string(tokens.size()) + " ('" +
                std::string(text) + "')";
        return false;
    }
    std::array<uint8_t, guitar_string_count> open{};
    std::string spelled;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!parse_note(tokens[i], pitch, spelling, error))
            return false;
        open[i] = static_cast<uint8_t>(pitch);
        spelled += (i ? " " : "") + spelling;
    }
    g.tuning = spelled;
    g.open = open;
    return true;
}

const std::vector<std::string>& tuning_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const named_tuning& t : named_tunings)
            list.emplace_back(t.name);
        return list;
    }();
    return names;
}

