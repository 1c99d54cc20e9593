// tab: the desktop program.
#include "windows/application.h"
#include "windows/platform/qt/qt_platform.h"

int main(int argc, char** argv)
{
    start_qt_platform(argc, argv);
    return tab_main(instance_handle{1}, sw_shownormal);
}
