#include "platform/session/DesktopOpener.h"
