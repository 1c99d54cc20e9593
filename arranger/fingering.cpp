#include "arranger/fingering.h"
