// Rules of the window system that both layers follow the same way: the
// numbers of dialog fields, the default caption of message boxes, the
// selection of a text view and a window's properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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

// The properties of one window (set_prop, get_prop, remove_prop): a value
// per name; a name never set reads as 0.
using window_properties = std::map<std::string, uintptr_t>;
uintptr_t property_value(const window_properties& properties, const char* name);
// Removes the name and returns the value it had, or 0.
uintptr_t take_property(window_properties& properties, const char* name);
