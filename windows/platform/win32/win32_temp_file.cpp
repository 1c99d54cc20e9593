// The temporary folder of tab on Windows: temp_file.h in the system's
// terms. The user's private place is "quintaro" under the user's temporary
// path (GetTempPath, inside the user's profile), each running tab makes a
// folder of its own there, and both are made with an access list that
// lets in the user alone. The folder is held open (by a descriptor over
// its handle) and may not be deleted or renamed meanwhile; the file is
// opened only as a regular file with a single name, never through a
// junction or a link planted in its place.
#include <windows.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <string>

#include "driver/run.h"
#include "windows/temp_file.h"

namespace {

private_folder running_folder;

std::string user_temporary_path()
{
    char path[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof path, path);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::string folder(path, length);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// "D:P(A;OICI;FA;;;<the user>)": full access for the user, inherited by
// what is made inside, and nothing for anyone else.
class user_only_access {
public:
    user_only_access()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        char buffer[256];
        DWORD size = 0;
        char* sid_text = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid_text)) {
            std::string sddl = std::string("D:P(A;OICI;FA;;;") + sid_text + ")";
            LocalFree(sid_text);
            ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
        }
        CloseHandle(token);
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
    }
    ~user_only_access()
    {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
    user_only_access(const user_only_access&) = delete;
    user_only_access& operator=(const user_only_access&) = delete;

    SECURITY_ATTRIBUTES* get() { return descriptor != nullptr ? &attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

// Whether the path is a real folder here: not a junction or a link.
bool plain_folder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool make_folder(const std::string& path, bool may_exist)
{
    user_only_access access;
    if (CreateDirectoryA(path.c_str(), access.get()))
        return true;
    return may_exist && GetLastError() == ERROR_ALREADY_EXISTS && plain_folder(path);
}

std::string file_path(const private_folder& folder) { return folder.path + "\\" + temp_file_name; }

// The file, opened as the disposition says, when it is a regular file with
// one name; null otherwise.
FILE* open_file(const private_folder& folder, DWORD access, DWORD disposition, const char* mode)
{
    if (!folder.open())
        return nullptr;
    HANDLE file = CreateFileA(file_path(folder).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information) || information.nNumberOfLinks != 1 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    int flags = (access & GENERIC_WRITE) != 0 ? _O_WRONLY : _O_RDONLY;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

FILE* open_running_file_for_writing() { return open_folder_file_for_writing(running_folder); }

// An export's temporary file; the console's events come on a thread of
// their own, so the name is guarded.
CRITICAL_SECTION export_guard;
bool export_guard_made = false;
std::string export_temporary;

void guard_export()
{
    if (!export_guard_made) {
        InitializeCriticalSection(&export_guard);
        export_guard_made = true;
    }
}

BOOL WINAPI remove_on_console_event(DWORD)
{
    if (export_guard_made) {
        EnterCriticalSection(&export_guard);
        if (!export_temporary.empty())
            DeleteFileA(export_temporary.c_str());
        LeaveCriticalSection(&export_guard);
    }
    remove_private_folder(running_folder);
    return FALSE;  // and the program ends as the event would end it
}

}  // namespace

std::string private_base_folder()
{
    std::string temporary = user_temporary_path();
    if (temporary.empty())
        return {};
    std::string base = temporary + "\\quintaro";
    return make_folder(base, true) ? base : std::string{};
}

private_folder make_private_folder()
{
    std::string base = private_base_folder();
    if (base.empty())
        base = user_temporary_path();
    private_folder folder;
    if (base.empty())
        return folder;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string path = base + "\\tab-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount() + attempt);
        if (!make_folder(path, false)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return folder;
        }
        // Held open: no other program deletes or renames it meanwhile,
        // and a later tab knows it for a live one (remove_stale_folders).
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // A tab starting in the same instant may have taken the new folder
        // for a stale one: it goes, and another is made.
        if (handle == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_SHARING_VIOLATION ||
                                               GetLastError() == ERROR_FILE_NOT_FOUND ||
                                               GetLastError() == ERROR_ACCESS_DENIED))
            continue;
        int descriptor = handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
        if (descriptor < 0) {
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
            RemoveDirectoryA(path.c_str());
            return folder;
        }
        folder.descriptor = descriptor;
        folder.path = path;
        return folder;
    }
    return folder;
}

FILE* open_folder_file_for_writing(const private_folder& folder)
{
    return open_file(folder, GENERIC_WRITE, CREATE_ALWAYS, "wb");
}

FILE* open_folder_file_for_reading(const private_folder& folder)
{
    return open_file(folder, GENERIC_READ, OPEN_EXISTING, "rb");
}

void remove_folder_file(const private_folder& folder)
{
    if (folder.open())
        DeleteFileA(file_path(folder).c_str());
}

void remove_private_folder(private_folder& folder)
{
    if (!folder.open())
        return;
    remove_folder_file(folder);
    _close(folder.descriptor);
    RemoveDirectoryA(folder.path.c_str());
    folder.descriptor = -1;
    folder.path.clear();
}

// A live tab holds its folder open without sharing its deletion, so asking
// for the right to delete it fails with a sharing violation; a folder
// whose tab is gone is opened, emptied of the file and marked for
// deletion through that handle, never by its name again.
void remove_stale_folders(const std::string& base)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((base + "\\tab-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        std::string path = base + "\\" + found.cFileName;
        HANDLE folder = CreateFileA(path.c_str(), DELETE | FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (folder == INVALID_HANDLE_VALUE)
            continue;
        DeleteFileA((path + "\\" + temp_file_name).c_str());
        // Anything else in it is not ours to judge: a folder that is not
        // empty is not deleted.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition);
        CloseHandle(folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool start_temp_folder()
{
    end_temp_folder();
    if (std::string base = private_base_folder(); !base.empty())
        remove_stale_folders(base);
    running_folder = make_private_folder();
    // The run opens the file through the folder; the name is what the
    // program shows of it.
    open_temp_tab_output = &open_running_file_for_writing;
    temp_tab_file = running_folder.open() ? file_path(running_folder) : std::string{};
    return running_folder.open();
}

const private_folder& temp_folder() { return running_folder; }

FILE* open_temp_tab_for_reading() { return open_folder_file_for_reading(running_folder); }

void remove_temp_tab_file() { remove_folder_file(running_folder); }

void end_temp_folder() { remove_private_folder(running_folder); }

// A windowed program gets no signals; a console it was started from may
// still be closed or interrupted.
void remove_temp_folder_on_signals() { SetConsoleCtrlHandler(&remove_on_console_event, TRUE); }

int make_export_temporary(const std::string& path, std::string& temporary)
{
    guard_export();
    temporary = path + ".XXXXXX";
    EnterCriticalSection(&export_guard);
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        temporary.clear();
    export_temporary = temporary;
    LeaveCriticalSection(&export_guard);
    return descriptor;
}

void forget_export_temporary()
{
    guard_export();
    EnterCriticalSection(&export_guard);
    export_temporary.clear();
    LeaveCriticalSection(&export_guard);
}
