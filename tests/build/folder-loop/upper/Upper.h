// No file includes one that includes it back, but the two folders include from each other.
#pragma once
#include "lower/Lower.h"
