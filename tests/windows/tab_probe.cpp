// tab_probe.exe: reads a running tab.exe from outside, for the end-to-end
// test under Wine. It finds the main window by its class ("QUINTARO") and
// prints to standard output, as bytes:
//   tab_probe text       the text of the view (the EDIT control), CR LF and all
//   tab_probe menu N     the items of the menu bar's Nth popup (from 0), a line each
//   tab_probe printers   the profile's default printer, then each installed printer
//   tab_probe add-printer NAME PPD FILE
//                        installs a PostScript printer of Wine's driver
//                        described by the PPD file, printing into FILE (its
//                        port), as the default printer
// Exit status 0, or 1 with a line on standard error when there is no such
// window, menu or printer list.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const char* message)
{
    std::fprintf(stderr, "tab_probe: %s\n", message);
    return 1;
}

HWND main_window() { return FindWindowA("QUINTARO", nullptr); }

HWND view_of(HWND window) { return FindWindowExA(window, nullptr, "EDIT", nullptr); }

int print_text(HWND window)
{
    HWND view = view_of(window);
    if (view == nullptr)
        return fail("no view");
    LRESULT length = SendMessageA(view, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT got = SendMessageA(view, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    std::fwrite(text.data(), 1, static_cast<size_t>(got), stdout);
    return 0;
}

int print_menu(HWND window, int position)
{
    HMENU popup = GetSubMenu(GetMenu(window), position);
    if (popup == nullptr)
        return fail("no such menu");
    int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        std::printf("%s\n", text);
    }
    return 0;
}

int print_printers()
{
    char device[512] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    std::printf("default: %s\n", device);
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        return needed == 0 ? 0 : fail("no printer list");
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        std::printf("printer: %s,%s,%s\n", printers[i].pPrinterName, printers[i].pDriverName, printers[i].pPortName);
    return 0;
}

int add_printer(const char* name, const char* ppd, const char* output)
{
    // The driver's files live in the spooler's folder of drivers.
    char folder[MAX_PATH] = {};
    DWORD size = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &size))
        return fail("no folder for printer drivers");
    std::string copy = std::string(folder) + "\\quintaro-ps.ppd";
    if (!CopyFileA(ppd, copy.c_str(), FALSE))
        return fail("cannot copy the PPD file");
    char driver_name[] = "Wine PostScript Driver";
    char driver_file[] = "wineps.drv";
    DRIVER_INFO_3A driver{};
    driver.cVersion = 3;
    driver.pName = driver_name;
    driver.pDriverPath = driver_file;
    driver.pConfigFile = driver_file;
    driver.pDataFile = copy.data();
    if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES) &&
        GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
        return fail("cannot install the PostScript driver");
    std::string port = output;
    char processor[] = "WinPrint";
    char datatype[] = "RAW";
    PRINTER_INFO_2A printer{};
    printer.pPrinterName = const_cast<char*>(name);
    printer.pPortName = port.data();
    printer.pDriverName = driver_name;
    printer.pPrintProcessor = processor;
    printer.pDatatype = datatype;
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    if (added == nullptr && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
        return fail("cannot add the printer");
    if (added != nullptr)
        ClosePrinter(added);
    if (!SetDefaultPrinterA(name))
        return fail("cannot make the printer the default one");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc >= 2 && std::strcmp(argv[1], "printers") == 0)
        return print_printers();
    if (argc >= 5 && std::strcmp(argv[1], "add-printer") == 0)
        return add_printer(argv[2], argv[3], argv[4]);
    HWND window = main_window();
    if (window == nullptr)
        return fail("no tab window");
    if (argc >= 2 && std::strcmp(argv[1], "text") == 0)
        return print_text(window);
    if (argc >= 3 && std::strcmp(argv[1], "menu") == 0)
        return print_menu(window, std::atoi(argv[2]));
    return fail("usage: tab_probe text | menu N | printers");
}
