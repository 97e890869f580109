#include "platform/ui/WindowPresenter.h"
