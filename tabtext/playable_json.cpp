#include "tabtext/playable_json.h"
