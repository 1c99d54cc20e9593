#include "arranger/guitar.h"
