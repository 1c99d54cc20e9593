#include "score/score.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

uint32_t big_endian(const uint8_t* p, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::string hex_byte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// A chunk type as a reader can recognise it: the four letters when they
// are printable, else their bytes (damage often shows up here first).
std::string chunk_type_text(const uint8_t* p)
{
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && p[i] >= 0x20 && p[i] < 0x7F;
    if (printable)
        return "'" + std::string(reinterpret_cast<const char*>(p), 4) + "'";
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += (i ? " " : "") + hex_byte(p[i]);
    return text;
}

std::string printable_name(const uint8_t* p, size_t size)
{
    std::string name(reinterpret_cast<const char*>(p), size);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return name;
}

struct damage {
    size_t at;         // byte offset in the file
    std::string what;  // said after "track N, byte M: "
    bool ran_out;      // the chunk ended inside an event (rather than a malformed one)
};

constexpr uint32_t no_note = std::numeric_limits<uint32_t>::max();
constexpr int channel_count = 16;
constexpr int key_count = 128;

// Reads the events of one track chunk, [begin, end) of the file, into a
// track and the score's tempo and meter lists.
class track_reader {
public:
    // What is sounding, by channel and key: the index of its note, or
    // no_note. Empty on entry and again on return from read().
    using sounding_table = std::array<uint32_t, channel_count * key_count>;

    track_reader(const uint8_t* data, size_t begin, size_t end, score_track& track, score& into,
                 sounding_table& sounding)
        : data_(data), pos_(begin), end_(end), track_(track), score_(into), sounding_(sounding)
    {
        // Room for the notes of a usual file, which take six to eight bytes
        // each with their ends; more are made room for as they come.
        track_.notes.reserve((end - begin) / 6);
    }

    // Nothing when the events were read to the end of track event or to the
    // end of the chunk; else the first damage.
    std::optional<damage> read()
    {
        std::optional<damage> fault = read_events();
        close_sounding_notes();
        track_.notes.resize(used_);
        return fault;
    }

private:
    std::optional<damage> read_events()
    {
        for (;;) {
            read_channel_events();
            if (pos_ >= end_)
                return std::nullopt;
            // The time of an event that cannot be read does not pass: the
            // notes sounding then end where the last whole event was.
            const uint64_t before = tick_;
            bool track_ended = false;
            std::optional<damage> fault = read_event(track_ended);
            if (fault) {
                tick_ = before;
                return fault;
            }
            if (track_ended)
                return std::nullopt;
        }
    }

    // The events most of a track is made of, straight from the bytes with
    // the reader's state in locals: whole channel events that lie well
    // inside the chunk. It stops before anything else (a meta or system
    // exclusive event, the chunk's last bytes, a delta time too long, a
    // data byte where a status belongs or the other way round), which
    // read_event then reads, or reports, from the same place.
    void read_channel_events()
    {
        // The longest channel event: a delta time of four bytes, a status
        // and two data bytes.
        constexpr size_t longest = 7;
        const uint8_t* const data = data_;
        const size_t end = end_;
        uint32_t* const sounding = sounding_.data();
        size_t pos = pos_;
        uint64_t tick = tick_;
        uint8_t running = running_;
        uint32_t channels = track_.channels;
        size_t used = used_;
        uint32_t still_sounding = sounding_count_;
        while (end - pos > longest) {
            size_t p = pos;
            uint32_t delta = data[p++];
            if (delta >= 0x80) {
                delta &= 0x7F;
                uint8_t byte;
                int read = 1;
                do {
                    byte = data[p++];
                    delta = (delta << 7) | (byte & 0x7Fu);
                } while (byte >= 0x80 && ++read < 4);
                if (byte >= 0x80)
                    break;
            }
            uint8_t status = data[p];
            if (status >= 0x80) {
                if (status >= 0xF0)
                    break;
                ++p;
            } else if (running != 0) {
                status = running;
            } else {
                break;
            }
            const unsigned kind = status >> 4;
            const uint8_t channel = status & 0x0F;
            const uint8_t key = data[p], velocity = data[p + 1];
            if (kind <= 0x9) {
                // A note starts or ends, decided without a branch: the note
                // sounding on the key (or, when none is, the spare slot)
                // ends here, and the new one is written into the spare
                // slot, which it keeps only if it is a note-on.
                if ((key | velocity) >= 0x80)
                    break;
                if (used == track_.notes.size())
                    spare_note(end - p);
                pos = p + 2;
                tick += delta;
                score_note* const notes = track_.notes.data();
                const size_t at = slot(channel, key);
                const uint32_t index = sounding[at];
                const bool ending = index != no_note;
                const bool starting = kind == 0x9 && velocity > 0;
                score_note& ended = notes[ending ? index : used];
                ended.duration = duration_of(tick - ended.onset);
                notes[used] = {tick, 0, key, velocity, channel};
                sounding[at] = starting ? static_cast<uint32_t>(used) : no_note;
                used += starting;
                still_sounding = still_sounding + starting - ending;
            } else {
                const bool one_byte = kind == 0xC || kind == 0xD;
                if (key >= 0x80 || (!one_byte && velocity >= 0x80))
                    break;
                pos = p + (one_byte ? 1 : 2);
                tick += delta;
                if (kind == 0xC)
                    track_.programs.push_back({tick, channel, key});
            }
            running = status;
            channels |= 1u << channel;
        }
        pos_ = pos;
        tick_ = tick;
        running_ = running;
        track_.channels = static_cast<uint16_t>(channels);
        used_ = used;
        sounding_count_ = still_sounding;
    }

    std::optional<damage> read_event(bool& track_ended)
    {
        const size_t event_at = pos_;
        uint32_t delta = 0;
        const quantity read = read_quantity(delta);
        if (read == quantity::cut)
            return damage{event_at, "the chunk ends inside a delta time", true};
        if (read == quantity::too_long)
            return damage{event_at, "the delta time is longer than four bytes", false};
        tick_ += delta;
        if (pos_ == end_)
            return damage{event_at, "the chunk ends after a delta time, without its event", true};

        const size_t status_at = pos_;
        uint8_t status = data_[pos_];
        if (status >= 0x80)
            ++pos_;
        else if (running_ == 0)
            return damage{status_at, "data byte " + hex_byte(status) + " with no status before it", false};
        else
            status = running_;

        if (status < 0xF0) {
            running_ = status;
            return channel_event(status, status_at);
        }
        if (status == 0xFF) {
            if (pos_ == end_)
                return damage{status_at, "the chunk ends inside a meta event", true};
            const uint8_t type = data_[pos_++];
            std::optional<size_t> length = read_length(status_at, "meta event");
            if (!length)
                return pending_;
            track_ended = type == 0x2F;
            meta_event(type, data_ + pos_, *length);
            pos_ += *length;
            return std::nullopt;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::optional<size_t> length = read_length(status_at, "system exclusive event");
            if (!length)
                return pending_;
            pos_ += *length;
            return std::nullopt;
        }
        return damage{status_at, "status byte " + hex_byte(status) + " has no meaning in a MIDI file", false};
    }

    std::optional<damage> channel_event(uint8_t status, size_t status_at)
    {
        const int kind = status & 0xF0;
        const uint8_t channel = status & 0x0F;
        const size_t size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (end_ - pos_ < size)
            return damage{status_at, "the chunk ends inside a channel event", true};
        const uint8_t* p = data_ + pos_;
        for (size_t i = 0; i < size; ++i)
            if (p[i] >= 0x80)
                return damage{pos_ + i, "status byte " + hex_byte(p[i]) + " where the data of a channel event belongs",
                              false};
        pos_ += size;
        track_.channels = static_cast<uint16_t>(track_.channels | (1u << channel));
        if (kind == 0x90 && p[1] > 0)
            start_note(channel, p[0], p[1], tick_);
        else if (kind == 0x80 || kind == 0x90)
            end_note(channel, p[0], tick_);
        else if (kind == 0xC0)
            track_.programs.push_back({tick_, channel, p[0]});
        return std::nullopt;
    }

    void meta_event(uint8_t type, const uint8_t* p, size_t size)
    {
        if (type == 0x03 && !named_) {
            track_.name = printable_name(p, size);
            named_ = true;
        } else if (type == 0x51 && size >= 3) {
            score_.tempos.push_back({tick_, big_endian(p, 3)});
        } else if (type == 0x58 && size >= 2) {
            score_.meters.push_back({tick_, p[0], p[1]});
        } else if (type == 0x59 && size >= 2) {
            score_.keys.push_back({tick_, static_cast<int8_t>(p[0]), p[1] != 0});
        }
    }

    void start_note(uint8_t channel, uint8_t key, uint8_t velocity, uint64_t tick)
    {
        end_note(channel, key, tick);
        if (used_ == track_.notes.size())
            spare_note(end_ - pos_);
        track_.notes[used_] = {tick, 0, key, velocity, channel};
        sounding_[slot(channel, key)] = static_cast<uint32_t>(used_++);
        ++sounding_count_;
    }

    void end_note(uint8_t channel, uint8_t key, uint64_t tick)
    {
        uint32_t& index = sounding_[slot(channel, key)];
        if (index == no_note)
            return;
        score_note& note = track_.notes[index];
        note.duration = duration_of(tick - note.onset);
        index = no_note;
        --sounding_count_;
    }

    static uint32_t duration_of(uint64_t length) { return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length); }

    // Makes room past the notes read for at least one more, and for no
    // more than the `remaining` bytes of the chunk can hold (a note takes
    // at least three), so that memory follows the bytes.
    void spare_note(size_t remaining)
    {
        const size_t more = std::min<size_t>(4096, remaining / 3 + 1);
        track_.notes.resize(track_.notes.size() + more);
    }

    // Visits the notes rather than the table, which is shared by all tracks:
    // a file may hold tens of thousands of tiny tracks; and only while some
    // are still sounding.
    void close_sounding_notes()
    {
        for (size_t i = used_; i-- > 0 && sounding_count_ > 0;)
            end_note(track_.notes[i].channel, track_.notes[i].pitch, tick_);
    }

    static size_t slot(uint8_t channel, uint8_t key) { return channel * key_count + key; }

    enum class quantity { read, cut, too_long };

    // A variable-length quantity of at most four bytes.
    quantity read_quantity(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ == end_)
                return quantity::cut;
            const uint8_t byte = data_[pos_++];
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return quantity::read;
        }
        return quantity::too_long;
    }

    // The length of a meta or system exclusive event, checked to lie inside
    // the chunk; on failure the damage is left in pending_.
    std::optional<size_t> read_length(size_t event_at, const std::string& what)
    {
        uint32_t length = 0;
        switch (read_quantity(length)) {
        case quantity::read:
            break;
        case quantity::cut:
            pending_ = damage{event_at, "the chunk ends inside a " + what, true};
            return std::nullopt;
        case quantity::too_long:
            pending_ = damage{event_at, "the length of a " + what + " is longer than four bytes", false};
            return std::nullopt;
        }
        if (length > end_ - pos_) {
            pending_ = damage{event_at, "the chunk ends inside a " + what + " of " + std::to_string(length) + " bytes",
                              true};
            return std::nullopt;
        }
        return length;
    }

    const uint8_t* data_;
    size_t pos_;
    const size_t end_;
    score_track& track_;
    score& score_;
    uint64_t tick_ = 0;
    uint8_t running_ = 0;
    bool named_ = false;
    uint32_t sounding_count_ = 0;  // notes of this track in `sounding_`
    size_t used_ = 0;              // notes read; track_.notes holds them and spare ones past them
    std::optional<damage> pending_;
    sounding_table& sounding_;
};

class file_reader {
public:
    file_reader(const uint8_t* data, size_t size) : data_(data), size_(size) { sounding_.fill(no_note); }

    score_reading read()
    {
        if (size_ < 4 || big_endian(data_, 4) != big_endian(reinterpret_cast<const uint8_t*>("MThd"), 4)) {
            result_.message = "not a MIDI file: it does not begin with a header chunk (MThd)";
            return std::move(result_);
        }
        result_.grade = score_grade::complete;
        if (read_header())
            read_chunks();
        finish();
        return std::move(result_);
    }

private:
    bool read_header()
    {
        if (size_ < 14) {
            fail("the file ends at byte " + std::to_string(size_) + ", inside the header chunk");
            return false;
        }
        const uint32_t length = big_endian(data_ + 4, 4);
        result_.value.format = static_cast<int>(big_endian(data_ + 8, 2));
        announced_ = big_endian(data_ + 10, 2);
        result_.value.division = static_cast<int16_t>(big_endian(data_ + 12, 2));
        if (length < 6) {
            fail("the header chunk is " + std::to_string(length) + " bytes long, 6 needed");
            return false;
        }
        if (length > size_ - 8) {
            fail("the header chunk announces " + std::to_string(length) + " bytes; the file ends at byte " +
                 std::to_string(size_));
            return false;
        }
        pos_ = 8 + static_cast<size_t>(length);
        return true;
    }

    void read_chunks()
    {
        std::vector<score_track>& tracks = result_.value.tracks;
        while (tracks.size() < announced_) {
            if (pos_ == size_) {
                fail("the header announces " + std::to_string(announced_) + " tracks, the file ends after " +
                     std::to_string(tracks.size()) + " (at byte " + std::to_string(size_) + ")");
                return;
            }
            if (size_ - pos_ < 8) {
                fail("the file ends at byte " + std::to_string(size_) + ", inside the header of the chunk at byte " +
                     std::to_string(pos_));
                return;
            }
            const uint8_t* type = data_ + pos_;
            const size_t begin = pos_ + 8;
            const uint32_t length = big_endian(data_ + pos_ + 4, 4);
            const size_t available = size_ - begin;
            const bool cut = length > available;
            const size_t end = cut ? size_ : begin + length;

            if (big_endian(type, 4) != big_endian(reinterpret_cast<const uint8_t*>("MTrk"), 4)) {
                if (cut) {
                    fail("chunk " + chunk_type_text(type) + " at byte " + std::to_string(pos_) + " ends " +
                         std::to_string(length - available) + " bytes early");
                    return;
                }
                pos_ = end;
                continue;
            }

            tracks.emplace_back();
            const std::string track = "track " + std::to_string(tracks.size());
            std::optional<damage> fault = track_reader(data_, begin, end, tracks.back(), result_.value, sounding_).read();
            if (fault && !(cut && fault->ran_out))
                fail(track + ", byte " + std::to_string(fault->at) + ": " + fault->what);
            if (cut) {
                fail(track + " ends " + std::to_string(length - available) + " bytes early (its chunk at byte " +
                     std::to_string(pos_) + " announces " + std::to_string(length) + ")");
                return;
            }
            pos_ = end;
        }
    }

    // Only the first damage is told; later ones are usually its echoes.
    void fail(const std::string& message)
    {
        if (result_.grade == score_grade::complete) {
            result_.grade = score_grade::incomplete;
            result_.message = message;
        }
    }

    void finish()
    {
        score& value = result_.value;
        std::stable_sort(value.tempos.begin(), value.tempos.end(),
                         [](const score_tempo& a, const score_tempo& b) { return a.tick < b.tick; });
        std::stable_sort(value.meters.begin(), value.meters.end(),
                         [](const score_meter& a, const score_meter& b) { return a.tick < b.tick; });
        std::stable_sort(value.keys.begin(), value.keys.end(),
                         [](const score_key& a, const score_key& b) { return a.tick < b.tick; });
    }

    const uint8_t* data_;
    const size_t size_;
    size_t pos_ = 0;
    uint32_t announced_ = 0;
    score_reading result_;
    track_reader::sounding_table sounding_;
};

}

score_reading read_score(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        size = 0;
    return file_reader(data, size).read();
}
