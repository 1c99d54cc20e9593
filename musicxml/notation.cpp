/*
 * Turns pitches, chord names and raw text into the forms MusicXML needs. Pitches are spelled from
 * fixed sharp and flat tables, while a chord name is consumed from the left: root, then quality,
 * then an optional bass after a slash, with the quality looked up in a shared constant table. Text
 * cleaning is separate and works byte by byte, keeping valid UTF-8 and reading other high bytes as
 * Latin-1. The functions keep no state between calls apart from the constant tables.
 */
#include "musicxml/notation.h"

#include <array>
#include <cstdint>

// Negative fifths select flat spellings; zero and above select sharps. For example, 61 becomes D
// with alter -1 when fifths is -1, and C with alter 1 when it is 0, both in octave 4.
spelled_pitch spell_pitch(int midi, int fifths)
{
    static constexpr std::array<char, 12> sharp_step = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static constexpr std::array<int, 12> sharp_alter = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    static constexpr std::array<char, 12> flat_step = {'C', 'D', 'D', 'E', 'E', 'F', 'G', 'G', 'A', 'A', 'B', 'B'};
    static constexpr std::array<int, 12> flat_alter = {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0};
    // The second modulo keeps the index in 0 to 11 for negative input, since C++ remainders take
    // the sign of the dividend: -1 gives 11.
    const int pc = ((midi % 12) + 12) % 12;
    // Subtracting pc first makes the division exact, so it also holds below zero: 60 gives 4 and
    // -1 gives -2. Neither table spells a note across the B to C boundary, so the octave needs no
    // correction.
    const int octave = (midi - pc) / 12 - 1;
    if (fifths < 0)
        return {flat_step[static_cast<size_t>(pc)], flat_alter[static_cast<size_t>(pc)], octave};
    return {sharp_step[static_cast<size_t>(pc)], sharp_alter[static_cast<size_t>(pc)], octave};
}

namespace {

// Consumes one note name from the front of text and leaves the remainder for the caller. On
// failure, text, step and alter are all untouched.
bool read_note(std::string_view& text, char& step, int& alter)
{
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return false;
    step = text[0];
    text.remove_prefix(1);
    alter = 0;
    if (!text.empty() && (text[0] == '#' || text[0] == 'b')) {
        alter = text[0] == '#' ? 1 : -1;
        text.remove_prefix(1);
    }
    return true;
}

struct kind_entry {
    std::string_view suffix;
    const char* kind;
    std::vector<harmony_degree> degrees;
};

// Every quality harmony names, as a MusicXML kind and the degrees it adds.
const std::vector<kind_entry>& kinds()
{
    // Lookup compares whole suffixes, so the order of entries does not matter, but each suffix
    // must be unique or the later one is never reached.
    static const std::vector<kind_entry> table = {
        {"", "major", {}},
        {"m", "minor", {}},
        {"5", "power", {}},
        {"sus4", "suspended-fourth", {}},
        {"sus2", "suspended-second", {}},
        {"dim", "diminished", {}},
        {"aug", "augmented", {}},
        {"7", "dominant", {}},
        {"m7", "minor-seventh", {}},
        {"maj7", "major-seventh", {}},
        {"m7b5", "half-diminished", {}},
        {"dim7", "diminished-seventh", {}},
        {"6", "major-sixth", {}},
        {"m6", "minor-sixth", {}},
        {"add9", "major", {{9, 0, "add"}}},
        {"m(add9)", "minor", {{9, 0, "add"}}},
        {"7sus4", "suspended-fourth", {{7, -1, "add"}}},
        {"9", "dominant-ninth", {}},
        {"m9", "minor-ninth", {}},
        {"maj9", "major-ninth", {}},
        {"m(maj7)", "major-minor", {}},
        {"7#5", "augmented-seventh", {}},
        {"7b9", "dominant", {{9, -1, "add"}}},
        {"7#9", "dominant", {{9, 1, "add"}}},
        {"6/9", "major-sixth", {{9, 0, "add"}}},
        {"7b5", "dominant", {{5, -1, "alter"}}},
        {"7sus2", "suspended-second", {{7, -1, "add"}}},
        {"add11", "major", {{11, 0, "add"}}},
        {"11", "dominant-11th", {{3, 0, "subtract"}}},
        {"m11", "minor-11th", {}},
        {"13", "dominant", {{13, 0, "add"}}},
        {"maj7#11", "major-seventh", {{11, 1, "add"}}},
    };
    return table;
}

}  // namespace

// Returns false only when no root can be read. "Am7/G" yields root A, quality "m7" and bass G.
bool parse_chord_name(std::string_view name, harmony_parts& out)
{
    out = harmony_parts{};
    std::string_view rest = name;
    if (!read_note(rest, out.root_step, out.root_alter))
        return false;
    std::string_view quality = rest;
    // The bass follows the last slash ("6/9" holds one of its own).
    if (const size_t slash = rest.rfind('/'); slash != std::string_view::npos) {
        quality = rest.substr(0, slash);
        std::string_view bass = rest.substr(slash + 1);
        // Nothing may follow the bass note. In "C6/9" the text after the slash is not a note, so
        // "6/9" is restored as the quality; "C6/9/E" splits at the last slash and keeps both.
        // bass_step may be written even when this test fails, so has_bass decides whether it
        // counts.
        if (read_note(bass, out.bass_step, out.bass_alter) && bass.empty())
            out.has_bass = true;
        else
            quality = rest;  // not a bass note: the whole rest is the quality's text
    }
    // An unlisted quality still succeeds: it keeps this kind, its original text and no added
    // degrees.
    out.kind = "other";
    out.kind_text = std::string(quality);
    for (const kind_entry& k : kinds()) {
        if (quality == k.suffix) {
            out.kind = k.kind;
            out.degrees = k.degrees;
            break;
        }
    }
    return true;
}

namespace {

void append_code_point(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of a well-formed UTF-8 sequence at `p` holding a character XML
// accepts, or 0.
size_t utf8_sequence(std::string_view s, size_t p, uint32_t& c)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b = byte(p);
    size_t n = 0;
    uint32_t min = 0;
    // Lead bytes 0xC0 and 0xC1 are excluded because they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; min = 0x10000; }
    else return 0;
    if (p + n > s.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (byte(p + i) & 0x3F);
    }
    // The minimum rejects overlong three- and four-byte forms that the lead byte alone does not
    // reveal.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return 0;
    return n;
}

}  // namespace

std::string xml_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t p = 0; p < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[p]);
        if (b < 0x80) {
            // Control characters other than tab, newline and carriage return are not allowed in
            // XML 1.0, so each becomes a space.
            out += (b < 0x20 && b != '\t' && b != '\n' && b != '\r') ? ' ' : static_cast<char>(b);
            ++p;
            continue;
        }
        uint32_t c = 0;
        if (const size_t n = utf8_sequence(bytes, p, c); n > 0) {
            out.append(bytes.substr(p, n));
            p += n;
            continue;
        }
        // Latin-1: the C1 controls are not characters a name holds.
        append_code_point(out, b < 0xA0 ? uint32_t{' '} : uint32_t{b});
        // Only one byte is skipped, so a valid sequence starting right after a bad byte is still
        // recognised.
        ++p;
    }
    return out;
}
