// VtThread / Thread: one detached worker thread running the object's Run().
//
// Start, IsRunning and Result belong to the thread that owns the object (the main thread);
// Run and SetResult to the worker. runState is published with release stores and read
// with acquire loads, so whatever Run wrote is visible once IsRunning turns false.
// The object must be owned by a shared_ptr: the worker holds it while it runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "host/vt_object.h"
#include "host/vt_string.h"


class VtThread : public Object {
 public:
  // False when the system gives no thread (the thread is then not running); the caller
  // fails its work softly rather than ending the process.
  virtual bool Start();
  virtual bool IsRunning();
  virtual std::shared_ptr<Object> Result();
  virtual void SetResult(std::shared_ptr<Object> result);
  virtual void Run() {}

  // A private copy of a text for use on another thread.
  static std::string Strdup(const String& text);

 protected:
  std::atomic<int> runState{0};  // 0 never started, 1 running, 2 finished
  std::shared_ptr<Object> result;
};

class Thread : public VtThread {};
