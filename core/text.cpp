/*
 * Edits C strings in place by byte value, without allocating or changing where the text starts.
 */
#include "core/text.h"

#include <cstring>

char* trim_trailing_space(char* text)
{
    if (text == nullptr)
        return text;
    size_t length = std::strlen(text);
    while (length > 0) {
        char c = text[length - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        text[--length] = '\0';
    }
    return text;
}

void blank_control_chars(char* text)
{
    // Unsigned bytes make 0x81 compare as 129, not as a negative number; 0x7F and 0x80 stay. The
    // text must not be null.
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p)
        if (*p < 0x20 || *p > 0x80)
            *p = ' ';
}
