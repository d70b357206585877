#include "net/async_event.h"

#include <algorithm>

#include "host/vt_runtime.h"
#include "net/async_event_internal.h"

const char* const kErrSourceActive = "Async event source is already active";

namespace asyncevent {
std::vector<std::shared_ptr<IAsyncEventSource>> _sources;
IAsyncEventSource* _current = nullptr;
}  // namespace asyncevent  (asynceventInit sets them)

using namespace asyncevent;

void asynceventInit() {
  _sources.clear();
  _current = nullptr;
}

void AddAsyncEventSource(std::shared_ptr<IAsyncEventSource> source) {
  for (const auto& s : _sources) {
    if (s == source) vtError(String(kErrSourceActive));
  }
  if (_sources.size() == _sources.capacity()) _sources.reserve(_sources.size() * 2 + 10);
  _sources.push_back(std::move(source));
}

void UpdateAsyncEvents() {
  if (_current) return;  // a completion called back into the pump
  // By index, re-reading the length: sources added during the pass are pumped too.
  for (size_t i = 0; i < _sources.size();) {
    std::shared_ptr<IAsyncEventSource> source = _sources[i];
    _current = source.get();
    source->UpdateAsyncEvents();
    if (_current) ++i;
  }
  _current = nullptr;
}
