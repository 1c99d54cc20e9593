// Where tab keeps the converted text of the last run: "zarvoxx.tmp" in a
// private per-user folder ($XDG_RUNTIME_DIR/quintaro, else
// $XDG_CACHE_HOME/quintaro, else ~/.cache/quintaro; created with mode
// 0700), or in the current directory when none of these can be had.
#pragma once

#include <string>

std::string choose_temp_tab_file();
