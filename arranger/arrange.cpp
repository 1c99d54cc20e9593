#include "arranger/arrangement.h"
