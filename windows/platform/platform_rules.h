// Rules of the window system that both layers follow the same way: the
// numbers of dialog fields, the default caption of message boxes and the
// selection of a text view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "windows/platform/platform.h"

// A decimal number with optional blanks around it and, when signed, an
// optional '-'. False for anything else and for values beyond 16 bits,
// which a 16-bit setting could not hold.
bool parse_dialog_int(std::string_view text, bool is_signed, int32_t& value);

// What a message box shows as its caption.
const char* shown_caption(const char* caption);

struct text_selection {
    size_t start;
    size_t end;
};

// em_setsel's arguments for a text of `length` characters: -1 (or any
// value past the end) means the end; the smaller value comes first.
text_selection clamp_selection(wparam start, lparam end, size_t length);
