#include "tabtext/playable_text.h"
