// The `asyncevent` module's globals, for tests.
#pragma once

#include "net/async_event.h"

namespace asyncevent {
extern std::vector<std::shared_ptr<IAsyncEventSource>> _sources;  // registration order
extern IAsyncEventSource* _current;  // the source being pumped, or none
}  // namespace asyncevent
