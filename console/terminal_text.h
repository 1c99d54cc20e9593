// Text from outside the program (file names, option words) as it may be
// shown on a terminal: in the "==> NAME <==" headers and in messages.
//
// A name may hold any byte but "/" and NUL, and an ESC sequence in one
// would repaint the terminal, move its cursor or retitle its window. Every
// byte that a terminal takes as a control is written as a backslash and
// three octal digits, as GNU tools write them: the C0 controls and DEL,
// the C1 controls in their UTF-8 form (U+0080 to U+009F) and any byte that
// is not part of well-formed UTF-8 (a lone 0x9B is CSI to an 8-bit
// terminal). Everything else, a name in any script among it, and so every
// ordinary name, stays as it is.
#pragma once

#include <string>
#include <string_view>

std::string terminal_safe(std::string_view text);
