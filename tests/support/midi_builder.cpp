/*
 * Builds MIDI data bottom up. The number encoders serve the event helpers, whose results the
 * caller joins with operator+ into one track's events; track_chunk and midi_file_of then wrap
 * these, taking the length and the track count from what they are given. spell reaches the same
 * bytes from text and throws std::invalid_argument on a token it does not know. The builders share
 * no state, so pieces can be made in any order but must be joined in file order.
 */
#include "tests/support/midi_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

bytes vlq(uint32_t value)
{
    // Seven bits a byte, built from the low end: the last byte has its top bit clear and those
    // inserted before it have it set. 200 gives 0x48, then 0x81 in front: 81 48. Zero still gives
    // one byte.
    bytes out;
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    while ((value >>= 7) != 0)
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

bytes u16(uint16_t value) { return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}; }

bytes u32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// `a` is a copy, so neither operand changes and x + x works.
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes spell(const std::string& text)
{
    bytes out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '"') {
            // Spaces and semicolons inside quotes are kept; there is no escape, so text cannot
            // hold a quote.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                throw std::invalid_argument("unterminated text in MIDI spelling");
            out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
            i = end + 1;
        } else {
            size_t end = i;
            // A quote does not end a token: text needs a space before it, though none after it.
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';')
                ++end;
            std::string token = text.substr(i, end - i);
            i = end;
            if (token[0] == 'v') {
                out = out + vlq(static_cast<uint32_t>(std::stoul(token.substr(1))));
            } else if (token.rfind("u16:", 0) == 0) {
                // Base 0 accepts decimal, 0x and leading-zero octal: u16:96 and u16:0x60 both give
                // 00 60.
                out = out + u16(static_cast<uint16_t>(std::stoul(token.substr(4), nullptr, 0)));
            } else if (token.rfind("u32:", 0) == 0) {
                out = out + u32(static_cast<uint32_t>(std::stoul(token.substr(4), nullptr, 0)));
            } else if (token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
                       std::isxdigit(static_cast<unsigned char>(token[1]))) {
                out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
            } else {
                throw std::invalid_argument("bad token in MIDI spelling: " + token);
            }
        }
    }
    return out;
}

bytes header_chunk(int format, int tracks, int division)
{
    return spell("\"MThd\" 00 00 00 06") + u16(static_cast<uint16_t>(format)) + u16(static_cast<uint16_t>(tracks)) +
           u16(static_cast<uint16_t>(division));
}

bytes track_chunk(const bytes& events)
{
    // The events must bring their own end of track; none is added here.
    return spell("\"MTrk\"") + u32(static_cast<uint32_t>(events.size())) + events;
}

bytes midi_file_of(int format, int division, std::initializer_list<bytes> track_events)
{
    bytes out = header_chunk(format, static_cast<int>(track_events.size()), division);
    for (const bytes& events : track_events)
        out = out + track_chunk(events);
    return out;
}

bytes note_on(uint32_t delta, int channel, int key, int velocity)
{
    return vlq(delta) + bytes{static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}

bytes note_off(uint32_t delta, int channel, int key, int velocity)
{
    // `channel` must be 0..15, as a higher bit would alter the status: 0x80 | 16 is 0x90, a note
    // on.
    return vlq(delta) + bytes{static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}

bytes meta(uint32_t delta, int type, const bytes& data)
{
    return vlq(delta) + bytes{0xFF, static_cast<uint8_t>(type)} + vlq(static_cast<uint32_t>(data.size())) + data;
}

bytes meta_text(uint32_t delta, int type, const std::string& text)
{
    return meta(delta, type, bytes(text.begin(), text.end()));
}

bytes time_signature(uint32_t delta, int numerator, int power, int clocks, int quarter32)
{
    // `power` is the exponent of two of the denominator: 6/8 is 6 and 3.
    return meta(delta, 0x58, bytes{static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), static_cast<uint8_t>(clocks),
                                   static_cast<uint8_t>(quarter32)});
}

bytes end_of_track(uint32_t delta) { return meta(delta, 0x2F, {}); }

bytes controller(uint32_t delta, int channel, int number, int value)
{
    return vlq(delta) + bytes{static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}

bytes pitch_wheel(uint32_t delta, int channel, int value)
{
    // Low seven bits first: 8192 becomes 00 40.
    return vlq(delta) + bytes{static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F),
                              static_cast<uint8_t>((value >> 7) & 0x7F)};
}

bytes bend_range(uint32_t delta, int channel, int semitones, int cents)
{
    // Controllers 101 and 100 select the parameter that 6 and 38 then set, so they must come
    // first.
    return controller(delta, channel, 101, 0) + controller(0, channel, 100, 0) + controller(0, channel, 6, semitones) +
           controller(0, channel, 38, cents);
}

std::string write_temp_file(const bytes& data, const std::string& suffix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("quintaro_test_XXXXXX" + suffix)).string();
    // mkstemps replaces the X's in place, so it needs a writable, null-terminated buffer, and the
    // suffix length to find them.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file");
    size_t written = 0;
    while (written < data.size()) {
        // write may take fewer bytes than asked, so each turn resumes after those already written.
        ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    // The file stays on disk; removing it is left to the caller.
    return std::string(name.data());
}
