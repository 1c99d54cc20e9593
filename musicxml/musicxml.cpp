#include "musicxml/musicxml.h"
