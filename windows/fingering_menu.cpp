#include "windows/fingering_menu.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#ifdef _WIN32
#include <io.h>
#endif

#include "arranger/solo.h"
#include "arranger/suggest.h"
#include "core/platform_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "musicxml/musicxml.h"
#include "score/score.h"
#include "windows/application.h"
#include "windows/arranger_dialogs.h"
#include "windows/loading.h"
#include "windows/playable_view.h"
#include "windows/tab.h"
#include "windows/temp_file.h"

arranger_choice arranger_view;

namespace {

// work(0) ... work(count - 1) on the processors there are, each once: the
// ranking fingers its guitars through it.
void side_by_side(size_t count, const std::function<void(size_t)>& work)
{
    const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;)
            work(k);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

constexpr file_filter musicxml_filter[] = {{"MusicXML", "*.musicxml"}};

open_file_name export_dialog_start()
{
    open_file_name dialog;
    dialog.filters = musicxml_filter;
    dialog.filter_index = 1;
    dialog.title = "Export MusicXML";
    dialog.flags = ofn_overwriteprompt | ofn_pathmustexist;
    dialog.default_extension = "MUSICXML";
    return dialog;
}

// An untouched copy of the starting record, from which export_musicxml_dialog is first made and
// later reset.
const open_file_name export_start = export_dialog_start();

// The file on view and, once read, its score. Classic Opens read no
// score: it is read when a playable view, Suggest or Export needs it.
std::string loaded_file;
std::optional<score_reading> loaded_reading;
int shown_track = all_tracks;
int shown_width = view_width_most;  // of the playable text on view

// The views whose cut at the view's limit was told since the file was
// opened, by fingering and track: an Arrange change that shows the same
// file again does not tell it again.
std::set<std::pair<fingering_method, int>> cuts_told;

void error_box(const std::string& text) { message_box(main_window, text.c_str(), nullptr, mb_ok | mb_iconhand); }
void note_box(const char* text) { message_box(main_window, text, nullptr, mb_ok | mb_iconhand); }

// Turns a lower-case message into a sentence: "cannot open x" becomes "Cannot open x.". The cast
// to unsigned char is needed because toupper is undefined for negative values, which bytes above
// 127 can be.
std::string sentence(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

void show_marks()
{
    uint32_t mark = arranger_view.fingering == fingering_method::playable ? cmd_playable_fingering : cmd_classic_fingering;
    check_menu_radio_item(get_menu(main_window), cmd_playable_fingering, cmd_classic_fingering, mark, mf_bycommand);
    check_menu_radio_item(get_menu(main_window), cmd_each_track_part, cmd_one_guitar,
                          arranger_view.one_guitar ? cmd_one_guitar : cmd_each_track_part, mf_bycommand);
}

// The tracks of a view that shows one guitar part: every track with notes
// when All Tracks is on view under Playable fingering; else none.
std::vector<size_t> solo_of_view(const score& s, int track, const arrange_settings& settings)
{
    if (!arranger_view.one_guitar || arranger_view.fingering != fingering_method::playable || track != all_tracks)
        return {};
    return solo_tracks_all(s, settings);
}

// A failed write is only reported: the choice stays in force for this run.
void keep_choice()
{
    std::string path = user_config_path();
    std::string error;
    if (!write_arranger_choice(path, arranger_view, error))
        error_box("Can't keep the Arrange choices: " + error + ".");
}

// Reads `path` into a score; false after telling why nothing could be read.
bool read_file_score(const std::string& path, score_reading& reading)
{
    std::string error;
    if (!read_score_file(path, reading, error)) {
        error_box(sentence(error));
        return false;
    }
    if (reading.grade == score_grade::invalid) {
        error_box(path + ": " + reading.message + ".");
        return false;
    }
    return true;
}

// The loaded file's score, read now if no view has needed it yet.
const score* loaded_score()
{
    if (loaded_file.empty())
        return nullptr;
    if (!loaded_reading) {
        score_reading reading;
        if (!read_file_score(loaded_file, reading))
            return nullptr;
        loaded_reading = std::move(reading);
    }
    // Points into loaded_reading, so it holds only until that is reset or replaced by another
    // Open.
    return &loaded_reading->value;
}

// `again`: an Arrange change shows the file on view anew.
void put_on_view(const view_text& shown, int track, bool again)
{
    bool told = again && cuts_told.count({fingering_method::playable, track}) != 0;
    if (shown.truncated)
        cuts_told.insert({fingering_method::playable, track});
    if (shown.truncated && !told) {
        const char* text = track == all_tracks ? "Tabulature truncated.  View tracks individually.\n"
                                               : "Track truncated to its first 50000 characters.\n";
        message_box(main_window, text, "Edit Buffer", mb_ok);
    }
    free_tab_buffer();
    tab_buffer_size = static_cast<uint32_t>(shown.text.size()) + 80;
    tab_buffer = static_cast<char*>(std::malloc(tab_buffer_size));
    if (tab_buffer == nullptr) {
        tab_buffer_size = 0;
        message_box(main_window, "Output tab buffer malloc failed!.\n", "Edit Buffer", mb_ok);
        return;
    }
    std::memcpy(tab_buffer, shown.text.c_str(), shown.text.size() + 1);
    trim_trailing_space(tab_buffer);
    if (tab_buffer[0] == 0)
        std::strcpy(tab_buffer, "Empty Track.");
    set_window_text(edit_window, tab_buffer);
}

// The arranger's text of one track (0-based) or all on view, as wide as
// the view shows.
bool show_playable(int track, bool again = false)
{
    const score* s = loaded_score();
    if (s == nullptr)
        return false;
    if (track != all_tracks && (track < 0 || static_cast<size_t>(track) >= s->tracks.size()))
        return false;
    int width = view_width(visible_columns(edit_window));
    playable_request request = view_request(arranger_view, loaded_file, track, s->tracks.size(), view_line_end, width);
    request.solo = solo_of_view(*s, track, request.arrange);
    view_text shown;
    run_busy_work([&] { shown = playable_view_text(*s, request, tab_view_limit); });
    put_on_view(shown, track, again);
    shown_track = track;
    shown_width = width;
    return true;
}

// A new file on view: its cuts are told afresh.
void forget_cuts_told()
{
    cuts_told.clear();
    truncation_told = false;
}

// Needs a score in loaded_reading; both callers make sure of one first. The callback returns true
// for a track without notes to arrange, which the menu marks "(e)".
void build_playable_tracks_menu()
{
    const score& s = loaded_reading->value;
    uint16_t channels = arrange_settings{}.channels;
    // No more items than the classic run can have, so that the track items
    // never reach the numbers of the Arrange menu.
    int32_t count = static_cast<int32_t>(std::min<size_t>(s.tracks.size(), INT16_MAX));
    // With at most 32767 items the numbers run from 1000 to 33766, below the 40000 where the
    // Arrange menu starts.
    fill_tracks_menu(main_window, count, [&s, channels](int32_t track) {
        return !has_arranged_notes(s.tracks[static_cast<size_t>(track)], channels);
    });
}

void open_playable(const std::string& path)
{
    score_reading reading;
    if (!read_file_score(path, reading))
        return;
    loaded_file = path;
    loaded_reading = std::move(reading);
    forget_cuts_told();
    show_playable(all_tracks);
    if (loaded_reading->grade != score_grade::complete)
        error_box(path + ": " + loaded_reading->message + ".");
    char note[40];
    std::snprintf(note, sizeof note, "%d tracks read in.", static_cast<int>(loaded_reading->value.tracks.size()));
    message_box(main_window, note, "Note:", mb_ok | mb_iconhand);
    build_playable_tracks_menu();
}

// The view again from the loaded file, after a change of the choice.
void reconvert()
{
    if (loaded_file.empty())
        return;
    int track = shown_track;
    if (arranger_view.fingering == fingering_method::classic) {
        midi_file_name = loaded_file;
        truncation_told = cuts_told.count({fingering_method::classic, all_tracks}) != 0;
        bool shown = show_classic_conversion(false);
        truncation_told = false;
        if (shown && text_was_truncated)
            cuts_told.insert({fingering_method::classic, all_tracks});
        if (shown && track != all_tracks) {
            shown_track = track;
            show_track_item(cmd_first_track + static_cast<uint32_t>(track));
        } else {
            shown_track = all_tracks;
        }
        return;
    }
    if (loaded_score() == nullptr)
        return;
    if (!show_playable(track, true))
        show_playable(all_tracks, true);
    build_playable_tracks_menu();
}

// The tracks Suggest and Export work on: the one on view, or all.
std::vector<size_t> tracks_of_view(const score& s)
{
    // The indices come out in ascending order. For three tracks, all_tracks gives 0, 1, 2 and a
    // view of track 1 gives just 1. A shown track beyond the score gives an empty list.
    std::vector<size_t> tracks;
    for (size_t i = 0; i < s.tracks.size(); ++i)
        if (shown_track == all_tracks || static_cast<size_t>(shown_track) == i)
            tracks.push_back(i);
    return tracks;
}

size_t name_start(const std::string& path)
{
#ifdef _WIN32
    size_t slash = path.find_last_of("\\/:");
#else
    size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string with_extension(std::string path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start(path))
        path += ".musicxml";
    return path;
}

// What the Export dialog proposes: the MIDI file's name beside it, with
// ".musicxml" for its extension ("song.mid" gives "song.musicxml"; a name
// with no extension, or only a leading dot, keeps it whole and gains one).
std::string proposed_export_name(const std::string& midi)
{
    size_t start = name_start(midi);
    size_t dot = midi.rfind('.');
    std::string stem = dot == std::string::npos || dot <= start ? midi : midi.substr(0, dot);
    return stem + ".musicxml";
}

// The guitar of the export. Under Classic fingering it is the one the
// view shows: the Option Panel's tuning and transposition (a tuning outside
// the panel's four is standard, as in the classic run), no capo; the
// Arrange menu's Tuning and Capo wait for the playable view.
playable_request export_request(const score& s)
{
    playable_request request = view_request(arranger_view, loaded_file, shown_track, s.tracks.size(), "\n");
    if (arranger_view.fingering == fingering_method::classic) {
        static const char* const classic_tunings[4] = {"standard", "drop-d", "open-g", "d-modal"};
        int16_t row = tab_options.tuning >= 1 && tab_options.tuning <= 3 ? tab_options.tuning : 0;
        arranger_choice classic = arranger_view;
        classic.tuning = classic_tunings[row];
        classic.capo = 0;
        request = view_request(classic, loaded_file, shown_track, s.tracks.size(), "\n");
        request.arrange.transpose = tab_options.transpose;
    }
    return request;
}

bool sync_to_disk(FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Writes the export under a temporary name beside `path`, on disk before
// it takes the name, so that a crash or a power cut leaves the old file or
// the whole new one. Runs off the windows' thread: it shows nothing and
// returns what went wrong ("" when written).
std::string write_export(const score& s, const playable_request& request, const std::string& path)
{
    std::string temporary;
    int descriptor = make_export_temporary(path, temporary);
    FILE* file = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        int saved_errno = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporary.c_str());
            forget_export_temporary();
        }
        return "Can't write " + path + ": " + std::strerror(saved_errno) + ".";
    }
    // A document of the user's, readable as the user's umask allows.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    bool written = true;
    int write_errno = 0;
    std::string error = write_musicxml(s, request, [file, &written, &write_errno](std::string_view piece) {
        if (written && !piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
            written = false;
            write_errno = errno;
        }
        return written;
    });
    if (written && !sync_to_disk(file)) {
        written = false;
        write_errno = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (written && error.empty() && replace_file(temporary.c_str(), path.c_str())) {
        forget_export_temporary();
        return "";
    }
    if (written && error.empty())
        write_errno = errno;
    ::unlink(temporary.c_str());
    forget_export_temporary();
    // A failed write says why; the writer's refusal (a document past its
    // budget) is its own message.
    if (!written || error.empty())
        return "Can't write " + path + ": " + std::strerror(write_errno != 0 ? write_errno : EIO) + ".";
    return sentence(error);
}

}  // namespace

// Has to stand below export_start: objects at file scope in one source file are initialised in the
// order of their definitions.
open_file_name export_musicxml_dialog = export_start;

void reset_export_dialog() { export_musicxml_dialog = export_start; }

int track_on_view() { return shown_track; }
const std::string& loaded_midi_file() { return loaded_file; }

void start_arrange_menu()
{
    arranger_view = read_arranger_choice(user_config_path());
    loaded_file.clear();
    loaded_reading.reset();
    shown_track = all_tracks;
    // Comes after the choice has been read, because the marks are taken from arranger_view.
    show_marks();
}

void open_chosen_file()
{
    if (arranger_view.fingering == fingering_method::playable) {
        open_playable(midi_file_name);
        return;
    }
    if (show_classic_conversion(true)) {
        loaded_file = midi_file_name;
        loaded_reading.reset();
        shown_track = all_tracks;
        forget_cuts_told();
        if (text_was_truncated)
            cuts_told.insert({fingering_method::classic, all_tracks});
    }
}

void show_all_tracks_in_view()
{
    if (arranger_view.fingering == fingering_method::classic) {
        show_all_tracks();
        shown_track = all_tracks;
        return;
    }
    if (loaded_file.empty()) {
        note_box("Open a MIDI file first.");
        return;
    }
    show_playable(all_tracks);
}

void show_track_in_view(uint32_t command)
{
    // Item 1002, for example, is track 2.
    int track = static_cast<int>(command - cmd_first_track);
    if (arranger_view.fingering == fingering_method::classic) {
        show_track_item(command);
        shown_track = track;
        return;
    }
    // This also covers the case of no loaded file, where show_playable has no score and returns
    // false.
    if (!show_playable(track))
        note_box("Can't read single track.");
}

void choose_one_guitar(bool one)
{
    bool changed = arranger_view.one_guitar != one;
    arranger_view.one_guitar = one;
    show_marks();
    if (!changed)
        return;
    keep_choice();
    if (arranger_view.fingering == fingering_method::playable)
        reconvert();
}

void choose_fingering(fingering_method method)
{
    bool changed = arranger_view.fingering != method;
    arranger_view.fingering = method;
    show_marks();
    // Choosing the fingering already in force stops here, so the configuration isn't rewritten and
    // edits made in the view survive.
    if (!changed)
        return;
    keep_choice();
    reconvert();
}

namespace {

// A dialog's change of the guitar is kept, and shown at once in the
// playable view (the classic view keeps it for later).
void change_guitar(bool (*ask)(arranger_choice&))
{
    // The dialog works on arranger_view itself, so a copy is needed to see whether OK changed
    // anything. OK without a change writes and reconverts nothing.
    arranger_choice before = arranger_view;
    if (!ask(arranger_view) || arranger_view == before)
        return;
    keep_choice();
    if (arranger_view.fingering == fingering_method::playable)
        reconvert();
}

}

void choose_instrument() { change_guitar(ask_instrument); }

void choose_tuning() { change_guitar(ask_tuning); }

void choose_capo() { change_guitar(ask_capo); }

void suggest_guitar()
{
    if (loaded_file.empty()) {
        note_box("Open a MIDI file first.");
        return;
    }
    const score* s = loaded_score();
    if (s == nullptr)
        return;
    std::vector<size_t> tracks = tracks_of_view(*s);
    // The arranger's own figures rank the guitars, whatever the view shows;
    // for one guitar part, those of the notes the part keeps.
    arrange_settings base = view_request(arranger_view, loaded_file, all_tracks, 0).arrange;
    base.method = fingering_method::playable;
    score kept;
    if (const std::vector<size_t> solo = solo_of_view(*s, shown_track, base); !solo.empty()) {
        run_busy_work([&] { kept = solo_kept_score(make_solo(*s, solo, base)); });
        s = &kept;
        tracks = {0};
    }
    if (tracks_to_arrange(*s, tracks, base.channels).empty()) {
        note_box("No notes to arrange: nothing to suggest.");
        return;
    }
    std::vector<suggestion> best;
    // Escape gives the ranking up: the guitars not yet fingered are skipped
    // and what was found is dropped.
    const bool cancelled = run_cancellable_work([&](const std::atomic<bool>& stop) {
        best = rank_guitars(*s, tracks, base, suggestions_shown, [&stop](size_t count, const std::function<void(size_t)>& work) {
            side_by_side(count, [&](size_t k) {
                if (!stop)
                    work(k);
            });
        });
    });
    if (cancelled)
        return;
    if (best.empty()) {
        note_box("No guitar to suggest.");
        return;
    }
    int chosen = ask_suggestion(best);
    if (chosen < 0)
        return;
    const suggestion& applied = best[static_cast<size_t>(chosen)];
    arranger_view.tuning = applied.instrument.tuning;
    arranger_view.capo = applied.instrument.capo;
    arranger_view.octave = applied.octave;
    arranger_view.fingering = fingering_method::playable;
    show_marks();
    keep_choice();
    reconvert();
}

void export_musicxml()
{
    if (loaded_file.empty()) {
        note_box("Open a MIDI file first.");
        return;
    }
    const score* s = loaded_score();
    if (s == nullptr)
        return;
    export_musicxml_dialog.owner = main_window;
    export_musicxml_dialog.file = proposed_export_name(loaded_file);
    if (!get_save_file_name(export_musicxml_dialog))
        return;
    playable_request request = export_request(*s);
    std::string path = with_extension(export_musicxml_dialog.file);
    std::string error;
    // One guitar part exports as one part: the notes the part keeps.
    const std::vector<size_t> solo = solo_of_view(*s, shown_track, request.arrange);
    run_busy_work([&] {
        if (solo.empty()) {
            error = write_export(*s, request, path);
            return;
        }
        const score kept = solo_kept_score(make_solo(*s, solo, request.arrange));
        playable_request one = request;
        one.tracks.clear();
        error = write_export(kept, one, path);
    });
    if (!error.empty())
        error_box(error);
}

void view_font_changed()
{
    if (arranger_view.fingering != fingering_method::playable || loaded_file.empty() || !loaded_reading)
        return;
    if (view_width(visible_columns(edit_window)) != shown_width)
        show_playable(shown_track, true);
}
