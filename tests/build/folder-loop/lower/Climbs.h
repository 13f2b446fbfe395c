// Includes from the folder above, which includes this folder's Lower.h.
#pragma once
#include "upper/Helper.h"
