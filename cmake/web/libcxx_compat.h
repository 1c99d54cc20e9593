// What the web build's C++ library (the libc++ 13 of Debian's emscripten)
// lacks of C++20 and the code uses; cmake/web.cmake puts this header in
// front of every file of that build. Each piece does what the standard
// says, as libstdc++ does natively, so that the web build's output is the
// native one byte for byte (tests/web compares them).
#pragma once

#if defined(__EMSCRIPTEN__) && defined(__cplusplus)
#include <version>
#endif
#if defined(__EMSCRIPTEN__) && defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>

namespace std {

// Arrays left uninitialised, as new T[n] leaves them.
template <typename T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t count)
{
    return unique_ptr<T>(new remove_extent_t<T>[count]);
}

// The shortest text that reads back as `value`: the fewest significant
// digits that round-trip, written plain or with an exponent, whichever is
// shorter (plain on a tie), as "1e+16", "0.001", "123.5", "-0".
inline to_chars_result to_chars(char* first, char* last, double value)
{
    char scientific[40];
    for (int digits = 1; digits <= 17; ++digits) {
        snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
        if (digits == 17 || strtod(scientific, nullptr) == value)
            break;
    }
    // scientific is [-]d[.ddd]e(+|-)xx
    const char* p = scientific;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char mantissa[20];
    size_t count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            mantissa[count++] = *p;
    const int exponent = atoi(p + 1);

    char plain[400];
    size_t plain_length = 0;
    if (negative)
        plain[plain_length++] = '-';
    if (exponent >= 0) {
        for (size_t i = 0; i < count || i <= static_cast<size_t>(exponent); ++i) {
            if (i == static_cast<size_t>(exponent) + 1)
                plain[plain_length++] = '.';
            plain[plain_length++] = i < count ? mantissa[i] : '0';
        }
    } else {
        plain[plain_length++] = '0';
        plain[plain_length++] = '.';
        for (int i = -1; i > exponent; --i)
            plain[plain_length++] = '0';
        for (size_t i = 0; i < count; ++i)
            plain[plain_length++] = mantissa[i];
    }

    char exponential[40];
    size_t exponential_length = 0;
    if (negative)
        exponential[exponential_length++] = '-';
    exponential[exponential_length++] = mantissa[0];
    if (count > 1) {
        exponential[exponential_length++] = '.';
        for (size_t i = 1; i < count; ++i)
            exponential[exponential_length++] = mantissa[i];
    }
    exponential_length += static_cast<size_t>(snprintf(exponential + exponential_length,
        sizeof exponential - exponential_length, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent));

    const bool use_plain = plain_length <= exponential_length;
    const char* text = use_plain ? plain : exponential;
    const size_t length = use_plain ? plain_length : exponential_length;
    if (static_cast<size_t>(last - first) < length)
        return {last, errc::value_too_large};
    memcpy(first, text, length);
    return {first + length, errc{}};
}

}

#endif
