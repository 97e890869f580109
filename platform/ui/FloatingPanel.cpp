#include "platform/ui/FloatingPanel.h"
