#include "console/console_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console/arranged_output.h"
#include "console/console_platform.h"
#include "console/output_file.h"
#include "console/output_sink.h"
#include "console/progress.h"
#include "console/terminal_text.h"
#include "console/track_listing.h"
#include "console/work_pool.h"
#include "core/out_stream.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "driver/run.h"
#include "json/playable_json.h"
#include "score/descriptor_source.h"
#include "score/score.h"

namespace {

// The engine returns no error, so its message waits here until convert_with_engine collects it. It
// is cleared before each conversion, or one bad file would fail the engine's later ones too.
struct engine_error_record {
    bool reported = false;
    std::string message;
} engine_error;

// What --list and the arranger read of an input at most (a pipe or a
// device is read through where its chunks are passed over), so that an
// endless device cannot keep a run going; the engine's copy of standard
// input on Windows has the same bound.
constexpr uint64_t largest_listed_input = uint64_t{1} << 30;

// What check_input learns about one input, passed on unchanged to whichever conversion follows.
// For a pipe or a device `size` stays 0 and `header_tracks` stays -1.
struct input_file {
    std::string name;        // as given
    std::string open_path;   // what the engine opens instead, for "-"
    file_identity identity;
    bool regular = false;
    uint64_t size = 0;       // of a regular file
    int header_tracks = -1;  // the header's count when it could be peeked at
};

std::string reason(int error)
{
    return std::strerror(error);
}

// Looks at the input before any output is made, so that a missing file or
// a track it does not have costs no output file and no text.
std::string check_input(input_file& in)
{
    struct stat st;
    if (in.name == "-") {
        // Standard input has no name to look up, so its descriptor 0 is asked instead. The
        // identity lets the output file refuse to overwrite its own input, even when the shell
        // opened it.
        if (fstat(0, &st) != 0)
            return reason(errno);
        in.identity = identity_of_fd(0);
    } else if (stat(in.name.c_str(), &st) != 0) {
        return reason(errno);
    } else {
        in.identity = identity_of_path(in.name);
    }
    if (S_ISDIR(st.st_mode))
        return reason(EISDIR);
    in.regular = S_ISREG(st.st_mode);
    if (!in.regular)
        return std::string();  // a pipe or a device is read once, by the engine
    in.size = static_cast<uint64_t>(st.st_size);
    // Descriptor 0 is used as it is and not closed below, since the conversion still has to read
    // from it. read_at_start leaves its position alone for the same reason.
    const int fd = in.name == "-" ? 0 : open_for_reading(in.name.c_str());
    if (fd < 0)
        return reason(errno);
    unsigned char header[12];
    // The count is big-endian in bytes 10 and 11: 0x01 0x02 gives 258. A short file or one without
    // "MThd" is no error here; the count stays -1 and the reader of the whole file decides.
    if (read_at_start(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) && std::memcmp(header, "MThd", 4) == 0)
        in.header_tracks = header[10] << 8 | header[11];
    if (fd != 0)
        close(fd);
    return std::string();
}

std::string missing_track(const console_options& o, int tracks_in_file)
{
    // The list is ascending, so the first number too high is the lowest one missing. With tracks
    // 2, 5 and 7 and a file of 3, the message names track 5. An empty list passes for any file.
    for (int t : o.tracks)
        if (t > tracks_in_file)
            return "no track " + std::to_string(t) + " (the file has " + std::to_string(tracks_in_file) + ")";
    return std::string();
}

bool ends_with_ignoring_case(const std::string& text, const char* ending)
{
    size_t n = std::strlen(ending);
    // The text must be longer than the ending, so a file called just ".mid" keeps its name instead
    // of being left with none.
    return text.size() > n && strncasecmp(text.c_str() + text.size() - n, ending, n) == 0;
}

const char* extension_of(console_format format)
{
    switch (format) {
    case console_format::json: return ".json";
    case console_format::musicxml: return ".musicxml";
    case console_format::jsonl: return ".jsonl";
    case console_format::text: break;
    }
    return ".txt";
}

// DIR/<base name without .mid, .midi or .kar>.txt (.json, .musicxml)
std::string output_dir_name(const std::string& dir, const std::string& input, const char* extension)
{
    size_t slash = input.find_last_of(path_separators);
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    // At most one ending is removed: "a.kar.mid" becomes "a.kar". With the folder "out",
    // "songs/a.MID" gives "out/a.txt".
    for (const char* ext : {".mid", ".midi", ".kar"}) {
        if (ends_with_ignoring_case(base, ext)) {
            base.resize(base.size() - std::strlen(ext));
            break;
        }
    }
    // back() needs a `dir` that is not empty; target_of calls this only when the folder option is
    // set.
    const bool ends_in_separator = std::strchr(path_separators, dir.back()) != nullptr;
    return (ends_in_separator ? dir : dir + "/") + base + extension;
}

void set_engine_options(const console_options& o, const input_file& in)
{
    // Both records start again from their defaults, so nothing the engine changed during the
    // previous file carries over.
    tab_options = tab_options_record{};
    tab_options.debug = o.debug;
    tab_options.analyze = o.analysis;
    tab_options.raw_track = o.raw;
    tab_options.force_fit = o.fit;
    tab_options.override_errors = o.override_errors;
    tab_options.show_channel = o.channel_line;
    tab_options.show_special = o.event_line;
    // Either chord option turns chords on for the engine; which of the two was asked for is passed
    // separately in run_selection.
    tab_options.show_chords = o.chord_line || o.chord_diagrams;
    tab_options.tuning = static_cast<int16_t>(o.tuning);
    tab_options.tab_line_count = static_cast<int16_t>(o.width);
    tab_options.transpose = static_cast<int16_t>(o.transpose);
    tab_options.midi_file_given = 1;

    run_selection = run_selection_record{};
    run_selection.channel_mask = o.channel_mask;
    if (!o.tracks.empty()) {
        // The list is ascending, so its last number is the size needed. Tracks 2 and 4 give false,
        // true, false, true. With no list the flags stay at their default rather than all being
        // set.
        run_selection.tracks.assign(static_cast<size_t>(o.tracks.back()), false);
        for (int t : o.tracks)
            run_selection.tracks[static_cast<size_t>(t - 1)] = true;
    }
    run_selection.chord_line = o.chord_line;
    run_selection.chord_diagrams = o.chord_diagrams;
    run_selection.open_path = in.open_path;
    // The engine gets the name as given, "-" included, while open_path carries the name to open
    // for standard input.
    midi_file_name = in.name;
}

// The engine's conversion of one file into `stream`, which it closes.
std::string convert_with_engine(const console_options& o, const input_file& in, FILE* stream)
{
    // A copy, because open_path is filled in only for the engine; the listing and the arranger
    // read descriptor 0 directly.
    input_file engine_input = in;
    if (in.name == "-") {
        std::string error;
        engine_input.open_path = standard_input_name(largest_listed_input, error);
        if (engine_input.open_path.empty()) {
            fclose(stream);
            return error;
        }
    }
    set_engine_options(o, engine_input);
    engine_error = engine_error_record{};
    // From here the engine owns the stream through this global. The caller looks at it afterwards
    // to learn whether the engine closed it.
    out_stream = stream;
    if (o.debug) {
        // The trace of the settings, as the classic program writes it when
        // the debug switch comes first.
        out_printf("DEBUG: on.\n");
        if (o.width_given)
            out_printf("tab_line_count: %d\n", o.width);
        if (o.transpose_given)
            out_printf("Transpose value: %d\n", o.transpose);
    }
    convert_file();
    if (in.name == "-")
        release_standard_input_name(engine_input.open_path);
    if (engine_error.reported)
        return engine_error.message;
    // For a pipe or a device no header was looked at beforehand, so this is the first time the
    // wanted tracks are compared with the file's. The engine's own error comes first, as the count
    // may mean little after one.
    return missing_track(o, track_count);
}

// A pipe's or a device's bytes on the progress line as they come (a
// regular file's size is counted before it is read).
class counted_source : public descriptor_source {
public:
    counted_source(int fd, progress_line* progress) : descriptor_source(fd, largest_listed_input), progress_(progress) {}

    size_t read(uint8_t* into, size_t size) override
    {
        const size_t got = descriptor_source::read(into, size);
        if (progress_ != nullptr)
            progress_->add_bytes(got);
        return got;
    }

private:
    progress_line* const progress_;
};

// A regular file this large is read whole and its track chunks side by
// side: below it, reading costs less than handing the chunks out.
constexpr uint64_t bytes_worth_threads = uint64_t{4} << 20;
// Above this a file is read a chunk at a time whatever the threads: a
// file padded with bytes no event uses (inside a track after its end, or
// in chunks of other types) must cost what its events cost, not its size.
constexpr uint64_t bytes_read_whole_at_most = uint64_t{256} << 20;

// The regular file open as `fd`, `size` bytes as stat saw them, read whole
// with its track chunks read on the pool; false, with the file's position
// unmoved, when it has grown meanwhile (the reader of a source then reads
// what it holds now) or cannot be read whole.
bool read_tracks_side_by_side(int fd, uint64_t size, work_pool& pool, score_reading& reading)
{
    // Input that is no MIDI file is refused by the reader of a source
    // after its first bytes; it is not read whole first.
    unsigned char head[4];
    if (read_at_start(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head) || std::memcmp(head, "MThd", 4) != 0)
        return false;
    std::unique_ptr<uint8_t[]> bytes;
    try {
        bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    for (;;) {
        const size_t want = static_cast<size_t>(size) + 1 - got;
        const ssize_t count = read(fd, bytes.get() + got, static_cast<unsigned>(std::min<size_t>(want, size_t{1} << 30)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // The reader of a source meets the error again and tells it.
            lseek(fd, 0, SEEK_SET);
            return false;
        }
        if (count == 0)
            break;
        got += static_cast<size_t>(count);
        if (got > size) {
            lseek(fd, 0, SEEK_SET);
            return false;
        }
    }
    const uint8_t* const data = bytes.get();
    score_layout layout = lay_out_score(data, got);
    const size_t count = layout.chunks.size();
    std::vector<score_track_reading> tracks;
    tracks.reserve(count);
    {
        ordered_results<score_track_reading> readings(pool, count, count, [&](size_t k) {
            return read_score_track(data, got, layout, k);
        });
        for (size_t k = 0; k < count; ++k)
            tracks.push_back(readings.take(k));
    }
    reading = join_score(std::move(layout), std::move(tracks));
    return true;
}

// The input's score, read a chunk at a time: memory follows its events,
// not its size; or, for a large regular file with threads to read it on,
// whole. A message when the input cannot be read.
std::string read_input(const input_file& in, progress_line& progress, score_reading& reading, work_pool* pool = nullptr)
{
    const int fd = in.name == "-" ? 0 : open_for_reading(in.name.c_str());
    if (fd < 0)
        return reason(errno);
    if (pool != nullptr && pool->jobs() > 1 && in.regular && fd != 0 && in.size >= bytes_worth_threads &&
        in.size <= bytes_read_whole_at_most && read_tracks_side_by_side(fd, in.size, *pool, reading)) {
        close(fd);
        return std::string();
    }
    counted_source source(fd, in.regular ? nullptr : &progress);
    reading = read_score_from(source);
    if (fd != 0)
        close(fd);
    if (source.over_limit())
        return "larger than 1 GiB; too large to read";
    if (source.error() != 0)
        return reason(source.error());
    return std::string();
}

// The arranger's bytes on their way to the sink's descriptor, gathered
// into blocks: the writers hand out small pieces.
class block_writer {
public:
    explicit block_writer(output_sink& sink) : sink_(sink) {}

    bool put(std::string_view piece)
    {
        if (failed_)
            return false;
        if (block_.size() + piece.size() > block_size && !flush())
            return false;
        if (piece.size() >= block_size)
            failed_ = !sink_put_bytes(sink_, piece.data(), piece.size());
        else
            block_.append(piece);
        return !failed_;
    }

    // The rest of the bytes, and a CR the sink held back.
    void finish()
    {
        flush();
        block_ = std::string();
        sink_end_bytes(sink_);
    }

private:
    bool flush()
    {
        if (!failed_ && !block_.empty())
            failed_ = !sink_put_bytes(sink_, block_.data(), block_.size());
        block_.clear();
        return !failed_;
    }

    static constexpr size_t block_size = size_t{256} << 10;
    output_sink& sink_;
    std::string block_;
    bool failed_ = false;
};

std::string list_tracks(const console_options& o, const input_file& in, progress_line& progress, block_writer& out)
{
    score_reading reading;
    std::string error = read_input(in, progress, reading);
    if (!error.empty())
        return error;
    if (reading.grade != score_grade::invalid) {
        out.put(track_listing(reading.value, o.tracks, o.crlf ? "\r\n" : "\n"));
        error = missing_track(o, static_cast<int>(reading.value.tracks.size()));
    }
    if (reading.grade != score_grade::complete)
        return reading.message.empty() ? "not a MIDI file" : reading.message;
    return error;
}

// The arranger's output of one file.
arranged_outcome arrange_into(const console_options& o, const input_file& in, progress_line& progress, work_pool& pool,
                              const text_sink& write)
{
    arranged_outcome outcome;
    score_reading reading;
    outcome.error = read_input(in, progress, reading, &pool);
    if (outcome.error.empty() && reading.grade == score_grade::invalid)
        outcome.error = reading.message.empty() ? "not a MIDI file" : reading.message;
    if (outcome.error.empty())
        outcome.error = missing_track(o, static_cast<int>(reading.value.tracks.size()));
    if (outcome.error.empty())
        outcome = write_arranged(o, in.name, reading, write, pool);
    return outcome;
}

// One line of --format jsonl: the file's JSON document on one line (the
// document's line ends stand between its values only: every string's
// control characters are escaped), or its error.
std::string jsonl_line(const std::string& name, const std::string& document, const std::string& error,
                       const std::string& line_end)
{
    if (!error.empty())
        return "{\"file\": " + json_string(name) + ", \"error\": " + json_string(error) + ", \"status\": 1}" +
               line_end;
    std::string line;
    line.reserve(document.size() + line_end.size());
    for (char c : document)
        if (c != '\n' && c != '\r')
            line += c;
    return line + line_end;
}

// A file's conversion, done anywhere, and what the run finishes of it in
// the order of the inputs.
struct file_work {
    std::string error;
    std::string check_failure;
    bool target_decided = false;          // the error, if any, came once the output was known
    std::string target;                   // empty: standard output
    std::unique_ptr<output_file> file;    // the result, not yet in place
    std::string line;                     // --format jsonl
    bool committed = false;               // put in place by the thread that made it
    std::string folder;                   // where it was put, when committed there
};

// The files a run may have converted ahead of the one being put in place;
// each holds its score and its output's temporary. Results are put in
// place in the order of the inputs, so a file whose thread the system has
// put aside for a moment holds up the others only once they are this far
// ahead.
constexpr size_t most_files_ahead = 192;

class console_run {
public:
    explicit console_run(const console_options& o)
        : o_(o), umask_(current_umask()), progress_(o.inputs.size(), standard_error_is_terminal()),
          pool_(o.jobs > 0 ? o.jobs : usable_processors()), in_order_(0)
    {
        // Before any output is made: a result written earlier in the run
        // could otherwise take the place, and the identity, of a later input.
        for (const std::string& name : o_.inputs)
            inputs_.add(name == "-" ? identity_of_fd(0) : identity_of_path(name));
    }

    int run()
    {
        if (o_.format == console_format::jsonl)
            return run_lines();
        // Under an output folder each result is a file of its own, so files
        // are converted side by side; the classic engine, whose state is
        // the process's, converts one at a time.
        const bool side_by_side = !o_.output_dir.empty() && !engine_text();
        if (side_by_side)
            for (const std::string& name : o_.inputs)
                ++results_named_[target_of(name)];
        int status = 0;
        for (size_t first = 0; first < o_.inputs.size();) {
            // An input that is not a regular file (a FIFO, a device) is read
            // in its turn, and no later input is begun before it is done:
            // what feeds it may wait for the run's earlier results, and a
            // later input may only come once it has been read.
            size_t end = first + 1;
            if (side_by_side && !in_turn_only(o_.inputs[first]))
                while (end < o_.inputs.size() && !in_turn_only(o_.inputs[end]))
                    ++end;
            ordered_results<file_work> works(side_by_side ? pool_ : in_order_, end - first, files_ahead(),
                                             [&](size_t k) { return convert(o_.inputs[first + k], !side_by_side); });
            for (size_t k = first; k < end; ++k) {
                const std::string& name = o_.inputs[k];
                file_work work = works.take(k - first);
                const std::string error = finish(work, name);
                if (!work.check_failure.empty()) {
                    progress_.say(terminal_safe("quintaro: " + name + ": check failed: " + work.check_failure) + "\n");
                    status = 3;
                }
                if (!error.empty()) {
                    progress_.say(terminal_safe("quintaro: " + name + ": " + error) + "\n");
                    status = std::max(status, 1);
                }
                progress_.file_done();
            }
            first = end;
        }
        if (const std::string error = flush_file_systems(unsynced_folders_); !error.empty()) {
            progress_.say(terminal_safe("quintaro: " + error) + "\n");
            status = std::max(status, 1);
        }
        progress_.finish();
        return status;
    }

private:
    bool several_to_standard_output() const { return o_.inputs.size() > 1 && o_.output_dir.empty(); }
    bool engine_text() const
    {
        return !o_.list && o_.fingering == console_fingering::classic && o_.format == console_format::text;
    }
    static bool in_turn_only(const std::string& name)
    {
        struct stat st;
        return name == "-" || (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    }
    size_t files_ahead() const { return std::min<size_t>(size_t{8} * pool_.jobs() + 1, most_files_ahead); }

    // An empty result means standard output; convert tests for that instead of comparing names.
    std::string target_of(const std::string& name) const
    {
        // Suggestions are named .txt whatever the format option says.
        if (!o_.output_dir.empty())
            return output_dir_name(o_.output_dir, name, o_.suggest ? ".txt" : extension_of(o_.format));
        return o_.output == "-" || o_.output == "/dev/stdout" ? std::string() : o_.output;
    }

    // Opens the result's file; its folder is swept of stale temporaries
    // once, before the first result is put there.
    std::string open_result(output_file& file, const std::string& target, const input_file& in)
    {
        output_target request;
        request.name = target;
        request.force = o_.force;
        request.in_output_folder = !o_.output_dir.empty();
        request.input = in.identity;
        request.inputs = &inputs_;
        request.umask_bits = umask_;
        request.sync = !(request.in_output_folder && file_systems_flush_at_once);
        std::string error = file.open(request);
        if (!error.empty() || file.temporary_folder().empty())
            return error;
        std::lock_guard<std::mutex> lock(swept_mutex_);
        if (swept_.insert(file.temporary_folder()).second)
            remove_stale_temporaries(file.temporary_folder());
        return error;
    }

    // Converts one file into its result, which `finish` puts in place.
    // `in_order`: on the run's own thread, in the order of the inputs (the
    // classic engine, the heading of several results on standard output).
    file_work convert(const std::string& name, bool in_order)
    {
        file_work work;
        input_file in;
        in.name = name;
        if (!(work.error = check_input(in)).empty())
            return work;
        if (in.header_tracks >= 0 && !o_.list && !(work.error = missing_track(o_, in.header_tracks)).empty())
            return work;

        work.target_decided = true;
        work.target = target_of(name);
        output_sink sink;
        sink.keep_crlf = o_.crlf;
        if (work.target.empty()) {
            sink.fd = 1;
        } else {
            if (in_order && written_.count(work.target) > 0)
                return work;  // `finish` names the earlier input
            work.file = std::make_unique<output_file>();
            if (!(work.error = open_result(*work.file, work.target, in)).empty())
                return work;
            sink.fd = work.file->fd();
        }
        const std::string shown = work.target.empty() ? "standard output" : work.target;
        std::string heading;
        if (in_order && several_to_standard_output()) {
            if (!first_result_)
                heading = o_.crlf ? "\r\n" : "\n";
            heading += "==> " + (name == "-" ? std::string("standard input") : terminal_safe(name)) + " <==" +
                       (o_.crlf ? "\r\n" : "\n");
            first_result_ = false;
        }

        progress_.add_bytes(in.size);
        if (engine_text()) {
            FILE* stream = open_sink_stream(sink, work.target.empty() ? output_buffer::standard_output : output_buffer::output_file);
            if (stream == nullptr) {
                work.error = cannot_write(shown, errno);
                return work;
            }
            fputs(heading.c_str(), stream);
            work.error = convert_with_engine(o_, in, stream);
            // The engine leaves its stream open when it stops at an error.
            if (out_stream != nullptr) {
                sink.discard = !work.target.empty();
                close_output();
            }
            finish_sink(sink);
        } else {
            block_writer out(sink);
            out.put(heading);
            if (o_.list) {
                work.error = list_tracks(o_, in, progress_, out);
            } else {
                arranged_outcome outcome =
                    arrange_into(o_, in, progress_, pool_, [&out](std::string_view piece) { return out.put(piece); });
                work.error = std::move(outcome.error);
                work.check_failure = std::move(outcome.check_failure);
            }
            out.finish();
        }
        // The cause of a failed write says more than the engine's message.
        if (sink.error != 0)
            work.error = cannot_write(shown, sink.error);
        // A name no other input of the run gives is put in place here, off
        // the thread that takes the results in order: only a name two
        // inputs share must wait to learn whether the earlier one took it.
        if (!in_order && work.error.empty() && work.file && results_named_.at(work.target) == 1) {
            work.folder = work.file->temporary_folder();
            work.error = work.file->commit();
            work.committed = true;
        }
        return work;
    }

    // On the run's thread, in the order of the inputs: the result goes in
    // place unless it failed or an earlier input's result has its name.
    std::string finish(file_work& work, const std::string& name)
    {
        if (work.committed) {
            if (work.error.empty())
                put_in_place(work.target, name, work.folder);
            return work.error;
        }
        if (work.target_decided && !work.target.empty()) {
            auto earlier = written_.find(work.target);
            if (earlier != written_.end()) {
                if (work.file)
                    work.file->abandon();
                return work.target + " is already the result of " + earlier->second;
            }
        }
        if (!work.file || !work.error.empty()) {
            if (work.file)
                work.file->abandon();
            return work.error;
        }
        const std::string folder = work.file->temporary_folder();
        if (std::string error = work.file->commit(); !error.empty())
            return error;
        put_in_place(work.target, name, folder);
        return std::string();
    }

    void put_in_place(const std::string& target, const std::string& name, const std::string& folder)
    {
        if (!folder.empty() && !o_.output_dir.empty() && file_systems_flush_at_once)
            unsynced_folders_.insert(folder);
        written_[target] = name;
    }

    // --format jsonl: a line per input, in their order, on the one output.
    int run_lines()
    {
        const std::string target = target_of(o_.inputs.front());
        output_file file;
        output_sink sink;
        sink.keep_crlf = o_.crlf;
        if (target.empty()) {
            sink.fd = 1;
        } else {
            input_file none;
            if (const std::string error = open_result(file, target, none); !error.empty()) {
                progress_.say(terminal_safe("quintaro: " + error) + "\n");
                return 1;
            }
            sink.fd = file.fd();
        }
        const std::string line_end = o_.crlf ? "\r\n" : "\n";
        ordered_results<file_work> lines(pool_, o_.inputs.size(), files_ahead(), [&](size_t k) {
            file_work work;
            input_file in;
            in.name = o_.inputs[k];
            std::string document;
            work.error = check_input(in);
            if (work.error.empty() && in.header_tracks >= 0)
                work.error = missing_track(o_, in.header_tracks);
            if (work.error.empty()) {
                progress_.add_bytes(in.size);
                work.error =
                    arrange_into(o_, in, progress_, pool_, [&document](std::string_view piece) { document.append(piece); })
                        .error;
            }
            work.line = jsonl_line(in.name, document, work.error, line_end);
            return work;
        });
        block_writer out(sink);
        int status = 0;
        for (size_t k = 0; k < o_.inputs.size(); ++k) {
            const file_work work = lines.take(k);
            if (!work.error.empty()) {
                progress_.say(terminal_safe("quintaro: " + o_.inputs[k] + ": " + work.error) + "\n");
                status = 1;
            }
            out.put(work.line);
            progress_.file_done();
        }
        out.finish();
        const std::string shown = target.empty() ? "standard output" : target;
        std::string error = sink.error != 0 ? cannot_write(shown, sink.error) : std::string();
        if (!target.empty()) {
            if (!error.empty())
                file.abandon();
            else
                error = file.commit();
        }
        if (!error.empty()) {
            progress_.say(terminal_safe("quintaro: " + error) + "\n");
            status = 1;
        }
        progress_.finish();
        return status;
    }

    const console_options& o_;
    const mode_t umask_;
    progress_line progress_;
    work_pool pool_;
    work_pool in_order_;               // no thread: results made when taken
    bool first_result_ = true;
    std::map<std::string, std::string> written_;  // output file -> the input it came from
    input_set inputs_;                 // every input of the run, none of which is ever replaced
    std::mutex swept_mutex_;
    std::set<std::string> swept_;      // folders already rid of stale temporaries
    std::set<std::string> unsynced_folders_;  // results put in place there wait for the flush at the end
    std::map<std::string, int> results_named_;  // under a folder side by side: how many inputs give each name
};

}

void record_engine_error(const char* message)
{
    if (engine_error.reported)
        return;
    engine_error.reported = true;
    // An empty message would read as success in convert, so a fixed text takes its place. A lone
    // "." keeps its full stop below for the same reason.
    std::string text = message == nullptr || message[0] == '\0' ? "conversion failed" : message;
    // Diagnostics read "quintaro: FILE: message", without a full stop.
    if (text.size() > 1 && text.back() == '.')
        text.pop_back();
    engine_error.message = text;
}

int run_console(const console_options& options)
{
    if (!options.output_dir.empty() && make_folder(options.output_dir.c_str()) != 0 && errno != EEXIST) {
        const std::string message = "quintaro: " + options.output_dir + ": cannot make the folder: " + std::strerror(errno);
        fprintf(stderr, "%s\n", terminal_safe(message).c_str());
        return 1;
    }
    struct stat st;
    if (!options.output_dir.empty() && (stat(options.output_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        fprintf(stderr, "%s\n", terminal_safe("quintaro: " + options.output_dir + ": not a folder").c_str());
        return 1;
    }
    console_run run(options);
    return run.run();
}
