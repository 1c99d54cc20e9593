#include "harmony/chord_name.h"
