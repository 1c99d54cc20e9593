// tab's front end for the core: every report is a message box owned by the
// view, and the caller goes on as its own result says.
#include "core/front_end.h"
#include "windows/application.h"

const bool desktop_build = true;

void report_error(const char* message)
{
    if (message == nullptr) {
        message_box(edit_window, "ERROR: Invalid error string.", "Error:", mb_ok | mb_iconhand);
        return;
    }
    message_box(edit_window, message, nullptr, mb_ok | mb_iconhand);
}
