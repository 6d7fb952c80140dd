#include "MvQtText.h"
