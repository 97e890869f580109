#include "platform/session/LoginItem.h"
