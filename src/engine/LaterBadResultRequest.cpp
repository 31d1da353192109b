/*
 * Defines the one process-wide request object, inactive until Set runs.
 */
#include "engine/LaterBadResultRequest.h"

CLaterBadResultRequest g_LaterBadResult;
