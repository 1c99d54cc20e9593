#include <gtest/gtest.h>
#include "rhythm/quantise.h"
TEST(rhythm, placeholder) {}
