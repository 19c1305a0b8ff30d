// Protocol lines go out through the console helpers every layer shares.
#pragma once

#include "board/console.h"
