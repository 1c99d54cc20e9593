// tab: the desktop program.
#include "core/standard_descriptors.h"
#include "windows/application.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/temp_file.h"

int main(int argc, char** argv)
{
    hold_standard_descriptors();
    start_qt_platform(argc, argv);
    remove_temp_folder_on_signals();
    // `tab song.mid`: the name as it was given, byte for byte.
    return tab_main(instance_handle{1}, sw_shownormal, argc > 1 ? argv[1] : nullptr);
}
