/*
 * Turns the arranger's choices into a small key=value text and back, and finds, reads and replaces
 * the file that holds it. Reading goes from the file through parse_arranger_choice to
 * take_setting, one line at a time, and reports no errors: what cannot be used leaves a default.
 * Writing formats the whole text first, makes the folders, fills a temporary file and only then
 * puts it in the place of the old one. Tuning and instrument depend on each other but may come in
 * either order, so they are matched after the last line.
 */
#include "windows/user_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "arranger/guitar.h"
#include "core/platform_file.h"

namespace {

#ifdef _WIN32
// A drive's root ("C:\\", "C:/") or a share's ("\\\\server\\share\\"): where
// the folders of a path start, 0 when it has neither.
size_t root_length(const std::string& path)
{
    // The separator after the colon is required: "C:\x" starts at a root and gives 3, while "C:x"
    // depends on the drive's current folder and gives 0.
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive)
        return 3;
    if (path.size() < 3 || path[0] != '\\' || path[1] != '\\')
        return 0;
    const size_t server_end = path.find_first_of("\\/", 2);
    // A missing server end is passed on as npos; adding 1 to it would wrap to 0 and search the
    // path from its start again.
    const size_t share_end = server_end == std::string::npos ? server_end : path.find_first_of("\\/", server_end + 1);
    // For "\\srv\share\x" the server ends at 5 and the share at 11, so the folders start at 12.
    // Without a separator after the share the result is 0.
    return share_end == std::string::npos ? 0 : share_end + 1;
}
constexpr char folder_separators[] = "\\/";
#else
size_t root_length(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }
constexpr char folder_separators[] = "/";
#endif

// The value of an environment variable, or "" when it is unset, empty or a relative path, so
// callers need to test only for empty.
std::string absolute_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || root_length(value) == 0)
        return {};
    return value;
}

// Narrows the view without copying, so the result lives only as long as the text behind it. The
// '\r' is dropped at the end alone, which lets files with CR LF line ends read like the others.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Takes one or two digits and writes `capo` only on success. The length limit rules out overflow,
// and also refuses "007" although its value would fit.
bool parse_capo(std::string_view text, int& capo)
{
    if (text.empty() || text.size() > 2)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // "12" gives 1, then 1 * 10 + 2 = 12, the highest capo allowed; "13" passes this loop and
        // fails the range check after it.
        value = value * 10 + (c - '0');
    }
    if (value > max_capo)
        return false;
    capo = value;
    return true;
}

// Applies one line to `choice`. An unknown key or an unusable value changes nothing, and when a
// key comes twice the later usable value wins.
void take_setting(std::string_view key, std::string_view value, arranger_choice& choice)
{
    if (key == "fingering") {
        if (value == "playable")
            choice.fingering = fingering_method::playable;
        else if (value == "classic")
            choice.fingering = fingering_method::classic;
    } else if (key == "tuning") {
        // A tuning of any instrument, which may be named later;
        // parse_arranger_choice holds it against the instrument at the end.
        std::string ignored;
        for (const std::string& name : instrument_names()) {
            // A fresh guitar for each name, so that nothing of the instrument tried before has a
            // part in the check.
            guitar checked;
            if (instrument_of(name, checked, ignored) && parse_tuning(value, checked, ignored)) {
                choice.tuning = std::string(value);
                break;
            }
        }
    } else if (key == "instrument") {
        guitar checked;
        std::string ignored;
        if (instrument_of(value, checked, ignored))
            choice.instrument = checked.instrument;
    } else if (key == "capo") {
        parse_capo(value, choice.capo);
    } else if (key == "octave") {
        parse_octave_word(value, choice.octave);
    } else if (key == "parts") {
        if (value == "one-guitar")
            choice.one_guitar = true;
        else if (value == "each-track")
            choice.one_guitar = false;
    }
}

// Every folder of `path` up to its last separator, made 0700 where missing.
bool make_folders(const std::string& path, std::string& error)
{
    // Starts behind the root, which cannot be made. For "/home/a/tab.conf" the folders tried are
    // "/home" and "/home/a"; the file name has no separator after it and is left alone.
    const size_t root = root_length(path);
    for (size_t slash = path.find_first_of(folder_separators, root == 0 ? 1 : root); slash != std::string::npos;
         slash = path.find_first_of(folder_separators, slash + 1)) {
        std::string folder = path.substr(0, slash);
        // An existing folder is the normal case. EEXIST also comes when a plain file has the name,
        // and then making the next folder below it fails and gives the message.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

const char* octave_word(octave_choice octave)
{
    switch (octave) {
    case octave_choice::sounding:
        return "sounding";
    case octave_choice::written:
        return "written";
    case octave_choice::automatic:
        break;
    }
    return "auto";
}

// Compares with what octave_word writes, so reading and writing share one spelling. `octave` is
// unchanged when no word fits.
bool parse_octave_word(std::string_view word, octave_choice& octave)
{
    for (octave_choice candidate : {octave_choice::automatic, octave_choice::sounding, octave_choice::written}) {
        if (word == octave_word(candidate)) {
            octave = candidate;
            return true;
        }
    }
    return false;
}

std::string user_config_path()
{
#ifdef _WIN32
    // APPDATA may be a bare root such as "C:\", so a separator is added only where none ends it.
    if (std::string roaming = absolute_variable("APPDATA"); !roaming.empty())
        return roaming + (roaming.back() == '\\' || roaming.back() == '/' ? "" : "\\") + "quintaro\\tab.conf";
    return {};
#else
    if (std::string config = absolute_variable("XDG_CONFIG_HOME"); !config.empty())
        return config + "/quintaro/tab.conf";
    if (std::string home = absolute_variable("HOME"); !home.empty())
        return home + "/.config/quintaro/tab.conf";
    return {};
#endif
}

arranger_choice parse_arranger_choice(std::string_view text)
{
    arranger_choice choice;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // Removes the line with its '\n', or all that is left when the last line has none; each
        // pass shortens the text, so the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        // Splits at the first '=', so a later one belongs to the value. An empty key, as in
        // "=playable", matches no setting.
        take_setting(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), choice);
    }
    guitar checked;
    std::string ignored;
    instrument_of(choice.instrument, checked, ignored);
    // Must follow the loop, when the instrument is final. "drop-d" passes take_setting because a
    // guitar has it, but with "instrument=ukulele" it is refused here and the ukulele's first
    // tuning takes its place. The same step replaces the default "standard" on an instrument
    // without it.
    if (!parse_tuning(choice.tuning, checked, ignored))
        choice.tuning = tuning_names(checked.instrument).front();
    return choice;
}

std::string format_arranger_choice(const arranger_choice& choice)
{
    std::string text = "# tab: the arranger's choices, kept from one start to the next\n";
    text += "fingering=";
    text += choice.fingering == fingering_method::playable ? "playable" : "classic";
    text += "\ntuning=" + choice.tuning;
    text += "\ncapo=" + std::to_string(choice.capo);
    text += "\noctave=";
    text += octave_word(choice.octave);
    text += "\n";
    if (choice.instrument != "guitar")
        text += "instrument=" + choice.instrument + "\n";  // left out at the default, as parts is
    if (choice.one_guitar)
        text += "parts=one-guitar\n";  // left out at the default, so older files read back as written
    return text;
}

arranger_choice read_arranger_choice(const std::string& path)
{
    if (path.empty())
        return {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    // One byte more than allowed, so that a full buffer shows the file is too large without asking
    // for its size.
    std::string text(max_config_size + 1, '\0');
    size_t count = std::fread(text.data(), 1, text.size(), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Opening a folder can succeed on POSIX systems and fail only at the read, so the error flag
    // counts as well as the length.
    if (failed || count > max_config_size)
        return {};
    text.resize(count);
    return parse_arranger_choice(text);
}

bool write_arranger_choice(const std::string& path, const arranger_choice& choice, std::string& error)
{
    if (path.empty()) {
#ifdef _WIN32
        error = "APPDATA names no folder";
#else
        error = "neither XDG_CONFIG_HOME nor HOME names a folder";
#endif
        return false;
    }
    if (!make_folders(path, error))
        return false;
    // Beside the target, so that putting it in place stays within one file system. mkstemp
    // overwrites the X's in this string, which then holds the real name.
    std::string temporary = path + ".XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = format_arranger_choice(choice);
    size_t written = 0;
    // write may take only part of the text, so each pass goes on from `written`; an interrupted
    // call is simply repeated.
    while (written < text.size()) {
        ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    int saved_errno = written == text.size() ? 0 : (errno != 0 ? errno : EIO);
    // The close comes first in the condition, so it happens even after a failed write. It can
    // report a late write error itself, but does not hide an earlier one.
    if (::close(descriptor) != 0 && saved_errno == 0)
        saved_errno = errno;
    // Reached with a complete, closed file only; after any earlier failure the old configuration
    // stays as it was.
    if (saved_errno == 0 && !replace_file(temporary.c_str(), path.c_str()))
        saved_errno = errno;
    if (saved_errno != 0) {
        ::unlink(temporary.c_str());
        // Uses the saved number because unlink may have changed errno.
        error = "cannot write " + path + ": " + std::strerror(saved_errno);
        return false;
    }
    return true;
}
