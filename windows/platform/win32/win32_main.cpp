// tab.exe: the desktop program on the Windows API. The model names its
// window procedure WNDPROC, as the system's headers name a type: this file
// includes none of them and declares the entry point itself.
#include <fcntl.h>
#include <stdlib.h>

#include <cstdint>

#include "core/standard_descriptors.h"
#include "windows/application.h"
#include "windows/temp_file.h"

struct HINSTANCE__;

extern "C" int __stdcall WinMain(HINSTANCE__* instance, HINSTANCE__*, char*, int show)
{
    // Every file the program opens is opened for bytes as they are, also
    // where a mode says neither text nor binary.
    _fmode = _O_BINARY;
    hold_standard_descriptors();
    remove_temp_folder_on_signals();
    // `tab song.mid`: the name as it was given, byte for byte.
    const char* file = __argc > 1 ? __argv[1] : nullptr;
    return tab_main(instance_handle{reinterpret_cast<uintptr_t>(instance)}, show, file);
}
