// The lookup of a chord diagram by a typed name, on any name of at most 99
// characters, NUL-terminated, as the chord dialog of tab hands it over.
//
// The name and the 86-byte text each sit in a block of exactly their size,
// so that a read or write past either shows. A name that is found must give
// a diagram of that chord; one that is not must leave the text empty.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "chords/chords.h"
#include "core/front_end.h"

const bool desktop_build = true;

void report_error(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t length = 0;
    while (length < size && length < 99 && data[length] != 0)
        ++length;
    std::unique_ptr<char[]> name(new char[length + 1]);
    std::memcpy(name.get(), data, length);
    name[length] = '\0';
    std::unique_ptr<char[]> text(new char[86]);
    std::memset(text.get(), 'Z', 86);

    const int16_t found = chord_diagram_text(name.get(), text.get());

    // The name is changed in place only by trimming and by rewriting a flat.
    if (std::strlen(name.get()) > length)
        abort();
    const size_t written = strnlen(text.get(), 86);
    if (written == 86)
        abort();  // no terminator within the 86 bytes
    if (found == 0) {
        if (written != 0)
            abort();
        return 0;
    }
    if (found != 1 || std::strncmp(text.get(), "Crd: ", 5) != 0)
        abort();
    bool named = false;
    for (const chord_entry& chord : chord_table)
        named = named || (std::strncmp(text.get() + 5, chord.name, std::strlen(chord.name)) == 0 &&
                          chord_names_equal(name.get(), chord.name));
    if (!named)
        abort();
    return 0;
}
