// tab: the desktop program.
#include "core/standard_descriptors.h"
#include "windows/application.h"
#include "windows/platform/qt/qt_platform.h"

int main(int argc, char** argv)
{
    hold_standard_descriptors();
    start_qt_platform(argc, argv);
    return tab_main(instance_handle{1}, sw_shownormal);
}
