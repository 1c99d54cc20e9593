// Message boxes, the common file dialogs and help on the Windows API.

#include "windows/platform/win32/win32_layer.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "windows/platform/platform_rules.h"

namespace {

// "Description\0pattern\0...\0\0"; a pattern matches either case here.
std::string filter_text(std::span<const file_filter> filters)
{
    std::string text;
    for (const file_filter& filter : filters) {
        text += filter.description != nullptr ? filter.description : "";
        text.push_back('\0');
        text += filter.pattern != nullptr ? filter.pattern : "*.*";
        text.push_back('\0');
    }
    // Ends the whole list; without it the system would read on past the last pattern.
    text.push_back('\0');
    return text;
}

bool file_dialog(open_file_name& ofn, bool save)
{
    // Room for a long path; the chosen one is kept whole.
    std::string file(32768, '\0');
    // The name proposed fills the dialog's name field.
    ofn.file.copy(file.data(), std::min(ofn.file.size(), file.size() - 1));
    std::string filters = filter_text(ofn.filters);
    OPENFILENAMEA native{};
    native.lStructSize = sizeof native;
    native.hwndOwner = to_hwnd(ofn.owner);
    native.lpstrFilter = filters.c_str();
    native.nFilterIndex = static_cast<DWORD>(ofn.filter_index);
    native.lpstrFile = file.data();
    native.nMaxFile = static_cast<DWORD>(file.size());
    native.lpstrTitle = ofn.title;
    native.lpstrDefExt = ofn.default_extension;
    native.Flags = ofn.flags | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_LONGNAMES;
    BOOL chosen = save ? GetSaveFileNameA(&native) : GetOpenFileNameA(&native);
    if (!chosen)
        return false;
    file.resize(std::char_traits<char>::length(file.c_str()));
    ofn.file = file;
    ofn.filter_index = static_cast<int>(native.nFilterIndex);
    return true;
}

std::string program_folder()
{
    char path[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // "C:\Apps\tab.exe" gives "C:\Apps". A failed call has length 0, so no slash is found and the
    // current folder "." is used.
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string{"."} : folder.substr(0, slash);
}

bool exists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The help file, named as given when that is a path, else beside the
// program or in the current folder.
std::string find_help_file(const std::string& name)
{
    // A drive, as in "C:tab.htm", also makes the name a path, and then no other folder is tried.
    if (name.find_first_of("\\/:") != std::string::npos)
        return exists(name) ? name : std::string{};
    // The program's folder comes first, so a copy there wins over one in the current folder.
    for (const std::string& folder : {program_folder(), std::string{"."}})
        if (std::string path = folder + "\\" + name; exists(path))
            return path;
    return {};
}

}  // namespace

int message_box(window_handle owner, const char* text, const char* caption, uint32_t flags)
{
    return MessageBoxA(to_hwnd(owner), text != nullptr ? text : "", shown_caption(caption), flags | MB_TASKMODAL);
}

bool get_open_file_name(open_file_name& ofn) { return file_dialog(ofn, false); }
bool get_save_file_name(open_file_name& ofn) { return file_dialog(ofn, true); }

// The help file is a page of HTML: a copy named .html beside the
// temporary file opens in the user's browser.
bool win_help(window_handle window, const char* help_file, uint32_t, uintptr_t)
{
    // A null name becomes "", for which find_help_file tests only folders and so finds nothing;
    // the caller gets the message below and false.
    std::string name = help_file != nullptr ? help_file : "";
    std::string path = find_help_file(name);
    if (path.empty()) {
        std::string text = "Cannot find the help file " + name + ".";
        MessageBoxA(to_hwnd(window), text.c_str(), "QUINTARO Help", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(sizeof folder, folder);
    std::string page = std::string(folder) + "quintaro-help.html";
    // FALSE lets the copy replace the one left by an earlier call. If copying fails, the help file
    // itself is opened, under its own extension.
    if (!CopyFileA(path.c_str(), page.c_str(), FALSE))
        page = path;
    auto opened = reinterpret_cast<intptr_t>(ShellExecuteA(to_hwnd(window), "open", page.c_str(), nullptr, nullptr,
                                                           SW_SHOWNORMAL));
    // ShellExecute returns a number rather than a real instance: above 32 is success, anything
    // else an error code.
    if (opened <= 32) {
        std::string text = "Cannot open the help file " + path + " in a browser.";
        MessageBoxA(to_hwnd(window), text.c_str(), "QUINTARO Help", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
