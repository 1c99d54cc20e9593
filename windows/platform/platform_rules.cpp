/*
 * Plain rules for dialog numbers, captions, selections and window properties, worked out from the
 * arguments alone so that both layers give the same answers. The dialog text functions instead
 * find the control with get_dlg_item and pass it to the window text calls. No state is kept here:
 * the property functions work on the map the caller passes in.
 */
#include "windows/platform/platform_rules.h"

bool parse_dialog_int(std::string_view text, bool is_signed, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (is_signed && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    size_t digits = 0;
    int64_t magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked at each digit, so a long run of digits is refused before magnitude can overflow.
        if (magnitude > 65535)
            return false;
        ++digits;
        ++i;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (digits == 0 || i != text.size())
        return false;
    // The loop lets up to 65535 through for both kinds; the signed range is applied here, so
    // "40000" is refused when signed and kept when unsigned.
    int64_t result = negative ? -magnitude : magnitude;
    if (is_signed ? (result < -32768 || result > 32767) : result > 65535)
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

const char* shown_caption(const char* caption)
{
    return caption != nullptr ? caption : "Error";
}

text_selection clamp_selection(wparam start, lparam end, size_t length)
{
    // A start of -1 arrives as a huge unsigned value and so becomes length.
    size_t first = start > length ? length : static_cast<size_t>(start);
    size_t last = (end < 0 || static_cast<size_t>(end) > length) ? length : static_cast<size_t>(end);
    if (first > last)
        return {last, first};
    return {first, last};
}

// A dialog field's text is its control's text, on every layer.
int get_dlg_item_text(window_handle dialog, int id, char* buffer, int size)
{
    return get_window_text(get_dlg_item(dialog, id), buffer, size);
}

bool set_dlg_item_text(window_handle dialog, int id, const char* text)
{
    return set_window_text(get_dlg_item(dialog, id), text);
}

uintptr_t property_value(const window_properties& properties, const char* name)
{
    auto it = properties.find(name);
    return it == properties.end() ? 0 : it->second;
}

uintptr_t take_property(window_properties& properties, const char* name)
{
    auto it = properties.find(name);
    if (it == properties.end())
        return 0;
    uintptr_t value = it->second;
    properties.erase(it);
    return value;
}
