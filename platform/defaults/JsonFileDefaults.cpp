#include "platform/defaults/JsonFileDefaults.h"
