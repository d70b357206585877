// Object: the base of every shared framework object; ThrowableObject: what game code may throw.
#pragma once

#include <memory>

#include "host/vt_string.h"

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // Identity equality and a fixed order of identities.
  virtual bool Equals(const Object* other) const { return this == other; }
  virtual int Compare(const Object* other) const {
    return this == other ? 0 : (std::less<const Object*>()(this, other) ? -1 : 1);
  }
  virtual String debug() const { return String("+Object\n"); }
};

class ThrowableObject : public Object {};
