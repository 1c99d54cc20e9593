#include "tabtext/text_check.h"
