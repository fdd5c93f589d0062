#include "OVValues.h"
