// Where tab keeps the converted text of the last run: "zarvoxx.tmp" in a
// folder of this process alone, so that two tab windows never share one.
//
// The folder is made with mkdtemp (mode 0700) in the user's private
// place ($XDG_RUNTIME_DIR/quintaro, else $XDG_CACHE_HOME/quintaro, else
// ~/.cache/quintaro; created 0700, used only when it is a folder of ours
// that nobody else can enter) or, when none of these can be had, in
// $TMPDIR or /tmp. It is held open: the file is always opened relative to
// the folder's descriptor, never followed through a link, created 0600
// whatever the umask, and used only when it is a regular file of ours with
// a single link, so nothing planted in its place or under its parent is
// ever written or read. The folder goes at Quit, when the window closes
// and on the usual signals that end the program. Its owner holds a lock
// on it (flock on the folder's descriptor) while it lives, so after a
// SIGKILL or a crash the next start finds it unlocked in the private place
// and removes it; a folder a live tab holds is never touched.
#pragma once

#include <cstdio>
#include <string>

inline constexpr const char temp_file_name[] = "zarvoxx.tmp";

// A private folder and the descriptor it is held open by.
struct private_folder {
    int descriptor = -1;
    std::string path;  // "" when there is none
    bool open() const { return descriptor >= 0; }
};

// The user's private place for the folders ("" when there is none).
std::string private_base_folder();
// A new folder of this process, locked: in the private place, else in
// $TMPDIR or /tmp. Not open when none could be made.
private_folder make_private_folder();
// Removes the folders of tabs that ended without removing them (their lock
// is free) from `base`, the private place: "tab-XXXXXX" folders of ours
// holding at most the file. start_temp_folder does this first.
void remove_stale_folders(const std::string& base);
// The file of the folder: for writing (made anew, or emptied), for
// reading; null when it is missing, is no regular file of ours or has
// another name linked to it.
FILE* open_folder_file_for_writing(const private_folder& folder);
FILE* open_folder_file_for_reading(const private_folder& folder);
void remove_folder_file(const private_folder& folder);
// Removes the file and the folder and closes the descriptor.
void remove_private_folder(private_folder& folder);

// The folder of the running tab: what the application model uses (a port
// to another system gives these five and may leave the rest). Start-up
// makes it and points the run's
// temp_tab_file at its file (which is then written through
// open_folder_file_for_writing); false when no folder could be made, and
// every Open then fails with the run's "Can't open temporary MIDI output
// file.".
bool start_temp_folder();
const private_folder& temp_folder();
// The views' way to the file; null as above.
FILE* open_temp_tab_for_reading();
void remove_temp_tab_file();
// At Quit and when the window closes: the file and the folder go. A later
// start_temp_folder makes a new one.
void end_temp_folder();
// SIGTERM, SIGINT and SIGHUP remove the file and folder before the
// program ends as the signal would end it.
void remove_temp_folder_on_signals();

// The temporary file an export writes beside the user's `path` before it
// takes its name: "path.XXXXXX", made anew (mode 0600), open for writing.
// The same signals remove it too until forget_export_temporary, and it is
// named for them before a signal can come between. -1 (errno set) when it
// cannot be made; `temporary` then is "".
int make_export_temporary(const std::string& path, std::string& temporary);
// After the rename or the removal: the name is no longer the export's.
void forget_export_temporary();
