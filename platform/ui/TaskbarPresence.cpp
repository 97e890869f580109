#include "platform/ui/TaskbarPresence.h"
