// The printer of the headless layer: the profile's device entry, driver
// libraries as the test sets them up, printer device contexts and their
// escapes, print jobs recorded line by line, and the print dialog.
#include <algorithm>
#include <cstring>

#include "windows/platform/headless/headless.h"
#include "windows/platform/headless/headless_world.h"

using namespace headless;

namespace {

// Stands in for a driver's DEVICEMODE entry. get_proc_address hands out its address, and a call
// does no more than add the device name to the list device_mode_dialogs returns, a null name as an
// empty string.
void headless_device_mode(window_handle, module_handle, const char* device, const char*)
{
    the_world().device_modes.emplace_back(device != nullptr ? device : "");
}

}  // namespace

// ---- the test interface --------------------------------------------------

void set_default_printer(const std::string& device_entry) { the_world().profile_device = device_entry; }

// Setting the same name again replaces the description. Device contexts made before keep their
// copy, while get_proc_address looks the driver up afresh and sees the new one.
void set_printer_driver(const std::string& driver_name, const headless_printer& printer)
{
    the_world().drivers[driver_name] = printer;
}

// escape removes the number when it meets it, so one call fails and the next goes through.
void fail_escape(int escape_number) { the_world().failing_escapes.insert(escape_number); }
// text_out compares this with the count kept in the device context it draws on, not with a total
// over all contexts.
void fail_text_out(int nth) { the_world().failing_text_out = nth; }
void fail_create_dc() { the_world().fail_dc = true; }
// Answers queue up, and print_dialog takes one from the front for each call, so they are given in
// the order the dialogs will open.
void answer_print_dialog(const device_names& printer) { the_world().print_answers.push_back({true, printer, 0}); }
void cancel_print_dialog() { the_world().print_answers.push_back({false, {}, 0}); }
// The code comes back through comm_dlg_extended_error. A cancel stores 0 there, which is how a
// caller tells the two apart.
void fail_print_dialog(uint32_t error_code) { the_world().print_answers.push_back({false, {}, error_code}); }
const std::vector<print_job>& print_jobs() { return the_world().jobs; }
const std::vector<std::string>& device_mode_dialogs() { return the_world().device_modes; }

int live_dc_count()
{
    // The map also holds the short-lived contexts that paint makes for WM_CTLCOLOR, so the printer
    // flag decides what counts.
    return static_cast<int>(std::count_if(the_world().dcs.begin(), the_world().dcs.end(),
                                          [](const auto& entry) { return entry.second.printer; }));
}

// Each successful load_library adds an entry of its own, so a driver loaded twice counts as two
// and needs two calls of free_library.
int loaded_library_count() { return static_cast<int>(the_world().modules.size()); }

// ---- platform.h ------------------------------------------------------------

int get_profile_string(const char* section, const char* key, const char* default_value, char* buffer, int size)
{
    // Without this check a size of 0 would wrap round in the subtraction below and the copy would
    // overrun the buffer.
    if (size <= 0)
        return 0;
    std::string value = default_value != nullptr ? default_value : "";
    if (same_name(section, "windows") && same_name(key, "device") && !the_world().profile_device.empty())
        value = the_world().profile_device;
    // One byte is kept for the terminator: a value of 10 characters in a buffer of 8 gives 7
    // characters and returns 7.
    size_t count = std::min(value.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

dc_handle create_dc(const char* driver, const char* device, const char*, const void*)
{
    world& world = the_world();
    // The failure is used up here, also when the call comes from print_dialog.
    if (world.fail_dc) {
        world.fail_dc = false;
        return dc_handle::none;
    }
    hl_dc dc;
    dc.printer = true;
    dc.device = device != nullptr ? device : "";
    // An unknown driver still yields a context, with the page size and font that hl_dc starts
    // with.
    auto it = world.drivers.find(driver != nullptr ? driver : "");
    if (it != world.drivers.end())
        dc.info = it->second;
    uintptr_t handle = new_handle();
    world.dcs[handle] = dc;
    return dc_handle{handle};
}

bool delete_dc(dc_handle dc) { return the_world().dcs.erase(static_cast<uintptr_t>(dc)) != 0; }

module_handle load_library(const char* file)
{
    std::string name = file != nullptr ? file : "";
    // The extension goes in either case, so "LASER.drv" looks up "LASER". A name that is nothing
    // but ".DRV" stays whole.
    if (name.size() > 4 && same_name(name.substr(name.size() - 4), ".DRV"))
        name.resize(name.size() - 4);
    auto it = the_world().drivers.find(name);
    if (it == the_world().drivers.end() || !it->second.loads)
        return module_handle{2};  // file not found
    uintptr_t handle = new_handle();
    the_world().modules[handle] = name;
    return module_handle{handle};
}

bool free_library(module_handle module) { return the_world().modules.erase(static_cast<uintptr_t>(module)) != 0; }

far_procedure get_proc_address(module_handle module, const char* name)
{
    auto it = the_world().modules.find(static_cast<uintptr_t>(module));
    if (it == the_world().modules.end() || name == nullptr || std::strcmp(name, "DEVICEMODE") != 0)
        return nullptr;
    // The flag is read at the time of the call, through the driver name stored with the module.
    if (!the_world().drivers[it->second].has_device_mode)
        return nullptr;
    // The cast only carries the address; a caller must cast back to the real signature before
    // calling.
    return reinterpret_cast<far_procedure>(&headless_device_mode);
}

// Returns 1 for success, -1 for an error and 0 for an escape the printer doesn't support.
int escape(dc_handle dc, int escape_number, int, const void* in_data, void* out_data)
{
    world& world = the_world();
    auto it = world.dcs.find(static_cast<uintptr_t>(dc));
    if (it == world.dcs.end() || !it->second.printer)
        return -1;
    if (world.failing_escapes.erase(escape_number) != 0)
        return -1;
    hl_dc& printer = it->second;
    switch (escape_number) {
    case startdoc:
        // The index is taken before the push, so it names the new job. An index stays good when
        // the vector grows, where a pointer would not.
        printer.job = world.jobs.size();
        world.jobs.push_back({in_data != nullptr ? static_cast<const char*>(in_data) : "", printer.device, {}, 0, false});
        return 1;
    case getphyspagesize:
        if (out_data != nullptr)
            *static_cast<page_point*>(out_data) = {printer.info.page_width, printer.info.page_height};
        return 1;
    case newframe:
        if (!printer.job)
            return -1;
        ++world.jobs[*printer.job].pages_finished;
        return 1;
    case enddoc:
        if (!printer.job)
            return -1;
        world.jobs[*printer.job].ended = true;
        return 1;
    default:
        return 0;
    }
}

bool get_text_metrics(dc_handle dc, text_metric& metrics)
{
    auto it = the_world().dcs.find(static_cast<uintptr_t>(dc));
    if (it == the_world().dcs.end())
        return false;
    metrics = it->second.info.font;
    return true;
}

bool text_out(dc_handle dc, int x, int y, const char* text, int length)
{
    world& world = the_world();
    auto it = world.dcs.find(static_cast<uintptr_t>(dc));
    if (it == world.dcs.end() || !it->second.job)
        return false;
    hl_dc& printer = it->second;
    // The count rises for the failing call too, and clearing the target lets later calls succeed.
    if (++printer.text_outs == world.failing_text_out) {
        world.failing_text_out = 0;
        return false;
    }
    print_job& job = world.jobs[*printer.job];
    // The page being drawn is one past those finished: 1 before the first newframe, 2 after it. A
    // negative length records an empty line.
    job.lines.push_back({job.pages_finished + 1, x, y, std::string(text, static_cast<size_t>(std::max(length, 0)))});
    return true;
}

bool print_dialog(print_dlg_record& record)
{
    world& world = the_world();
    // With no answer queued the dialog acts as if cancelled: false, and an extended error of 0.
    if (world.print_answers.empty()) {
        world.extended_error = 0;
        return false;
    }
    print_answer answer = world.print_answers.front();
    world.print_answers.pop_front();
    world.extended_error = answer.error;
    if (!answer.ok)
        return false;
    record.names = answer.printer;
    // The context is made only on request and belongs to the caller, who releases it with
    // delete_dc. If create_dc fails, the dialog still returns true with a dc of none.
    if ((record.flags & pd_returndc) != 0)
        record.dc = create_dc(answer.printer.driver.c_str(), answer.printer.device.c_str(), answer.printer.port.c_str(),
                              nullptr);
    return true;
}

uint32_t comm_dlg_extended_error() { return the_world().extended_error; }

