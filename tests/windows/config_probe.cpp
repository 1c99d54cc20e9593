// tab.exe's files on Windows, run under Wine by the Windows tests: the
// Arrange choices live in %APPDATA%\quintaro\tab.conf, whose folder is made
// when missing; saving them again replaces the file (Windows' rename
// refuses an existing target); APPDATA without a drive or share names no
// place; and the null device that a failed run's views read is there and
// empty. Prints one line a check; the exit status counts the failures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

#include "core/platform_file.h"
#include "windows/user_config.h"

namespace {

int failures = 0;

void check(bool passed, const std::string& what)
{
    std::printf("%s: %s\n", passed ? "PASS" : "FAIL", what.c_str());
    if (!passed)
        ++failures;
}

arranger_choice choice_of(fingering_method fingering, const char* tuning, int capo)
{
    arranger_choice choice;
    choice.fingering = fingering;
    choice.tuning = tuning;
    choice.capo = capo;
    return choice;
}

// The names in `folder`, but for . and ..
std::string names_in(const std::string& folder)
{
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names += (names.empty() ? "" : " ") + name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

int main()
{
    char temporary[MAX_PATH + 1];
    if (GetTempPathA(sizeof temporary, temporary) == 0)
        return 1;
    const std::string root = std::string(temporary) + "quintaro-config-probe-" + std::to_string(GetCurrentProcessId());
    const std::string roaming = root + "\\Roaming";
    _putenv(("APPDATA=" + roaming).c_str());

    const std::string path = user_config_path();
    check(path == roaming + "\\quintaro\\tab.conf", "the file is %APPDATA%\\quintaro\\tab.conf: " + path);

    const arranger_choice first = choice_of(fingering_method::playable, "drop-d", 2);
    const arranger_choice second = choice_of(fingering_method::classic, "open-g", 5);
    std::string error;
    check(write_arranger_choice(path, first, error), "saved into folders made for it " + error);
    check(read_arranger_choice(path) == first, "read back as saved");
    check(write_arranger_choice(path, second, error), "saved again over the file " + error);
    check(read_arranger_choice(path) == second, "read back as saved the second time");
    check(names_in(roaming + "\\quintaro") == "tab.conf", "no temporary file left: " + names_in(roaming + "\\quintaro"));

    _putenv("APPDATA=quintaro-relative");
    check(user_config_path().empty(), "a relative APPDATA names no place");
    check(!write_arranger_choice(user_config_path(), first, error) && error == "APPDATA names no folder",
          "and saving says so: " + error);

    FILE* null_device = std::fopen(null_device_name, "rb");
    check(null_device != nullptr && std::getc(null_device) == EOF, "the null device opens and reads as empty");
    if (null_device != nullptr)
        std::fclose(null_device);

    DeleteFileA(path.c_str());
    RemoveDirectoryA((roaming + "\\quintaro").c_str());
    RemoveDirectoryA(roaming.c_str());
    RemoveDirectoryA(root.c_str());
    return failures;
}
