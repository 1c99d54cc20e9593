// Where a line of chord names above a part writes a name, so that a reader
// sees the harmony change rather than every onset of a performed part.
// The text tab's chord line, its check and MusicXML's <harmony> follow it,
// column by column in order.
//
// - A column with a name writes it unless it is the name in force (the
//   last one written), or, within the bar of the name in force, the column
//   sounds only pitch classes of the column that wrote it: the broken
//   chord, the repeated upper voices or the lone bass and fifth of a piano
//   part keep the bar's name (C, then E G C over E in the same bar, stays
//   "C"; a new bar names "C/E").
// - A column of three pitch classes or more that makes no chord writes the
//   no-chord mark ("N.C.") when a name is in force, and ends it, unless it
//   too sounds only the classes of the name in force within its bar. From
//   then on the next name is written whatever it is.
// - A column of one or two pitch classes that makes no chord (a note, its
//   octaves, a double stop in thirds or sixths) writes nothing and leaves
//   the name in force: a melody, in one voice or two, over a held chord. A
//   double stop is an interval, not a chord that stopped; marking each one
//   would cover a harmonised lead line with marks.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr const char* no_chord_mark = "N.C.";

class chord_line {
public:
    enum class mark : uint8_t { none, name, no_chord };

    // `name`: the column's chord (any id, the same for the same name), -1
    // for none; `classes`: bit k for each pitch class k it sounds on
    // strings; `bar`: its bar. What to write above it.
    mark next(int32_t name, uint16_t classes, uint64_t bar)
    {
        if (name < 0 && std::popcount(classes) < 3)
            return mark::none;
        if (name >= 0 && name == written_)
            return mark::none;
        const bool within = written_ >= 0 && bar == bar_ && (classes & ~held_) == 0;
        if (within)
            return mark::none;
        if (name < 0) {
            if (written_ < 0)
                return mark::none;
            written_ = -1;
            return mark::no_chord;
        }
        written_ = name;
        held_ = classes;
        bar_ = bar;
        return mark::name;
    }

    bool operator==(const chord_line&) const = default;

private:
    int32_t written_ = -1;  // the name in force; -1: none (or ended by the no-chord mark)
    uint16_t held_ = 0;     // the pitch classes of the column that wrote it
    uint64_t bar_ = 0;      // and its bar
};
