#include "arranger/suggest.h"
