#include "platform/testing.h"
