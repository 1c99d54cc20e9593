#include "windows/temp_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "driver/run.h"

namespace {

std::string absolute_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

// Whether `path` is (or now is) a folder of ours that nobody else can
// enter. A folder of someone else, or a link planted in our place, is
// never used.
bool private_place(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class made { ours, taken, refused };

// mkdtemp in `parent`, then the new folder held open, locked for as long
// as this process lives (the lock goes with it, however it ends) and
// checked through its descriptor: a folder of ours, closed to everybody
// else. Between mkdtemp and the lock a later tab may find the folder
// unlocked and remove it as stale; it removes only while it holds the
// lock, so once the lock is ours the folder is found again by its name
// and, when it has gone, made anew.
made make_one(const std::string& parent, const char* prefix, private_folder& folder)
{
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return made::refused;
    int descriptor = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? made::taken : made::refused;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0077) != 0) {
        ::close(descriptor);
        ::rmdir(pattern.c_str());
        return made::refused;
    }
    int locked = 0;
    while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat named {};
    if (locked != 0) {
        ::close(descriptor);
        ::rmdir(pattern.c_str());
        return made::refused;
    }
    if (::lstat(pattern.c_str(), &named) != 0 || !same_file(named, info)) {
        ::close(descriptor);
        return made::taken;
    }
    folder = {descriptor, pattern};
    return made::ours;
}

private_folder make_in(const std::string& parent, const char* prefix)
{
    // A folder taken as stale at its birth is made again; a few times at
    // most, since only a start of tab in the same instant takes one.
    private_folder folder;
    for (int attempt = 0; attempt < 8; ++attempt)
        if (made result = make_one(parent, prefix, folder); result != made::taken)
            break;
    return folder;
}

// Whether `name` is what make_one makes under `prefix`.
bool is_folder_name(const char* name, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return std::strncmp(name, prefix, length) == 0 && std::strlen(name) == length + 6;
}

// What was opened is the file we made: a regular file of ours that no
// other name shares (a hard link planted in its place would have two).
bool is_our_file(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           info.st_nlink == 1;
}

FILE* stream_of(int descriptor, const char* mode)
{
    if (descriptor < 0)
        return nullptr;
    FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}

private_folder running_folder;

// For the signal handler: what to remove, in storage it may read.
char signal_folder_path[4096];
volatile sig_atomic_t signal_folder_descriptor = -1;

void remember_for_signals(const private_folder& folder)
{
    signal_folder_descriptor = -1;
    if (!folder.open() || folder.path.size() >= sizeof signal_folder_path)
        return;
    std::memcpy(signal_folder_path, folder.path.c_str(), folder.path.size() + 1);
    signal_folder_descriptor = folder.descriptor;
}

// An export's temporary, for the same handler.
char signal_export_path[4096];
volatile sig_atomic_t signal_export_named = 0;

// The signals that end tab with a clean-up, held off while the names the
// handler reads change.
class ending_signals_held {
public:
    ending_signals_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&held, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~ending_signals_held() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;

private:
    sigset_t before_{};
};

extern "C" void remove_and_end(int signal_number)
{
    if (signal_export_named != 0)
        ::unlink(signal_export_path);
    int descriptor = signal_folder_descriptor;
    if (descriptor >= 0) {
        ::unlinkat(descriptor, temp_file_name, 0);
        ::rmdir(signal_folder_path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

FILE* open_running_file_for_writing() { return open_folder_file_for_writing(running_folder); }

// One folder of the base, removed when no live tab holds its lock.
void remove_if_stale(int base, const char* name)
{
    int descriptor = ::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    struct stat info {};
    struct stat named {};
    // The lock is tried, never waited for: a live owner keeps it.
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(named, info)) {
        ::unlinkat(descriptor, temp_file_name, 0);
        // Anything else in it is not ours to judge: the folder then stays.
        ::unlinkat(base, name, AT_REMOVEDIR);
    }
    ::close(descriptor);
}

}  // namespace

void remove_stale_folders(const std::string& base)
{
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    int listing_descriptor = ::dup(folder);
    DIR* listing = listing_descriptor < 0 ? nullptr : ::fdopendir(listing_descriptor);
    if (listing == nullptr) {
        if (listing_descriptor >= 0)
            ::close(listing_descriptor);
        ::close(folder);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (is_folder_name(entry->d_name, "tab-"))
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names)
        remove_if_stale(folder, name.c_str());
    ::close(folder);
}

std::string private_base_folder()
{
    std::string candidates[3];
    if (std::string runtime = absolute_variable("XDG_RUNTIME_DIR"); !runtime.empty())
        candidates[0] = runtime + "/quintaro";
    if (std::string cache = absolute_variable("XDG_CACHE_HOME"); !cache.empty())
        candidates[1] = cache + "/quintaro";
    if (std::string home = absolute_variable("HOME"); !home.empty()) {
        std::string cache = home + "/.cache";
        ::mkdir(cache.c_str(), 0700);
        candidates[2] = cache + "/quintaro";
    }
    for (const std::string& folder : candidates)
        if (!folder.empty() && private_place(folder))
            return folder;
    return {};
}

private_folder make_private_folder()
{
    if (std::string base = private_base_folder(); !base.empty())
        if (private_folder folder = make_in(base, "tab-"); folder.open())
            return folder;
    // mkdtemp makes the folder ours and closed to others wherever it is.
    std::string tmpdir = absolute_variable("TMPDIR");
    if (!tmpdir.empty())
        if (private_folder folder = make_in(tmpdir, "quintaro-tab-"); folder.open())
            return folder;
    return make_in("/tmp", "quintaro-tab-");
}

FILE* open_folder_file_for_writing(const private_folder& folder)
{
    if (!folder.open())
        return nullptr;
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int descriptor = ::openat(folder.descriptor, temp_file_name, flags | O_CREAT | O_EXCL, 0600);
    if (descriptor >= 0) {
        ::fchmod(descriptor, 0600);  // whatever the umask took away
    } else if (errno == EEXIST) {
        // The file of an earlier run: emptied once it is known to be ours.
        descriptor = ::openat(folder.descriptor, temp_file_name, flags);
        if (descriptor >= 0 && (!is_our_file(descriptor) || ::ftruncate(descriptor, 0) != 0)) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor >= 0 && !is_our_file(descriptor)) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return stream_of(descriptor, "wb");
}

FILE* open_folder_file_for_reading(const private_folder& folder)
{
    if (!folder.open())
        return nullptr;
    int descriptor = ::openat(folder.descriptor, temp_file_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor >= 0 && !is_our_file(descriptor)) {
        ::close(descriptor);
        descriptor = -1;
    }
    return stream_of(descriptor, "rb");
}

void remove_folder_file(const private_folder& folder)
{
    if (folder.open())
        ::unlinkat(folder.descriptor, temp_file_name, 0);
}

void remove_private_folder(private_folder& folder)
{
    if (!folder.open())
        return;
    ::unlinkat(folder.descriptor, temp_file_name, 0);
    ::close(folder.descriptor);
    ::rmdir(folder.path.c_str());
    folder = private_folder{};
}

bool start_temp_folder()
{
    end_temp_folder();
    if (std::string base = private_base_folder(); !base.empty())
        remove_stale_folders(base);
    running_folder = make_private_folder();
    remember_for_signals(running_folder);
    // The run opens the file through the folder; the name is what the
    // program shows of it.
    open_temp_tab_output = &open_running_file_for_writing;
    temp_tab_file = running_folder.open() ? running_folder.path + "/" + temp_file_name : std::string{};
    return running_folder.open();
}

const private_folder& temp_folder() { return running_folder; }

FILE* open_temp_tab_for_reading() { return open_folder_file_for_reading(running_folder); }

void remove_temp_tab_file() { remove_folder_file(running_folder); }

void end_temp_folder()
{
    signal_folder_descriptor = -1;
    remove_private_folder(running_folder);
}

void remove_temp_folder_on_signals()
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = &remove_and_end;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

int make_export_temporary(const std::string& path, std::string& temporary)
{
    temporary = path + ".XXXXXX";
    if (temporary.size() >= sizeof signal_export_path) {
        temporary.clear();
        errno = ENAMETOOLONG;
        return -1;
    }
    ending_signals_held held;
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        temporary.clear();
        return -1;
    }
    std::memcpy(signal_export_path, temporary.c_str(), temporary.size() + 1);
    signal_export_named = 1;
    return descriptor;
}

void forget_export_temporary()
{
    ending_signals_held held;
    signal_export_named = 0;
}
