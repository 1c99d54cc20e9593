#include "windows/temp_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// mkdtemp in `parent`, then the new folder held open and checked through
// its descriptor: a folder of ours, closed to everybody else.
private_folder make_in(const std::string& parent, const char* prefix)
{
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    int descriptor = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0077) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::rmdir(pattern.c_str());
        return {};
    }
    return {descriptor, pattern};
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

extern "C" void remove_and_end(int signal_number)
{
    int descriptor = signal_folder_descriptor;
    if (descriptor >= 0) {
        ::unlinkat(descriptor, temp_file_name, 0);
        ::rmdir(signal_folder_path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

FILE* open_running_file_for_writing() { return open_folder_file_for_writing(running_folder); }

}  // namespace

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
