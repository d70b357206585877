/*
 * Initializes the networking layer by initializing its async event module.
 */
#include "net/net.h"

#include "net/async_event.h"

void netInit() { asynceventInit(); }
