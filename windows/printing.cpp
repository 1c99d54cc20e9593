/*
 * Prints the tab buffer through the printer driver's escapes and keeps the printer chosen in the
 * set-up dialog for later jobs. print_setup fills print_dlg and print_setup_done; print_tab_buffer
 * takes the printer from them, or from the system profile, and uses up the dialog's device context
 * if one is waiting. A job then calls the driver's DEVICEMODE, starts the document, measures the
 * page, draws line by line and ends the document. Each failure shows a message and returns,
 * leaving the release of resources to a destructor.
 */
#include "windows/printing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "windows/application.h"
#include "windows/loading.h"

print_dlg_record print_dlg;
int16_t print_setup_done = 0;

namespace {

constexpr char document_name[] = "QUINTARO";

void tell(window_handle window, const char* message) { message_box(window, message, nullptr, mb_ok | mb_iconhand); }

struct printer_entry {
    std::string device;
    std::string driver;
    std::string port;
    bool complete() const { return !device.empty() && !driver.empty() && !port.empty(); }
};

// "device,driver,port"; empty fields are skipped.
printer_entry split_entry(const char* text)
{
    // Skipped fields move the later ones up: "A,,B" gives device A, driver B and no port, which
    // complete() rejects. Anything after the third filled field is ignored.
    std::string fields[3];
    int n = 0;
    for (const char* p = text; *p != 0 && n < 3;) {
        const char* comma = std::strchr(p, ',');
        size_t length = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (length > 0)
            fields[n++].assign(p, length);
        if (comma == nullptr)
            break;
        p = comma + 1;
    }
    return {fields[0], fields[1], fields[2]};
}

// The printer of the job: the one Print Setup chose, once there is one;
// else the default printer of the profile.
printer_entry job_printer()
{
    if (print_setup_done != 0)
        return {print_dlg.names.device, print_dlg.names.driver, print_dlg.names.port};
    // The default ",,," splits into three empty fields, so a profile without a printer ends in the
    // "Unable to start printing." message.
    char profile[80];
    get_profile_string("windows", "device", ",,,", profile, sizeof profile);
    return split_entry(profile);
}

// Holds what a job has taken, so that every return of print_tab_buffer gives it back.
class print_job_resources {
public:
    dc_handle dc = dc_handle::none;
    module_handle driver = module_handle::none;
    bool wait_cursor_shown = false;

    ~print_job_resources()
    {
        if (driver != module_handle::none)
            free_library(driver);
        if (dc != dc_handle::none) {
            delete_dc(dc);
            // The record may hold the same context; it is cleared so that the next job does not
            // draw on a deleted one.
            if (print_dlg.dc == dc)
                print_dlg.dc = dc_handle::none;
        }
        if (wait_cursor_shown)
            set_cursor(arrow_cursor);
    }
};

}  // namespace

int16_t next_print_line(const char*& cursor, char (&line)[print_line_size])
{
    const char* p = cursor;
    size_t count = 0;
    // p[1] is read only after a CR was found at p[0], so the test never looks past the terminator.
    // A CR without LF is copied as text. A line of 600 characters comes out as 255, 255 and 90.
    while (*p != 0 && !(p[0] == '\r' && p[1] == '\n') && count < print_line_size - 1)
        line[count++] = *p++;
    line[count] = 0;
    // Also taken when the buffer has just filled up, so a line of exactly 255 characters is not
    // followed by a false empty one.
    if (p[0] == '\r' && p[1] == '\n') {
        cursor = p + 2;
        return 1;
    }
    // An empty line in the text has returned 1 above; only the real end gives 0.
    if (*p == 0 && count == 0)
        return 0;
    cursor = p;
    return 1;
}

void print_setup(window_handle window)
{
    // Defaults are filled in only until a set-up has succeeded; after that the dialog opens with
    // the earlier choices.
    if (print_setup_done == 0) {
        print_dlg = print_dlg_record{};
        print_dlg.struct_size = 52;
        print_dlg.owner = window;
        print_dlg.flags = pd_returndc | pd_printsetup | pd_nopagenums | pd_noselection;
    }
    // A context in the record between jobs is one that Print Setup made
    // and no job has used yet; a new set-up replaces it.
    dc_handle earlier = print_dlg.dc;
    if (print_dialog(print_dlg)) {
        print_setup_done = 1;
        if (earlier != dc_handle::none && earlier != print_dlg.dc)
            delete_dc(earlier);
        return;
    }
    uint32_t code = comm_dlg_extended_error();
    // A code of 0 means that the user cancelled, which needs no message.
    if (code != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Error %d.", static_cast<int>(static_cast<int16_t>(code)));
        tell(window, text);
    }
}

void print_tab_buffer(window_handle window)
{
    if (tab_buffer == nullptr) {
        tell(window, "Nothing to Print.");
        return;
    }
    const char* cursor = tab_buffer;
    printer_entry printer = job_printer();
    if (!printer.complete()) {
        tell(window, "Unable to start printing.");
        return;
    }
    // Declared before anything is acquired, so that the returns below all pass through its
    // destructor.
    print_job_resources job;
    if (print_dlg.dc != dc_handle::none) {
        job.dc = print_dlg.dc;
    } else {
        // A context of Print Setup serves one job; later jobs get a new one
        // for the same printer.
        job.dc = create_dc(printer.driver.c_str(), printer.device.c_str(), printer.port.c_str(), nullptr);
        print_dlg.dc = job.dc;
    }

    std::string driver_file = printer.driver + ".DRV";
    job.driver = load_library(driver_file.c_str());
    // Values below 32 are error codes, not modules; the field is reset so that the destructor does
    // not try to free one.
    if (static_cast<uintptr_t>(job.driver) < 32) {
        job.driver = module_handle::none;
        tell(window, "Print driver cannot be located.");
        return;
    }
    far_procedure entry = get_proc_address(job.driver, "DEVICEMODE");
    if (entry == nullptr) {
        tell(window, "Unknown Printer.");
        return;
    }
    reinterpret_cast<device_mode_procedure>(entry)(window, job.driver, printer.device.c_str(), printer.port.c_str());

    if (escape(job.dc, startdoc, static_cast<int>(sizeof document_name), document_name, nullptr) < 0) {
        tell(window, "Can't start printing.");
        return;
    }
    text_metric metrics{};
    page_point page{};
    bool measured = get_text_metrics(job.dc, metrics);
    int line_height = metrics.height + metrics.external_leading;
    // A font without height would leave no line on any page.
    if (escape(job.dc, getphyspagesize, 0, nullptr, &page) < 0 || !measured || line_height < 1) {
        tell(window, "Can't retrieve print PageSize.");
        return;
    }
    // Six lines are kept free: a page 3300 units high with lines of 50 gives 66 - 6 = 60. The
    // first page starts at row 1, later ones at row 0.
    int16_t lines_per_page = static_cast<int16_t>(page.y / line_height - 6);
    int16_t line_number = 0;
    set_cursor(wait_cursor);
    job.wait_cursor_shown = true;

    char line[print_line_size];
    for (;;) {
        ++line_number;
        if (line_number >= lines_per_page) {
            if (escape(job.dc, newframe, 0, nullptr, nullptr) < 0) {
                tell(window, "Couldn't output NEWFRAME.");
                return;
            }
            line_number = 0;
        }
        if (next_print_line(cursor, line) == 0)
            break;
        // With 60 lines, an empty line at row 52 leaves 8 and ends the page, while one at row 51
        // leaves 9 and does not. The next pass then counts to 61, which is why the page test uses
        // >= and not equality.
        if (line[0] == 0 && lines_per_page - line_number < 9)
            line_number = lines_per_page;
        if (!text_out(job.dc, 0, line_number * line_height, line, static_cast<int>(std::strlen(line)))) {
            tell(window, "Couldn't output tabulature text.");
            return;
        }
    }
    // The loop sends out a page only when it moves on to another, so the last one is still waiting
    // here and must go before enddoc.
    if (escape(job.dc, newframe, 0, nullptr, nullptr) < 0) {
        tell(window, "Couldn't output NEWFRAME.");
        return;
    }
    if (escape(job.dc, enddoc, 0, nullptr, nullptr) < 0) {
        tell(window, "Couldn't Print Document.");
        return;
    }
}
