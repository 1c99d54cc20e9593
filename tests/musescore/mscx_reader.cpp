/*
 * Reads the notes of a MuseScore file or a MusicXML file into plain lists that tests can compare.
 * Both readers walk the XML in document order with a running time position and give each note its
 * measure index, start, pitch, string, fret and whether a tie leads into it. Times are exact
 * fractions of a whole note, so tuplets add up without rounding. The fraction functions at the top
 * serve both readers, while the duration helpers belong to read_mscx alone, since MusicXML states
 * durations as numbers.
 */
#include "tests/musescore/mscx_reader.h"

#include <cstdlib>
#include <map>
#include <numeric>
#include <stdexcept>

#include <pugixml.hpp>

namespace {

// Moves the sign to the numerator and divides by the common divisor: 6/-8 becomes -3/4. Zero over
// d becomes 0/1, since gcd(0, d) is d.
fraction reduce(int64_t n, int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const int64_t g = std::gcd(n < 0 ? -n : n, d);
    return g > 1 ? fraction{n / g, d / g} : fraction{n, d};
}

}  // namespace

fraction operator+(fraction a, fraction b) { return reduce(a.n * b.d + b.n * a.d, a.d * b.d); }
fraction operator*(fraction a, fraction b) { return reduce(a.n * b.n, a.d * b.d); }
// Cross-multiplying makes an unreduced 4/4 equal to 1/1.
bool operator==(fraction a, fraction b) { return a.n * b.d == b.n * a.d; }
// Cross-multiplying keeps the order only while both denominators are positive, which reduce() sees
// to for the results of arithmetic.
bool operator<(fraction a, fraction b) { return a.n * b.d < b.n * a.d; }
std::string to_string(fraction f) { return std::to_string(f.n) + "/" + std::to_string(f.d); }

fraction parse_fraction(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
        throw std::runtime_error("mscx: not a fraction: '" + text + "'");
    // atoll gives 0 for text without digits too, so "3/x" is rejected like "3/0".
    const int64_t d = std::atoll(text.c_str() + slash + 1);
    if (d == 0)
        throw std::runtime_error("mscx: a fraction over 0: '" + text + "'");
    return reduce(std::atoll(text.substr(0, slash).c_str()), d);
}

namespace {

fraction value_of(const std::string& type, const fraction& measure_length)
{
    static const std::map<std::string, fraction> values = {
        {"long", {4, 1}},      {"breve", {2, 1}},    {"whole", {1, 1}},    {"half", {1, 2}},
        {"quarter", {1, 4}},   {"eighth", {1, 8}},   {"16th", {1, 16}},    {"32nd", {1, 32}},
        {"64th", {1, 64}},     {"128th", {1, 128}},  {"256th", {1, 256}},  {"512th", {1, 512}},
        {"1024th", {1, 1024}},
    };
    // A "measure" rest has no length of its own: in a bar of 3/4 it takes 3/4.
    if (type == "measure")
        return measure_length;
    const auto found = values.find(type);
    if (found == values.end())
        throw std::runtime_error("mscx: unknown durationType '" + type + "'");
    return found->second;
}

// The time a chord or rest takes in its voice.
fraction duration_of(const pugi::xml_node& element, const fraction& measure_length, const fraction& tuplet)
{
    // An explicit duration is taken as written; neither dots nor the tuplet ratio are applied to
    // it.
    if (const pugi::xml_node given = element.child("duration"))
        return parse_fraction(given.text().get());
    fraction v = value_of(element.child_value("durationType"), measure_length);
    const int dots = element.child("dots").text().as_int(0);
    fraction dotted = v;
    // Each dot adds half of what the one before added. A quarter with two dots is 1/4 + 1/8 + 1/16
    // = 7/16, and inside a triplet (2/3) it takes 7/24.
    fraction add = v;
    for (int i = 0; i < dots; ++i) {
        add = add * fraction{1, 2};
        dotted = dotted + add;
    }
    return dotted * tuplet;
}

}  // namespace

mscx_score read_mscx(const std::string& path)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed)
        throw std::runtime_error("mscx: " + path + ": " + parsed.description());
    const pugi::xml_node score = doc.child("museScore").child("Score");
    if (!score)
        throw std::runtime_error("mscx: " + path + " holds no museScore/Score");

    // Parts and their music lie apart in the file: a Part names a staff id, and the Staff directly
    // under Score holds the measures. The nodes are handles into doc and valid only as long as it
    // lives.
    std::map<std::string, pugi::xml_node> staves;
    for (pugi::xml_node staff : score.children("Staff"))
        staves[staff.attribute("id").value()] = staff;

    mscx_score out;
    out.version = doc.child("museScore").child_value("programVersion");
    std::vector<mscx_part>& parts = out.parts;
    for (pugi::xml_node part_node : score.children("Part")) {
        mscx_part part;
        part.name = part_node.child_value("trackName");
        for (pugi::xml_node s : part_node.child("Instrument").child("StringData").children("string"))
            part.open_strings.push_back(s.text().as_int());
        const std::string id = part_node.child("Staff").attribute("id").value();
        const auto staff = staves.find(id);
        if (staff == staves.end())
            throw std::runtime_error("mscx: part '" + part.name + "' has no staff " + id);

        fraction start{0, 1};
        int numerator = 4, denominator = 4;
        for (pugi::xml_node m : staff->second.children("Measure")) {
            // The time signature is looked up in all voices before any note is read, because the
            // measure's length depends on it. A measure without one keeps the last signature, and
            // a part starts in 4/4.
            for (pugi::xml_node voice : m.children("voice")) {
                if (pugi::xml_node sig = voice.child("TimeSig")) {
                    numerator = sig.child("sigN").text().as_int();
                    denominator = sig.child("sigD").text().as_int();
                }
            }
            if (denominator <= 0 || numerator <= 0)
                throw std::runtime_error("mscx: a time signature of " + std::to_string(numerator) + "/" +
                                         std::to_string(denominator));
            const pugi::xml_attribute len = m.attribute("len");
            // A written length overrides the signature, as for a pickup bar: with len="1/4" in 4/4
            // the next measure starts a quarter later.
            const fraction length = len ? parse_fraction(len.value()) : fraction{numerator, denominator};
            const size_t index = part.measures.size();
            part.measures.push_back({start, length, numerator, denominator});

            for (pugi::xml_node voice : m.children("voice")) {
                // Voices sound together, so each one starts again at the beginning of the measure.
                fraction at = start;
                std::vector<fraction> tuplets;
                for (pugi::xml_node e : voice.children()) {
                    const std::string name = e.name();
                    // The top of the stack is the product of all open tuplets, so a nested one
                    // multiplies the ratio around it: a triplet within a triplet gives 2/3 * 2/3 =
                    // 4/9. endTuplet brings the outer ratio back.
                    const fraction tuplet = tuplets.empty() ? fraction{1, 1} : tuplets.back();
                    if (name == "location") {
                        if (e.child("measures"))
                            throw std::runtime_error("mscx: a location across measures");
                        // The fraction may be negative, which moves the voice back.
                        at = at + parse_fraction(e.child_value("fractions"));
                    } else if (name == "Tuplet") {
                        tuplets.push_back(tuplet * fraction{e.child("normalNotes").text().as_int(1),
                                                            e.child("actualNotes").text().as_int(1)});
                    } else if (name == "endTuplet") {
                        if (!tuplets.empty())
                            tuplets.pop_back();
                    } else if (name == "Rest") {
                        at = at + duration_of(e, length, tuplet);
                    } else if (name == "Chord") {
                        for (pugi::xml_node n : e.children("Note")) {
                            bool tied_back = false;
                            // A tie appears at both of its notes; the "prev" child marks the one
                            // it leads into.
                            for (pugi::xml_node spanner : n.children("Spanner"))
                                if (std::string(spanner.attribute("type").value()) == "Tie" && spanner.child("prev"))
                                    tied_back = true;
                            part.notes.push_back({index, at, n.child("pitch").text().as_int(-1),
                                                  n.child("string").text().as_int(-1), n.child("fret").text().as_int(-1),
                                                  tied_back});
                        }
                        // Time moves on only after the loop, so all notes of a chord share one
                        // start.
                        at = at + duration_of(e, length, tuplet);
                    } else if (name == "Harmony") {
                        part.chords.push_back(std::string(e.child_value("root")) + " " + e.child_value("name"));
                    }
                }
            }
            // The next measure starts after the nominal length, however far the voices got.
            start = start + length;
        }
        parts.push_back(std::move(part));
    }
    return out;
}

std::vector<std::vector<mscx_note>> read_musicxml_notes(const std::string& path)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed)
        throw std::runtime_error("MusicXML: " + path + ": " + parsed.description());
    static const std::map<std::string, int> steps = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7}, {"A", 9}, {"B", 11}};
    std::vector<std::vector<mscx_note>> parts;
    for (pugi::xml_node part : doc.child("score-partwise").children("part")) {
        // The reference stays valid only until the next emplace_back on parts, so it is taken anew
        // for each part.
        std::vector<mscx_note>& notes = parts.emplace_back();
        int64_t divisions = 1;
        int64_t at = 0;  // in divisions
        int64_t chord_at = 0;
        size_t index = 0;
        for (pugi::xml_node m : part.children("measure")) {
            for (pugi::xml_node e : m.children()) {
                const std::string name = e.name();
                if (name == "attributes" && e.child("divisions")) {
                    divisions = e.child("divisions").text().as_llong();
                } else if (name == "forward") {
                    at += e.child("duration").text().as_llong();
                } else if (name == "backup") {
                    at -= e.child("duration").text().as_llong();
                } else if (name == "note") {
                    const int64_t duration = e.child("duration").text().as_llong();
                    const bool in_chord = static_cast<bool>(e.child("chord"));
                    // The first note of a chord has already moved the position on, so notes marked
                    // as chord members start at the remembered chord_at. After a note at 0 lasting
                    // 480, a chord member starts at 0 too and leaves the position at 480.
                    const int64_t start = in_chord ? chord_at : at;
                    if (!in_chord) {
                        chord_at = at;
                        at += duration;
                    }
                    // A rest has no pitch: it has moved the position above but adds no note.
                    if (pugi::xml_node pitch = e.child("pitch")) {
                        bool tied_back = false;
                        for (pugi::xml_node tie : e.children("tie"))
                            if (std::string(tie.attribute("type").value()) == "stop")
                                tied_back = true;
                        const pugi::xml_node technical = e.child("notations").child("technical");
                        // Octave 4 starts at MIDI key 60: C4 is (4 + 1) * 12 + 0, and F sharp 3 is
                        // 4 * 12 + 5 + 1 = 54. A step outside the table makes at() throw.
                        const int midi = (pitch.child("octave").text().as_int() + 1) * 12 +
                                         steps.at(pitch.child_value("step")) + pitch.child("alter").text().as_int(0);
                        // Divisions count parts of a quarter, so four times as many make a whole
                        // note: at 480 divisions, position 960 is 960/1920 = 1/2. A missing string
                        // or fret is stored as -1.
                        notes.push_back({index, reduce(start, 4 * divisions), midi,
                                         technical.child("string").text().as_int(-1),
                                         technical.child("fret").text().as_int(-1), tied_back});
                    }
                }
            }
            ++index;
        }
    }
    return parts;
}
