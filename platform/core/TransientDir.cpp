#include "platform/core/TransientDir.h"
