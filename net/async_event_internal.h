// The `asyncevent` module's globals, for tests.
#pragma once

#include <cstddef>

#include "net/async_event.h"

namespace asyncevent {
extern std::vector<std::shared_ptr<IAsyncEventSource>> _sources;  // registration order
extern IAsyncEventSource* _current;  // the source being pumped, or none
extern size_t _index;                // index of the source being pumped
extern bool _pumping;                // inside UpdateAsyncEvents
}  // namespace asyncevent
