#include "platform/session/SingleInstance.h"
