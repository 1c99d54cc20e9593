#include "windows/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char file_name[] = "zarvoxx.tmp";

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
bool private_folder(const std::string& path)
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

}  // namespace

std::string choose_temp_tab_file()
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
        if (!folder.empty() && private_folder(folder))
            return folder + "/" + file_name;
    return file_name;
}
