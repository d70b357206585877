#include "net/async_event.h"

#include <algorithm>

#include "host/vt_runtime.h"
#include "net/async_event_internal.h"

const char* const kErrSourceActive = "Async event source is already active";

namespace asyncevent {
std::vector<std::shared_ptr<IAsyncEventSource>> _sources;
IAsyncEventSource* _current = nullptr;
size_t _index = 0;
bool _pumping = false;
}  // namespace asyncevent  (asynceventInit sets them)

using namespace asyncevent;

void asynceventInit() {
  _sources.clear();
  _current = nullptr;
  _index = 0;
  _pumping = false;
}

void AddAsyncEventSource(std::shared_ptr<IAsyncEventSource> source) {
  for (const auto& s : _sources) {
    if (s == source) vtError(String(kErrSourceActive));
  }
  if (_sources.size() == _sources.capacity()) _sources.reserve(_sources.size() * 2 + 10);
  _sources.push_back(std::move(source));
}

void RemoveAsyncEventSource(IAsyncEventSource* source) {
  auto it = std::find_if(_sources.begin(), _sources.end(),
                         [source](const auto& s) { return s.get() == source; });
  if (it == _sources.end()) return;
  size_t at = size_t(it - _sources.begin());
  _sources.erase(it);
  if (!_pumping) return;
  // Keep the running pass on the next source: the one removed no longer takes a slot.
  if (at == _index && source == _current) {
    _current = nullptr;
  } else if (at < _index) {
    --_index;
  }
}

void UpdateAsyncEvents() {
  if (_pumping) return;  // a completion called back into the pump
  _pumping = true;
  // By index, re-reading the length: sources added during the pass are pumped too.
  for (_index = 0; _index < _sources.size();) {
    std::shared_ptr<IAsyncEventSource> source = _sources[_index];
    _current = source.get();
    source->UpdateAsyncEvents();
    if (_current) ++_index;
  }
  _current = nullptr;
  _pumping = false;
}
