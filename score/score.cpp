#include "score/score.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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
    uint64_t at;       // byte offset in the file
    std::string what;  // said after "track N, byte M: "
    bool ran_out;      // the chunk ended inside an event (rather than a malformed one)
};

// The file's bytes as the readers take them: the whole file in memory, or
// a window that a source refills as the readers move through it. Offsets
// count from the first byte; places in the window are indexes of data().
class byte_stream {
public:
    // No window of its own: the bytes stay the caller's.
    byte_stream(const uint8_t* data, size_t size) : data_(data), end_(size) {}
    explicit byte_stream(score_source& source)
        : source_(&source), buffer_(std::make_unique<uint8_t[]>(window_size)), data_(buffer_.get())
    {
    }

    const uint8_t* data() const { return data_; }
    size_t place() const { return place_; }
    void move_to(size_t place) { place_ = place; }
    uint64_t offset_of(size_t place) const { return base_ + place; }
    uint64_t offset() const { return base_ + place_; }

    // The bytes at hand from the place, made at least `want` (at most the
    // window) unless the file ends first. The window is topped up only when
    // short of `want`, and then as far as the source gives in one read, so
    // that a pipe is never waited on for bytes not yet needed.
    size_t have(size_t want)
    {
        if (end_ - place_ < want && source_ != nullptr && !ended_)
            refill(want);
        return end_ - place_;
    }

    // The bytes left, at most, as far as the source can tell; those at hand
    // when it cannot.
    uint64_t known_left()
    {
        const size_t at_hand = end_ - place_;
        if (source_ == nullptr || ended_)
            return at_hand;
        const uint64_t beyond = source_->size_left();
        return beyond == score_source::unknown_size ? at_hand : at_hand + beyond;
    }

    // Passes over `count` bytes: how many the file had.
    uint64_t skip(uint64_t count)
    {
        const size_t in_window = static_cast<size_t>(std::min<uint64_t>(count, end_ - place_));
        place_ += in_window;
        count -= in_window;
        if (count == 0 || source_ == nullptr || ended_)
            return in_window;
        base_ += end_;
        place_ = end_ = 0;
        const uint64_t passed = std::min(source_->skip(count), count);
        base_ += passed;
        ended_ = passed < count;
        return in_window + passed;
    }

private:
    // Large enough that refills cost nothing beside the decoding, small
    // enough to stay in the caches.
    static constexpr size_t window_size = size_t{1} << 18;

    void refill(size_t want)
    {
        want = std::min(want, window_size);
        std::memmove(buffer_.get(), buffer_.get() + place_, end_ - place_);
        base_ += place_;
        end_ -= place_;
        place_ = 0;
        while (end_ < want && !ended_) {
            const size_t got = source_->read(buffer_.get() + end_, window_size - end_);
            ended_ = got == 0;
            end_ += std::min(got, window_size - end_);
        }
    }

    score_source* const source_ = nullptr;
    const std::unique_ptr<uint8_t[]> buffer_;
    const uint8_t* const data_;
    size_t place_ = 0;
    size_t end_ = 0;     // of the bytes at hand
    uint64_t base_ = 0;  // the offset of data_[0]
    bool ended_ = false;
};

constexpr uint32_t no_note = std::numeric_limits<uint32_t>::max();
constexpr int channel_count = 16;
constexpr int key_count = 128;

// Reads the events of one track chunk, from the stream's place to the
// chunk's end (or the file's, when that comes first), into a track and the
// score's tempo and meter lists. It leaves the stream where it stopped: at
// the chunk's end, after the end of track event or at the damage.
class track_reader {
public:
    // What is sounding, by channel and key: the index of its note, or
    // no_note. Empty on entry and again on return from read().
    using sounding_table = std::array<uint32_t, channel_count * key_count>;

    track_reader(byte_stream& stream, uint64_t chunk_end, score_track& track, score& into, sounding_table& sounding)
        : stream_(stream), chunk_end_(chunk_end), pos_(stream.place()), track_(track), score_(into), sounding_(sounding)
    {
        // Room for the notes of a usual file, which take six to eight bytes
        // each with their ends, as far as the bytes at hand show; a track
        // longer than the window gets more once it has filled it.
        track_.notes.reserve(fill(1) / 6);
    }

    // Nothing when the events were read to the end of track event or to the
    // end of the chunk; else the first damage.
    std::optional<damage> read()
    {
        std::optional<damage> fault = read_events();
        stream_.move_to(pos_);
        close_sounding_notes();
        track_.notes.resize(used_);
        return fault;
    }

private:
    // The longest channel event: a delta time of four bytes, a status and
    // two data bytes.
    static constexpr size_t longest_channel_event = 7;
    // The longest start of any event: a delta time, a status, a meta type
    // and a length of four bytes each, and a little to spare.
    static constexpr size_t event_head = 16;
    // The most bytes of a chunk whose notes get room before they are read:
    // room is address space, touched only as notes fill it, and this keeps
    // a track of a gigabyte, most of it padding, from taking 2.7 GB of it.
    static constexpr uint64_t largest_first_room = uint64_t{64} << 20;

    // Makes at least `want` bytes of the chunk at hand from pos_, where the
    // chunk and the file hold them, and sets data_ and end_ to the window;
    // the bytes at hand.
    size_t fill(size_t want)
    {
        stream_.move_to(pos_);
        return window(want);
    }

    // The same from the stream's place, after the stream has moved.
    size_t window(size_t want)
    {
        const size_t at_hand = stream_.have(want);
        data_ = stream_.data();
        pos_ = stream_.place();
        end_ = pos_ + static_cast<size_t>(std::min<uint64_t>(at_hand, chunk_end_ - stream_.offset()));
        return end_ - pos_;
    }

    // After the fast path has run to the window's end: whether the window
    // holds more of the chunk now. The first time, the track has shown that
    // it is long, and its notes get room for as much of the chunk as the
    // file is known to hold (not what the chunk announces: a track padded
    // after its end of track event never comes here), within a bound past
    // which they grow into their room as they come.
    bool more_of_chunk()
    {
        if (fill(longest_channel_event + 1) <= longest_channel_event)
            return false;
        if (!made_room_) {
            made_room_ = true;
            const uint64_t room = std::min({chunk_end_ - offset_of(pos_), stream_.known_left(), largest_first_room});
            track_.notes.reserve(track_.notes.size() + static_cast<size_t>(room / 6));
        }
        return true;
    }

    std::optional<damage> read_events()
    {
        for (;;) {
            // The window ends before the chunk does: the fast path stops
            // short of its end as it would at the chunk's, and goes on once
            // the window is full again.
            do
                read_channel_events();
            while (end_ - pos_ <= longest_channel_event && more_of_chunk());
            if (pos_ >= end_)
                return std::nullopt;
            fill(event_head);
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
        constexpr size_t longest = longest_channel_event;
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
                else if (kind == 0xB || kind == 0xE)
                    control(kind, channel, key, velocity, tick);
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
        const uint64_t event_at = offset_of(pos_);
        uint32_t delta = 0;
        const quantity read = read_quantity(delta);
        if (read == quantity::cut)
            return damage{event_at, "the chunk ends inside a delta time", true};
        if (read == quantity::too_long)
            return damage{event_at, "the delta time is longer than four bytes", false};
        tick_ += delta;
        if (pos_ == end_)
            return damage{event_at, "the chunk ends after a delta time, without its event", true};

        const uint64_t status_at = offset_of(pos_);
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
            std::optional<uint32_t> length = read_length(status_at, "meta event");
            if (!length)
                return pending_;
            const uint8_t* content = nullptr;
            if (!take(*length, kept_of_meta(type, *length), content))
                return ran_out(status_at, "meta event", *length);
            track_ended = type == 0x2F;
            meta_event(type, content, *length);
            return std::nullopt;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::optional<uint32_t> length = read_length(status_at, "system exclusive event");
            if (!length)
                return pending_;
            const uint8_t* content = nullptr;
            if (!take(*length, 0, content))
                return ran_out(status_at, "system exclusive event", *length);
            return std::nullopt;
        }
        return damage{status_at, "status byte " + hex_byte(status) + " has no meaning in a MIDI file", false};
    }

    std::optional<damage> channel_event(uint8_t status, uint64_t status_at)
    {
        const int kind = status & 0xF0;
        const uint8_t channel = status & 0x0F;
        const size_t size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (end_ - pos_ < size)
            return damage{status_at, "the chunk ends inside a channel event", true};
        const uint8_t* p = data_ + pos_;
        for (size_t i = 0; i < size; ++i)
            if (p[i] >= 0x80)
                return damage{offset_of(pos_ + i), "status byte " + hex_byte(p[i]) + " where the data of a channel event belongs",
                              false};
        pos_ += size;
        track_.channels = static_cast<uint16_t>(track_.channels | (1u << channel));
        if (kind == 0x90 && p[1] > 0)
            start_note(channel, p[0], p[1], tick_);
        else if (kind == 0x80 || kind == 0x90)
            end_note(channel, p[0], tick_);
        else if (kind == 0xC0)
            track_.programs.push_back({tick_, channel, p[0]});
        else if (kind == 0xB0 || kind == 0xE0)
            control(static_cast<unsigned>(kind >> 4), channel, p[0], p[1], tick_);
        return std::nullopt;
    }

    // The first bytes of a meta event that meta_event looks at.
    size_t kept_of_meta(uint8_t type, uint32_t size) const
    {
        if (type == 0x03 && !named_)
            return size;
        if (type == 0x51)
            return size >= 3 ? 3 : 0;
        if (type == 0x58 || type == 0x59)
            return size >= 2 ? 2 : 0;
        return 0;
    }

    // `p` holds the kept_of_meta bytes of the event's `size`.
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

    // A controller (kind 0xB) or the pitch wheel (0xE): what a note's
    // techniques are read from.
    void control(unsigned kind, uint8_t channel, uint8_t first, uint8_t second, uint64_t tick)
    {
        if (kind == 0xE) {
            keep_control(score_control_kind::pitch_wheel, channel, static_cast<uint16_t>(first | (second << 7)), tick);
            return;
        }
        parameter& chosen = parameters_[channel];
        switch (first) {
        case 1:
            keep_control(score_control_kind::modulation, channel, second, tick);
            break;
        case 101:
            chosen.msb = second;
            break;
        case 100:
            chosen.lsb = second;
            break;
        case 99:
        case 98:
            chosen.msb = chosen.lsb = 128;
            break;
        case 6:
        case 38:
            if (chosen.msb == 0 && chosen.lsb == 0) {
                // Data entry's coarse byte starts the range afresh; its fine
                // byte, when it follows, adds the cents.
                if (first == 6)
                    chosen.cents = static_cast<uint16_t>(second * 100);
                else
                    chosen.cents = static_cast<uint16_t>(chosen.cents / 100 * 100 + std::min<uint8_t>(second, 99));
                if (chosen.cents != chosen.kept) {
                    chosen.kept = chosen.cents;
                    score_.bend_ranges.push_back({tick, chosen.cents, channel});
                }
            }
            break;
        default:
            break;
        }
    }

    void keep_control(score_control_kind kind, uint8_t channel, uint16_t value, uint64_t tick)
    {
        int32_t& last = last_control_[static_cast<size_t>(kind)][channel];
        if (last == value || tick > control_tick_limit)
            return;
        last = value;
        track_.controls.push_back({tick, static_cast<uint64_t>(kind), channel, value});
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
    // the chunk as announced; on failure the damage is left in pending_.
    std::optional<uint32_t> read_length(uint64_t event_at, const std::string& what)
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
        if (length > chunk_end_ - offset_of(pos_)) {
            pending_ = ran_out(event_at, what, length);
            return std::nullopt;
        }
        return length;
    }

    static damage ran_out(uint64_t event_at, const std::string& what, uint32_t length)
    {
        return damage{event_at, "the chunk ends inside a " + what + " of " + std::to_string(length) + " bytes", true};
    }

    // Takes the next `length` bytes, which the chunk as announced holds:
    // `content` shows their first `keep` bytes, in the window when they lie
    // in it and else in kept_; false when the file ends before all of them.
    // The rest is passed over, never held: a system exclusive event may
    // announce 256 MB.
    bool take(uint32_t length, size_t keep, const uint8_t*& content)
    {
        if (length <= end_ - pos_) {
            content = data_ + pos_;
            pos_ += length;
            return true;
        }
        kept_.clear();
        while (kept_.size() < keep) {
            const size_t at_hand = fill(1);
            if (at_hand == 0)
                return false;
            const size_t taken = std::min(at_hand, keep - kept_.size());
            kept_.insert(kept_.end(), data_ + pos_, data_ + pos_ + taken);
            pos_ += taken;
        }
        stream_.move_to(pos_);
        const uint64_t rest = length - keep;
        const bool whole = stream_.skip(rest) == rest;
        window(0);
        content = kept_.data();
        return whole;
    }

    uint64_t offset_of(size_t place) const { return stream_.offset_of(place); }

    byte_stream& stream_;
    const uint64_t chunk_end_;  // as announced
    // The window, refreshed by fill(): the bytes, the place, and the end of
    // the chunk's bytes at hand.
    const uint8_t* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    std::vector<uint8_t> kept_;  // an event's bytes that lay across the window's end
    score_track& track_;
    score& score_;
    uint64_t tick_ = 0;
    uint8_t running_ = 0;
    bool named_ = false;
    bool made_room_ = false;
    uint32_t sounding_count_ = 0;  // notes of this track in `sounding_`
    size_t used_ = 0;              // notes read; track_.notes holds them and spare ones past them
    std::optional<damage> pending_;
    sounding_table& sounding_;
    // The registered parameter each channel's data entry sets (128: none
    // chosen), and the range it last set there.
    struct parameter {
        uint8_t msb = 128;
        uint8_t lsb = 128;
        uint16_t cents = default_bend_range;
        int32_t kept = -1;  // the range last kept for the file, so a coarse byte's and its fine byte's are one
    };
    std::array<parameter, channel_count> parameters_{};
    // Each kind's last value kept per channel; -1: none yet.
    std::array<std::array<int32_t, channel_count>, 2> last_control_ = [] {
        std::array<std::array<int32_t, channel_count>, 2> none{};
        for (auto& row : none)
            row.fill(-1);
        return none;
    }();
};

// Only the first damage is told; later ones are usually its echoes.
void fail(score_reading& reading, const std::string& message)
{
    if (reading.grade == score_grade::complete) {
        reading.grade = score_grade::incomplete;
        reading.message = message;
    }
}

std::string track_fault_text(size_t number, const damage& fault)
{
    return "track " + std::to_string(number) + ", byte " + std::to_string(fault.at) + ": " + fault.what;
}

// `reached`: where the file ended, inside the chunk.
std::string track_cut_text(size_t number, const score_chunk& chunk, uint64_t reached)
{
    return "track " + std::to_string(number) + " ends " + std::to_string(chunk.begin + chunk.length - reached) +
           " bytes early (its chunk at byte " + std::to_string(chunk.at) + " announces " +
           std::to_string(chunk.length) + ")";
}

void sort_file_events(score& value)
{
    std::stable_sort(value.tempos.begin(), value.tempos.end(),
                     [](const score_tempo& a, const score_tempo& b) { return a.tick < b.tick; });
    std::stable_sort(value.meters.begin(), value.meters.end(),
                     [](const score_meter& a, const score_meter& b) { return a.tick < b.tick; });
    std::stable_sort(value.keys.begin(), value.keys.end(),
                     [](const score_key& a, const score_key& b) { return a.tick < b.tick; });
    std::stable_sort(value.bend_ranges.begin(), value.bend_ranges.end(),
                     [](const score_bend_range& a, const score_bend_range& b) {
                         return a.channel != b.channel ? a.channel < b.channel : a.tick < b.tick;
                     });
}

class file_reader {
public:
    // With `layout`, the track chunks are found and passed over, not read:
    // each is added to it and the reading keeps what the chunks around
    // them say.
    explicit file_reader(byte_stream& stream, std::vector<score_chunk>* layout = nullptr)
        : stream_(stream), layout_(layout)
    {
        sounding_.fill(no_note);
    }

    score_reading read()
    {
        if (stream_.have(4) < 4 || std::memcmp(stream_.data() + stream_.place(), "MThd", 4) != 0) {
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
    const uint8_t* here() const { return stream_.data() + stream_.place(); }

    bool read_header()
    {
        const size_t at_hand = stream_.have(14);
        if (at_hand < 14) {
            fail("the file ends at byte " + std::to_string(at_hand) + ", inside the header chunk");
            return false;
        }
        const uint32_t length = big_endian(here() + 4, 4);
        result_.value.format = static_cast<int>(big_endian(here() + 8, 2));
        announced_ = big_endian(here() + 10, 2);
        result_.value.division = static_cast<int16_t>(big_endian(here() + 12, 2));
        if (length < 6) {
            fail("the header chunk is " + std::to_string(length) + " bytes long, 6 needed");
            return false;
        }
        stream_.skip(8);
        const uint64_t passed = stream_.skip(length);
        if (passed < length) {
            fail("the header chunk announces " + std::to_string(length) + " bytes; the file ends at byte " +
                 std::to_string(8 + passed));
            return false;
        }
        return true;
    }

    void read_chunks()
    {
        std::vector<score_track>& tracks = result_.value.tracks;
        while (tracks.size() < announced_) {
            const uint64_t chunk_at = stream_.offset();
            const size_t at_hand = stream_.have(8);
            if (at_hand == 0) {
                fail("the header announces " + std::to_string(announced_) + " tracks, the file ends after " +
                     std::to_string(tracks.size()) + " (at byte " + std::to_string(chunk_at) + ")");
                return;
            }
            if (at_hand < 8) {
                fail("the file ends at byte " + std::to_string(chunk_at + at_hand) +
                     ", inside the header of the chunk at byte " + std::to_string(chunk_at));
                return;
            }
            uint8_t type[4];
            std::memcpy(type, here(), 4);
            const uint32_t length = big_endian(here() + 4, 4);
            stream_.skip(8);
            const uint64_t begin = chunk_at + 8;

            if (std::memcmp(type, "MTrk", 4) != 0) {
                const uint64_t passed = stream_.skip(length);
                if (passed < length) {
                    fail("chunk " + chunk_type_text(type) + " at byte " + std::to_string(chunk_at) + " ends " +
                         std::to_string(length - passed) + " bytes early");
                    return;
                }
                continue;
            }

            tracks.emplace_back();
            const score_chunk chunk{chunk_at, begin, length};
            if (layout_ != nullptr) {
                // The chunk's own messages, a cut among them, are told by
                // join_score before this reading's.
                layout_->push_back(chunk);
                if (stream_.skip(length) < length)
                    return;
                continue;
            }
            std::optional<damage> fault =
                track_reader(stream_, begin + length, tracks.back(), result_.value, sounding_).read();
            // Whether the file holds the rest of the chunk, which the
            // messages tell, is learnt by passing over it.
            const uint64_t rest = begin + length - stream_.offset();
            const bool cut = stream_.skip(rest) < rest;
            if (fault && !(cut && fault->ran_out))
                fail(track_fault_text(tracks.size(), *fault));
            if (cut) {
                fail(track_cut_text(tracks.size(), chunk, stream_.offset()));
                return;
            }
        }
    }

    void fail(const std::string& message) { ::fail(result_, message); }

    void finish() { sort_file_events(result_.value); }

    byte_stream& stream_;
    std::vector<score_chunk>* const layout_;
    uint32_t announced_ = 0;
    score_reading result_;
    track_reader::sounding_table sounding_;
};

}

uint64_t score_source::skip(uint64_t size)
{
    constexpr size_t block = size_t{1} << 16;
    const std::unique_ptr<uint8_t[]> dropped = std::make_unique<uint8_t[]>(block);
    uint64_t passed = 0;
    while (passed < size) {
        const size_t got = read(dropped.get(), static_cast<size_t>(std::min<uint64_t>(block, size - passed)));
        if (got == 0)
            break;
        passed += got;
    }
    return passed;
}

score_reading read_score_from(score_source& source)
{
    byte_stream stream(source);
    return file_reader(stream).read();
}

score_reading read_score(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        size = 0;
    byte_stream stream(data, size);
    return file_reader(stream).read();
}

score_layout lay_out_score(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        size = 0;
    score_layout layout;
    byte_stream stream(data, size);
    layout.frame = file_reader(stream, &layout.chunks).read();
    layout.size = size;
    return layout;
}

score_track_reading read_score_track(const uint8_t* data, size_t size, const score_layout& layout, size_t k)
{
    score_track_reading reading;
    const score_chunk& chunk = layout.chunks.at(k);
    if (data == nullptr || chunk.begin > size)
        return reading;
    byte_stream stream(data, size);
    stream.move_to(static_cast<size_t>(chunk.begin));
    track_reader::sounding_table sounding;
    sounding.fill(no_note);
    const std::optional<damage> fault =
        track_reader(stream, chunk.begin + chunk.length, reading.track, reading.events, sounding).read();
    const bool cut = chunk.begin + chunk.length > size;
    if (fault && !(cut && fault->ran_out))
        reading.message = track_fault_text(k + 1, *fault);
    return reading;
}

score_reading join_score(score_layout layout, std::vector<score_track_reading> tracks)
{
    score_reading result = std::move(layout.frame);
    if (result.grade == score_grade::invalid)
        return result;
    const score_grade frame_grade = result.grade;
    const std::string frame_message = std::move(result.message);
    result.grade = score_grade::complete;
    result.message.clear();
    score& value = result.value;
    const uint64_t file_end = layout.chunks.empty() ? 0 : layout.chunks.back().begin + layout.chunks.back().length;
    for (size_t k = 0; k < layout.chunks.size() && k < tracks.size() && k < value.tracks.size(); ++k) {
        score_track_reading& track = tracks[k];
        value.tracks[k] = std::move(track.track);
        value.tempos.insert(value.tempos.end(), track.events.tempos.begin(), track.events.tempos.end());
        value.meters.insert(value.meters.end(), track.events.meters.begin(), track.events.meters.end());
        value.keys.insert(value.keys.end(), track.events.keys.begin(), track.events.keys.end());
        value.bend_ranges.insert(value.bend_ranges.end(), track.events.bend_ranges.begin(),
                                 track.events.bend_ranges.end());
        if (!track.message.empty())
            fail(result, track.message);
        // Only the last chunk can be cut: the layout stops there.
        if (k + 1 == layout.chunks.size() && layout.size < file_end)
            fail(result, track_cut_text(k + 1, layout.chunks[k], layout.size));
    }
    if (frame_grade != score_grade::complete)
        fail(result, frame_message);
    sort_file_events(value);
    return result;
}
