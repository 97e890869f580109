#pragma once

#include <QTest>

#include <functional>

namespace orvixel::test {

// Keeps the event loop running until `done` holds or `ms` run out; returns `done()`.
inline bool eventually(const std::function<bool()>& done, int ms = 5000) {
  return QTest::qWaitFor(done, ms);
}

}  // namespace orvixel::test
