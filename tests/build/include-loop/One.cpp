#include "One.h"
#include "Two.h"
