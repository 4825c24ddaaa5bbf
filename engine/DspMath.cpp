// The helpers are inline; this unit keeps the library non-empty and checks the header compiles alone.
#include "engine/DspMath.h"
