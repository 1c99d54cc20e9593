#include "arranger/bars.h"
