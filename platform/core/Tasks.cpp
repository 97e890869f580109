#include "platform/core/Tasks.h"
