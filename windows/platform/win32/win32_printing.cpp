// The printer on the Windows API. The profile's device entry is the
// system's default printer ("name,winspool,port"); its driver file is the
// spooler, "WINSPOOL.DRV" (or the driver Wine's profile names), whose DEVICEMODE is the printer's own settings
// dialog (DocumentProperties). A context is CreateDC's; its escapes are
// the document calls: STARTDOC is StartDoc and StartPage, NEWFRAME ends
// the page (the next one starts with its first line), ENDDOC is EndDoc,
// GETPHYSPAGESIZE the page in device units. A port that is a file name
// (Print to File, or a path given as the port) receives the printer's
// output. The default font of a printer context is a 10-point Courier New.

#include "windows/platform/win32/win32_layer.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>


namespace {

constexpr char spooler_driver[] = "winspool";

struct printer_context {
    std::string device;
    std::string output;  // a file for the printer's output, or ""
    HFONT font = nullptr;
    bool in_document = false;
    bool page_started = false;
};

std::map<HDC, printer_context>& contexts()
{
    static std::map<HDC, printer_context> records;
    return records;
}

std::set<uintptr_t> loaded_drivers;
uintptr_t next_driver = 0x5100;
uint32_t extended_error = 0;
// The settings chosen for each printer (Print Setup, DEVICEMODE), for
// its later contexts.
std::map<std::string, std::vector<char>> device_settings;

bool same_text(const char* a, const char* b) { return a != nullptr && b != nullptr && lstrcmpiA(a, b) == 0; }

// A port names a file when it is no port of the system's ("LPT1:",
// "FILE:", "Ne00:", a network printer's...).
bool names_file(const std::string& port)
{
    if (port.empty() || port.back() == ':')
        return false;
    return port.find_first_of("\\/.") != std::string::npos;
}

const DEVMODEA* settings_of(const std::string& device)
{
    auto it = device_settings.find(device);
    return it == device_settings.end() ? nullptr : reinterpret_cast<const DEVMODEA*>(it->second.data());
}

void keep_settings(const std::string& device, const DEVMODEA* mode)
{
    if (mode == nullptr)
        return;
    const char* bytes = reinterpret_cast<const char*>(mode);
    device_settings[device].assign(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
}

dc_handle register_context(HDC dc, const std::string& device, const std::string& port)
{
    printer_context record;
    record.device = device;
    record.output = names_file(port) ? port : std::string{};
    int points = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    record.font = CreateFontA(points, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    if (record.font != nullptr)
        SelectObject(dc, record.font);
    SetBkMode(dc, TRANSPARENT);
    contexts()[dc] = record;
    return to_handle(dc);
}

printer_context* context_of(dc_handle dc)
{
    auto it = contexts().find(to_hdc(dc));
    return it == contexts().end() ? nullptr : &it->second;
}

void spooler_device_mode(window_handle window, module_handle, const char* device, const char*)
{
    std::string name = device != nullptr ? device : "";
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr))
        return;
    LONG size = DocumentPropertiesA(to_hwnd(window), printer, const_cast<char*>(name.c_str()), nullptr, nullptr, 0);
    if (size > 0) {
        std::vector<char> mode(static_cast<size_t>(size));
        const DEVMODEA* known = settings_of(name);
        DWORD flags = DM_OUT_BUFFER | DM_IN_PROMPT | (known != nullptr ? DM_IN_BUFFER : 0u);
        if (DocumentPropertiesA(to_hwnd(window), printer, const_cast<char*>(name.c_str()),
                                reinterpret_cast<DEVMODEA*>(mode.data()), const_cast<DEVMODEA*>(known), flags) == IDOK)
            keep_settings(name, reinterpret_cast<const DEVMODEA*>(mode.data()));
    }
    ClosePrinter(printer);
}

int16_t to_int16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

bool start_page(HDC dc, printer_context& record)
{
    if (record.page_started)
        return true;
    if (StartPage(dc) <= 0)
        return false;
    // A new page starts with the context's defaults again on some drivers.
    if (record.font != nullptr)
        SelectObject(dc, record.font);
    SetBkMode(dc, TRANSPARENT);
    record.page_started = true;
    return true;
}

}  // namespace

int get_profile_string(const char* section, const char* key, const char* default_value, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    return static_cast<int>(GetProfileStringA(section, key, default_value != nullptr ? default_value : "", buffer,
                                              static_cast<DWORD>(size)));
}

dc_handle create_dc(const char* driver, const char* device, const char* port, const void*)
{
    if (device == nullptr || device[0] == 0)
        return dc_handle::none;
    const DEVMODEA* mode = settings_of(device);
    HDC dc = CreateDCA(driver != nullptr && driver[0] != 0 ? driver : spooler_driver, device, nullptr, mode);
    if (dc == nullptr)
        return dc_handle::none;
    return register_context(dc, device, port != nullptr ? port : "");
}

bool delete_dc(dc_handle dc)
{
    auto it = contexts().find(to_hdc(dc));
    if (it == contexts().end())
        return false;
    printer_context record = it->second;
    contexts().erase(it);
    // A job stopped half way is abandoned, not finished.
    if (record.in_document)
        AbortDoc(to_hdc(dc));
    DeleteDC(to_hdc(dc));
    if (record.font != nullptr)
        DeleteObject(record.font);
    return true;
}

// The profile names the spooler on Windows ("winspool": the model asks
// for WINSPOOL.DRV); Wine names the printer's driver file itself
// ("wineps.drv", asked for as wineps.drv.DRV).
bool is_printer_driver(const char* file)
{
    std::string name = file != nullptr ? file : "";
    std::string spooler = std::string(spooler_driver) + ".DRV";
    if (same_text(name.c_str(), spooler.c_str()))
        return true;
    return name.size() > 8 && same_text(name.c_str() + name.size() - 8, ".drv.DRV");
}

module_handle load_library(const char* file)
{
    if (!is_printer_driver(file))
        return module_handle{2};  // file not found
    uintptr_t handle = next_driver++;
    loaded_drivers.insert(handle);
    return module_handle{handle};
}

bool free_library(module_handle module) { return loaded_drivers.erase(static_cast<uintptr_t>(module)) != 0; }

far_procedure get_proc_address(module_handle module, const char* name)
{
    if (loaded_drivers.count(static_cast<uintptr_t>(module)) == 0 || name == nullptr ||
        std::strcmp(name, "DEVICEMODE") != 0)
        return nullptr;
    return reinterpret_cast<far_procedure>(&spooler_device_mode);
}

int escape(dc_handle dc, int escape_number, int, const void* in_data, void* out_data)
{
    printer_context* record = context_of(dc);
    if (record == nullptr)
        return -1;
    HDC native = to_hdc(dc);
    switch (escape_number) {
    case startdoc: {
        if (record->in_document)
            return -1;
        DOCINFOA document{};
        document.cbSize = sizeof document;
        document.lpszDocName = in_data != nullptr ? static_cast<const char*>(in_data) : "";
        document.lpszOutput = record->output.empty() ? nullptr : record->output.c_str();
        if (StartDocA(native, &document) <= 0)
            return -1;
        record->in_document = true;
        record->page_started = false;
        return start_page(native, *record) ? 1 : -1;
    }
    case getphyspagesize:
        if (out_data != nullptr)
            *static_cast<page_point*>(out_data) = {to_int16(GetDeviceCaps(native, PHYSICALWIDTH)),
                                                   to_int16(GetDeviceCaps(native, PHYSICALHEIGHT))};
        return 1;
    case newframe:
        if (!record->in_document)
            return -1;
        // A frame ended twice in a row is an empty page.
        if (!start_page(native, *record) || EndPage(native) <= 0)
            return -1;
        record->page_started = false;
        return 1;
    case enddoc:
        if (!record->in_document)
            return -1;
        if (record->page_started && EndPage(native) <= 0)
            return -1;
        record->page_started = false;
        record->in_document = false;
        return EndDoc(native) > 0 ? 1 : -1;
    default:
        return 0;
    }
}

bool get_text_metrics(dc_handle dc, text_metric& metrics)
{
    if (context_of(dc) == nullptr)
        return false;
    TEXTMETRICA native{};
    if (!GetTextMetricsA(to_hdc(dc), &native))
        return false;
    metrics.height = to_int16(native.tmHeight);
    metrics.ascent = to_int16(native.tmAscent);
    metrics.descent = to_int16(native.tmDescent);
    metrics.internal_leading = to_int16(native.tmInternalLeading);
    metrics.external_leading = to_int16(native.tmExternalLeading);
    metrics.ave_char_width = to_int16(native.tmAveCharWidth);
    return true;
}

bool text_out(dc_handle dc, int x, int y, const char* text, int length)
{
    printer_context* record = context_of(dc);
    if (record == nullptr || !record->in_document || length < 0 || !start_page(to_hdc(dc), *record))
        return false;
    return TextOutA(to_hdc(dc), x, y, text, length) != 0;
}

bool print_dialog(print_dlg_record& record)
{
    // Each set-up starts from the choices of the last one.
    static HGLOBAL chosen_mode = nullptr;
    static HGLOBAL chosen_names = nullptr;
    PRINTDLGA native{};
    native.lStructSize = sizeof native;
    native.hwndOwner = to_hwnd(record.owner);
    native.hDevMode = chosen_mode;
    native.hDevNames = chosen_names;
    native.Flags = record.flags;
    extended_error = 0;
    if (!PrintDlgA(&native)) {
        extended_error = CommDlgExtendedError();
        chosen_mode = native.hDevMode;
        chosen_names = native.hDevNames;
        return false;
    }
    chosen_mode = native.hDevMode;
    chosen_names = native.hDevNames;
    std::string device;
    if (const auto* names = static_cast<const DEVNAMES*>(GlobalLock(chosen_names)); names != nullptr) {
        const char* base = reinterpret_cast<const char*>(names);
        device = base + names->wDeviceOffset;
        record.names = {base + names->wDriverOffset, device, base + names->wOutputOffset};
        GlobalUnlock(chosen_names);
    }
    if (const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(chosen_mode)); mode != nullptr) {
        keep_settings(device, mode);
        GlobalUnlock(chosen_mode);
    }
    // Print to File: the file comes from the system when the job starts.
    record.dc = native.hDC != nullptr ? register_context(native.hDC, device, record.names.port) : dc_handle::none;
    return true;
}

uint32_t comm_dlg_extended_error() { return extended_error; }
