// The `asyncevent` module: the registered event sources, pumped once per update.
//
// Main thread only. A source stays registered until it removes itself (a closed socket
// with nothing pending, a finished request).
#pragma once

#include <memory>
#include <vector>

extern const char* const kErrSourceActive;  // "Async event source is already active"

class IAsyncEventSource {
 public:
  virtual ~IAsyncEventSource() = default;
  virtual void UpdateAsyncEvents() = 0;
};

// Runtime error "Async event source is already active" for a source added twice.
void AddAsyncEventSource(std::shared_ptr<IAsyncEventSource> source);
// Takes a source out of the pump; safe from inside the pump, also for the source being
// pumped. A source not registered is ignored.
void RemoveAsyncEventSource(IAsyncEventSource* source);
// Pumps every source once; a call from inside a pump does nothing.
void UpdateAsyncEvents();
void asynceventInit();
