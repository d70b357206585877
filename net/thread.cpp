/*
 * Runs the object's Run() once per Start on a detached thread, which holds a shared_ptr to the
 * object and sets runState to 2 when Run returns.
 */
#include "net/thread.h"

#include <system_error>
#include <thread>


bool VtThread::Start() {
  if (runState.load(std::memory_order_acquire) == 1) return true;
  result.reset();
  runState.store(1, std::memory_order_release);
  std::shared_ptr<VtThread> self = std::static_pointer_cast<VtThread>(shared_from_this());
  try {
    std::thread([self] {
      self->Run();
      self->runState.store(2, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    // If no thread could be made, runState goes back to 0 so IsRunning reports false.
    runState.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

bool VtThread::IsRunning() { return runState.load(std::memory_order_acquire) == 1; }

std::shared_ptr<Object> VtThread::Result() { return result; }

void VtThread::SetResult(std::shared_ptr<Object> r) { result = std::move(r); }

std::string VtThread::Strdup(const String& text) { return text.ToUtf8(); }
