#include "platform/ui/TrayItem.h"
