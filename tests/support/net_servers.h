// Loopback fixtures for the networking tests: a scripted raw TCP server, a port that
// refuses connections, Python's standard HTTP server on a free port, and a bounded pump.
#pragma once

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <string>
#include <thread>
#include <vector>

#include "net/async_event.h"
#include "support/test_support.h"

// Pumps the event sources until `done` holds, at most `cap` times with a short sleep
// between; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, int cap = 2000);

// Whether some thread of this process sits in the system call `number` right now
// (read from /proc), so a test can act while a worker is blocked in it.
bool ThreadBlockedInSyscall(long number);

// Serves one connection on 127.0.0.1 by a script run on its own thread.
class ScriptedServer {
 public:
  struct Step {
    enum Kind { kRead, kSend, kWait, kReset, kFlood } kind;
    std::string bytes;               // kRead: read until the request holds it; kSend,
                                     // kFlood: these
    std::function<bool()> until;     // kWait: polled until true
  };
  static Step Read(std::string until) { return {Step::kRead, std::move(until), {}}; }
  static Step Send(std::string bytes) { return {Step::kSend, std::move(bytes), {}}; }
  static Step Wait(std::function<bool()> until) { return {Step::kWait, {}, std::move(until)}; }
  static Step Reset() { return {Step::kReset, {}, {}}; }  // abortive close: the peer sees RST
  // Sends the bytes over and over until the client stops taking them (or ten seconds).
  static Step Flood(std::string bytes) { return {Step::kFlood, std::move(bytes), {}}; }

  // After the last step the connection is closed, or, with `hold`, kept open until the
  // server object goes.
  explicit ScriptedServer(std::vector<Step> script, bool hold = false);
  ~ScriptedServer();
  int port() const { return port_; }
  // Everything the client sent, once the script has ended.
  std::string Request();

 private:
  void Serve();
  int listenFd_ = -1;
  int port_ = 0;
  bool hold_;
  std::vector<Step> script_;
  std::string request_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening: connects to it are refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// python3 -m http.server serving `dir` on a free loopback port.
class PythonHttpServer {
 public:
  explicit PythonHttpServer(const std::string& dir);
  ~PythonHttpServer();
  bool ready() const { return port_ > 0; }
  int port() const { return port_; }

 private:
  int pid_ = -1;
  int port_ = 0;
};
