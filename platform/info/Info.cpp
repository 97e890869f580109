#include "platform/info/Info.h"
