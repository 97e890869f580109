#include "platform/core/Error.h"
